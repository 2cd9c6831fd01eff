// The delivery-note query list on a small set of notes: conditions and pager, batch state
// changes with their failure list, footer sums, row refresh and cell colours.
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <QTreeWidget>
#include <QLineEdit>
#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

#include "bill_query_test.h"
#include "core/Clt_ShowBillInfo.h"
#include "core/data_module.h"
#include "core/date_presets.h"
#include "core/globals.h"
#include "core/list_load_result.h"
#include "core/search_box.h"
#include "delivery/SS_SaleQuery1.h"
#include "delivery/SS_SaleQuery1_logic.h"
#include "delivery/logic/sale_query_conditions.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/message_box.h"
#include "save/bill_state.h"
#include "test_env.h"
#include "wait_for.h"

namespace {

// Dates are counted from the day of the run, so the notes keep falling under 今日 or 昨日 whenever the
// tests run. The year-month-day text also sorts in date order.
QString day(int offset) { return QDate::currentDate().addDays(offset).toString("yyyy-MM-dd"); }

// Shared ground for the list tests. SetUp fills the database with seven notes of two projects, and
// the literal ids, sums and page counts in the tests below are worked out from them, so a change
// to one note moves many expectations. The window tests derive from this class and open the real
// form on the same notes.
class SaleQueryTest : public ::testing::Test
{
protected:
    TestAppDir app;
    std::vector<QString> messages;
    // Role and page size are globals that outlive a test. They are kept here and put back in
    // TearDown, so a test may set PageSize freely.
    QString savedRole_;
    int savedPageSize_ = 30;

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedRole_ = CurUserRole;
        savedPageSize_ = PageSize;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        // The handler stands in for the message boxes, which would otherwise wait for a click. It
        // captures this fixture, so TearDown has to take it away before the fixture dies.
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            messages.push_back(text);
            return true; // 是 to every question
        });
        // The ids 1 and 2 must agree with the project argument of note(), which picks the project
        // name from the same number.
        app.exec("insert into aa_company(companyid,name) values(1,'城南花园'),(2,'滨江大厦')");
        // id, date, project, builder, volume, price, amount, state
        note(1, day(-400), 1, "中建八局", 8, 320, 2560, 0);
        note(2, day(-40), 2, "华东建工", 10, 300, 3000, 0);
        // The only note dated yesterday, so the 昨日 node has exactly one match.
        note(3, day(-1), 1, "中建八局", 6, 320, 1920, 0);
        note(4, day(0), 1, "中建八局", 8, 320, 2560, 0);
        note(5, day(0), 2, "华东建工", 12, 300, 3600, 0);
        // The one note with amount 0, needed for the grey cell check. It is a normal note, so its
        // volume of 9 still counts in sums.
        note(6, day(0), 1, "中建八局", 9, 0, 0, 0);
        // State 2 is a voided note. Dated today, it is listed among today's notes but must stay
        // out of the sums, and the quote in its builder name tries the SQL quoting.
        note(7, day(0), 2, "O'Neil 建设", 5, 300, 1500, 2);
    }
    void TearDown() override
    {
        ui::setMessageBoxHandler({});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole_;
        PageSize = savedPageSize_;
    }

    // Writes one note straight into the table, without the save code. The amount is stored as
    // given and not worked out from volume and price, so the caller keeps them in step (8 x 320 =
    // 2560). The id also forms the bill code and the plate, so note 5 gets SH-5 and 云A10005, and
    // the volume goes into both quantity columns. Quotes in the builder name are doubled for the
    // SQL literal.
    void note(int id, const QString &date, int project, const QString &builder, double qty, double price, double amt,
              int state)
    {
        app.exec(QString("insert into ss_sale(saleid,billcode,billdate,billstate,op_name,companyid,kh_name,sgdw_name,"
                         "goodsname,c_g_qty,totalqty,price,totalamt,carno_name,m_remark) values(%1,'SH-%1','%2',%3,"
                         "'王开单',%4,'%5','%6','C30',%7,%7,%8,%9,'云A1000%1','')")
                     .arg(id)
                     .arg(date)
                     .arg(state)
                     .arg(project)
                     .arg(project == 1 ? "城南花园" : "滨江大厦")
                     .arg(QString(builder).replace("'", "''"))
                     .arg(qty)
                     .arg(price)
                     .arg(amt));
    }

    // Keeps the table's row order, so comparing the result checks the sorting as well as which
    // notes were found.
    static QVector<int> ids(const db::MemTable &t)
    {
        QVector<int> out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, "saleid").toInt();
        return out;
    }

    // Runs the same steps as a list load, without a window: search and date node are joined into
    // one condition, then the page is read. Mode 0 reads every match and mode 1 a single page of
    // PageSize rows.
    QVector<int> load(const QString &search, const QString &preset, int mode = 0, int page = 1,
                      LoadCounts *counts = nullptr)
    {
        db::MemTable t;
        LoadSaleListPage(t, mode, page, SaleListCondition(search, preset), counts);
        return ids(t);
    }
};

