// Category trees: level codes of every edge, numbering and inserting nodes, the node dialog's
// save and closing rules, and the tree window grown to three levels, pruned and used to choose.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "core/list_load_result.h"
#include "held_file_child.h"
#include "platform/db/connection.h"
#include "platform/ui/message_box.h"
#include "products/Clt_TreeEdit1.h"
#include "products/Clt_TreeList.h"
#include "products/category_nodes.h"
#include "test_env.h"
#include "window_test.h"

namespace {

// NextLevelCode takes the parent's code and the highest code among its children, and returns the
// next child code or an error text, the other staying empty. Each level adds two characters to the
// parent's code, counted in base 36 with the digits before the lower-case letters.
TEST(LevelCodes, EveryEdge)
{
    // Only the last two characters count up: with parent "0101", the highest "0101az" gives
    // "0101b0". A carry never reaches the parent's part, so "01zz" overflows instead of becoming
    // "0200". A highest code that does not start with the parent, or has the wrong length or
    // alphabet, is refused.
    const struct
    {
        const char *parent, *highest, *code, *error;
    } cases[] = {
        {"", "", "01", ""},            // first top-level node
        {"0a", "", "0a01", ""},        // first child
        {"", "01", "02", ""},
        {"", "09", "0a", ""},          // digits run into letters
        {"", "0z", "10", ""},          // carry into the first character
        {"", "19", "1a", ""},
        {"", "zy", "zz", ""},          // the last code
        {"", "zz", "", "节点溢出！"},  // 1295 children already
        {"01", "0109", "010a", ""},
        {"01", "01zz", "", "节点溢出！"},
        {"0101", "0101az", "0101b0", ""}, // third level
        {"01", "02", "", "保存失败！"},    // not a child of the parent
        {"", "0A", "", "保存失败！"},      // outside the alphabet
        {"", "1", "", "保存失败！"},       // too short
    };
    for (const auto &c : cases) {
        const LevelCodeStep s = NextLevelCode(QString::fromLatin1(c.parent), QString::fromLatin1(c.highest));
        // The codes are plain ASCII, the error texts are Chinese, hence the two different
        // conversions.
        EXPECT_EQ(s.code, QString::fromLatin1(c.code)) << c.parent << "/" << c.highest;
        EXPECT_EQ(s.error, QString::fromUtf8(c.error)) << c.parent << "/" << c.highest;
    }
    // The counter reaches every one of the 1295 codes once, in order.
    QString code, previous;
    int n = 0;
    // Each result is fed back as the highest code until an error ends the loop. `code` then still
    // holds the last good value, because it is assigned only inside the body.
    for (LevelCodeStep s = NextLevelCode("", ""); s.error.isEmpty(); s = NextLevelCode("", code)) {
        code = s.code;
        // String order must equal counting order, since the highest code is what numbering goes
        // by. The empty start value sorts before "01".
        EXPECT_LT(previous, code);
        previous = code;
        ++n;
    }
    // Two base-36 characters give 36 × 36 = 1296 pairs. Counting starts at "01", so "00" is not
    // used and 1295 remain.
    EXPECT_EQ(n, 1295);
}

// A right code is a five-digit prefix for the table followed by the action as two digits: "01005"
// and 3 give "0100503". The table name must match as a whole, so "aa_company" yields an empty code
// although it begins a known name.
TEST(CategoryRights, CodesAndRefusals)
{
    EXPECT_EQ(CategoryRightCode("aa_companytype", 3), "0100503");
    EXPECT_EQ(CategoryRightCode("aa_goodstype", 5), "0100805");
    EXPECT_EQ(CategoryRightCode("aa_providertype", 2), "0102202");
    EXPECT_EQ(CategoryRightCode("aa_company", 3), "");
    MessageRecorder m;
    // The role is cleared so that CurRights alone decides. This test has no fixture to restore the
    // globals, so it puts the role back and empties the rights itself; later tests would otherwise
    // inherit them.
    const QString role = CurUserRole;
    CurUserRole.clear();
    CurRights = "0100503";
    EXPECT_TRUE(CheckCategoryRight("aa_companytype", 3));
    EXPECT_FALSE(CheckCategoryRight("aa_providertype", 4));
    // The refusal names both the category and the action that is missing, here those of
    // aa_providertype and action 4.
    EXPECT_EQ(m.last(), "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->厂商分类中添加【修改】权限！");
    CurUserRole = role;
    CurRights.clear();
}

// Base fixture for the database, node dialog and tree window tests. Role, rights and the question
// handler are global, so SetUp makes the user an administrator and TearDown puts everything back.
// Tests about rights clear the role and set CurRights themselves.
class CategoryTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole;

