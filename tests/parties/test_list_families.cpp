// The window families on their own: conditions, the walk over ticked rows and the copy of a
// saved record (plain functions), then a minimal paged list and edit dialog over the projects
// table: filters, pages, batch delete and update with their failure lists, rows that change
// only on the user-interface thread, and 保存新增/保存退出 in edit mode.
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <stdexcept>

#include "core/Clt_ShowBillInfo.h"
#include "core/data_module.h"
#include "core/families/PagedCategoryList.h"
#include "core/families/RecordEditDialog.h"
#include "core/families/SimpleModalList.h"
#include "core/families/family_hooks.h"
#include "core/families/family_logic.h"
#include "core/globals.h"
#include "core/list_load_result.h"
#include "core/sql_like.h"
#include "core/record_writers.h"
#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/worker/worker.h"
#include "test_env.h"
#include "window_test.h"

namespace {

// ---- plain functions ----

TEST(FamilyLogic, SearchTextIsFoundLiterally)
{
    // The quote is doubled, so O'Neil stays inside the SQL string literal instead of ending it
    // after the O.
    EXPECT_EQ(SqlLikeContains("a.name", "O'Neil"), "a.name like '%O''Neil%' escape '\\'");
    EXPECT_EQ(SqlLikeContains("a.name", "50%_a\\b"), "a.name like '%50\\%\\_a\\\\b%' escape '\\'");
    // The brackets keep the or-terms together when the result is joined to other conditions with
    // and.
    EXPECT_EQ(LikeAny({"a.name", "a.namecode"}, "x"),
              "(a.name like '%x%' escape '\\' or a.namecode like '%x%' escape '\\')");
}

// Builds the where clause from three parts: the search, the state (a.useflag 0 for normal, 1 for
// stopped, no term for all) and the category's level code. An empty search becomes 1=1 so the
// terms after it can begin with and. A level code that is empty or -1, the tree's root, adds no
// subtree term.
TEST(FamilyLogic, ListConditionAddsStateAndSubtree)
{
    const struct
    {
        const char *search;
        int state;
        // A prefix of a levelcode selects a whole branch: '01%' matches 01 as well as its child
        // 0101, because a child's code starts with its parent's.
        const char *level;
        const char *want;
    } cases[] = {
        {"1=1", ListStateAll, "", "1=1"},
        {"1=1", ListStateNormal, "", "1=1 and a.useflag=0"},
        {" 1=1", ListStateStopped, "-1", " 1=1 and a.useflag=1"},
        {"", ListStateNormal, "0a01",
         "1=1 and a.useflag=0 and a.goodstypeid in (select goodstypeid from aa_goodstype where levelcode like '0a01%')"},
        {"x=1", ListStateAll, "01", "x=1 and a.goodstypeid in (select goodstypeid from aa_goodstype where levelcode like '01%')"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CategoryListCondition(c.search, c.state, c.level, "aa_goodstype", "goodstypeid"), QString::fromUtf8(c.want))
            << c.search << c.level;
}

// A row that returns a text has failed and the walk goes on; an exception ends it. In both cases
// the keys finished so far stay in done, so the caller can still take those rows out of the grid
// or update them.
TEST(FamilyLogic, BatchWalksFromLastToFirstAndStopsAtAnException)
{
    // The first number is the row position and the second the key. Position 2 is reported as 序号3
    // below, because the texts count from one.
    const QVector<BatchRow> rows{{0, 10}, {1, 11}, {2, 12}, {3, 13}};
    QVector<qint64> visited;
    BatchOutcome o = RunBatchRows(rows, [&](qint64 k) {
        visited << k;
        return k == 12 ? QStringLiteral("删除失败！") : QString();
    });
    EXPECT_EQ(visited, (QVector<qint64>{13, 12, 11, 10}));
    EXPECT_EQ(o.done, (QVector<qint64>{13, 11, 10}));
    EXPECT_EQ(o.failures, "序号3：删除失败！\r\n");

    visited.clear();
    // Key 13 succeeds and key 12 throws, so 11 and 10 are not visited. The message has the second
    // text of BatchTexts in front and no row number, since it tells of the whole batch breaking
    // off and not of one refused row.
    o = RunBatchRows(rows, [&](qint64 k) -> QString {
        visited << k;
        if (k == 12)
            throw std::runtime_error("disk I/O error");
        return {};
    }, BatchTexts{QStringLiteral("序号："), QStringLiteral("更新失败：")});
    EXPECT_EQ(visited, (QVector<qint64>{13, 12}));
    EXPECT_EQ(o.done, (QVector<qint64>{13}));
    EXPECT_EQ(o.failures, "更新失败：disk I/O error！\r\n");
}

// Copies one row between tables whose columns differ. Names are matched without regard to case, a
// column missing on either side is skipped, and by_plan must get its own value although its
// position differs in the two tables.
TEST(FamilyLogic, SavedRecordIsCopiedFieldByFieldByName)
{
    db::MemTable saved;
    saved.setFields({{"companyid", QMetaType::Int}, {"name", QMetaType::QString}, {"tablecode", QMetaType::QString},
                     {"by_plan", QMetaType::Double}});
    saved.append();
    saved.setFieldValue("companyid", 7);
    saved.setFieldValue("name", "城南花园");
    saved.setFieldValue("tablecode", "GC0007");
    saved.setFieldValue("by_plan", 12.5);
    saved.post();

    // The caller lacks tablecode between two fields it has, and has one the record lacks.
    db::MemTable caller;
    caller.setFields({{"COMPANYID", QMetaType::Int}, {"picker_only", QMetaType::QString},
                      {"name", QMetaType::QString}, {"by_plan", QMetaType::Double}});
    caller.append();
    caller.setFieldValue("companyid", 1);
    caller.setFieldValue("picker_only", "keep");
    caller.setFieldValue("name", "旧名");
    caller.post();
    // Starts the caller without pending changes, so the hasChanges check at the end tells whether
    // the copies themselves left any.
    caller.commitChanges();

    // Target row -1 appends a row. The return value is the row written, here 1, as the caller
    // already held row 0.
    EXPECT_EQ(CopyRecordInto(saved, 0, caller, -1), 1);
    EXPECT_EQ(caller.value(1, "companyid").toInt(), 7);
    EXPECT_EQ(caller.value(1, "name").toString(), "城南花园");
    EXPECT_DOUBLE_EQ(caller.value(1, "by_plan").toDouble(), 12.5);
    // Copying over an existing row replaces the shared columns and leaves picker_only at keep,
    // since the saved record has no such column.
    EXPECT_EQ(CopyRecordInto(saved, 0, caller, 0), 0);
    EXPECT_EQ(caller.value(0, "name").toString(), "城南花园");
    EXPECT_EQ(caller.value(0, "picker_only").toString(), "keep");
    EXPECT_EQ(caller.rowCount(), 2);
    EXPECT_FALSE(caller.hasChanges());
    // The saved table has one row, so source row 3 does not exist. The copy returns -1 and has
    // nothing to write.
    EXPECT_EQ(CopyRecordInto(saved, 3, caller, 0), -1);
}

// With an empty code the duplicate check must look for the number about to be given, GC0002, and
// not for the empty text. Looking for the empty text would find the project stored without a code
// and refuse the insert.
TEST(FamilyLogic, AutoNumberedCodeIsCheckedAsItWillBeStored)
{
    TestAppDir app;
    app.exec("insert into aa_company(companyid,name,tablecode) values(1,'无编号工程',''),(2,'甲','GC0001')");
    app.exec("insert into xt_tablekey(tablename,maxkey) values('aa_company',2)");
    EXPECT_EQ(InsertCodeDuplicateCondition("tablecode", "GC9", 2), "tablecode='GC9'");
    EXPECT_EQ(InsertCodeDuplicateCondition("tablecode", "", 2), "tablecode='GC0002'");
    // With that condition a project with an empty code no longer blocks auto-numbering.
    const QString r = InsertRecord(0, nullptr, "aa_company", "name,tablecode", "'乙'", InsertCodeDuplicateCondition("tablecode", "", 2),
                                   "工程编号", "companyid", 1, 2, "aa_company", "*");
    EXPECT_EQ(r, "");
    EXPECT_EQ(app.scalar("select tablecode from aa_company where name='乙'"), "GC0002");
}

// ---- a minimal member of each family over the projects ----

class TestEdit : public RecordEditDialog
{
public:
    explicit TestEdit(QWidget *owner = nullptr) : RecordEditDialog(owner)
    {
        // The rights are those of add and edit in testListConfig, so the dialog and the list that
        // opens it ask for the same permissions.
        Setup({"companyid", CompanyListFrom, CompanyListFields, "0100603", "0100604", ""});
        Edit1 = new QLineEdit(Body);
        Edit3 = new QLineEdit(Body);
    }
    QLineEdit *Edit1, *Edit3;

protected:
    QWidget *NameEdit() const override { return Edit1; }
    // Mode 0 is a new record and other modes show the loaded one. PresetName is used once and then
    // cleared, so when 保存新增 empties the dialog for the next record the old preset does not come
    // back.
    void FillControls(int mode) override
    {
        Edit1->setText(mode == 0 ? PresetName : Loaded("name").toString());
        Edit3->setText(mode == 0 ? QString() : Loaded("tablecode").toString());
        PresetName.clear();
    }
    // Reads the controls now and returns a job holding plain copies of the values. The job must
    // not reach back to the widgets, because it runs after this method has returned. Kind 2
    // updates the record RecordId names; any other kind inserts, which is how 保存新增 in edit mode
    // leaves the edited record alone.
    WriteJob PrepareWrite(int kind) override
    {
        const QString name = Edit1->text(), code = Edit3->text();
        const int id = RecordId;
        if (kind == 2)
            return [name, code, id](db::MemTable &saved) {
                const QString cond = "companyid=" + QString::number(id);
                return UpdateRecord(1, &saved, "aa_company", "name=" + SqlText(name) + ",tablecode=" + SqlText(code),
                                    cond, "companyid<0", cond, CompanyListFrom, "companyid", CompanyListFields);
            };
        return [name, code](db::MemTable &saved) {
            // The value list and the auto-number flag must agree: with an empty code one value and
            // flag 1, otherwise both values and flag 0. The record as stored comes back in saved,
            // with the key and code it was given.
            return InsertRecord(1, &saved, "aa_company", "name,tablecode",
                                code.isEmpty() ? SqlText(name) : SqlText(name) + "," + SqlText(code),
                                InsertCodeDuplicateCondition("tablecode", code, 2), "工程编号", "companyid",
                                code.isEmpty() ? 1 : 0, 2, CompanyListFrom, CompanyListFields);
        };
    }
};

PagedListConfig testListConfig()
{
    PagedListConfig c;
    c.caption = "测试目录";
    c.gridName = "工程目录主项";
    c.table = "aa_company";
    c.keyColumn = "companyid";
    c.listFrom = CompanyListFrom;
    c.listFields = CompanyListFields;
    c.listOrder = "companyid asc";
    c.categoryTable = "aa_companytype";
    c.categoryKey = "companytypeid";
    c.categoryCaption = "工程分类";
    c.categoryNameField = "by_companytype";
    // The tests choose these by position: 0 searches name and code, 1 the name alone, and 2 has no
    // columns to search, so it serves to show everything.
    c.searchModes = {{"模糊查询", {"a.name", "a.tablecode"}}, {"按名称查询", {"a.name"}}, {"显示全部", {}}};
    c.moduleWord = "工程目录";
    c.rightAdd = "0100603";
    c.rightEdit = "0100604";
    c.rightDelete = "0100605";
    c.rightExport = "0100606";
    return c;
}

// A list whose edit dialog is driven by a test instead of a user. The base class does the paging,
// filters and batches; this class supplies the configuration, three menu items and OpenEditor.
class TestList : public PagedCategoryList
{
public:
    TestList() : PagedCategoryList(testListConfig())
    {
        AddCategoryPatchItem("N20", "更新工程类别");
        AddFieldPatchItem("N2", "更新工程标志", -11, "useflag");
        AddFieldPatchItem("N3", "更新工程区域", 8, "careaid");
    }
    // Takes the place of the dialog's modal loop. It must be set before an add or edit click,
    // otherwise the dialog is prepared and destroyed without being shown.
    std::function<void(TestEdit &)> editorScript;

protected:
    void OpenEditor(int mode) override
    {
        TestEdit dlg(this);
        // Must come before the script, which relies on the mode, the record and the presets being
        // in the dialog already.
        PrepareEditor(dlg, mode);
        if (editorScript)
            editorScript(dlg);
    }
};

// Runs the list over seven projects in three categories with pages of three rows. Loads and
// batches finish later through signals, so the tests go through waitLoad and waitBatch instead of
// looking at the table right after a click.
class FamiliesTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    TestList *w = nullptr;
    int loads = 0;
    QString savedRole;

    // The order matters: the shared queries, the data module, the user and the rows must be there
    // before the window is shown, because showing it starts the first load.
    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        CurUserRole = "管理员权限";
        CurUserName = "管理员";
        // Small enough that the six projects in use fill exactly two pages.
        PageSize = 3;
        app.exec("insert into aa_companytype(companytypeid,name,parentid,tablecode,levelcode) values"
                 "(1,'住宅',-1,'01','01'),(2,'高层',1,'0101','0101'),(3,'市政',-1,'02','02')");
        // Project 4 is the stopped one, 5 has a % in its name, 6 has a quote and no category. The
        // filter and search tests depend on these differences.
        app.exec("insert into aa_company(companyid,name,tablecode,companytypeid,useflag) values"
                 "(1,'城南花园','GC0001',1,0),(2,'滨江大厦','GC0002',2,0),(3,'环城路','GC0003',3,0),"
                 "(4,'老厂房','GC0004',1,1),(5,'50%花园','GC0005',2,0),(6,'O''Neil 广场','GC0006',NULL,0),"
                 "(7,'新城','GC0007',2,0)");
        // The highest keys used must match the rows inserted by hand, as new keys are counted on
        // from here: with 7 stored, the next two projects saved get 8 and 9.
        app.exec("insert into xt_tablekey(tablename,maxkey) values('aa_company',7),('aa_companytype',3)");
        w = new TestList;
        QObject::connect(w, &PagedCategoryList::listLoaded, [this] { ++loads; });
        w->show();
        // Waits for the first list and for the tree, since tests pick categories by name straight
        // away.
        ASSERT_TRUE(waitFor([this] { return loads == 1 && w->TreeView1->topLevelItemCount() > 0; }));
    }
    // The window goes before the data module and before the test database. The dialog hooks are
    // global and hold lambdas of a finished test, so they are emptied for the next one.
    void TearDown() override
    {
        delete w;
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
        PageSize = 30;
        FieldPatchDialog = nullptr;
        CategoryChooserDialog = nullptr;
    }
    // Takes the count before the action, so a load that ends inside the action is still noticed.
    // It also waits until the window is enabled again, so that the next click is accepted.
    void waitLoad(const std::function<void()> &action)
    {
        const int before = loads;
        action();
        ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
    }
    // Connects before the action so an early signal is not lost. A failed wait is reported with
    // EXPECT and not ASSERT, because the disconnect must still run: the lambda refers to the local
    // variable done.
    void waitBatch(const std::function<void()> &action)
    {
        bool done = false;
        auto c = QObject::connect(w, &PagedCategoryList::batchFinished, [&] { done = true; });
        action();
        EXPECT_TRUE(waitFor([&] { return done && w->isEnabled(); }));
        QObject::disconnect(c);
    }
    QVector<int> ids() const
    {
        QVector<int> out;
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            out << w->FDM_Master1.value(r, "companyid").toInt();
        return out;
    }
    // Leaves just the given keys ticked. A key is turned into a table row and that into a view
    // row, because the grid counts in its own shown order.
    void tick(std::initializer_list<int> keys)
    {
        w->cxGrid1->setAllChecked(false);
        for (int k : keys)
            w->cxGrid1->setRowChecked(w->cxGrid1->viewRow(w->FDM_Master1.locate("companyid", k)), true);
    }
    void setCurrent(int key)
    {
        ui::DataGrid *g = w->cxGrid1;
        g->view()->setCurrentIndex(g->view()->model()->index(g->viewRow(w->FDM_Master1.locate("companyid", key)), 1));
    }
    // Shows the dialog without a modal loop and returns when its record has arrived and it accepts
    // input. The signal is connected before show so that the load cannot be missed.
    static void showLoaded(RecordEditDialog &dlg)
    {
        bool loaded = false;
        QObject::connect(&dlg, &RecordEditDialog::recordLoaded, [&] { loaded = true; });
        dlg.show();
        ASSERT_TRUE(waitFor([&] { return loaded && dlg.isEnabled(); }));
    }
    // Searches the tree at every depth, so a child such as 高层 is found as well; gives null when no
    // node has exactly this name.
    QTreeWidgetItem *node(const QString &name)
    {
        const auto found = w->TreeView1->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(FamiliesTest, ListsPagesFiltersAndSearches)
{
    // Project 4 is stopped and the list starts with those in use, so six records remain: 1, 2, 3
    // on the first page and 5, 6, 7 on the second, which is the last.
    EXPECT_EQ(ids(), (QVector<int>{1, 2, 3}));
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：6");
    EXPECT_EQ(w->StatusPanels[1]->text(), "总页数：2");
    EXPECT_EQ(w->StatusPanels[2]->text(), "当前页：1");
    waitLoad([&] { w->SpBtNext->click(); });
    EXPECT_EQ(ids(), (QVector<int>{5, 6, 7}));
    EXPECT_FALSE(w->SpBtNext->isEnabled());
    waitLoad([&] { w->SpBtAll->click(); });
    EXPECT_EQ(ids().size(), 6);

    // A category shows its whole subtree; the root drops the filter.
    w->TreeView1->setCurrentItem(node("住宅"));
    waitLoad([&] { w->FilterChanged(); });
    // 住宅 (01) takes in 高层 (0101): projects 1, 2, 5 and 7, while 4 is left out as stopped. The
    // filter also returns from the full list to pages, so 7 is on the second one.
    EXPECT_EQ(ids(), (QVector<int>{1, 2, 5}));
    waitLoad([&] { w->SpBtNext->click(); });
    EXPECT_EQ(ids(), (QVector<int>{7}));
    // The state filter is combined with the category still chosen in the tree: 4 is the stopped
    // project within 住宅.
    w->RadioButton3->setChecked(true);
    waitLoad([&] { w->FilterChanged(); });
    EXPECT_EQ(ids(), (QVector<int>{4}));
    // From here on stopped projects are listed too, which is why the total is 7 and why the
    // searches below cover all seven.
    w->RadioButton1->setChecked(true);
    w->TreeView1->setCurrentItem(node("全部"));
    waitLoad([&] { w->FilterChanged(); });
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：7");

    // Searches: quotes and % are found literally; 显示全部 with a text does nothing.
    const struct
    {
        int mode;
        const char *text;
        QVector<int> want;
    } searches[] = {{1, "O'Neil", {6}}, {0, "50%", {5}}, {0, "GC000", {1, 2, 3}}, {1, "%", {5}}};
    // GC000 is found through the code, which mode 0 searches along with the name; seven records
    // match and the first page shows three. A lone % finds project 5 and not everything, because
    // it is no wildcard here.
    for (const auto &s : searches) {
        w->ComboBox1->setCurrentIndex(s.mode);
        w->Edit1->setText(QString::fromUtf8(s.text));
        waitLoad([&] { w->SpeedButton3Click(); });
        EXPECT_EQ(ids(), s.want) << s.text;
    }
    w->ComboBox1->setCurrentIndex(2);
    const int before = loads;
    w->SpeedButton3Click();
    // Gives a load started by mistake the chance to report itself before the count is compared.
    QApplication::processEvents();
    EXPECT_EQ(loads, before);
    w->Edit1->clear();
    waitLoad([&] { w->SpeedButton3Click(); });
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：7");
}

// A query that fails must look different from one that finds nothing: a message is shown and the
// grid's empty text changes, and the next good load puts the usual text back.
TEST_F(FamiliesTest, FailedLoadIsToldNotShownAsAnEmptyList)
{
    // With the table renamed the list query fails in the database itself. listLoaded is still
    // sent, otherwise waitLoad would run into its time limit.
    app.exec("alter table aa_company rename to aa_company_away");
    waitLoad([&] { w->SpBtNext->click(); });
    EXPECT_EQ(messages.last(), ListLoadFailedText);
    EXPECT_EQ(w->cxGrid1->emptyText(), "提示：数据加载失败！");
    app.exec("alter table aa_company_away rename to aa_company");
    waitLoad([&] { w->SpeedButton3Click(); }); // 查询 again
    EXPECT_EQ(ids(), (QVector<int>{1, 2, 3}));
    EXPECT_EQ(w->cxGrid1->emptyText(), NoDataText);
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：6");
}

TEST_F(FamiliesTest, BatchDeleteAndUpdateChangeRowsOnlyOnTheUiThread)
{
    bool offUi = false;
    // Called at each change of the list's table. Once a change has come from another thread offUi
    // stays true, so the single check at the end covers all the batches in between.
    const int obs = w->FDM_Master1.addObserver([&](db::MemTable::Event, int) { offUi = offUi || !isUiThread(); });
    waitLoad([&] { w->SpBtAll->click(); });

    // The second of three ticked projects was deleted by someone else meanwhile.
    tick({1, 2, 3});
    // Removed behind the list's back: the grid still shows project 2 ticked, and the update finds
    // no row for it.
    app.exec("delete from aa_company where companyid=2");
    QString failures;
    // Must exist before the batch starts, as the failure list is a modal dialog and would
    // otherwise hold the test. It keeps the text and closes the dialog.
    ModalCatcher<TFrm_Clt_ShowBillInfo> catcher([&](TFrm_Clt_ShowBillInfo *d) {
        failures = d->Memo1->toPlainText();
        d->close();
    });
    // Stands in for the value dialog: it fills in the choice and returns true for confirmed.
    FieldPatchDialog = [](QWidget *, int mode, PatchChoice *c) {
        EXPECT_EQ(mode, -11);
        c->value = 1;
        c->text = "停用";
        return true;
    };
    waitBatch([&] { w->PatchField(-11, "useflag"); });
    // Project 2 is in the second row, hence 2. The line ends in \n because the memo's plain text
    // does not keep the \r\n of the failure list.
    EXPECT_EQ(failures, "序号：2：保存失败！该资料不存在！\n");
    // Projects 1 and 3 were stopped just now and 4 was stopped from the start. The failed row 2
    // keeps 0 in the grid, so the shown table takes over just the updates that succeeded.
    EXPECT_EQ(app.scalar("select group_concat(companyid) from aa_company where useflag=1 order by companyid"), "1,3,4");
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("companyid", 1), "useflag").toInt(), 1);
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("companyid", 3), "useflag").toInt(), 1);
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("companyid", 2), "useflag").toInt(), 0);
    EXPECT_EQ(app.scalar("select updateop from aa_company where companyid=3"), "管理员");

    // A dictionary pick writes only the name column.
    tick({6});
    FieldPatchDialog = [](QWidget *, int, PatchChoice *c) {
        c->value = 2;
        c->text = "郊区";
        c->nameColumn = "carea_name";
        return true;
    };
    waitBatch([&] { w->PatchField(8, "careaid"); });
    EXPECT_EQ(app.scalar("select carea_name from aa_company where companyid=6"), "郊区");
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("companyid", 6), "carea_name").toString(), "郊区");

    // The category through the tree window; the root clears it.
    tick({5, 7});
    CategoryChooserDialog = [](QWidget *, const QString &table, const QString &key, const QString &caption, NODEDATA *n) {
        EXPECT_EQ(table, "aa_companytype");
        EXPECT_EQ(key, "companytypeid");
        EXPECT_EQ(caption, "工程分类");
        n->id = 3;
        n->name = "市政";
        return true;
    };
    waitBatch([&] { w->PatchCategory(); });
    EXPECT_EQ(app.scalar("select group_concat(companytypeid) from aa_company where companyid in (5,7)"), "3,3");
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("companyid", 7), "by_companytype").toString(), "市政");
    // The root has id -1, which is not stored as such: the category becomes 0 and the shown
    // category name empty.
    CategoryChooserDialog = [](QWidget *, const QString &, const QString &, const QString &, NODEDATA *n) {
        n->id = -1;
        n->name = "全部";
        return true;
    };
    tick({7});
    waitBatch([&] { w->PatchCategory(); });
    EXPECT_EQ(app.scalar("select companytypeid from aa_company where companyid=7"), "0");
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("companyid", 7), "by_companytype").toString(), "");

    // Delete: the deleted rows leave the shown page, the total stays that of the last load.
    tick({1, 3});
    messages.answer = true;
    waitBatch([&] { w->SpBtDeleteClick(); });
    EXPECT_EQ(messages.texts.back(), "是否确定删除？");
    // Project 2 is still shown although it is gone from the database, since a batch takes out just
    // the rows it deleted itself. The database has lost 1, 2 and 3, which leaves four of seven.
    EXPECT_EQ(ids(), (QVector<int>{2, 5, 6, 7}));
    EXPECT_EQ(app.scalar("select count(*) from aa_company"), "4");
    EXPECT_TRUE(w->cxGrid1->checkedTableRows().isEmpty());

    // The observer refers to the local offUi and the table outlives this function, so it is taken
    // off before the end.
    w->FDM_Master1.removeObserver(obs);
    EXPECT_FALSE(offUi);
    // One failure list in all: the later batches had no failed rows and opened none.
    EXPECT_EQ(catcher.seen, 1);
}