TEST_F(SaleQueryTest, DateNodesAndSearchSelectTheRightNotesNewestFirst)
{
    // An item of -1 means no search, and an empty preset sets no limit on date or state. The
    // wanted ids are in display order.
    struct Case
    {
        const char *preset;
        int item;
        const char *text;
        QVector<int> want;
    };
    const Case cases[] = {
        {"今日", -1, "", {7, 6, 5, 4}},
        {"", -1, "", {7, 6, 5, 4, 3, 2, 1}},          // 全部: voided notes too
        {"已作废", -1, "", {7}},                         // every date
        {"今日", SaleSearchBuilder, "华东", {5}},        // the search stays inside the node
        {"", SaleSearchBuilder, "华东", {5, 2}},
        {"今日", SaleSearchFuzzy, "O'Neil", {7}},        // the quote is doubled, not an error
        {"今日", SaleSearchBillCode, "SH-6", {6}},
        {"今日", SaleSearchVehicle, "云A10005", {5}},
        {"昨日", -1, "", {3}},
    };
    for (const Case &c : cases) {
        // A case without a search passes the neutral 1=1, so only the date node narrows the
        // result.
        const QString search = c.item < 0 ? QStringLiteral("1=1")
                                          : SaleSearchCondition(c.item, QString::fromUtf8(c.text), "1=1").condition;
        // EXPECT lets the remaining cases run after a failure, and the streamed preset and text
        // tell which case it was.
        EXPECT_EQ(load(search, QString::fromUtf8(c.preset)), c.want) << c.preset << " " << c.text;
    }
}

TEST_F(SaleQueryTest, PagedLoadCountsEveryMatchAndFetchesOnePage)
{
    // Seven notes at two to a page make four pages, the last one holding a single note.
    PageSize = 2;
    LoadCounts counts;
    EXPECT_EQ(load("1=1", "", 1, 1, &counts), (QVector<int>{7, 6}));
    EXPECT_EQ(counts.recordCount, 7);
    EXPECT_EQ(counts.pageCount, 4);
    // Page 4 skips 3 x 2 = 6 rows of the newest-first list, which leaves only note 1.
    EXPECT_EQ(load("1=1", "", 1, 4, &counts), (QVector<int>{1}));
    EXPECT_EQ(load("1=1", "", 0, 1, &counts).size(), 7); // 全部: every row at once
}

TEST_F(SaleQueryTest, RunningFiguresCountOnlyNormalNotesOfTheProjectUpToTheNote)
{
    db::MemTable t;
    LoadSaleListPage(t, 0, 1, "1=1");
    // Rows are found by id, so the checks do not depend on the list's order.
    const int r4 = t.locate("saleid", 4), r7 = t.locate("saleid", 7);
    // The running volume adds the normal notes of the same project with an id up to this one: 8 +
    // 6 + 8 = 22 for note 4. Note 6 belongs to the project too but comes later.
    EXPECT_DOUBLE_EQ(t.value(r4, "by_t_b_g_qty").toDouble(), 8 + 6 + 8); // notes 1, 3, 4
    EXPECT_EQ(t.value(r4, "by_t_b_c_qty").toInt(), 3);
    EXPECT_DOUBLE_EQ(t.value(r7, "by_t_b_g_qty").toDouble(), 10 + 12); // voided 7 itself not counted
    EXPECT_EQ(t.value(r4, "by_companyname").toString(), "城南花园");
}