    void SetUp() override
    {
        savedRole = CurUserRole;
        CurUserRole = "管理员权限";
    }
    void TearDown() override
    {
        CurUserRole = savedRole;
        CurRights.clear();
        // The handlers set by the tests capture local variables by reference, so one left in place
        // would point at variables that are gone.
        ui::setCancelQuestionHandler({});
    }
    QString insert(const QString &name, int parent, const QString &code = {})
    {
        // The name is pasted into the SQL values twice, as name and as name code, so names passed
        // here must not contain an apostrophe. The typed code travels as its own argument and may.
        // An empty result means success, otherwise it is the message for the user.
        return InsertCategoryNode("aa_companytype", "'" + name + "','" + name + "'," + QString::number(parent),
                                  "companytypeid", parent, code, nullptr);
    }
    QString levelOf(const QString &name)
    {
        return app.scalar("select levelcode from aa_companytype where name='" + name + "'");
    }
    int idOf(const QString &name)
    {
        // toInt() turns a result that is no number into 0, which is not the id of a node these
        // tests create.
        return app.scalar("select companytypeid from aa_companytype where name='" + name + "'").toInt();
    }
};

// Walks InsertCategoryNode through numbering, typed codes, a missing parent and a full one. The
// steps build on each other: every level code expected further down depends on the rows left by
// the steps above.
TEST_F(CategoryTest, NodesAreNumberedAfterTheHighestCodeAndCodesStayUnique)
{
    EXPECT_EQ(insert("住宅", -1), "");
    EXPECT_EQ(levelOf("住宅"), "01");
    EXPECT_EQ(app.scalar("select tablecode from aa_companytype where name='住宅'"), "01");
    const int p = idOf("住宅");
    for (const char *n : {"甲", "乙", "丙"})
        EXPECT_EQ(insert(QString::fromUtf8(n), p), "");
    EXPECT_EQ(levelOf("丙"), "0103");
    // Gaps are not filled: the next code follows the highest one.
    app.exec("delete from aa_companytype where name='乙'");
    EXPECT_EQ(insert("丁", p), "");
    EXPECT_EQ(levelOf("丁"), "0104");
    // With "0103" and "0104" gone, only "0101" is left, so the next node gets "0102". Codes of
    // deleted nodes come back once no higher one exists.
    app.exec("delete from aa_companytype where name in ('丙','丁')");
    EXPECT_EQ(insert("戊", p), "");
    EXPECT_EQ(levelOf("戊"), "0102");

    // Typed codes: kept exactly (quotes too), refused when present; an empty code box stores
    // the level code, which is checked the same way.
    EXPECT_EQ(insert("市政", -1, "O'K"), "");
    EXPECT_EQ(app.scalar("select tablecode from aa_companytype where name='市政'"), "O'K");
    EXPECT_EQ(insert("工业", -1, "O'K"), "编号重复，请重新输入！");
    EXPECT_EQ(insert("农业", -1, "04"), "");
    // The typed code "04" does not affect the level code. The refused node before it used up no
    // number, so this one follows "02" with "03".
    EXPECT_EQ(levelOf("农业"), "03");
    app.exec("update aa_companytype set levelcode='03' where name='农业'");
    EXPECT_EQ(insert("商业", -1, ""), "编号重复，请重新输入！"); // would store "04", which 农业 has

    // A parent deleted meanwhile, and a full parent.
    EXPECT_EQ(insert("孤儿", 999, "X9"), "您所选择的隶属于(父项)已被其他用户删除，请重新选择！");
    // One row with the highest code is enough to make the top level full, because numbering looks
    // at the highest code and not at the number of children.
    app.exec("insert into aa_companytype(companytypeid,name,parentid,levelcode,tablecode) values(500,'满',-1,'zz','zz')");
    EXPECT_EQ(insert("溢出", -1), "节点溢出！");
    EXPECT_EQ(app.scalar("select count(*) from aa_companytype where name in ('孤儿','溢出')"), "0");
}

