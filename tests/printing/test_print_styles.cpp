// Print styles: template files that stay whole when a copy fails, file names that stay in the
// Print folder, and the style list with its editor (add from the sample or a file, retitle,
// restore, export, delete, design and preview).
#include <QCheckBox>
#include <QComboBox>
#include <QTableView>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "core/conn_pool.h"
#include "core/families/RecordEditDialog.h"
#include "print_fixture.h"
#include "printing/PR_PrintCfgEdit1.h"
#include "printing/PR_PrintCfgList.h"
#include "printing/print_styles.h"
#include "platform/ui/grid/data_grid.h"
#include "file_stamp.h"
#include "read_only_path.h"

using printfx::PrintTest;

namespace {

// Checks the style functions directly, then drives the list window and its editor through their
// own click handlers. A style is a row of pr_printcfg that names a template in the Print folder,
// while the samples in Print_bak supply the content for new and restored templates. The tests
// therefore compare three things after a command: the bytes of the files, the database rows and
// the message shown. Hooks on the list stand in for the modal editor and the file dialog, so a
// test can fill in fields or choose a file without an operator. Reading a file that cannot be
// opened gives an empty array here, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content, as WriteOnly truncates. A failed ASSERT_TRUE leaves just this
// function, so the calling test is marked as failed but runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Adds the sample folder, an administrator's role and the helpers that open the list and run its
// editor to the print fixture.
class StyleTest : public PrintTest
{
protected:
    QString savedRole;

    void SetUp() override
    {
        PrintTest::SetUp();
        savedRole = CurUserRole;
        // The role is a global that the list's commands check for rights. It is set before a
        // window opens and put back in TearDown, so that later tests do not inherit it.
        CurUserRole = "管理员权限";
        QDir().mkpath(app.file("Print_bak"));
        const QString bak = QStringLiteral(KMX_SHIPPED_DIR "/../app/Print_bak");
        // The samples are copied into the test's own folder because the tests rename and delete
        // them; the shipped files stay as they are.
        for (const QString &f : QDir(bak).entryList({"*.rpt"}, QDir::Files))
            QFile::copy(bak + "/" + f, app.file("Print_bak/" + f));
    }
    void TearDown() override
    {
        CurUserRole = savedRole;
        PrintTest::TearDown();
    }
    QString print(const QString &name) const { return app.file("Print/" + name); }
    QString sample(const QString &name) const { return app.file("Print_bak/" + name); }
    QString lastMessage() const { return messages.empty() ? QString() : messages.back(); }