TEST_F(SaleQueryTest, BatchListsFailedRowsAndChangesTheOthersWithoutReload)
{
    db::MemTable list;
    LoadSaleListPage(list, 0, 1, SaleListCondition("1=1", "今日")); // 7 6 5 4
    // rows 1..3 of the view selected: notes 6, 5 and 7 (voided already)
    const QVector<SelectedBill> sel = {{0, 7}, {1, 6}, {2, 5}};
    // ChangeBillState is called for one note at a time and answers with an empty text on success
    // or the reason for a failure. Passing it in lets the last part of this test put a function of
    // its own in its place.
    SaleBatchOutcome o = RunSaleStateBatch(BillVoid, sel, ChangeBillState);
    // The number in the message is the zero-based view row plus one, so note 7 at row 0 is
    // reported as 序号1.
    EXPECT_EQ(o.failures, "序号1：单据状态已改变或已删除！\r\n");
    EXPECT_EQ(o.changed, (QVector<qint64>{5, 6})); // visited from the last selection entry
    db::MemTable fresh;
    // The changed notes are read after the batch and before ApplySaleBatch, so the copied rows
    // carry the new state and the name of the user who voided them.
    ReadSaleRows(fresh, o.changed);
    ApplySaleBatch(list, o, fresh);
    EXPECT_EQ(list.value(list.locate("saleid", 5), "billstate").toInt(), 2);
    EXPECT_EQ(list.value(list.locate("saleid", 6), "zf_name").toString(), "管理员");
    // Copying fresh values into the list must not leave it marked as edited.
    EXPECT_FALSE(list.hasChanges());

    // Deleting: the voided notes fail, the normal one leaves the page.
    o = RunSaleStateBatch(BillDelete, {{0, 7}, {3, 4}}, ChangeBillState);
    EXPECT_EQ(o.failures, "序号1：单据已作废或已删除！\r\n");
    // The rows passed here are still notes 5 and 6 from the voiding. The deleted note 4 is not
    // among them; its row simply goes from the list.
    ApplySaleBatch(list, o, fresh);
    EXPECT_EQ(ids(list), (QVector<int>{7, 6, 5}));
    EXPECT_EQ(app.scalar("select count(*) from ss_sale where saleid=4"), "0");

    // Un-voiding brings a note back to state 0.
    o = RunSaleStateBatch(BillUnvoid, {{0, 7}}, ChangeBillState);
    EXPECT_TRUE(o.failures.isEmpty());
    EXPECT_EQ(app.scalar("select billstate from ss_sale where saleid=7"), "0");

    // An exception ends the batch; the rows done before stay done.
    int calls = 0;
    // The batch starts at the last entry, so key 3 comes first and succeeds, key 2 throws, and key
    // 1 is not reached. Any other order would bring the text x into the failure list.
    o = RunSaleStateBatch(BillVoid, {{0, 1}, {1, 2}, {2, 3}}, [&](int, int, qint64 key) -> QString {
        if (++calls == 2)
            throw std::runtime_error("磁盘已满");
        return key == 3 ? QString() : QString("x");
    });
    // The text of the exception ends up in the failure list, so the operator learns why the batch
    // stopped.
    EXPECT_EQ(o.failures, "操作失败：磁盘已满！\r\n");
    EXPECT_EQ(o.changed, (QVector<qint64>{3}));
}

TEST_F(SaleQueryTest, RowRefreshCopiesOnlyThatNotesFreshValues)
{
    db::MemTable list;
    LoadSaleListPage(list, 0, 1, "1=1");
    app.exec("update ss_sale set sgdw_name='新施工单位',c_g_qty=20 where saleid=4");
    // Note 5 is changed in the database as well, but it is not read again below, so its old
    // builder must still be in the list.
    app.exec("update ss_sale set sgdw_name='别的' where saleid=5");
    db::MemTable fresh;
    ReadSaleRows(fresh, {4});
    ASSERT_TRUE(RefreshSaleRow(list, list.locate("saleid", 4), fresh));
    EXPECT_EQ(list.value(list.locate("saleid", 4), "sgdw_name").toString(), "新施工单位");
    // The running figure of the refreshed row is worked out anew: 8 + 6 + 20 = 34 in place of 22.
    EXPECT_DOUBLE_EQ(list.value(list.locate("saleid", 4), "by_t_b_g_qty").toDouble(), 8 + 6 + 20);
    EXPECT_EQ(list.value(list.locate("saleid", 5), "sgdw_name").toString(), "华东建工");
    // A later note of the same project keeps its running figure until the next load.
    EXPECT_DOUBLE_EQ(list.value(list.locate("saleid", 6), "by_t_b_g_qty").toDouble(), 8 + 6 + 8 + 9);
    // A note deleted meanwhile leaves the row as it is.
    db::MemTable none;
    // No note has id 99, so the fresh table is empty, and the refresh reports that by returning
    // false.
    ReadSaleRows(none, {99});
    EXPECT_FALSE(RefreshSaleRow(list, 0, none));
}