// NodeMode 0 creates a node under ParentId, where -1 is the top level. BitBtn1 saves and stays
// open for the next node, while closing with changes goes through the question handler.
TEST_F(CategoryTest, NodeDialogSavesAndAsksBeforeClosing)
{
    TFrm_Clt_TreeEdit1 dlg;
    dlg.NodeMode = 0;
    dlg.ParentId = -1;
    dlg.TableName = "aa_companytype";
    dlg.KeyColumn = "companytypeid";
    dlg.show();
    ASSERT_TRUE(waitFor([&] { return dlg.isVisible(); }));
    EXPECT_EQ(dlg.windowTitle(), "分类资料");
    // The save runs on a worker; the dialog is disabled until it is over.
    auto settled = [&] { return waitFor([&] { return dlg.isEnabled(); }); };

    // The empty name is refused before a worker starts, so the message is there without a wait.
    dlg.BitBtn1->click();
    EXPECT_EQ(messages.last(), "名称不能为空！");
    dlg.Edit1->setText("住宅");
    dlg.Edit2->setText("A1");
    dlg.BitBtn1->click(); // 保存新增: the name empties, the code stays
    ASSERT_TRUE(settled());
    EXPECT_TRUE(dlg.Saved);
    EXPECT_EQ(dlg.Edit1->text(), "");
    EXPECT_EQ(dlg.Edit2->text(), "A1");
    EXPECT_EQ(app.scalar("select namecode||'/'||levelcode||'/'||tablecode from aa_companytype where name='住宅'"), "ZZ/01/A1");
    dlg.Edit1->setText("市政");
    // The code box still holds "A1" from the node just saved, which makes this save a duplicate.
    dlg.BitBtn1->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(messages.last(), "编号重复，请重新输入！");

    // Closing a changed dialog asks; 取消 keeps it open, 否 drops the changes.
    int asked = 0;
    // The handler captures `answer` by reference, so the test can change the reply between one
    // close and the next.
    ui::Answer answer = ui::Answer::Cancel;
    ui::setCancelQuestionHandler([&](QWidget *, const QString &caption, const QString &text) {
        ++asked;
        EXPECT_EQ(caption, "询问");
        EXPECT_EQ(text, "当前数据已更改，是否保存？");
        return answer;
    });
    dlg.close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dlg.isVisible());
    answer = ui::Answer::Yes; // saves, still refused: stays open
    dlg.close();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(dlg.isVisible());
    dlg.Edit2->setText("");
    dlg.close(); // 是 saves with the level code as the code, then closes
    ASSERT_TRUE(waitFor([&] { return !dlg.isVisible(); }));
    // Three questions: cancelled, yes with the save refused, yes with the save done. The close
    // that follows the good save does not ask again.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(app.scalar("select levelcode||'/'||tablecode from aa_companytype where name='市政'"), "02/02");
}