// Two reasons to do nothing: a missing right is told with its name and module, while a list
// without rows is passed over without a message.
TEST_F(FamiliesTest, RefusedRightsAndEmptyListsDoNothing)
{
    // The administrator role would pass the checks, so it is emptied. The one right left is none
    // of those the add, delete and export buttons need.
    CurUserRole.clear();
    CurRights = "0100602";
    w->SpBtAddClick();
    w->SpBtDeleteClick();
    w->N8Click();
    // An ASSERT, because the lines below index the three messages.
    ASSERT_EQ(messages.texts.size(), 3u);
    EXPECT_EQ(messages.texts[0], "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->工程目录中添加【新增】权限！");
    EXPECT_EQ(messages.texts[1], "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->工程目录中添加【删除】权限！");
    EXPECT_EQ(messages.texts[2], "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->工程目录中添加【导出】权限！");
    // With the rights back, the silence below comes from the empty list and not from a refusal.
    CurUserRole = "管理员权限";
    w->ComboBox1->setCurrentIndex(1);
    w->Edit1->setText("没有这个工程");
    waitLoad([&] { w->SpeedButton3Click(); });
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：0");
    EXPECT_EQ(w->StatusPanels[1]->text(), "总页数：0");
    const size_t before = messages.texts.size();
    w->SpBtDeleteClick();
    w->PatchField(-11, "useflag");
    EXPECT_EQ(messages.texts.size(), before);
}