// Adds the real window to the seven notes. Loads finish some time after the command that starts
// them, so the tests do not look at the list straight after a click: waitLoad runs the action and
// waits for the next pageLoaded signal, which the loads counter records.
class SaleQueryWindowTest : public SaleQueryTest
{
protected:
    TFrm_SS_SaleQuery1 *w = nullptr;
    int loads = 0;

    void SetUp() override
    {
        SaleQueryTest::SetUp();
        w = new TFrm_SS_SaleQuery1;
        // Connected before show, so that the opening load is counted. The wait below relies on
        // that first signal.
        QObject::connect(w, &TFrm_SS_SaleQuery1::pageLoaded, [this] { ++loads; });
        w->show();
        ASSERT_TRUE(waitFor([this] { return loads == 1; }));
    }
    // The window goes first, while the data module and the message handler it may use still exist.
    void TearDown() override
    {
        delete w;
        SaleQueryTest::TearDown();
    }
    // The count is taken before the action, so a load that ends inside the action is not missed.
    // The window must also be enabled again, or the next command would meet a window still busy. A
    // failed ASSERT leaves only this helper and not the calling test.
    void waitLoad(const std::function<void()> &action)
    {
        const int before = loads;
        action();
        ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
    }
    // Looks through the direct children of the root. If none has the caption, the root itself is
    // selected. The current item is set first and the click handler is then called directly,
    // without a mouse event.
    void clickNode(const QString &caption)
    {
        QTreeWidgetItem *root = w->TreeView1->topLevelItem(0);
        QTreeWidgetItem *it = root;
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == caption)
                it = root->child(i);
        w->TreeView1->setCurrentItem(it);
        waitLoad([&] { w->TreeView1Click(); });
    }
    // The order is first, previous, next, last, all; the expected lists in the tests follow it.
    QVector<bool> pagerStates() const
    {
        return {w->SpBtFirst->isEnabled(), w->SpBtPrior->isEnabled(), w->SpBtNext->isEnabled(),
                w->SpBtLast->isEnabled(), w->SpBtAll->isEnabled()};
    }
    // Closes the failure list as soon as it shows and keeps its text.
    QString catchFailureList()
    {
        // Call this before the command that shows the list. The text arrives later in the shared
        // string, so tests wait on failureText_; the returned string is empty.
        failureText_ = CatchFailureList();
        return {};
    }
    std::shared_ptr<QString> failureText_;
};

TEST_F(SaleQueryWindowTest, OpensOnTodayAndPagesThroughTheNotes)
{
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{7, 6, 5, 4}));
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：4");
    EXPECT_EQ(w->StatusPanels[1]->text(), "总页数：1");
    EXPECT_EQ(w->StatusPanels[2]->text(), "当前页：1");
    // With a single page there is nowhere to turn to, and showing all rows would change nothing,
    // so the whole pager is off.
    EXPECT_EQ(pagerStates(), (QVector<bool>{false, false, false, false, false}));

    // Takes effect with the next load. Seven notes then make pages of 3, 3 and 1.
    PageSize = 3;
    clickNode("全部");
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{7, 6, 5}));
    EXPECT_EQ(pagerStates(), (QVector<bool>{false, false, true, true, true}));
    waitLoad([&] { w->SpBtNext->click(); });
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{4, 3, 2}));
    EXPECT_EQ(pagerStates(), (QVector<bool>{true, true, true, true, true}));
    waitLoad([&] { w->SpBtLast->click(); });
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{1}));
    EXPECT_EQ(w->StatusPanels[2]->text(), "当前页：3");
    EXPECT_EQ(pagerStates(), (QVector<bool>{true, true, false, false, true}));
    waitLoad([&] { w->SpBtAll->click(); });
    EXPECT_EQ(w->FDM_Master1.rowCount(), 7);
    // With every row on screen there is one page again, so the button just used is off as well.
    EXPECT_EQ(pagerStates(), (QVector<bool>{false, false, false, false, false}));

    // A search pages again, inside the selected node; a tree click drops it.
    w->ComboBox1->setCurrentIndex(SaleSearchBuilder);
    w->Edit1->setText("华东");
    waitLoad([&] { w->SpeedButton3->click(); });
    // The selected node is still 全部, so the search also finds note 2, which is forty days old.
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{5, 2}));
    clickNode("已作废");
    // Note 7 has another builder than 华东, so finding it shows that the search was dropped.
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{7}));
    // 显示全部 with a text does nothing.
    w->ComboBox1->setCurrentIndex(SaleSearchShowAll);
    const int before = loads;
    w->SpeedButton3Click();
    // Gives a load started by mistake the chance to report itself before the count is compared.
    QApplication::processEvents();
    EXPECT_EQ(loads, before);
}

