// The wizard as the operator drives it: workbook and sheet, the automatic mapping and its
// corrections, the run with its lists, and the export of the lists.
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "import/AA_InputData1.h"
#include "import_fixture.h"
#include "log_reader.h"
#include "test_env.h"
#include "window_test.h"

namespace {

// open() is what creates the file and gives it a name; before that fileName() is empty. The file
// has no content, which is enough because the fixture replaces both workbook readers. It is
// removed with the QTemporaryFile, so that object must outlive the use of the path.
QString existingFile(QTemporaryFile &f)
{
    f.open();
    return f.fileName();
}

// Each test gets a wizard whose three outside calls (list sheets, read a sheet, open a file) are
// replaced by lambdas, so no real workbook is parsed and no viewer starts. The last two record
// their arguments in sheetsRead and opened.
class ImportWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedUser_ = CurUserName;
        CurUserName = QStringLiteral("管理员");
        w.ImportKind = 0;
        // Static, so the capture-less ListSheets lambda can use it; within SetUp it hides the
        // temporary file member of the same name. With the header as row 1, the blank line is row
        // 3, the price in words row 4 and the last good line row 5.
        static const QVector<files::SheetData> book{{"产品`表", {{"编号(产品编号)", "产品名称", "单价1", "单位"},
                                                                 {"A1", "水泥", "300", "吨"},
                                                                 {"", "", "", ""},
                                                                 {"A2", "砂", "八十", "吨"},
                                                                 {"A3", "石子", "90", "吨"}}},
                                                   {"空表", {}}};
        w.ListSheets = [](const QString &, QStringList *names, QString *) {
            for (const files::SheetData &s : book)
                *names << s.name;
            return QString();
        };
        w.ReadSheet = [this](const QString &, int index, files::SheetData *sheet, QString *) {
            sheetsRead << index;
            *sheet = book.value(index);
            return QString();
        };
        w.OpenFile = [this](const QString &f) { opened << f; };
        w.show();
    }
    // The user name is a global shared by the whole test process, so it is put back for the tests
    // that follow.
    void TearDown() override { CurUserName = savedUser_; }

    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void toMapping()
    {
        w.OpenWorkbook(existingFile(book));
        w.BitBtn2Click();
        ASSERT_EQ(w.currentPage(), 1);
    }
    // Needs the mapping page with its required rows mapped. The click returns before the rows are
    // necessarily done, so the lists and the database may be checked only after running() turns
    // false.
    void runImport()
    {
        w.BitBtn2Click();
        ASSERT_EQ(w.currentPage(), 2);
        ASSERT_TRUE(waitFor([this] { return !w.running(); }));
    }

    // Declared before the wizard, so the folder exists when the form is built and is still there
    // when the form is destroyed.
    TestAppDir app;
    QTemporaryFile book;
    TFrm_AA_InputData1 w;
    QStringList opened;
    QList<int> sheetsRead;
    QString savedUser_;
};

} // namespace

TEST_F(ImportWizard, FirstPageChecksTheFileAndTheSheet)
{
    MessageRecorder msgs;
    EXPECT_EQ(w.windowTitle(), "导入产品资料");
    EXPECT_EQ(w.Box_InputFlag->currentText(), "产品资料");
    w.BitBtn2Click();
    EXPECT_EQ(msgs.last(), "请选择您要导入的文件！");
    w.OpenWorkbook(app.file("不存在.xls"));
    EXPECT_EQ(msgs.last(), "您要导入的文件不存在，请重新选择！");
    // A non-empty return is the failure reason, which the wizard appends to its own message.
    w.ListSheets = [](const QString &, QStringList *, QString *) { return QStringLiteral("不是Excel文件"); };
    w.OpenWorkbook(existingFile(book));
    EXPECT_EQ(msgs.last(), "您要导入的文件错误，请重新选择！详细信息：不是Excel文件");
    EXPECT_EQ(w.Box_Sheet->count(), 0);
    // The same click now asks for a sheet, not a file: the path was accepted although its listing
    // failed.
    w.BitBtn2Click();
    EXPECT_EQ(msgs.last(), "请选择您要导入的工作表！");
    EXPECT_EQ(w.currentPage(), 0);
    w.Label5Click();
    EXPECT_EQ(msgs.last(), "导入模板不存在！");
}

// The program's database files are never opened as a workbook.
TEST_F(ImportWizard, TheProgramsDatabaseFilesAreNotOpened)
{
    MessageRecorder msgs;
    int reads = 0;
    // The replacement would report success, so the refusal must come from the wizard itself, and
    // the counter shows that it comes before any listing.
    w.ListSheets = [&](const QString &, QStringList *, QString *) { ++reads; return QString(); };
    for (const QString &file : {DataFilePath(), GridCfgFilePath()}) {
        w.OpenWorkbook(file);
        EXPECT_EQ(msgs.last(), "您要导入的文件错误，请重新选择！详细信息：这是本软件的数据库文件，不能导入");
    }
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(w.Box_Sheet->count(), 0);
}

