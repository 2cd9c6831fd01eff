/*
 * Runs the main window's commands, child windows, tabs and home page, and checks message texts,
 * captions and the active window. Commands go by name through RunCommand; the tests register plain
 * widgets under window captions, so openings can be counted. Rights are read from globals, which
 * loginAs sets before the command runs. Closing and resizing work through posted events, so
 * settle() comes before their results are checked, and waitForPage() lets the home page's worker
 * end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QMdiArea>
#include <QMenu>
#include <QUrl>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTabBar>
#include <QToolButton>

#include "core/globals.h"
#include "core/rights.h"
#include "platform/ui/message_box.h"
#include "platform/ui/mdi_tabs.h"
#include "platform/ui/ribbon.h"
#include "shell/Main.h"
#include "shell/XT_Welcome.h"
#include "shell/shell_registration.h"
#include "shell/window_registry.h"
#include "test_env.h"

namespace {

// Records message texts and answers every box for as long as the object lives. The handler
// captures this, so the object must stay where it was created. Declared before TFrm_Main, it is
// destroyed after the window, so messages shown while the window closes still find it.
struct Messages
{
    QStringList shown;
    // Read when a box appears, so a test can switch between Yes and No midway.
    bool answer = true;
    Messages()
    {
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            shown << text;
            return answer;
        });
    }
    ~Messages() { ui::setMessageBoxHandler({}); }
};

QStringList tabTexts(QTabBar *bar)
{
    QStringList t;
    for (int i = 0; i < bar->count(); ++i)
        t << bar->tabText(i);
    return t;
}

// Lets pending work run out. Outside a running event loop processEvents() leaves deferred deletes
// waiting, so they are sent by hand. One round is not enough, because handling an event can post
// another, as when a closed window is deleted and its tab goes afterwards.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the event loop does
    }
}

// Lets the home page's refresh worker finish before its window and folder go.
void waitForPage(TFrm_XT_Welcome *page)
{
    // A null page returns at once. Otherwise each turn handles events for up to 50 ms, so that
    // anything the worker hands to this thread can run.
    while (page && page->isRefreshing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// No login takes place: only the three globals change, and they stay set for whatever runs next.
void loginAs(const QString &role, const QString &rights)
{
    CurUserName = QStringLiteral("测试");
    CurUserRole = role;
    CurRights = rights;
}

} // namespace

TEST(MainWindow, RibbonCarriesEveryItemWithItsCommand)
{
    TestAppDir app;
    InitShellResources();
    TFrm_Main w;
    const QStringList names = w.CommandNames();
    // Pins the number of commands, so the loop below cannot pass merely because the list came back
    // short. Adding or dropping a command means changing this number.
    EXPECT_EQ(names.size(), 59);
    QStringList tabs;
    for (int i = 0; i < w.dxRibbon1->tabCount(); ++i)
        tabs << w.dxRibbon1->tabText(i);
    EXPECT_EQ(tabs, QStringList({"基础数据", "业务", "工具", "窗口", "帮助"}));
    EXPECT_EQ(w.dxRibbon1->currentTab(), 0);
    // A command may sit on the ribbon or in the application menu; being found in either is enough.
    for (const QString &n : names)
        EXPECT_TRUE(w.dxRibbon1->button(n) || w.dxBarApplicationMenu1->findChild<QAction *>(n)) << n.toStdString();
    EXPECT_EQ(w.dxRibbon1->button("B_Y_NewShd")->text(), QStringLiteral("送货开单"));
}

TEST(MainWindow, ClientSizeIsTheAreaShownAfterShowAndResize)
{
    // Lists fitted to the main window take three quarters of this size.
    TestAppDir app;
    InitShellResources();
    TFrm_Main w;
    w.resize(1500, 880);
    w.show();
    settle();
    // The globals must equal the MDI area, not the 1500 by 880 of the whole window, and must
    // follow it again after the second resize.
    EXPECT_EQ(QSize(MainClientWidth, MainClientHeight), w.mdiArea->size());
    w.resize(1300, 760);
    settle();
    EXPECT_EQ(QSize(MainClientWidth, MainClientHeight), w.mdiArea->size());
}

TEST(MainWindow, ChecksRightsBeforeOpening)
{
    TestAppDir app;
    InitShellResources();
    Messages msgs;
    TFrm_Main w;
    int created = 0;
    // The caption is the key: B_Y_BillCx opens whatever is registered as 送货查询.
    RegisterMdiWindow(QStringLiteral("送货查询"), [&](QWidget *) {
        ++created;
        auto *c = new QWidget;
        c->setWindowTitle(QStringLiteral("送货查询"));
        return c;
    });
    loginAs(QStringLiteral("其他权限"), QStringLiteral("0100102"));
    w.RunCommand(QStringLiteral("B_Y_BillCx"));
    // Stops the test on a wrong count, because the next line indexes shown[0].
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0], RightRefusalText(QStringLiteral("员工目录->员工资料"), QStringLiteral("单据查询"), QStringLiteral("浏览")));
    // The refusal must come before the factory is called, not after a window has been made.
    EXPECT_EQ(created, 0);
    w.RunCommand(QStringLiteral("B_S_ConCfg"));
    EXPECT_EQ(msgs.shown.last(), AdminOnlyRefusalText());

    // Two digits differ from the refused string, the fourth (0 to 1) and the fifth (1 to 3), and
    // the same command now passes.
    loginAs(QStringLiteral("其他权限"), QStringLiteral("0101302"));
    msgs.shown.clear();
    w.RunCommand(QStringLiteral("B_Y_BillCx"));
    EXPECT_TRUE(msgs.shown.isEmpty());
    EXPECT_EQ(created, 1);

    // A window that is not part of the program yet says so.
    loginAs(QStringLiteral("管理员权限"), QString());
    // The rights string is empty here, so getting past the check rests on the administrator role
    // alone.
    w.RunCommand(QStringLiteral("B_B_GoodsList"));
    w.RunCommand(QStringLiteral("B_B_CarList"));
    EXPECT_EQ(msgs.shown, QStringList({NotOpenYetText, NotOpenYetText}));
    // An empty factory takes the registration back. The old one refers to created, which ends with
    // this test.
    RegisterMdiWindow(QStringLiteral("送货查询"), {});
}

TEST(MainWindow, CopyOpenerNeverLeavesItsSourcePending)
{
    TestAppDir app;
    InitShellResources();
    Messages msgs;
    TFrm_Main w;
    // A host that takes nothing over, so only the opener can drop what is left.
    RegisterMdiWindow(QStringLiteral("送货开单"), [](QWidget *) {
        auto *c = new QWidget;
        c->setWindowTitle(QStringLiteral("送货开单"));
        return c;
    });
    // The cases share one main window and their order matters: the second opens the host that the
    // third then finds already open.
    struct Case
    {
        const char *what;
        const char *rights;
        int refusals;
    } cases[] = {{"right refused", "0100102", 1}, {"new host", "0101102", 0}, {"open host without the copy item", "0101102", 0}};
    for (const Case &c : cases) {
        loginAs(QStringLiteral("其他权限"), QString::fromLatin1(c.rights));
        msgs.shown.clear();
        // Set afresh in each round, so the zeros below prove that this call cleared both ids, even
        // when the right was refused.
        CopyFromSaleId = CopyFromSaleDetailId = 7;
        w.OpenCopyOfBill(0);
        EXPECT_EQ(msgs.shown.size(), c.refusals) << c.what;
        EXPECT_EQ(CopyFromSaleId, 0) << c.what;
        EXPECT_EQ(CopyFromSaleDetailId, 0) << c.what;
    }
    settle();
    RegisterMdiWindow(QStringLiteral("送货开单"), {});
}

TEST(MainWindow, ChildWindowsAndTheirTabs)
{
    TestAppDir app;
    InitShellResources();
    Messages msgs;
    loginAs(QStringLiteral("管理员权限"), QString());
    TFrm_Main w;
    w.resize(1200, 800);
    // Opened first, so the home page takes index 0 among the tabs and sub-windows; the indexes
    // below count on that.
    w.OpenNavigationWindow();
    int created = 0;
    // Each factory keeps its own copy of caption, since the loop variable is gone by the time a
    // command calls it.
    for (const QString &caption : {QStringLiteral("送货查询"), QStringLiteral("工程目录")})
        RegisterMdiWindow(caption, [&created, caption](QWidget *) {
            ++created;
            auto *c = new QWidget;
            c->setWindowTitle(caption);
            return c;
        });
    w.RunCommand(QStringLiteral("B_Y_BillCx"));
    w.RunCommand(QStringLiteral("B_B_CustomerList"));
    settle();
    EXPECT_EQ(tabTexts(w.cxPageControl1), QStringList({"导航窗口", "送货查询", "工程目录"}));

    // Opening again brings the window forward instead of making a second one.
    w.mdiArea->subWindowList()[1]->showMinimized();
    w.RunCommand(QStringLiteral("B_Y_BillCx"));
    settle();
    // Three open commands have run, but only two captions were asked for.
    EXPECT_EQ(created, 2);
    EXPECT_EQ(w.mdiArea->activeSubWindow()->windowTitle(), QStringLiteral("送货查询"));
    EXPECT_FALSE(w.mdiArea->activeSubWindow()->isMinimized());
    EXPECT_EQ(w.cxPageControl1->tabText(w.cxPageControl1->currentIndex()), QStringLiteral("送货查询"));

    // Selecting a tab brings its window forward.
    w.cxPageControl1->setCurrentIndex(2);
    settle();
    EXPECT_EQ(w.mdiArea->activeSubWindow()->windowTitle(), QStringLiteral("工程目录"));

    // The close button closes the active window and its tab goes; the home page never closes.
    emit w.cxPageControl1->tabCloseRequested(2);
    settle();
    EXPECT_EQ(tabTexts(w.cxPageControl1), QStringList({"导航窗口", "送货查询"}));
    w.tabs()->findChild(QStringLiteral("导航窗口"));
    settle();
    emit w.cxPageControl1->tabCloseRequested(0);
    settle();
    // The home page and 送货查询 are both still there, so the request on tab 0 closed nothing.
    EXPECT_EQ(w.mdiArea->subWindowList().size(), 2);

    // The operator switch wants the home page alone.
    w.RunCommand(QStringLiteral("B_S_ChangeOP"));
    EXPECT_EQ(msgs.shown.last(), QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！"));

    // 全部关闭: No changes nothing, Yes leaves the home page.
    msgs.answer = false;
    w.RunCommand(QStringLiteral("B_C_Qbgb"));
    settle();
    EXPECT_EQ(w.mdiArea->subWindowList().size(), 2);
    msgs.answer = true;
    w.RunCommand(QStringLiteral("B_C_Qbgb"));
    settle();
    ASSERT_EQ(w.mdiArea->subWindowList().size(), 1);
    EXPECT_EQ(w.mdiArea->subWindowList()[0]->windowTitle(), QStringLiteral("导航窗口"));
    EXPECT_EQ(tabTexts(w.cxPageControl1), QStringList({"导航窗口"}));
    waitForPage(w.welcome());
    for (const QString &caption : {QStringLiteral("送货查询"), QStringLiteral("工程目录")})
        RegisterMdiWindow(caption, {});
}

TEST(MainWindow, NavigationPageFiguresAndLinks)
{
    TestAppDir app;
    InitShellResources();
    Messages msgs;
    loginAs(QStringLiteral("其他权限"), QString());
    // Two decimals and thousands commas: 1234.5 becomes 1,234 with .50 in a smaller span of its
    // own, as the markup below expects.
    PointQty = 2;
    CommaQty = 1;
    PointAmt = 2;
    CommaAmt = 1;
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    // Only note 1 counts. Note 2 has billstate 2 and would raise the quantity to 1284.5; note 3 is
    // yesterday's and would make it 1243.5.
    app.exec("insert into ss_sale (saleid,billstate,totalqty,totalamt,billdate) values "
             "(1,0,1234.5,100,'" + today + "'),(2,2,50,50,'" + today + "'),(3,0,9,9,'" + yesterday + "')");
    TFrm_XT_Welcome page;
    waitForPage(&page);
    QStringList commands;
    // Replaces the page's way of running commands, so a followed link is recorded and opens
    // nothing.
    page.runCommand = [&](const QString &link) { commands << link; };
    page.LoadTodayTotals();
    EXPECT_EQ(page.TodaySaleQty, 1234.5);
    EXPECT_EQ(page.TodaySaleAmt, 100);
    // No row was added for this figure, so a sum over nothing must read as 0.
    EXPECT_EQ(page.TodayInQty, 0);
    const QString html = page.FilledPage();
    EXPECT_TRUE(html.contains("> 1,234</span><span class=\"Warn_Blue_S\" style=\"color:#2f6cb8; font-size:12pt; font-weight:bold;\">.50 </span>"));
    // A leftover placeholder would mean that a figure was not filled in.
    EXPECT_FALSE(html.contains("$xt_warn"));
    page.HandleLink(QUrl("ShowForm_SHKD"));
    page.HandleLink(QUrl("ShowForm_SHFL")); // a figure does nothing
    EXPECT_EQ(commands, QStringList({"ShowForm_SHKD"}));

    // The page's link runs the ribbon command with its right check.
    TFrm_Main w;
    w.OpenNavigationWindow();
    // The rights string is still empty from the top of the test, so the refusal shows that the
    // link passed through the command's check.
    w.welcome()->HandleLink(QUrl("ShowForm_SHKD"));
    EXPECT_EQ(msgs.shown.last(), RightRefusalText(QStringLiteral("员工目录->员工资料"), QStringLiteral("送货开单"), QStringLiteral("浏览")));
    waitForPage(w.welcome());
}

TEST(MainWindow, NavigationPageFitsA1366x768ScreenWithoutScrolling)
{
    TestAppDir app;
    InitShellResources();
    Messages msgs;
    loginAs(QStringLiteral("管理员权限"), QString());
    TFrm_Main w;
    w.resize(1366, 768);
    w.show();
    w.OpenNavigationWindow();
    waitForPage(w.welcome());
    settle();
    QTextBrowser *b = w.welcome()->CppWebBrowser1;
    // A scroll bar maximum of 0 means the document fits the viewport. The page must be loaded and
    // laid out first, or an unfinished page could fit by chance.
    EXPECT_EQ(b->verticalScrollBar()->maximum(), 0) << b->viewport()->height() << " < " << b->document()->size().height();
}