TEST_F(FamiliesTest, SaveNewThenSaveExitInEditModeKeepsTheEditedRecord)
{
    setCurrent(1); // 城南花园
    w->editorScript = [&](TestEdit &dlg) {
        showLoaded(dlg);
        EXPECT_EQ(dlg.Edit1->text(), "城南花园");
        dlg.Edit1->setText("城南花园二期");
        // An emptied code asks for a new number. Keeping GC0001 would make the insert fail as a
        // duplicate of the project being edited.
        dlg.Edit3->setText("");
        int saves = 0;
        QObject::connect(&dlg, &RecordEditDialog::saveFinished, [&] { ++saves; });
        dlg.BitBtn1->click();
        // 保存新增 leaves the dialog open, so the test waits until it accepts input again before
        // typing the next name. The name is then empty, ready for another new record.
        ASSERT_TRUE(waitFor([&] { return saves == 1 && dlg.isEnabled(); }));
        EXPECT_EQ(dlg.Edit1->text(), "");
        dlg.Edit1->setText("城南花园三期");
        dlg.BitBtn2->click();
        ASSERT_TRUE(waitFor([&] { return saves == 2; }));
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    };
    w->SpBtEditClick();
    EXPECT_EQ(app.scalar("select name from aa_company where companyid=1"), "城南花园");
    // The _ stands for exactly one character, so 二期 and 三期 match while the unchanged 城南花园 does
    // not.
    EXPECT_EQ(app.scalar("select group_concat(tablecode) from (select tablecode from aa_company where name like '城南花园_期' order by companyid)"), "GC0008,GC0009");
    // Both new projects were appended to the list with their keys; the edited row is unchanged.
    EXPECT_EQ(ids(), (QVector<int>{1, 2, 3, 8, 9}));
    EXPECT_EQ(w->FDM_Master1.value(0, "name").toString(), "城南花园");
    EXPECT_EQ(w->FDM_Master1.value(4, "tablecode").toString(), "GC0009");

    // A plain edit writes over the current row; a new record takes the tree's category.
    setCurrent(2);
    w->editorScript = [&](TestEdit &dlg) {
        showLoaded(dlg);
        EXPECT_EQ(dlg.Edit1->text(), "滨江大厦");
        dlg.Edit1->setText("滨江大厦A座");
        bool done = false;
        QObject::connect(&dlg, &RecordEditDialog::saveFinished, [&] { done = true; });
        dlg.BitBtn2->click();
        ASSERT_TRUE(waitFor([&] { return done; }));
    };
    w->SpBtEditClick();
    // The saved record is copied over row 1 in place. The update writes name and code alone, and
    // the category name is still there afterwards.
    EXPECT_EQ(w->FDM_Master1.value(1, "name").toString(), "滨江大厦A座");
    EXPECT_EQ(w->FDM_Master1.value(1, "by_companytype").toString(), "高层");

    w->TreeView1->setCurrentItem(node("高层"));
    // The dialog is not shown; the script looks only at what PrepareEditor passed on from the
    // tree.
    w->editorScript = [&](TestEdit &dlg) {
        EXPECT_EQ(dlg.EditMode, 0);
        EXPECT_EQ(dlg.PresetTypeId, 2);
        EXPECT_EQ(dlg.PresetTypeName, "高层");
    };
    w->SpBtAddClick();
}

