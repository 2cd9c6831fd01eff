// The stock-in query list as the operator drives it: opening on today with the first bill's
// lines, lines that follow the selection (an older lines load never overwrites a newer
// selection's), the batch void's failure list, delete, rights and the change of a bill.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <memory>

#include "bill_query_test.h"
#include "core/Clt_ShowBillInfo.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/worker/worker.h"
#include "query_fixture.h"
#include "stockin/PP_PurchaseQuery1.h"
#include "stockin/logic/purchase_query.h"
#include "wait_for.h"

using namespace stockinq;

namespace {

class PurchaseQueryWindow : public QueryTest
{
protected:
    TFrm_PP_PurchaseQuery1 *w = nullptr;
    int loads = 0;
    std::vector<qint64> shownLines;

    void SetUp() override
    {
        QueryTest::SetUp();
        w = new TFrm_PP_PurchaseQuery1;
        QObject::connect(w, &BillQueryList::pageLoaded, [this] { ++loads; });
        QObject::connect(w, &TFrm_PP_PurchaseQuery1::linesShown, [this](qint64 id) { shownLines.push_back(id); });
        w->show();
        ASSERT_TRUE(waitFor([this] { return loads == 1 && !shownLines.empty(); }));
    }
    void TearDown() override
    {
        PurchaseLinesLoadStarting = nullptr;
        PurchaseEditDialogHook = nullptr;
        waitForWorkers(10000);
        delete w;
        QueryTest::TearDown();
    }
    void waitLoad(const std::function<void()> &action)
    {
        const int before = loads;
        action();
        ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
    }
    void focusBill(int id)
    {
        ui::DataGrid *g = w->cxGrid1;
        g->view()->setCurrentIndex(g->view()->model()->index(g->viewRow(w->FDM_Master1.locate("purchaseid", id)), 1));
    }
    bool linesOf(int id) const
    {
        if (w->FDM_Detail1.rowCount() == 0)
            return false;
        for (int r = 0; r < w->FDM_Detail1.rowCount(); ++r)
            if (w->FDM_Detail1.value(r, "purchaseid").toInt() != id)
                return false;
        return true;
    }
    // Closes the failure list as soon as it shows and keeps its text.
    std::shared_ptr<QString> catchFailureList() { return CatchFailureList(); }
};

TEST_F(PurchaseQueryWindow, OpensOnTodayWithTheFirstBillsLinesAndSearches)
{
    EXPECT_EQ(w->windowTitle(), "入库查询");
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{7, 6, 5, 4}));
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：4");
    EXPECT_EQ(w->StatusPanels[1]->text(), "总页数：1");
    EXPECT_EQ(w->ComboBox1->count(), 18);
    EXPECT_EQ(w->PageControl2->tabText(0), "入库明细");
    EXPECT_EQ(shownLines.back(), 7);
    EXPECT_TRUE(linesOf(7));
    EXPECT_EQ(w->cxGrid2->displayText(0, "name"), "碎石");
    EXPECT_EQ(w->cxGrid1->displayText(0, "billstate"), "已作废");
    EXPECT_EQ(w->cxGrid1->displayText(0, "cs_name"), "海螺水泥");

    // Totals in their colours, a voided bill on the button face.
    ui::DataGrid *g = w->cxGrid1;
    const int amt = g->modelColumn("totalamt");
    EXPECT_EQ(g->cellStyle(g->viewRow(w->FDM_Master1.locate("purchaseid", 5)), amt).background, QColor(255, 140, 26));
    EXPECT_EQ(g->cellStyle(g->viewRow(w->FDM_Master1.locate("purchaseid", 5)), g->modelColumn("totalqty")).text,
              QColor(0, 0, 255));
    const ui::CellStyle voided = g->cellStyle(g->viewRow(w->FDM_Master1.locate("purchaseid", 7)), amt);
    EXPECT_EQ(voided.text, QColor(Qt::black));
    EXPECT_EQ(voided.bold, 0);

    // Moving to another bill shows its lines.
    focusBill(4);
    ASSERT_TRUE(waitFor([&] { return shownLines.back() == 4; }));
    EXPECT_EQ(w->FDM_Detail1.rowCount(), 2);

    // 按产品名称查询 inside 今日, then 显示全部 resets the search at once.
    w->ComboBox1->setCurrentIndex(PurchaseSearchProductName);
    w->Edit1->setText("中砂");
    waitLoad([&] { w->SpeedButton3->click(); });
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{6}));
    ASSERT_TRUE(waitFor([&] { return shownLines.back() == 6; }));
    waitLoad([&] { w->ComboBox1Change(PurchaseSearchShowAll); });
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{7, 6, 5, 4}));
    // 查询 with a text while 显示全部 is chosen changes nothing.
    w->ComboBox1->setCurrentIndex(PurchaseSearchShowAll);
    const int before = loads;
    w->SpeedButton3Click();
    QApplication::processEvents();
    EXPECT_EQ(loads, before);

    // A node with no bill closes the lines.
    QTreeWidgetItem *root = w->TreeView1->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == "上周" )
            w->TreeView1->setCurrentItem(root->child(i));
    waitLoad([&] { w->TreeView1Click(); });
    if (w->FDM_Master1.rowCount() == 0) {
        EXPECT_EQ(w->FDM_Detail1.rowCount(), 0);
    }
}

