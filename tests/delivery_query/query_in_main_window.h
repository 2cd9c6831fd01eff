#pragma once
// The main window with the delivery query opened from its ribbon, every note listed and
// ticked, as an operator has it before a merged print.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "delivery/SS_SaleQuery1.h"
#include "platform/ui/grid/data_grid.h"
#include "quiet_start.h"
#include "shell/Main.h"
#include "shell/XT_Welcome.h"
#include "shell/shell_registration.h"
#include "shell/window_registry.h"
#include "wait_for.h"

struct QueryInMainWindow
{
    int loads = 0;
    TFrm_Main main;
    QPointer<TFrm_SS_SaleQuery1> list;

    explicit QueryInMainWindow(const TestAppDir &app)
    {
        SetQuietStart(app);
        InitShellResources();
        RegisterMdiWindow(QStringLiteral("送货查询"), [this](QWidget *) -> QWidget * {
            auto *w = new TFrm_SS_SaleQuery1(nullptr);
            QObject::connect(w, &TFrm_SS_SaleQuery1::pageLoaded, [this] { ++loads; });
            return w;
        });
    }
    ~QueryInMainWindow()
    {
        if (main.welcome())
            waitFor([&] { return !main.welcome()->isRefreshing(); });
        RegisterMdiWindow(QStringLiteral("送货查询"), {});
    }

    // Shows the main window, opens the list and ticks every note; false (with the failure
    // reported) when a step did not come.
    bool open()
    {
        main.resize(1366, 768);
        main.show(); // the start-up loading opens the navigation window
        EXPECT_TRUE(waitFor([&] { return main.welcome() && main.mdiArea->subWindowList().size() == 1 && main.isEnabled(); }));
        main.RunCommand(QStringLiteral("B_Y_BillCx"));
        list = qobject_cast<TFrm_SS_SaleQuery1 *>(main.mdiArea->activeSubWindow()->widget());
        if (!list || !waitFor([&] { return loads == 1; }))
            return false;
        list->TreeView1->setCurrentItem(list->TreeView1->topLevelItem(0)); // 全部
        list->TreeView1Click();
        if (!waitFor([&] { return loads == 2 && list->isEnabled(); }))
            return false;
        list->cxGrid1->setAllChecked(true);
        return true;
    }
};