// The helper passes ParentId -1 for every node, although node 2 lies under node 1. Its parentid
// must still read 1 after the save, which shows that an edit does not write the parent.
TEST_F(CategoryTest, EditingANodeChangesOnlyWhatChangedAndNeverItsPlace)
{
    // Node 3 has an empty code from the start; it is the one that clashes when node 1's code is
    // cleared further down.
    app.exec("insert into aa_companytype(companytypeid,name,namecode,parentid,tablecode,levelcode) values"
             "(1,'住宅','ZZ',-1,'01','01'),(2,'高层','GC',1,'0101','0101'),(3,'市政','SZ',-1,'','02')");
    auto edit = [&](int id, const QString &name, const QString &code) {
        auto dlg = std::make_unique<TFrm_Clt_TreeEdit1>();
        dlg->NodeMode = 2;
        dlg->NodeId = id;
        dlg->ParentId = -1;
        dlg->TableName = "aa_companytype";
        dlg->KeyColumn = "companytypeid";
        // The stored values are in the boxes when the dialog is shown and the new ones are typed
        // afterwards, so the dialog can tell a changed field from an untouched one.
        dlg->Edit1->setText(app.scalar("select name from aa_companytype where companytypeid=" + QString::number(id)));
        dlg->Edit2->setText(app.scalar("select tablecode from aa_companytype where companytypeid=" + QString::number(id)));
        dlg->show();
        dlg->Edit1->setText(name);
        dlg->Edit2->setText(code);
        dlg->BitBtn2->click();
        EXPECT_TRUE(waitFor([&] { return dlg->isEnabled(); }));
        return dlg;
    };
    auto d = edit(2, "高层住宅", "0101");
    EXPECT_FALSE(d->isVisible());
    // The name code is rebuilt from the new name, GC becoming GCZZ, while code, level code and
    // parent stay as they were.
    EXPECT_EQ(app.scalar("select name||'/'||namecode||'/'||tablecode||'/'||levelcode||'/'||parentid from aa_companytype where companytypeid=2"),
              "高层住宅/GCZZ/0101/0101/1");
    d = edit(2, "高层住宅", "0101"); // nothing changed: nothing written, closes
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(d->Saved == false);
    d = edit(1, "住宅", "02X");
    EXPECT_EQ(app.scalar("select tablecode from aa_companytype where companytypeid=1"), "02X");
    // Clearing a code stores it empty, refused while another node has an empty code.
    d = edit(1, "住宅", "");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(messages.last(), "保存失败！该资料已存在！");
    d->BitBtn3->click(); // 取消退出 closes without asking
    EXPECT_FALSE(d->isVisible());
    app.exec("delete from aa_companytype where companytypeid=3");
    d = edit(1, "住宅", "");
    // The brackets tell an empty text from NULL: joining NULL with other text gives NULL in SQL,
    // not "[]".
    EXPECT_EQ(app.scalar("select '['||tablecode||']' from aa_companytype where companytypeid=1"), "[]");
    // No row has id 99, as if another user had deleted the node while it was being edited. The
    // save must report that and not pass for a success.
    d = edit(99, "无", "x");
    EXPECT_EQ(messages.last(), "保存失败！该资料不存在！");
}

// Another program's maintenance holds the data file: the node is saved on a worker that waits
// the hold out past the usual limit, the window keeps handling events, and the wait box says why
// until the hold ends and the dialog closes saved.
TEST_F(CategoryTest, ASaveDuringAnotherProgramsMaintenanceWaitsOffTheUserInterfaceThread)
{
    // The usual limit is cut to 300 ms so that the wait of 4 × 300 = 1200 ms below is clearly
    // longer. The limits would outlast this test, so the last line resets them.
    constexpr int kUsualMs = 300;
    db::setBusyLimits(kUsualMs, 120000);
    TFrm_Clt_TreeEdit1 dlg;
    dlg.NodeMode = 0;
    dlg.ParentId = -1;
    dlg.TableName = "aa_goodstype";
    dlg.KeyColumn = "goodstypeid";
    dlg.show();
    dlg.Edit1->setText("外加剂");
    {
        // The hold begins only after the dialog is open and filled, so the save alone runs into
        // it. The string names the test that the child process runs, declared at the end of the
        // file.
        heldfile::HeldByChild other(DataFilePath(), heldfile::Hold::Maintenance, "CategoryWaits.DISABLED_HoldsTheFile");
        ASSERT_TRUE(other.held());
        int ticks = 0;
        QTimer timer;
        // The timer can only fire while this thread handles events, so a growing count shows that
        // the save does not block the window.
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(5);
        dlg.BitBtn2->click(); // 保存退出: returns at once
        EXPECT_FALSE(dlg.Saved);
        ASSERT_TRUE(waitFor([] { return heldfile::shownWaitText() == WaitTextHeldFile; }, 30000))
            << heldfile::shownWaitText().toStdString();
        // Well past the usual limit the save still waits, and the window's thread runs on.
        const int ticksBefore = ticks;
        // This wait is meant to time out: within 1200 ms the dialog must neither close nor report
        // an error.
        EXPECT_FALSE(waitFor([&] { return !dlg.isVisible() || !messages.texts.empty(); }, 4 * kUsualMs));
        EXPECT_GT(ticks, ticksBefore);
        EXPECT_EQ(heldfile::shownWaitText(), WaitTextHeldFile);
        EXPECT_FALSE(dlg.isEnabled());
        other.release();
        ASSERT_TRUE(waitFor([&] { return !dlg.isVisible(); }));
    }
    EXPECT_TRUE(dlg.Saved);
    EXPECT_TRUE(messages.texts.empty()) << messages.last().toStdString();
    EXPECT_EQ(app.scalar("select count(*) from aa_goodstype where name='外加剂'"), "1");
    EXPECT_EQ(heldfile::shownWaitText(), "");
    db::setBusyLimits(0, 0);
}

