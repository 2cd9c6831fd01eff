// Printing and exporting from the stock-in query list: one report per ticked bill or one merged
// report, each counted in the list and in the database, and the list exported as a file.
#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include "bill_query_test.h"
#include "../printing/print_fixture.h"
#include "core/globals.h"
#include "core/grid/grid_export.h"
#include "platform/ui/grid/data_grid.h"
#include "stockin/PP_PurchaseQuery1.h"

namespace {

// Opens the real list window over three bills that share the same lines, so that reports and print
// counts can be told apart by bill code and id alone.
class PurchaseQueryPrint : public printfx::PrintTest
{
protected:
    std::unique_ptr<TFrm_PP_PurchaseQuery1> w;
    QString savedRole_;

    void SetUp() override
    {
        // Must come first, because the copies below are made from its bill 801.
        printfx::PrintTest::SetUp();
        savedRole_ = CurUserRole;
        CurUserRole = QStringLiteral("管理员权限");
        // Two more bills like RK0001, with its lines.
        for (int id : {802, 803}) {
            // There is no column list after the table name, so values are matched by position: a
            // column added to pp_purchase has to be added here in the same place. Id 802 becomes
            // RK0002.
            app.exec(QString("insert into pp_purchase select %1,'RK000%2',billdate,billsource,billtype,billstate,"
                             "op_name,providerid,cs_name,linkman,phone,adr,zg_name,kj_name,fkr_name,ywy_name,"
                             "department_name,fkfs_name,m_remark,totalqty,totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,"
                             "qw1,yy1,sy1,by1,qy1,printqty,zf_name,zfdate from pp_purchase where purchaseid=801")
                         .arg(id)
                         .arg(id - 800));
            // Line ids move by 100 for bill 802 and by 200 for 803, which keeps them clear of the
            // originals and of each other.
            app.exec(QString("insert into pp_purchasedetail(purchasedetailid,purchaseid,tablecode,name,goodsmodal,"
                             "unit_name,qty,price,amt) select purchasedetailid+%1,%2,tablecode,name,goodsmodal,unit_name,"
                             "qty,price,amt from pp_purchasedetail where purchaseid=801")
                         .arg((id - 801) * 100)
                         .arg(id));
        }
        // Built only after the rows exist, so that its first load can find them.
        w = std::make_unique<TFrm_PP_PurchaseQuery1>();
        ASSERT_TRUE(ShowAllBills(*w));
        ASSERT_EQ(w->FDM_Master1.rowCount(), 3);
    }
    void TearDown() override
    {
        // The window goes before the base class takes down what it works on.
        w.reset();
        SetExportFileDialog({});
        CurUserRole = savedRole_;
        printfx::PrintTest::TearDown();
    }
    // Reads the count from the list in memory, which must be kept in step with the database
    // separately.
    int listQty(int id) const { return w->FDM_Master1.value(w->FDM_Master1.locate("purchaseid", id), "printqty").toInt(); }
};

TEST_F(PurchaseQueryPrint, TickedBillsPrintOneByOneOrMergedAndCount)
{
    w->cxGrid1->setAllChecked(true);
    w->PrintSelectedPurchases(4); // 标准入库单
    ASSERT_EQ(previews.size(), 3u);
    // From the last ticked row (the oldest bill, at the bottom) up to the first.
    EXPECT_TRUE(previews.front().pageTexts.join("").contains("RK0001"));
    EXPECT_TRUE(previews.back().pageTexts.join("").contains("RK0003"));
    for (int id : {801, 802, 803}) {
        EXPECT_EQ(listQty(id), 1);
        EXPECT_EQ(dbPrintQty("pp_purchase", "purchaseid", id), 1);
    }

    // Switches from one report per bill to a single merged one.
    PrintFixed = true;
    previews.clear();
    w->PrintSelectedPurchases(4);
    // The merged report is not finished when the call returns; the window is enabled again once it
    // is done.
    ASSERT_TRUE(waitFor([&] { return !previews.empty() && w->isEnabled(); }));
    ASSERT_EQ(previews.size(), 1u);
    // Three bills need at least a page each, even in one report.
    EXPECT_GE(previews.front().pages, 3);
    // The list's counts may follow the preview, so they are waited for too.
    EXPECT_TRUE(waitFor([&] { return listQty(801) == 2 && listQty(803) == 2; }));
    EXPECT_EQ(dbPrintQty("pp_purchase", "purchaseid", 802), 2);
}

TEST_F(PurchaseQueryPrint, ExportWritesTheTickedBillsOrAllShown)
{
    const QString file = app.file("list.txt");
    // Takes the place of the file dialog and chooses plain text, which the test can read back.
    // TearDown removes it.
    SetExportFileDialog([file](QWidget *, const QString &, QString *p, ExportKind *k) {
        *p = file;
        *k = ExportKind::Text;
        return true;
    });
    // locate gives a row of the table, while ticks belong to rows of the grid, so viewRow
    // translates between them.
    w->cxGrid1->setRowChecked(w->cxGrid1->viewRow(w->FDM_Master1.locate("purchaseid", 802)), true);
    w->Excel1Click();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("RK0002"));
    EXPECT_FALSE(text.contains("RK0001"));
    EXPECT_TRUE(text.contains("厂商名称"));
    EXPECT_EQ(messages.back(), "导出成功！已保存到本机电脑上：" + QDir::toNativeSeparators(file));
}

} // namespace