// The totals are counted on from the last load: 6 and one added make 7 records, 3 pages of three;
// less two deleted makes 5, so 2 pages.
TEST_F(FamiliesTest, TotalsFollowAddedAndDeletedRows)
{
    w->editorScript = [&](TestEdit &dlg) {
        showLoaded(dlg);
        dlg.Edit1->setText("新工程");
        bool done = false;
        QObject::connect(&dlg, &RecordEditDialog::saveFinished, [&] { done = true; });
        dlg.BitBtn2->click();
        ASSERT_TRUE(waitFor([&] { return done; }));
    };
    w->SpBtAddClick();
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：7");
    EXPECT_EQ(w->StatusPanels[1]->text(), "总页数：3");
    tick({1, 2});
    waitBatch([&] { w->SpBtDeleteClick(); });
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：5");
    EXPECT_EQ(w->StatusPanels[1]->text(), "总页数：2");
}

// GC0003 belongs to project 3. A refused save gives a non-empty result, tells the user, and leaves
// the typed text in the open dialog to be corrected; neither the table nor the list gains a row.
TEST_F(FamiliesTest, DuplicateCodeRefusesAndKeepsTheDialogOpen)
{
    w->editorScript = [&](TestEdit &dlg) {
        showLoaded(dlg);
        dlg.Edit1->setText("重复工程");
        dlg.Edit3->setText("GC0003");
        QString result;
        QObject::connect(&dlg, &RecordEditDialog::saveFinished, [&](const QString &r) { result = r; });
        dlg.BitBtn2->click();
        // A successful save gives an empty text, so waiting for a non-empty one waits for the
        // refusal.
        ASSERT_TRUE(waitFor([&] { return !result.isEmpty(); }));
        EXPECT_EQ(result, "工程编号重复！");
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.Edit1->text(), "重复工程");
    };
    w->SpBtAddClick();
    EXPECT_EQ(messages.last(), "工程编号重复！");
    EXPECT_EQ(app.scalar("select count(*) from aa_company where name='重复工程'"), "0");
    EXPECT_EQ(w->FDM_Master1.rowCount(), 3);
}