// The user holds action 4 on aa_companytype but not action 3, which a new node needs. A question
// whose yes could not be carried out is left out, and the changes are dropped on closing.
TEST_F(CategoryTest, WithoutTheRightOfItsSaveButtonAChangedDialogClosesWithoutAsking)
{
    CurUserRole.clear();
    CurRights = "0100504"; // edit, no new
    TFrm_Clt_TreeEdit1 dlg;
    dlg.NodeMode = 0;
    dlg.TableName = "aa_companytype";
    dlg.KeyColumn = "companytypeid";
    dlg.show();
    EXPECT_FALSE(dlg.BitBtn1->isEnabled());
    EXPECT_TRUE(dlg.BitBtn2->isEnabled());
    int asked = 0;
    // The handler counts and answers yes, so a question asked by mistake would show in `asked`,
    // and a save that followed it in the row count.
    ui::setCancelQuestionHandler([&](QWidget *, const QString &, const QString &) {
        ++asked;
        return ui::Answer::Yes;
    });
    dlg.Edit1->setText("住宅");
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(app.scalar("select count(*) from aa_companytype"), "0");
}

// Adds the tree window to the category fixture. open() builds a window and waits for its first
// load; select() and addVia() then act on it as a user would, and shape() turns the tree into one
// line of text to compare.
class TreeWindowTest : public CategoryTest
{
protected:
    std::unique_ptr<TFrm_Clt_TreeList> w;
    int loads = 0;

    void open(bool chooser)
    {
        loads = 0;
        // Opening again replaces the pointer and so destroys the previous window, which is why
        // `loads` starts from 0 each time.
        w = std::make_unique<TFrm_Clt_TreeList>();
        w->TableName = "aa_companytype";
        w->KeyColumn = "companytypeid";
        w->ChooserMode = chooser;
        w->setWindowTitle("工程分类");
        // Connected before show(), so that the first load cannot be missed.
        QObject::connect(w.get(), &TFrm_Clt_TreeList::treeLoaded, [this] { ++loads; });
        w->show();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitFor([&] { return loads == 1; }));
    }
    void select(const QString &name)
    {
        // An empty name stops after this line and leaves nothing selected, the state in which new
        // nodes go to the top level.
        w->TreeView1->clearSelection();
        if (name.isEmpty())
            return;
        const auto found = w->TreeView1->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        w->TreeView1->setCurrentItem(found.first());
        found.first()->setSelected(true);
    }
    // Runs a command that opens the node dialog; the dialog gets the name and 保存退出.
    void addVia(void (TFrm_Clt_TreeList::*command)(), const QString &name)
    {
        // The hook runs before the dialog does, so the typing is put off with a zero timer until
        // events are handled. Giving the dialog as the timer's context drops the call if the
        // dialog is destroyed first. The name is captured by copy, because the hook stays in the
        // window after this method returns.
        w->BeforeNodeDialog = [name](TFrm_Clt_TreeEdit1 &dlg) {
            QTimer::singleShot(0, &dlg, [&dlg, name] {
                dlg.Edit1->setText(name);
                dlg.BitBtn2->click();
            });
        };
        // The reload after the save is the sign that the command is through. Any higher count will
        // do, so a second reload does no harm.
        const int before = loads;
        (w.get()->*command)();
        ASSERT_TRUE(waitFor([&] { return loads > before; }));
    }
    // Children follow their parent in brackets, separated by commas and nested to any depth; a
    // leaf is just its name. The other overload joins the top-level nodes with spaces.
    QString shape(const QTreeWidgetItem *it) const
    {
        QString s = it->text(0);
        QStringList kids;
        for (int i = 0; i < it->childCount(); ++i)
            kids << shape(it->child(i));
        return kids.isEmpty() ? s : s + "(" + kids.join(',') + ")";
    }
    QString shape() const
    {
        QStringList top;
        for (int i = 0; i < w->TreeView1->topLevelItemCount(); ++i)
            top << shape(w->TreeView1->topLevelItem(i));
        return top.join(' ');
    }
};