TEST_F(SaleQueryWindowTest, FailedLoadIsToldNotShownAsAnEmptyList)
{
    app.exec("alter table aa_carno rename to aa_carno_away"); // the list's statement cannot run
    // clickNode waits for pageLoaded, so the window has to send that signal after a failed load
    // too.
    clickNode("全部");
    // Stops the test here if nothing was said, because back() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), ListLoadFailedText);
    EXPECT_EQ(w->cxGrid1->emptyText(), "提示：数据加载失败！");
    app.exec("alter table aa_carno_away rename to aa_carno");
    // The same click works once the table is back, and the text of the empty grid returns to its
    // normal wording.
    clickNode("全部");
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：7");
    EXPECT_EQ(w->cxGrid1->emptyText(), NoDataText);
    EXPECT_EQ(messages.back(), ListLoadFailedText); // told once
}

TEST_F(SaleQueryWindowTest, AnOverlongSearchTextIsCutAtTheBoxLengthAndSaysSo)
{
    messages.clear();
    w->ComboBox1->setCurrentIndex(SaleSearchFuzzy);
    w->Edit1->insert(QString(100000, QChar(u'楼'))); // as a paste does
    EXPECT_EQ(w->Edit1->text().size(), SearchTextMaxLength);
    // The whole vector is compared, so a second message for the same paste would fail as well.
    ASSERT_EQ(messages, std::vector<QString>{SearchTooLongText(SearchTextMaxLength)});
    // What is kept searches as any text does: no match, and no failure.
    waitLoad([&] { w->SpeedButton3->click(); });
    EXPECT_EQ(w->FDM_Master1.rowCount(), 0);
    // An open table with no rows, together with no new message, tells an empty result from a
    // failed load.
    EXPECT_TRUE(w->FDM_Master1.isActive());
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(SaleQueryWindowTest, FooterSumsThePageAndZeroAmountsAreGrey)
{
    ui::DataGrid *g = w->cxGrid1;
    // The voided note 7 is listed but not summed.
    EXPECT_DOUBLE_EQ(g->footerValue("c_g_qty").toDouble(), 8 + 12 + 9);
    EXPECT_DOUBLE_EQ(g->footerValue("totalamt").toDouble(), 2560 + 3600 + 0);
    EXPECT_EQ(g->footerText("billstate"), "合计");

    const int col = g->modelColumn("totalamt");
    // cellStyle wants a row of the view while locate gives a row of the table, so viewRow
    // translates between them.
    const ui::CellStyle zero = g->cellStyle(g->viewRow(w->FDM_Master1.locate("saleid", 6)), col);
    EXPECT_EQ(zero.text, QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(zero.background.isValid());
    const ui::CellStyle amt = g->cellStyle(g->viewRow(w->FDM_Master1.locate("saleid", 5)), col);
    EXPECT_EQ(amt.background, QColor(255, 140, 26));
    const ui::CellStyle voided = g->cellStyle(g->viewRow(w->FDM_Master1.locate("saleid", 7)), col);
    // Note 7 has an amount of 1500, yet the cell keeps plain black text: the voided state decides
    // here.
    EXPECT_EQ(voided.text, QColor(Qt::black));
    EXPECT_EQ(voided.bold, 0);
    EXPECT_EQ(g->displayText(g->viewRow(w->FDM_Master1.locate("saleid", 7)), "billstate"), "已作废");
}

TEST_F(SaleQueryWindowTest, VoidOfTickedRowsShowsTheFailureListAndRereadsTheRows)
{
    ui::DataGrid *g = w->cxGrid1;
    for (int r = 0; r < 3; ++r) // 7 (voided), 6, 5
        g->setRowChecked(r, true);
    // Must be set up before the command, since the failure list would otherwise stay open and wait
    // for the operator.
    catchFailureList();
    waitLoad([&] { w->N1Click(); });
    // The load signal and the failure list need not come together, so the text gets a wait of its
    // own.
    ASSERT_TRUE(waitFor([&] { return !failureText_->isEmpty(); }));
    EXPECT_EQ(failureText_->trimmed(), "序号1：单据状态已改变或已删除！");
    EXPECT_EQ(messages.front(), "是否确定作废单据？");
    // The failure of note 7 does not hold back the two other ticked notes.
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("saleid", 6), "billstate").toInt(), 2);
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("saleid", 5), "billstate").toInt(), 2);

    // Delete of the ticked note 4 only: it leaves the page, which is not reloaded, and the
    // status line's totals and the footer.
    const double volume = g->footerValue("c_g_qty").toDouble();
    // The three voided rows are still ticked and would otherwise go into the delete as well.
    g->setAllChecked(false);
    g->setRowChecked(g->viewRow(w->FDM_Master1.locate("saleid", 4)), true);
    // waitLoad counts pageLoaded, so the window must send it after a batch as well as after
    // reading a page.
    waitLoad([&] { w->SpBtDeleteClick(); });
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{7, 6, 5}));
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：3");
    EXPECT_EQ(w->StatusPanels[1]->text(), "总页数：1");
    // Notes 5, 6 and 7 are voided by now, so the footer held only the 8 of note 4 and drops to 0.
    EXPECT_DOUBLE_EQ(g->footerValue("c_g_qty").toDouble(), volume - 8);
}