TEST_F(PurchaseQueryWindow, LinesLayoutChangeReloadsTheLinesOnlyAndAFailedLoadShowsNone)
{
    focusBill(4);
    ASSERT_TRUE(waitFor([&] { return shownLines.back() == 4; }));
    const int before = loads;
    shownLines.clear();
    w->GridCfgTarget = 2; // as 表格列配置 of the lines sets it
    w->SetupColumns();
    ASSERT_TRUE(waitFor([&] { return !shownLines.empty() && w->isEnabled(); }));
    EXPECT_EQ(shownLines.back(), 4);
    EXPECT_EQ(loads, before); // the list was not reloaded
    EXPECT_EQ(w->FDM_Detail1.rowCount(), 2);

    // Lines that cannot be read show no lines rather than another bill's.
    app.exec("alter table pp_purchasedetail rename to pp_purchasedetail_away");
    focusBill(5);
    ASSERT_TRUE(waitFor([&] { return shownLines.back() == 5; }));
    EXPECT_EQ(w->FDM_Detail1.rowCount(), 0);
    app.exec("alter table pp_purchasedetail_away rename to pp_purchasedetail");
}

TEST_F(PurchaseQueryWindow, AnOlderLinesLoadNeverOverwritesANewerSelection)
{
    QSemaphore gate;
    std::atomic<bool> held{false};
    PurchaseLinesLoadStarting = [&](qint64 id) {
        if (id == 6) { // the first move's load is held back until the second one is shown
            held = true;
            gate.acquire();
        }
    };
    focusBill(6);
    ASSERT_TRUE(waitFor([&] { return held.load(); }));
    focusBill(5);
    ASSERT_TRUE(waitFor([&] { return shownLines.back() == 5; }));
    gate.release();
    ASSERT_TRUE(waitForWorkers(10000));
    QApplication::processEvents();
    EXPECT_EQ(shownLines.back(), 5);
    EXPECT_TRUE(linesOf(5));
    EXPECT_EQ(w->DetailBillId, 5);
    EXPECT_EQ(std::count(shownLines.begin(), shownLines.end(), 6), 0);
}

TEST_F(PurchaseQueryWindow, VoidOfTickedRowsListsTheVoidedOneAndDeleteMovesTheLinesOn)
{
    ui::DataGrid *g = w->cxGrid1;
    for (int r = 0; r < 3; ++r) // 7 (voided), 6, 5
        g->setRowChecked(r, true);
    auto failures = catchFailureList();
    waitLoad([&] { w->N1Click(); });
    ASSERT_TRUE(waitFor([&] { return !failures->isEmpty(); }));
    EXPECT_EQ(failures->trimmed(), "序号1：单据状态已改变或已删除！");
    EXPECT_EQ(messages.front(), "是否确定作废单据？");
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("purchaseid", 6), "billstate").toInt(), 2);
    EXPECT_EQ(g->displayText(g->viewRow(w->FDM_Master1.locate("purchaseid", 5)), "billstate"), "已作废");
    expectStockMatchesRecount("after the void");

    // Un-void 6 alone (focused, nothing ticked).
    g->setAllChecked(false);
    focusBill(6);
    waitLoad([&] { w->N2Click(); });
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("purchaseid", 6), "billstate").toInt(), 0);
    expectStockMatchesRecount("after the un-void");

    // Delete the focused bill 4: its row leaves the page and the lines follow the row focused now.
    focusBill(4);
    ASSERT_TRUE(waitFor([&] { return shownLines.back() == 4; }));
    waitLoad([&] { w->SpBtDeleteClick(); });
    EXPECT_EQ(ids(w->FDM_Master1), (QVector<int>{7, 6, 5}));
    EXPECT_EQ(w->StatusPanels[0]->text(), "总记录：3");
    ASSERT_TRUE(waitFor([&] { return w->DetailBillId != 4 && shownLines.back() == w->DetailBillId; }));
    EXPECT_TRUE(linesOf(int(w->DetailBillId)));
    expectStockMatchesRecount("after the delete");
}