// SpBtAdd1Click adds beside the selected node and SpBtAdd2Click below it. Each addition reloads
// the tree and loses the selection, so the node has to be selected again before the next one.
TEST_F(TreeWindowTest, GrowsToThreeLevelsAndIsPruned)
{
    open(false);
    EXPECT_EQ(w->TreeView1->topLevelItemCount(), 0); // no root in the maintenance tree
    addVia(&TFrm_Clt_TreeList::SpBtAdd1Click, "住宅");   // nothing selected: top level
    select("住宅");
    addVia(&TFrm_Clt_TreeList::SpBtAdd2Click, "高层");
    select("高层");
    addVia(&TFrm_Clt_TreeList::SpBtAdd2Click, "超高层");
    select("高层");
    addVia(&TFrm_Clt_TreeList::SpBtAdd1Click, "多层");   // sibling of 高层
    select("住宅");
    addVia(&TFrm_Clt_TreeList::SpBtAdd1Click, "市政");   // sibling of a top-level node
    addVia(&TFrm_Clt_TreeList::SpBtAdd2Click, "道路");   // the reload left nothing selected: top level
    w->TreeView1->expandAll();
    EXPECT_EQ(shape(), "住宅(高层(超高层),多层) 市政 道路");
    EXPECT_EQ(levelOf("道路"), "03");
    // Two characters per level: "01" for the top node, "0101" for its first child, "010101" for
    // the child of that.
    EXPECT_EQ(levelOf("超高层"), "010101");
    EXPECT_EQ(levelOf("多层"), "0102");
    EXPECT_EQ(levelOf("市政"), "02");

    // Pruning: a node with children is refused, leaves go one by one.
    select("住宅");
    w->SpBtDeleteClick();
    EXPECT_EQ(messages.last(), "该类别包含下级分类，请先删除下级分类！");
    EXPECT_EQ(app.scalar("select count(*) from aa_companytype where name='住宅'"), "1");
    select("超高层");
    w->SpBtDeleteClick();
    ASSERT_TRUE(waitFor([&] { return w->isEnabled(); })); // deleted on a worker
    // The confirmation is still the newest message, so no error followed it.
    EXPECT_EQ(messages.texts[messages.texts.size() - 1], "是否确定删除数据？");
    EXPECT_EQ(app.scalar("select count(*) from aa_companytype where name='超高层'"), "0");
    EXPECT_TRUE(w->TreeView1->findItems("超高层", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    // The recorder now answers no to the confirmation, so nothing is deleted and there is no
    // worker to wait for. It must answer yes again before the whole table is cleared.
    messages.answer = false;
    select("高层");
    w->SpBtDeleteClick();
    EXPECT_EQ(app.scalar("select count(*) from aa_companytype where name='高层'"), "1");
    messages.answer = true;

    // 全部删除 takes the whole table.
    w->N4Click();
    ASSERT_TRUE(waitFor([&] { return w->isEnabled(); }));
    EXPECT_EQ(messages.last(), "是否确定删除所有数据？");
    EXPECT_EQ(app.scalar("select count(*) from aa_companytype"), "0");
    EXPECT_EQ(w->TreeView1->topLevelItemCount(), 0);
}

// The edit goes through the window's own command, so the hook can check what the window hands to
// the node dialog: edit mode 2, the node's id, its real parent and its stored code.
TEST_F(TreeWindowTest, EditKeepsThePlaceAndRefusedRightsDoNothing)
{
    app.exec("insert into aa_companytype(companytypeid,name,parentid,tablecode,levelcode) values"
             "(1,'住宅',-1,'01','01'),(2,'高层',1,'0101','0101')");
    open(false);
    select("高层");
    w->BeforeNodeDialog = [](TFrm_Clt_TreeEdit1 &dlg) {
        EXPECT_EQ(dlg.NodeMode, 2);
        EXPECT_EQ(dlg.NodeId, 2);
        EXPECT_EQ(dlg.ParentId, 1);
        EXPECT_EQ(dlg.Edit2->text(), "0101");
        QTimer::singleShot(0, &dlg, [&dlg] {
            dlg.Edit1->setText("高层住宅");
            dlg.BitBtn2->click();
        });
    };
    const int before = loads;
    w->SpBtEditClick();
    ASSERT_TRUE(waitFor([&] { return loads > before; }));
    w->TreeView1->expandAll();
    EXPECT_EQ(shape(), "住宅(高层住宅)");

    CurUserRole.clear();
    // Action 2 is none of those the five commands ask for, so each of them must be refused.
    CurRights = "0100502";
    const size_t n = messages.texts.size();
    w->SpBtAdd1Click();
    w->SpBtAdd2Click();
    w->SpBtEditClick();
    w->SpBtDeleteClick();
    w->N4Click();
    // One message per command, in the order of the calls: n belongs to the first add and n + 3 to
    // the delete. ASSERT, because the next lines index into the list.
    ASSERT_EQ(messages.texts.size(), n + 5);
    EXPECT_EQ(messages.texts[n], "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->工程分类中添加【新增】权限！");
    EXPECT_EQ(messages.texts[n + 3], "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->工程分类中添加【删除】权限！");
    EXPECT_EQ(app.scalar("select count(*) from aa_companytype"), "2");
}

// In chooser mode the tree hangs under a root node that the maintenance tree lacks. Confirming
// with nothing selected only gives a message and leaves Chosen false.
TEST_F(TreeWindowTest, ChoosingModeHandsBackTheNodeOrTheRoot)
{
    app.exec("insert into aa_companytype(companytypeid,name,parentid,tablecode,levelcode) values"
             "(1,'住宅',-1,'01','01'),(2,'高层',1,'0101','0101')");
    open(true);
    EXPECT_EQ(w->TreeView1->topLevelItem(0)->text(0), "全部");
    EXPECT_TRUE(w->TreeView1->topLevelItem(0)->isExpanded());
    w->SpeedButton1Click();
    EXPECT_EQ(messages.last(), "请先选择类别！");
    EXPECT_FALSE(w->Chosen);
    select("高层");
    w->SpeedButton1Click();
    EXPECT_TRUE(w->Chosen);
    EXPECT_EQ(w->ChosenNode().id, 2);
    EXPECT_EQ(w->ChosenNode().name, "高层");

    open(true);
    select("全部");
    w->SpeedButton1Click();
    // The root has no row of its own and reports -1, the value top-level nodes carry as their
    // parentid.
    EXPECT_EQ(w->ChosenNode().id, -1);
}

} // namespace

TEST_F(TreeWindowTest, AFailedLoadIsToldNotShownAsAnEmptyTree)
{
    // With the table renamed the query fails instead of returning no rows, two cases that would
    // look the same in the tree. open() still waits for treeLoaded, so the signal has to come
    // after a failed load too.
    app.exec("alter table aa_companytype rename to aa_companytype_away"); // the tree's statement cannot run
    open(false);
    EXPECT_EQ(messages.last(), ListLoadFailedText);
    app.exec("alter table aa_companytype_away rename to aa_companytype");
}

// The name must agree with the "CategoryWaits.DISABLED_HoldsTheFile" given to HeldByChild above.
// Googletest skips tests with the DISABLED_ prefix in a normal run, so the hold is taken only when
// the child process asks for it.
HELD_FILE_CHILD(CategoryWaits)