TEST_F(SaleQueryWindowTest, PageTurnsKeepTheCountRefreshAndNewSearchesCountAgain)
{
    PageSize = 3;
    clickNode("全部");
    waitLoad([&] { w->SpBtNext->click(); });
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{4, 3, 2}));
    ui::DataGrid *g = w->cxGrid1;
    g->setRowChecked(g->viewRow(w->FDM_Master1.locate("saleid", 4)), true);
    waitLoad([&] { w->SpBtDeleteClick(); });
    // 刷新 after the delete: the page and the count are read again.
    waitLoad([&] { w->Refresh1->trigger(); });
    // Six notes are left, and the refresh stays on page 2: 7, 6, 5 fill the first page and 3, 2, 1
    // the second.
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{3, 2, 1}));
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：6");
    EXPECT_EQ(w->StatusPanels[1]->text(), "总页数：2");

    // A note saved elsewhere: turning pages keeps the search's count, a new search counts it.
    note(8, day(0), 1, "中建八局", 8, 320, 2560, 0);
    waitLoad([&] { w->SpBtFirst->click(); });
    // The table holds seven notes again, but turning a page does not count, so the old 6 stays.
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：6");
    clickNode("全部");
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：7");
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{8, 7, 6}));
}

TEST_F(SaleQueryWindowTest, ChangeAsksForPrintedNotesAndRereadsTheSavedRow)
{
    int opened = 0;
    // Takes the place of the edit dialog: it counts the openings, writes a remark as a save would,
    // and returns true for saved.
    SaleEditDialogHook = [&](QWidget *, int id) {
        ++opened;
        app.exec("update ss_sale set m_remark='改过' where saleid=" + QString::number(id));
        return true;
    };
    // Written after the list was loaded, so the question below depends on a print count read anew
    // and not on the one in the list.
    app.exec("update ss_sale set printqty=1 where saleid=6");
    ui::DataGrid *g = w->cxGrid1;
    g->view()->setCurrentIndex(g->view()->model()->index(g->viewRow(w->FDM_Master1.locate("saleid", 6)), 1));
    ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        messages.push_back(text);
        return false; // 否
    });
    w->N8Click();
    // Answering 否 must stop the command before the dialog opens.
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(messages.back(), "单据已被打印，是否确定再次修改？");

    g->view()->setCurrentIndex(g->view()->model()->index(g->viewRow(w->FDM_Master1.locate("saleid", 5)), 1));
    // The handler still answers 否, but note 5 has not been printed, so no question stands in the
    // way.
    waitLoad([&] { w->N8Click(); });
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("saleid", 5), "m_remark").toString(), "改过");
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("saleid", 4), "m_remark").toString(), "");
    // The hook refers to local variables of this test and must not outlive it.
    SaleEditDialogHook = nullptr;
}

TEST_F(SaleQueryWindowTest, CommandsWithoutTheRightAreRefused)
{
    // Both are cleared because the administrator role set in SetUp would allow the commands by
    // itself.
    CurUserRole.clear();
    CurRights.clear();
    w->N1Click();
    w->SpBtDeleteClick();
    // Exactly two messages also means that neither command got as far as its confirmation
    // question. The ASSERT guards the two index accesses below.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->单据查询中添加【作废】权限！");
    EXPECT_EQ(messages[1], "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->单据查询中添加【删除】权限！");
    // Six of the seven notes were normal at the start, and all six still are.
    EXPECT_EQ(app.scalar("select count(*) from ss_sale where billstate=0"), "6");
}

} // namespace
