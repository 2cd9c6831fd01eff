// Printing from the delivery-note query list: one report per ticked note, or one merged report.
#include <QTreeWidget>

#include "../printing/print_fixture.h"
#include "core/globals.h"
#include "delivery/SS_SaleQuery1.h"
#include "platform/ui/grid/data_grid.h"

namespace {

class SaleQueryPrint : public printfx::PrintTest
{
};

TEST_F(SaleQueryPrint, TickedNotesPrintOneByOneOrMergedAndCountInTheList)
{
    const QString savedRole = CurUserRole;
    CurUserRole = QStringLiteral("管理员权限");
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "merged" : "one by one");
        PrintFixed = fixed;
        previews.clear();
        TFrm_SS_SaleQuery1 w;
        int loads = 0;
        QObject::connect(&w, &TFrm_SS_SaleQuery1::pageLoaded, [&] { ++loads; });
        w.show();
        ASSERT_TRUE(waitFor([&] { return loads == 1; }));
        w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(0)); // 全部
        w.TreeView1Click();
        ASSERT_TRUE(waitFor([&] { return loads == 2 && w.isEnabled(); }));
        ASSERT_EQ(w.FDM_Master1.rowCount(), 3);
        const int before = w.FDM_Master1.value(0, "printqty").toInt();
        w.cxGrid1->setAllChecked(true);
        w.PrintSelectedSales(1);
        ASSERT_TRUE(waitFor([&] { return !previews.empty() && w.isEnabled(); }));
        EXPECT_EQ(int(previews.size()), fixed ? 1 : 3);
        EXPECT_GE(previews.front().pages, fixed ? 3 : 1);
        EXPECT_TRUE(waitFor([&] {
            for (int r = 0; r < 3; ++r)
                if (w.FDM_Master1.value(r, "printqty").toInt() != before + 1)
                    return false;
            return true;
        }));
        EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 902), before + 1);
    }
    CurUserRole = savedRole;
}

} // namespace
