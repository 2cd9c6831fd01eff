// Printing from the delivery-note query list: one report per ticked note, or one merged report.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>
#include <QTreeWidget>

#include "../printing/print_fixture.h"
#include "core/globals.h"
#include "delivery/SS_SaleQuery1.h"
#include "platform/files/ini_file.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/mdi_tabs.h"
#include "platform/worker/worker.h"
#include "shell/Main.h"
#include "shell/XT_Welcome.h"
#include "shell/shell_registration.h"
#include "shell/window_registry.h"

namespace {

// Prints three ticked notes from the delivery-note query list and follows the result in the
// previews, the list's printqty cells and the database. The first test uses a list window on its
// own, once with separate reports and once with a merged one. The second opens the list inside the
// main window and tries to close it while a print is running. Printing ends on a worker, so
// results are polled with waitFor, and a disabled window marks a print still under way.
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
        // Connected before show(), so the load that showing starts is counted as 1 and the one
        // after the tree click as 2.
        QObject::connect(&w, &TFrm_SS_SaleQuery1::pageLoaded, [&] { ++loads; });
        w.show();
        ASSERT_TRUE(waitFor([&] { return loads == 1; }));
        w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(0)); // 全部
        w.TreeView1Click();
        ASSERT_TRUE(waitFor([&] { return loads == 2 && w.isEnabled(); }));
        ASSERT_EQ(w.FDM_Master1.rowCount(), 3);
        // Read again in each pass, because the first pass has already raised the stored counts by
        // one.
        const int before = w.FDM_Master1.value(0, "printqty").toInt();
        w.cxGrid1->setAllChecked(true);
        w.PrintSelectedSales(1);
        ASSERT_TRUE(waitFor([&] { return !previews.empty() && w.isEnabled(); }));
        // Three notes give three previews one by one, but a single preview when merged; that one
        // must then have at least three pages, one for each note.
        EXPECT_EQ(int(previews.size()), fixed ? 1 : 3);
        EXPECT_GE(previews.front().pages, fixed ? 3 : 1);
        // The counts may reach the list later than the preview, so the three cells are polled
        // until each has gone up by exactly one.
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

namespace {

enum class CloseWay { TabButton, CloseAll, ChangeOperator };

// A merged print's worker counts into the list it was started from: while it runs, the list
// stays open whichever way the operator tries to close it (its tab and 全部关闭 meet the hold on
// the window; 更换操作员 refuses while any list is open), and afterwards it closes as usual.
TEST_F(SaleQueryPrint, ListStaysOpenWhileItsMergedPrintRuns)
{
    const QString savedRole = CurUserRole;
    CurUserRole = QStringLiteral("管理员权限");
    PrintFixed = true;
    {
        // Nothing asked of the network or opened beside the list at start.
        IniFile ini(app.file("config.ini"));
        ini.writeString("Net_Cfg", "UpdateSite", "http://127.0.0.1:9");
        ini.writeString("Other", "warntype", "0");
        ini.save();
    }
    InitShellResources();
    // Declared outside the block that holds the main window, because the window factory and the
    // pageLoaded connection keep a reference to it.
    int loads = 0;
    RegisterMdiWindow(QStringLiteral("送货查询"), [&loads](QWidget *) -> QWidget * {
        auto *list = new TFrm_SS_SaleQuery1(nullptr);
        QObject::connect(list, &TFrm_SS_SaleQuery1::pageLoaded, [&loads] { ++loads; });
        return list;
    });
    {
        TFrm_Main main;
        main.resize(1200, 800);
        main.show(); // the start-up loading opens the navigation window
        ASSERT_TRUE(waitFor([&] { return main.welcome() && main.mdiArea->subWindowList().size() == 1 && main.isEnabled(); }));
        main.RunCommand(QStringLiteral("B_Y_BillCx"));
        ASSERT_EQ(main.mdiArea->subWindowList().size(), 2);
        // A QPointer turns null when the list is destroyed, which is how the checks below tell a
        // surviving window from a closed one.
        QPointer<TFrm_SS_SaleQuery1> w = qobject_cast<TFrm_SS_SaleQuery1 *>(main.mdiArea->activeSubWindow()->widget());
        ASSERT_TRUE(w);
        ASSERT_TRUE(waitFor([&] { return loads == 1; }));
        w->TreeView1->setCurrentItem(w->TreeView1->topLevelItem(0)); // 全部
        w->TreeView1Click();
        ASSERT_TRUE(waitFor([&] { return loads == 2 && w->isEnabled(); }));
        ASSERT_EQ(w->FDM_Master1.rowCount(), 3);
        w->cxGrid1->setAllChecked(true);
        // Each pass prints every note once, so the printqty expected after the three passes is 1,
        // 2 and 3.
        int expected = 0;
        const struct
        {
            CloseWay way;
            const char *name;
        } ways[] = {{CloseWay::TabButton, "tab close button"},
                    {CloseWay::CloseAll, "全部关闭"},
                    {CloseWay::ChangeOperator, "更换操作员"}};
        for (const auto &c : ways) {
            SCOPED_TRACE(c.name);
            previews.clear();
            messages.clear();
            ++expected;
            w->PrintSelectedSales(1);
            // The worker cannot have ended: its last step waits for this thread.
            ASSERT_FALSE(w->isEnabled());
            switch (c.way) {
            case CloseWay::TabButton:
                ASSERT_TRUE(main.tabs()->findChild(QStringLiteral("送货查询")));
                emit main.cxPageControl1->tabCloseRequested(main.cxPageControl1->currentIndex());
                break;
            case CloseWay::CloseAll: main.RunCommand(QStringLiteral("B_C_Qbgb")); break;
            case CloseWay::ChangeOperator:
                main.RunCommand(QStringLiteral("B_S_ChangeOP"));
                EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！")});
                break;
            }
            // Runs any deleteLater() still waiting, so a list that had really been closed would be
            // gone, and w null, by the next check.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(w);
            // The wait runs the event loop, during which the list could go away, so the condition
            // tests w again before using it.
            ASSERT_TRUE(waitFor([&] { return !previews.empty() && w && w->isEnabled(); }));
            EXPECT_EQ(previews.size(), 1u);
            EXPECT_EQ(main.mdiArea->subWindowList().size(), 2);
            EXPECT_EQ(main.cxPageControl1->count(), 2);
            for (int r = 0; r < 3; ++r)
                EXPECT_EQ(w->FDM_Master1.value(r, "printqty").toInt(), expected) << r;
            EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 902), expected);
        }
        ASSERT_TRUE(waitForWorkers(10000));
        emit main.cxPageControl1->tabCloseRequested(main.cxPageControl1->currentIndex());
        // Closing and deleting may take several rounds of events; the loop stops as soon as the
        // list is gone and gives up after five.
        for (int i = 0; i < 5 && w; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_FALSE(w);
        EXPECT_EQ(main.mdiArea->subWindowList().size(), 1);
        // The navigation window may still be refreshing; this lets it finish before main is
        // destroyed at the end of the block.
        if (main.welcome())
            waitFor([&] { return !main.welcome()->isRefreshing(); });
    }
    // The registered factory refers to the local loads, so it is replaced by an empty one before
    // this test returns.
    RegisterMdiWindow(QStringLiteral("送货查询"), {});
    CurUserRole = savedRole;
}

} // namespace