    // The list shown and loaded on the type's node.
    std::unique_ptr<TFrm_PR_PrintCfgList> openList(int type = 0)
    {
        auto w = std::make_unique<TFrm_PR_PrintCfgList>();
        int loads = 0;
        QObject::connect(w.get(), &SimpleModalList::listLoaded, [&] { ++loads; });
        w->show();
        // A finished load is not enough: the window must also be enabled again before a test may
        // click in it.
        EXPECT_TRUE(waitFor([&] { return loads == 1 && w->isEnabled(); }));
        // The first load already shows type 0. Another type needs its top-level node, whose index
        // equals the flag stored in pr_printcfg, and a second load.
        if (type != 0) {
            w->TreeView1->setCurrentItem(w->TreeView1->topLevelItem(type));
            w->TreeView1Click();
            EXPECT_TRUE(waitFor([&] { return loads == 2 && w->isEnabled(); }));
        }
        return w;
    }
    // Selects the row of a style in the list.
    void current(TFrm_PR_PrintCfgList &w, const QString &styleName)
    {
        const int r = w.FDM_Master1.locate("stylename", styleName);
        ASSERT_GE(r, 0) << styleName.toStdString();
        // The grid has its own row order, so the table row is translated to a view row first; the
        // check below makes sure that the selection maps back to the same table row.
        w.cxGrid1->view()->selectRow(w.cxGrid1->viewRow(r));
        ASSERT_EQ(w.cxGrid1->currentTableRow(), r);
    }
    // Runs the editor the list opens: fill(dialog) once it has loaded, then 保存; the result.
    QString runEditor(TFrm_PR_PrintCfgList &w, const std::function<void()> &command,
                      const std::function<void(TFrm_PR_PrintCfgEdit1 &)> &fill)
    {
        // Stays in place when neither a save result nor a message arrives, so a timeout shows up
        // as a mismatch in the caller's comparison. An empty result means saved, and "no" means
        // that nothing had changed.
        QString result = "<none>";
        w.RunEditor = [&](TFrm_PR_PrintCfgEdit1 &d) {
            // An existing style keeps its number, so just a new one has to wait for maxNoLoaded.
            // Filling in earlier could be overwritten by the values still loading.
            bool loaded = false, numbered = d.IsEditing != 0;
            QObject::connect(&d, &RecordEditDialog::recordLoaded, [&] { loaded = true; });
            QObject::connect(&d, &TFrm_PR_PrintCfgEdit1::maxNoLoaded, [&] { numbered = true; });
            d.show();
            EXPECT_TRUE(waitFor([&] { return loaded && numbered && d.isEnabled(); }));
            fill(d);
            QObject::connect(&d, &RecordEditDialog::saveFinished, [&](const QString &r) { result = r; });
            // Messages from before the click do not count; only a longer list shows that this save
            // was answered with a message.
            const size_t before = messages.size();
            d.BitBtn2->click();
            waitFor([&] { return (result != "<none>" || messages.size() > before) && d.isEnabled(); });
            // Input refused by the dialog gives a message and no saveFinished, so the message
            // becomes the result. When both arrive, the result of the save wins.
            if (result == "<none>" && messages.size() > before)
                result = messages.back();
        };
        command();
        // The hook holds references to this function's locals and parameters, so it must be gone
        // before the function returns.
        w.RunEditor = {};
        return result;
    }
};

TEST(PrintStyleFiles, NamesFromRowsAndOperatorsStayInThePrintFolder)
{
    struct Case
    {
        QString name;
        bool plain;
    };
    // Blanks inside a name are fine, but a name of blanks alone is not. Both kinds of slash, the
    // dot names and a line break are refused.
    const Case cases[] = {{"ss_sale2.rpt", true}, {"我的 样式.rpt", true}, {"", false},        {"   ", false},
                          {"..", false},          {".", false},          {"../TP_datacfg12.1.db", false},
                          {"a/b.rpt", false},     {"a\\b.rpt", false},   {"/etc/passwd", false},
                          {"x\ny.rpt", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name.toStdString();
        // A refused name yields an empty path, so a caller can test the path alone and needs no
        // second check of the name.
        EXPECT_EQ(StyleTemplatePath(c.name).isEmpty(), !c.plain) << c.name.toStdString();
    }
    // The name an export proposes never leads into another folder.
    const std::pair<QString, QString> proposals[] = {
        {"标准送货单", "标准送货单.rpt"},       {"A/B 送货单", "A_B 送货单.rpt"},
        {"..\\..\\x", ".._.._x.rpt"},           {"..", "样式.rpt"},
        {"送货单:2024*?", "送货单_2024__.rpt"}, {"", "样式.rpt"}};
    // Each forbidden character becomes one underscore: in 送货单:2024*? the colon, star and question
    // mark give 送货单_2024__. Names with nothing usable, such as an empty one or two dots, fall back
    // to 样式.
    for (const auto &[name, file] : proposals) {
        EXPECT_EQ(ExportFileNameFor(name), file) << name.toStdString();
        EXPECT_TRUE(IsPlainFileName(ExportFileNameFor(name)));
    }
    // The type picks the stem and the number follows it: type 0 with 3 gives ss_sale3.rpt. Type 5
    // has no stem and gives an empty name.
    EXPECT_EQ(NewStyleFileName(0, 3), "ss_sale3.rpt");
    EXPECT_EQ(NewStyleFileName(4, 1), "pp_indetail1.rpt");
    EXPECT_EQ(NewStyleFileName(5, 1), "");
}

TEST_F(StyleTest, RestoringPutsTheSampleBackAndKeepsTheTemplateWhenTheCopyFails)
{
    // The marker text differs from every sample, so finding it again later proves that the
    // template was not rewritten.
    writeAll(print("ss_sale2.rpt"), "designed by the plant");
    EXPECT_EQ(RestoreDefaultStyle(0, ""), "请选择您要恢复的样式！");
    // A copy that breaks off while reading (a folder opens, then fails to read).
    QDir().mkpath(app.file("unreadable"));
    // CopyFileOver returns the reason for a failure, and an empty string means success.
    EXPECT_FALSE(CopyFileOver(app.file("unreadable"), print("ss_sale2.rpt")).isEmpty());
    EXPECT_EQ(readAll(print("ss_sale2.rpt")), "designed by the plant");
    // A sample that is no file: the template is not touched.
    QFile::rename(sample("Sample_Sale.rpt"), sample("kept.rpt"));
    QDir().mkpath(sample("Sample_Sale.rpt"));
    EXPECT_EQ(RestoreDefaultStyle(0, "ss_sale2.rpt"), "样式文件不存在或丢失！\r\n文件：Print_bak/Sample_Sale.rpt");
    EXPECT_EQ(readAll(print("ss_sale2.rpt")), "designed by the plant");
    // The folder has to go before the sample gets its name back, because QFile::rename does not
    // replace an existing entry. The successful restore further down needs this sample.
    QDir().rmdir(sample("Sample_Sale.rpt"));
    QFile::rename(sample("kept.rpt"), sample("Sample_Sale.rpt"));
    {
        // The inner block limits the guard's life: the restore after it must be able to write to
        // Print again.
        ReadOnlyPath guard(app.file("Print"));
        if (!guard.ok())
            GTEST_SKIP() << "cannot make a folder read-only here";
        const QString r = RestoreDefaultStyle(0, "ss_sale2.rpt");
        EXPECT_TRUE(r.startsWith("恢复失败！")) << r.toStdString();
        EXPECT_EQ(readAll(print("ss_sale2.rpt")), "designed by the plant");
        // A failed copy must not leave its partial file behind. Hidden files are listed too, so a
        // leftover with a leading dot would also be found.
        EXPECT_EQ(QDir(app.file("Print")).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
    }
    EXPECT_EQ(RestoreDefaultStyle(0, "ss_sale2.rpt"), "恢复成功！");
    EXPECT_EQ(readAll(print("ss_sale2.rpt")), readAll(sample("Sample_Sale.rpt")));
    // Type 3 takes its own sample whatever the file is called; a lost template comes back.
    EXPECT_EQ(RestoreDefaultStyle(3, "lost.rpt"), "恢复成功！");
    EXPECT_EQ(readAll(print("lost.rpt")), readAll(sample("Sample_InBill.rpt")));

    // A file name that leads out of the Print folder is never written.
    const QString data = fileStamp(app.file("TP_datacfg12.1.db"));
    // Taken from the Print folder, this name would reach the database file one level up. The stamp
    // from before the call shows whether that file was touched.
    EXPECT_TRUE(RestoreDefaultStyle(0, "../TP_datacfg12.1.db").startsWith("恢复失败！"));
    EXPECT_EQ(fileStamp(app.file("TP_datacfg12.1.db")), data);

    QFile::remove(sample("Sample_Account.rpt"));
    writeAll(print("ss_account2.rpt"), "kept");
    EXPECT_EQ(RestoreDefaultStyle(1, "ss_account2.rpt"), "样式文件不存在或丢失！\r\n文件：Print_bak/Sample_Account.rpt");
    EXPECT_EQ(readAll(print("ss_account2.rpt")), "kept");
}

TEST_F(StyleTest, AnExportSaysDoneOnlyWhenTheFileIsComplete)
{
    QTemporaryDir out;
    const QString target = out.filePath("标准送货单.rpt");
    // An export may replace a file that is already there, so the target starts with old content
    // that a success must overwrite completely.
    writeAll(target, "an older export");
    EXPECT_EQ(ExportStyleTemplate("Sample_Sale.rpt", target), "导出成功！");
    EXPECT_EQ(readAll(target), readAll(print("Sample_Sale.rpt")));

    EXPECT_TRUE(ExportStyleTemplate("Sample_Sale.rpt", out.filePath("no/such/folder/x.rpt")).startsWith("导出失败！"));
    EXPECT_EQ(ExportStyleTemplate("gone.rpt", target), "样式文件不存在或丢失！\r\n文件：Print/gone.rpt");
    // A name that leads out of Print gets the same answer as a missing template, with the name as
    // it was given.
    EXPECT_EQ(ExportStyleTemplate("../TP_datacfg12.1.db", target),
              "样式文件不存在或丢失！\r\n文件：Print/../TP_datacfg12.1.db");
    // The successful export above replaced the marker, so it is written again before the failing
    // one.
    writeAll(target, "an older export");
    // Declared after the temporary folder and so destroyed before it, which lets the folder be
    // writable again by the time it is removed.
    ReadOnlyPath guard(out.path());
    if (!guard.ok())
        GTEST_SKIP() << "cannot make a folder read-only here";
    const QString r = ExportStyleTemplate("Sample_Sale.rpt", target);
    EXPECT_TRUE(r.startsWith("导出失败！\r\n原因：")) << r.toStdString();
    EXPECT_EQ(readAll(target), "an older export");
}

TEST_F(StyleTest, NewStylesAreNumberedPerTypeAndBringTheirTemplate)
{
    auto w = openList();
    ASSERT_EQ(w->FDM_Master1.rowCount(), 1);
    EXPECT_EQ(w->windowTitle(), "打印配置");

    // From the sample: the next number after the shipped style's 1, the type's title preset.
    QString proposedTitle, shownFile;
    EXPECT_EQ(runEditor(*w, [&] { w->SpBtNewClick(); },
                        [&](TFrm_PR_PrintCfgEdit1 &d) {
                            EXPECT_EQ(d.windowTitle(), "打印资料");
                            EXPECT_FALSE(d.ComboBox1->isEnabled());
                            EXPECT_EQ(d.ComboBox1->currentText(), "送货单");
                            proposedTitle = d.Edit2->text();
                            shownFile = d.Edit3->text();
                            // The apostrophe shows that the name reaches the database intact; the
                            // query below doubles it as SQL requires.
                            d.Edit1->setText("O'Neil 送货单");
                            d.Edit4->setText("三联");
                        }),
              "");
    EXPECT_EQ(proposedTitle, "送货单");
    EXPECT_EQ(shownFile, "ss_sale2.rpt");
    // The shipped style has number 1, so the new one gets curno 2, and the same number goes into
    // ss_sale2.rpt. The last field is 0 because the default box was left unticked.
    EXPECT_EQ(app.scalar("select DefaultName||'/'||MydefineName||'/'||remark||'/'||PrintFile||'/'||curno||'/'||"
                         "defaultstyle from pr_printcfg where stylename='O''Neil 送货单' and flag=0"),
              "送货单/送货单/三联/ss_sale2.rpt/2/0");
    EXPECT_EQ(readAll(print("ss_sale2.rpt")), readAll(sample("Sample_Sale.rpt")));
    ASSERT_EQ(w->FDM_Master1.rowCount(), 2);
    EXPECT_EQ(w->FDM_Master1.value(1, "PrintFile").toString(), "ss_sale2.rpt");

    // A taken name: refused, and no template is left behind for it.
    EXPECT_EQ(runEditor(*w, [&] { w->SpBtNewClick(); }, [](TFrm_PR_PrintCfgEdit1 &d) { d.Edit1->setText("标准送货单"); }),
              "样式名称重复！");
    // With 1 and 2 in use the refused style would have been number 3, so this is the file that
    // must not exist.
    EXPECT_FALSE(QFile::exists(print("ss_sale3.rpt")));
    EXPECT_EQ(QDir(app.file("Print")).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(runEditor(*w, [&] { w->SpBtNewClick(); }, [](TFrm_PR_PrintCfgEdit1 &d) { d.Edit1->clear(); }),
              "样式名称不能为空，请重新输入！");

    // Numbers 1, 2 and 5 give 6; the same name in another type is accepted.
    app.exec("insert into pr_printcfg(printcfgid,flag,stylename,DefaultName,PrintFile,curno,defaultstyle)values"
             "(70,0,'旧样式','送货单','ss_sale5.rpt',5,0)");
    EXPECT_EQ(runEditor(*w, [&] { w->SpBtNewClick(); }, [](TFrm_PR_PrintCfgEdit1 &d) { d.Edit1->setText("第六"); }),
              "");
    // The free numbers 3 and 4 are not filled: the next number is the highest in use plus one,
    // which cannot collide with a file of an existing row.
    EXPECT_EQ(app.scalar("select PrintFile from pr_printcfg where stylename='第六'"), "ss_sale6.rpt");
    auto acc = openList(1);
    EXPECT_EQ(runEditor(*acc, [&] { acc->SpBtNewClick(); },
                        [](TFrm_PR_PrintCfgEdit1 &d) {
                            EXPECT_EQ(d.ComboBox1->currentText(), "送货对账单");
                            d.Edit1->setText("第六");
                            d.CheckBox1->setChecked(true);
                        }),
              "");
    // Numbers run separately for each type, so this is 2 although type 0 has reached 6. The flag
    // is needed in the query because both types now hold a style called 第六.
    EXPECT_EQ(app.scalar("select PrintFile||'/'||defaultstyle from pr_printcfg where stylename='第六' and flag=1"),
              "ss_account2.rpt/1");

    // A missing sample: nothing is written.
    QFile::remove(sample("Sample_Account.rpt"));
    EXPECT_EQ(runEditor(*acc, [&] { acc->SpBtNewClick(); }, [](TFrm_PR_PrintCfgEdit1 &d) { d.Edit1->setText("x"); }),
              "模板报表文件不存在或丢失！\r\n文件：" + sample("Sample_Account.rpt"));
    // The sample is checked before the row is stored; otherwise the list would hold a style
    // without a template.
    EXPECT_EQ(app.scalar("select count(*) from pr_printcfg where stylename='x'"), "0");
}

TEST_F(StyleTest, ImportingProposesTheFileNameAndCopiesTheFileIn)
{
    QTemporaryDir src;
    const QString file = src.filePath("my style.rpt");
    QFile::copy(sample("Sample_InBill.rpt"), file);
    auto w = openList(3);
    // Stands in for the file dialog. The first argument tells saving from opening, and an empty
    // answer means that nothing was chosen.
    w->ChooseFile = [&](bool save, const QString &) { return save ? QString() : file; };
    QString proposed;
    EXPECT_EQ(runEditor(*w, [&] { w->SpBtImportClick(); },
                        [&](TFrm_PR_PrintCfgEdit1 &d) { proposed = d.Edit1->text(); }),
              "");
    EXPECT_EQ(proposed, "my style");
    // The chosen file's name only becomes the proposed style name. The copy in Print is named by
    // type and number, so imports with equal names do not overwrite each other.
    EXPECT_EQ(app.scalar("select PrintFile from pr_printcfg where stylename='my style' and flag=3"), "pp_inbill2.rpt");
    EXPECT_EQ(readAll(print("pp_inbill2.rpt")), readAll(file));
}

// The program's database files are never opened as a style to import, nor taken in.
TEST_F(StyleTest, ImportingNeverOpensTheProgramsDatabaseFiles)
{
    auto w = openList(3);
    bool opened = false;
    w->RunEditor = [&](TFrm_PR_PrintCfgEdit1 &) { opened = true; };
    for (const QString &file : {DataFilePath(), GridCfgFilePath()}) {
        w->ChooseFile = [&](bool save, const QString &) { return save ? QString() : file; };
        w->SpBtImportClick();
        // The refusal must come before the editor opens, so the hook's flag stays false for both
        // files.
        EXPECT_FALSE(opened) << file.toStdString();
        EXPECT_EQ(lastMessage(), "“" + file + "”是本软件的数据库文件，不能导入！");
    }
}

TEST_F(StyleTest, RetitlingWritesOnlyWhatChangedAndKeepsNamesUniquePerType)
{
    app.exec("insert into pr_printcfg(printcfgid,flag,stylename,DefaultName,MydefineName,remark,PrintFile,curno,"
             "defaultstyle)values(71,0,'简易送货单','送货单','送货单','', 'ss_sale2.rpt',2,0)");
    auto w = openList();
    current(*w, "简易送货单");
    // Unchanged: nothing written, even when the row went meanwhile.
    EXPECT_EQ(runEditor(*w, [&] { w->SpBtRetitleClick(); },
                        [&](TFrm_PR_PrintCfgEdit1 &) {
                            app.exec("update pr_printcfg set stylename='改名' where printcfgid=71");
                        }),
              "no");
    // The open list still shows the old name, so the row gets it back before the next edits start
    // from that list.
    app.exec("update pr_printcfg set stylename='简易送货单' where printcfgid=71");

    current(*w, "简易送货单");
    EXPECT_EQ(runEditor(*w, [&] { w->SpBtRetitleClick(); },
                        [](TFrm_PR_PrintCfgEdit1 &d) {
                            EXPECT_EQ(d.Edit3->text(), "ss_sale2.rpt");
                            // This name belongs to another style of the same type, so the save is
                            // refused, unlike the name from another type further down.
                            d.Edit1->setText("标准送货单");
                        }),
              "保存失败！样式名称重复！");
    current(*w, "简易送货单");
    EXPECT_EQ(runEditor(*w, [&] { w->SpBtRetitleClick(); },
                        [](TFrm_PR_PrintCfgEdit1 &d) {
                            d.Edit1->setText("标准送货对账单"); // taken in another type only
                            d.Edit2->setText("混凝土送货单");
                            d.CheckBox1->setChecked(true);
                        }),
              "");
    // Retitling changes the names and the default mark but leaves PrintFile alone, so the style
    // keeps its template.
    EXPECT_EQ(app.scalar("select stylename||'/'||MydefineName||'/'||defaultstyle||'/'||PrintFile from pr_printcfg "
                         "where printcfgid=71"),
              "标准送货对账单/混凝土送货单/1/ss_sale2.rpt");
    const int r = w->FDM_Master1.locate("printcfgid", 71);
    EXPECT_EQ(w->FDM_Master1.value(r, "MydefineName").toString(), "混凝土送货单");
    EXPECT_EQ(app.scalar("select defaultstyle from pr_printcfg where printcfgid=1"), "1"); // others untouched
}

TEST_F(StyleTest, DeletingRemovesTheRowsAndOnlyTheirOwnFiles)
{
    writeAll(print("ss_sale2.rpt"), "2");
    writeAll(print("ss_sale3.rpt"), "3");
    writeAll(app.file("outside.rpt"), "outside");
    // Row 72 has a file to itself, 73 and 74 share one, and 75 names a file outside Print.
    // Together with the shipped style that makes the five rows expected below.
    app.exec("insert into pr_printcfg(printcfgid,flag,stylename,PrintFile,curno,defaultstyle)values"
             "(72,0,'二','ss_sale2.rpt',2,0),(73,0,'三','ss_sale3.rpt',3,0),(74,0,'三的副本','ss_sale3.rpt',4,0),"
             "(75,0,'坏','../outside.rpt',5,0)");
    auto w = openList();
    ASSERT_EQ(w->FDM_Master1.rowCount(), 5);
    for (const char *name : {"二", "三", "坏"})
        w->cxGrid1->setRowChecked(w->cxGrid1->viewRow(w->FDM_Master1.locate("stylename", QString::fromUtf8(name))), true);
    bool done = false;
    QObject::connect(w.get(), &SimpleModalList::batchFinished, [&] { done = true; });
    w->SpBtRemoveClick();
    ASSERT_TRUE(waitFor([&] { return done && w->isEnabled(); }));
    EXPECT_EQ(app.scalar("select group_concat(printcfgid) from pr_printcfg where flag=0"), "1,74");
    EXPECT_EQ(w->FDM_Master1.rowCount(), 2);
    // No remaining row uses this file once 72 is gone, so it is deleted along with the row.
    EXPECT_FALSE(QFile::exists(print("ss_sale2.rpt")));
    EXPECT_TRUE(QFile::exists(print("ss_sale3.rpt"))); // 三的副本 still prints with it
    // Row 75 is removed like the others, but its path leads out of Print, so the file itself
    // stays.
    EXPECT_EQ(readAll(app.file("outside.rpt")), "outside");
}

TEST_F(StyleTest, DesignPreviewRestoreAndExportFromTheList)
{
    // Row 76 names a template that is not on the disk, and row 77 names none at all; the commands
    // answer the two cases differently.
    app.exec("insert into pr_printcfg(printcfgid,flag,stylename,PrintFile,curno,defaultstyle)values"
             "(76,0,'丢失的样式','ss_sale2.rpt',2,0),(77,0,'无文件','',3,0)");
    auto w = openList();
    current(*w, "标准送货单");
    w->SpBtDesignClick();
    ASSERT_EQ(designed.size(), 1u);
    EXPECT_EQ(designed[0], print("Sample_Sale.rpt"));
    w->SpBtPreviewClick();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].title, "标准送货单");

    current(*w, "丢失的样式");
    for (auto command : {&TFrm_PR_PrintCfgList::SpBtDesignClick, &TFrm_PR_PrintCfgList::SpBtPreviewClick}) {
        ((*w).*command)();
        EXPECT_EQ(lastMessage(), "样式文件不存在或丢失！\r\n文件：Print/ss_sale2.rpt");
    }
    // Still the one entry from the shipped style, so the missing template never reached the
    // designer.
    EXPECT_EQ(designed.size(), 1u);
    current(*w, "无文件");
    w->SpBtDesignClick();
    EXPECT_EQ(lastMessage(), "请选择您要编辑的样式！");
    w->SpBtPreviewClick();
    EXPECT_EQ(lastMessage(), "请选择您要预览的样式！");
    w->SpBtRestoreClick();
    EXPECT_EQ(lastMessage(), "请选择您要恢复的样式！");

    current(*w, "丢失的样式");
    w->SpBtRestoreClick();
    // The question comes before the result, so it is the last message but one.
    EXPECT_EQ(messages[messages.size() - 2], "是否确定恢复默认样式？");
    EXPECT_EQ(lastMessage(), "恢复成功！");
    EXPECT_EQ(readAll(print("ss_sale2.rpt")), readAll(sample("Sample_Sale.rpt")));

    QTemporaryDir out;
    QString proposed;
    // Keeps the proposed name for the check below and saves under exactly that name in the
    // temporary folder.
    w->ChooseFile = [&](bool save, const QString &p) {
        proposed = p;
        return save ? out.filePath(p) : QString();
    };
    w->SpBtExportClick();
    EXPECT_EQ(proposed, "丢失的样式.rpt");
    EXPECT_EQ(lastMessage(), "导出成功！");
    // The style was restored just before, so the exported template must equal the sample.
    EXPECT_EQ(readAll(out.filePath("丢失的样式.rpt")), readAll(sample("Sample_Sale.rpt")));

    // Without the right: refused with the path of the rights matrix.
    CurUserRole = "";
    // The administrator's role was enough for the commands above, so both the role and the list of
    // rights are emptied to leave the user without the right.
    CurRights = "";
    w->SpBtRestoreClick();
    EXPECT_EQ(lastMessage(), "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->打印配置中添加【修改】权限！");
}

} // namespace