// ---- simple modal list ----

class TestSimpleList : public SimpleModalList
{
public:
    TestSimpleList() : SimpleModalList(config()) {}
    TestSimpleList(const SimpleListConfig &c, QWidget *owner) : SimpleModalList(c, owner) {}
    static SimpleListConfig config()
    {
        SimpleListConfig c;
        c.caption = "车辆目录";
        c.table = "aa_carno";
        c.keyColumn = "carnoid";
        c.listOrder = "name asc";
        c.columns = {ListColumn("name", "车号", 100), ListColumn("driver", "驾驶员", 100)};
        c.moduleWord = "车辆目录";
        c.rightAdd = "0100203";
        c.rightEdit = "0100204";
        c.rightDelete = "0100205";
        c.rightExport = "0100206";
        return c;
    }
    // Mode of the last editor call; -1 means that none was opened.
    int opened = -1;

protected:
    void OpenEditor(int mode) override { opened = mode; }
};

// The simple list has no pages and no state filter: the stopped car is listed with the others. It
// is sorted by name, so the rows are 云A001, 云A002, 云A003 although the keys run 2, 3, 1.
TEST(SimpleModalListTest, LoadsEverythingAndDeletesTheTickedRows)
{
    TestAppDir app;
    MessageRecorder messages;
    const QString role = CurUserRole;
    CurUserRole = "管理员权限";
    app.exec("insert into aa_carno(carnoid,name,driver,useflag) values(1,'云A003','张',0),(2,'云A001','李',1),"
             "(3,'云A002','王',0)");
    TestSimpleList w;
    int loads = 0, batches = 0;
    QObject::connect(&w, &SimpleModalList::listLoaded, [&] { ++loads; });
    QObject::connect(&w, &SimpleModalList::batchFinished, [&] { ++batches; });
    w.show();
    ASSERT_TRUE(waitFor([&] { return loads == 1; }));
    EXPECT_EQ(w.FDM_Master1.value(0, "name").toString(), "云A001");
    EXPECT_EQ(w.FDM_Master1.rowCount(), 3);
    // Ticks 云A001 and 云A003, one on either side of the row that must stay.
    w.cxGrid1->setRowChecked(0, true);
    w.cxGrid1->setRowChecked(2, true);
    w.SpBtDeleteClick();
    ASSERT_TRUE(waitFor([&] { return batches == 1 && w.isEnabled(); }));
    EXPECT_EQ(messages.texts.front(), "是否确定删除？");
    EXPECT_EQ(w.FDM_Master1.rowCount(), 1);
    EXPECT_EQ(app.scalar("select group_concat(name) from aa_carno"), "云A002");
    w.cxGrid1->view()->setCurrentIndex(w.cxGrid1->view()->model()->index(0, 1));
    w.SpBtEditClick();
    EXPECT_EQ(w.opened, 1);
    CurUserRole = role;
}