// The workbook is listed by its sheets' names; the sheet chosen alone is read, when the mapping
// is built, and a sheet that cannot be read keeps the first page with the reader's reason told
// and the library's own text in the error log.
TEST_F(ImportWizard, OnlyTheChosenSheetIsRead)
{
    MessageRecorder msgs;
    w.OpenWorkbook(existingFile(book));
    EXPECT_EQ(w.Box_Sheet->count(), 2);
    EXPECT_TRUE(sheetsRead.isEmpty());
    w.Box_Sheet->setCurrentIndex(1);
    w.BitBtn2Click();
    EXPECT_EQ(sheetsRead, QList<int>{1});
    ASSERT_EQ(w.currentPage(), 1);
    // The empty sheet has no header to match, so the field stays at -1, unmapped, yet the page
    // still opens.
    EXPECT_EQ(w.mappedColumn(0), -1);

    // Going back first makes the next click read the sheet again, this time through the failing
    // reader.
    w.BitBtn1Click();
    w.ReadSheet = [](const QString &, int, files::SheetData *, QString *libraryText) {
        *libraryText = QStringLiteral("Read error: Input/output error");
        return QStringLiteral("xl/worksheets/sheet2.xml 无法解压，文件已损坏");
    };
    w.BitBtn2Click();
    EXPECT_EQ(msgs.last(), "您要导入的文件错误，请重新选择！详细信息：xl/worksheets/sheet2.xml 无法解压，文件已损坏");
    EXPECT_EQ(w.currentPage(), 0);
    const QString log = readTodayErrorLog();
    EXPECT_TRUE(log.contains("[C_10000]") && log.contains("xl/worksheets/sheet2.xml 无法解压，文件已损坏：Read error: Input/output error"))
        << log.toStdString();
}

TEST_F(ImportWizard, MappingIsMatchedAndCanBeCorrected)
{
    MessageRecorder msgs;
    w.OpenWorkbook(existingFile(book));
    EXPECT_EQ(w.Box_Sheet->itemText(0), "产品表");
    w.BitBtn2Click();
    ASSERT_EQ(w.currentPage(), 1);
    EXPECT_EQ(w.ValueListEditor1->rowCount(), 22);
    EXPECT_EQ(w.ImportTargetColumns.value(6), "price");
    // Arguments are field rows and results are zero-based sheet columns: field 6, price, finds the
    // header 单价1 in column 2.
    EXPECT_EQ(w.mappedColumn(0), 0);
    EXPECT_EQ(w.mappedColumn(1), 1);
    EXPECT_EQ(w.mappedColumn(6), 2);
    EXPECT_EQ(w.mappedColumn(5), 3);
    EXPECT_EQ(w.mappedColumn(2), -1);
    // Delete unmaps the current row; a required row left unmapped keeps the page.
    w.ValueListEditor1->setCurrentCell(1, 0);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(w.ValueListEditor1, &del);
    EXPECT_EQ(w.mappedColumn(1), -1);
    w.BitBtn2Click();
    EXPECT_EQ(msgs.last(), "带*号的为必选字段，请重新选择！");
    EXPECT_EQ(w.currentPage(), 1);
    w.setMappedColumn(1, 1);
    runImport();
    EXPECT_FALSE(w.BitBtn2->isEnabled());
    EXPECT_TRUE(w.BitBtn1->isEnabled());
}

TEST_F(ImportWizard, RunListsTheRowsAndExportsTheLists)
{
    toMapping();
    runImport();
    auto texts = [](QListWidget *l) {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    };
    // Row numbers are those of the sheet, with blank lines counted: the third product is reported
    // as row 5, not 4.
    EXPECT_EQ(texts(w.ListView3), QStringList({"导入成功！行(2)", "导入成功！行(5)"}));
    EXPECT_EQ(texts(w.ListView2), QStringList({"导入失败！行(4)单价1必须是数字，不能是“八十”！"}));
    EXPECT_TRUE(w.LB_Summary->text().contains("跳过空行 1 行")) << w.LB_Summary->text().toStdString();
    EXPECT_EQ(app.scalar("select group_concat(name,'') from (select name from aa_goods order by goodsid)"), "水泥石子");
    EXPECT_TRUE(w.isEnabled());

    w.N2Click();
    ASSERT_EQ(opened, QStringList({AppPath + "/InErrorInfo.txt"}));
    QFile f(opened.last());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Read without text mode, so the line ending and the UTF-8 bytes are compared exactly.
    EXPECT_EQ(f.readAll(), QString("导入失败！行(4)单价1必须是数字，不能是“八十”！\r\n").toUtf8());

    // Back to the mapping and on again: the whole sheet once more, now refused as duplicates.
    w.BitBtn1Click();
    ASSERT_EQ(w.currentPage(), 1);
    runImport();
    EXPECT_EQ(w.ListView3->count(), 0);
    // Two duplicates plus the price that still is no number make 3; had the first run's entry been
    // kept, there would be 4.
    EXPECT_EQ(w.ListView2->count(), 3);
    w.N1Click(); // an empty list exports nothing
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(app.scalar("select count(*) from aa_goods"), "2");
}