TEST_F(PurchaseQueryWindow, RightsAndTheAdministratorRoleGuardTheCommands)
{
    CurUserRole.clear();
    CurRights.clear();
    w->N1Click();
    w->N2Click();
    w->SpBtDeleteClick();
    w->Excel1Click();
    w->SpeedButton19Click();
    const QString ask = "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在";
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0], ask + "员工目录->员工资料->入库查询中添加【作废】权限！");
    EXPECT_EQ(messages[1], ask + "员工目录->员工资料->入库查询中添加【反作废】权限！");
    EXPECT_EQ(messages[2], ask + "员工目录->员工资料->入库查询中添加【删除】权限！");
    EXPECT_EQ(messages[3], ask + "基础数据->员工资料->入库查询中添加【导出】权限！");
    EXPECT_EQ(messages[4], ask + "员工目录->员工资料->入库查询中添加【打印】权限！");

    // Every module right but not an administrator: no delete and no change.
    messages.clear();
    CurRights = QStringLiteral("0102602-0102605-0102606-0102607-0102608-0102609");
    int opened = 0;
    PurchaseEditDialogHook = [&](QWidget *, int) { return ++opened, false; };
    w->SpBtDeleteClick();
    w->N8Click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], ask + "基础数据->员工目录->员工资料中勾选管理员标志！");
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(app.scalar("select count(*) from pp_purchase"), "7");
    // ... but voiding is allowed.
    focusBill(6);
    waitLoad([&] { w->N1Click(); });
    EXPECT_EQ(app.scalar("select billstate from pp_purchase where purchaseid=6"), "2");
    EXPECT_EQ(messages.back(), "是否确定作废单据？");
}

TEST_F(PurchaseQueryWindow, ChangeAsksForPrintedBillsAndRereadsTheRowAndItsLines)
{
    int opened = 0;
    PurchaseEditDialogHook = [&](QWidget *, int id) {
        ++opened;
        app.exec("update pp_purchase set m_remark='改过' where purchaseid=" + QString::number(id));
        app.exec("update pp_purchasedetail set qty=8 where purchaseid=" + QString::number(id));
        return true;
    };
    app.exec("update pp_purchase set printqty=2 where purchaseid=5");
    focusBill(5);
    ASSERT_TRUE(waitFor([&] { return shownLines.back() == 5; }));
    answer = false;
    w->N8Click();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(messages.back(), "单据已被打印，是否确定再次修改？");

    answer = true;
    shownLines.clear();
    waitLoad([&] { w->N8Click(); });
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("purchaseid", 5), "m_remark").toString(), "改过");
    EXPECT_EQ(w->FDM_Master1.value(w->FDM_Master1.locate("purchaseid", 4), "m_remark").toString(), "");
    ASSERT_TRUE(waitFor([&] { return !shownLines.empty() && shownLines.back() == 5; }));
    EXPECT_DOUBLE_EQ(w->FDM_Detail1.value(0, "qty").toDouble(), 8);

    // 复制单据 names the focused bill as the copy source of header and lines.
    w->N7Click();
    EXPECT_EQ(CopyFromPurchaseId, 5);
    EXPECT_EQ(CopyFromPurchaseDetailId, 5);
    CopyFromPurchaseId = CopyFromPurchaseDetailId = 0;
}

} // namespace