// With a main window of 800 by 560 the fitted list takes three quarters each way, 600 by 420. It
// must be centred using that size and not the one it had before fitting.
TEST(SimpleModalListTest, ListFittedToTheMainWindowIsCentredAtItsShownSize)
{
    TestAppDir app;
    const int oldW = MainClientWidth, oldH = MainClientHeight;
    MainClientWidth = 800;
    MainClientHeight = 560;
    QWidget owner;
    owner.setGeometry(0, 0, 800, 560);
    owner.show();
    struct FittedList : TestSimpleList
    {
        static SimpleListConfig fitted()
        {
            SimpleListConfig c = config();
            c.fitToScreen = true;
            return c;
        }
    };
    TestSimpleList w(FittedList::fitted(), &owner);
    w.show();
    EXPECT_EQ(w.size(), QSize(600, 420));
    // The tolerance allows for centres rounded to whole pixels.
    EXPECT_LE((w.geometry().center() - owner.geometry().center()).manhattanLength(), 2);
    w.hide();
    // These sizes are global, so the old values go back for the tests that follow.
    MainClientWidth = oldW;
    MainClientHeight = oldH;
}

} // namespace

// Deleting scattered ticked rows of a long list (every other one of 2,000 projects) removes
// them from the grid in one step, not a removal per row that moves every row below each time.
TEST_F(FamiliesTest, ScatteredTickedRowsOfALongListLeaveInOneStep)
{
    // Adds keys 8 to 2007, which is 2,000 projects. With the six in use from SetUp the list shows
    // 2,006, and project 4 is stopped and stays hidden.
    app.exec("with recursive n(i) as (select 8 union all select i+1 from n where i<2007) "
             "insert into aa_company(companyid,name,tablecode,useflag) select i,'工程'||i,'GC'||i,0 from n");
    waitLoad([&] { w->SpBtAll->click(); });
    ASSERT_EQ(ids().size(), 2006);
    ui::DataGrid *g = w->cxGrid1;
    // Ticks view rows 0, 2, 4 and so on, 1,003 of 2,006, so no two ticked rows are neighbours and
    // they cannot leave as one block.
    for (int v = 0; v < g->rowCount(); v += 2)
        g->setRowChecked(v, true);
    // The model must report the whole deletion as one layout change and no row removals. With a
    // removal per row, the first counter would reach 1,003.
    int removals = 0, layouts = 0;
    QAbstractItemModel *m = g->view()->model();
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    QObject::connect(m, &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    messages.answer = true;
    waitBatch([&] { w->SpBtDeleteClick(); });
    EXPECT_EQ(ids().size(), 1003);
    EXPECT_EQ(app.scalar("select count(*) from aa_company"), "1004"); // and the one not shown
    EXPECT_EQ(g->rowCount(), 1003);
    EXPECT_TRUE(g->checkedTableRows().isEmpty());
    EXPECT_EQ(removals, 0);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：1003");
}
