// Every window the ribbon and the navigation page open closes by each of the ways an operator
// closes it, and leaves nothing behind in the main window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTimer>

#include "app/register_all_windows.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "delivery/bill_frame.h"
#include "platform/files/ini_file.h"
#include "platform/ui/mdi_tabs.h"
#include "shell/Clt_LoginUser.h"
#include "shell/Main.h"
#include "shell/XT_Welcome.h"
#include "shell/shell_registration.h"
#include "test_env.h"
#include "wait_for.h"
#include "window_test.h"

namespace {

// The MDI test goes through all five ways; the modal test leaves out TabButton and CloseAll, which
// belong to the tabs and the MDI area.
enum class CloseBy { ExitButton, CloseBox, TabButton, Esc, CloseAll };

const char *closeByName(CloseBy how)
{
    switch (how) {
    case CloseBy::ExitButton: return "退出";
    case CloseBy::CloseBox: return "close box";
    case CloseBy::TabButton: return "tab close button";
    case CloseBy::Esc: return "Esc";
    case CloseBy::CloseAll: return "全部关闭";
    }
    return "";
}

// The button that leaves the window without doing anything: 退出, 退出(&C), 取消(&C).
QAbstractButton *exitButton(QWidget *window)
{
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        QString t = b->text();
        // The whole (&C) goes first: removing the ampersand before it would leave 退出(C), which
        // matches neither text.
        t.remove(QStringLiteral("(&C)")).remove(QLatin1Char('&'));
        // Hidden buttons are passed over, since an operator could not press them.
        if (b->isVisible() && (t == QStringLiteral("退出") || t == QStringLiteral("取消")))
            return b;
    }
    return nullptr;
}

// The key goes to the widget with the focus, as a typed one would, and Qt hands it on to the
// parents when that widget ignores it. Without a focus widget the window gets it directly.
void pressEsc(QWidget *window)
{
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Waits until the window's loading workers are done (input reaches only enabled windows). An
// entry frame's wait box disables the frame alone, not the window around it.
void settleWindow(QWidget *window, QWidget *main)
{
    const auto idle = [&] {
        for (const BillEntryFrame *f : window->findChildren<BillEntryFrame *>())
            if (f->isLoading() || !f->isEnabled())
                return false;
        return window->isEnabled() && main->isEnabled();
    };
    // Idle has to be seen three times running, with events handled before each reading, because
    // one finished load may start another. A busy reading sets the count back to 0.
    for (int calm = 0; calm < 3;) {
        waitFor(idle, 20000);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        calm = idle() ? calm + 1 : 0;
    }
}

void flushDeletes()
{
    // processEvents does not by itself deliver the deletes asked for by deleteLater, so they are
    // sent explicitly. Several rounds are made because one deletion may post further events or
    // deletes.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Starts each test with a main window that holds the navigation page alone. That makes one
// subwindow and one tab the baseline: two while a window is open, one again after it has closed.
class WindowClosing : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder msgs{true};
    std::unique_ptr<TFrm_Main> main;

    void SetUp() override
    {
        // The upgrade check asks a closed local port, never the maker's site.
        IniFile ini(app.file("config.ini"));
        ini.writeString("Net_Cfg", "UpdateSite", "http://127.0.0.1:9");
        ini.writeString("Other", "warntype", "0");
        ini.save();
        CurUserName = QStringLiteral("管理员");
        CurUserRole = QStringLiteral("管理员权限");
        CurRights.clear();
        CurStaffId = 1;
        // The data module is created before the main window and deleted after it, so it exists for
        // as long as the windows do.
        Clt_DM1 = new TClt_DM1;
        InitShellResources();
        RegisterAllWindows();
        main = std::make_unique<TFrm_Main>();
        main->resize(1366, 768);
        main->show();
        // Waits for the baseline the later counts rest on, as the navigation page may appear after
        // show has returned.
        ASSERT_TRUE(waitFor([&] { return main->welcome() && main->mdiArea->subWindowList().size() == 1; }));
        settleWindow(main.get(), main.get());
    }
    void TearDown() override
    {
        // Lets a running refresh of the navigation page finish, so the main window is not
        // destroyed in the middle of it. The main window is null when SetUp ended before creating
        // it.
        if (main && main->welcome())
            waitFor([&] { return !main->welcome()->isRefreshing(); });
        // The window and its pending deletes go first, because their destructors may still reach
        // for the data module.
        main.reset();
        flushDeletes();
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }

    int subWindows() const { return main->mdiArea->subWindowList().size(); }
    int tabs() const { return main->cxPageControl1->count(); }
};

// The caption serves twice: it must equal the title of the opened window, and it names the tab to
// remove afterwards.
struct MdiCase
{
    const char *command;
    const char *caption;
    bool exitButton; // the window has a 退出 button
};

// Every MDI window of the ribbon; the navigation page's links run the same commands.
const MdiCase kMdiWindows[] = {
    {"B_B_StaffList", "员工目录", true},      {"B_B_ProviderList", "厂商目录", true},
    {"B_B_CustomerList", "工程目录", true},   {"B_B_GoodsList", "产品目录", true},
    {"B_Y_RKKD", "入库开单", true},           {"B_Y_RKCX", "入库查询", true},
    {"B_Y_NewShd", "送货开单", true},         {"B_Y_BillCx", "送货查询", true},
    {"B_Y_Kchztj", "库存汇总统计", true},     {"B_Y_RKMXTJ", "入库明细统计", true},
    {"B_Y_RKHZTJ", "入库汇总统计", true},     {"B_Y_CKMXTJ", "出库明细统计", true},
    {"B_Y_CKHZTJ", "出库汇总统计", true},     {"B_Y_BillMxTj", "送货明细统计", true},
    {"B_Y_Shhztj", "送货汇总统计", true},     {"B_M_Updatelog", "升级日志", false},
    {"B_S_SysLog", "系统日志", true},
};

} // namespace

// Opens every listed window afresh for each way of closing: 16 windows with five ways and the one
// without an exit button with four, 84 rounds in all. The ASSERT checks end the whole test when a
// window does not open properly, while the EXPECT checks after closing let the remaining rounds
// run.
TEST_F(WindowClosing, EveryMdiWindowClosesEveryWayAndTheOperatorCanThenSwitch)
{
    for (const MdiCase &c : kMdiWindows) {
        for (CloseBy how : {CloseBy::ExitButton, CloseBy::CloseBox, CloseBy::TabButton, CloseBy::Esc, CloseBy::CloseAll}) {
            if (how == CloseBy::ExitButton && !c.exitButton)
                continue;
            const std::string what = std::string(c.caption) + " by " + closeByName(how);
            ASSERT_TRUE(main->RunCommand(QString::fromLatin1(c.command))) << what;
            QMdiSubWindow *sub = main->mdiArea->activeSubWindow();
            // Checking the title makes sure the new window is the active one, and not the
            // navigation page or a leftover of the round before.
            ASSERT_TRUE(sub && sub->windowTitle() == QString::fromUtf8(c.caption)) << what;
            ASSERT_EQ(subWindows(), 2) << what;
            ASSERT_EQ(tabs(), 2) << what;
            QWidget *child = sub->widget();
            // Closing is tried once loading is over, since a disabled window would not take the
            // click or key.
            settleWindow(child, main.get());
            switch (how) {
            case CloseBy::ExitButton: {
                QAbstractButton *b = exitButton(child);
                ASSERT_TRUE(b) << what;
                b->click();
                break;
            }
            case CloseBy::CloseBox: sub->close(); break; // what the title bar's close button does
            case CloseBy::TabButton:
                // Emits the signal a tab's close button sends, for the current tab, so no button
                // has to be found and clicked.
                emit main->cxPageControl1->tabCloseRequested(main->cxPageControl1->currentIndex());
                break;
            case CloseBy::Esc: pressEsc(child); break;
            case CloseBy::CloseAll: main->RunCommand(QStringLiteral("B_C_Qbgb")); break;
            }
            flushDeletes();
            EXPECT_EQ(subWindows(), 1) << what;
            EXPECT_EQ(tabs(), 1) << what;
            // Also finds subwindows that have left the MDI area's list but were never deleted.
            EXPECT_EQ(main->findChildren<QMdiSubWindow *>().size(), 1) << what;
            // A window that would not close is closed by force, so the next case starts clean.
            for (QMdiSubWindow *w : main->mdiArea->subWindowList())
                if (w->windowTitle() != QStringLiteral("导航窗口")) {
                    // subWindowList returns a list of its own, so deleting a window here does not
                    // disturb the loop.
                    w->setAttribute(Qt::WA_DeleteOnClose);
                    delete w;
                }
            // Runs after a clean close as well, when no tab with this caption is left.
            main->tabs()->removeTab(QString::fromUtf8(c.caption));
            flushDeletes();
        }
    }

    // With the home page alone the operator switch opens the login dialog instead of refusing.
    msgs.texts.clear();
    // The catcher must exist before the command runs, because a modal dialog holds RunCommand
    // until somebody closes it.
    ModalCatcher<TFrm_Clt_LoginUser> login([](TFrm_Clt_LoginUser *d) { static_cast<QDialog *>(d)->reject(); });
    main->RunCommand(QStringLiteral("B_S_ChangeOP"));
    // Two sides of one check: the login dialog was seen, and the refusal about open subwindows was
    // not shown.
    EXPECT_GE(login.seen, 1);
    for (const QString &t : msgs.texts)
        EXPECT_NE(t, QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！"));
}

namespace {

// Holds no caption, as the test reads the title from the dialog itself for its failure messages.
struct ModalCase
{
    const char *command;
    bool exitButton;
};

// Every modal window of the ribbon and the application menu (the login dialog of 更换操作员
// and 离开锁定 is the login's own).
const ModalCase kModalWindows[] = {
    {"B_B_BaseList", true},      {"B_B_MatchnoList", true},   {"B_B_CarList", true},
    {"B_B_DepartmentList", true}, {"B_B_ProviderType", true}, {"B_B_ProviderInput", true},
    {"B_B_CustomerType", true},  {"B_B_CustomerInput", true}, {"B_B_GoodsType", true},
    {"B_B_Input_Goods", true},   {"B_B_KCTX", true},          {"B_Y_Input_Bill", true},
    {"B_T_Wdsz", true},          {"B_T_Dypz", true},          {"B_T_Bfpz", true},
    {"B_T_Bfrz", true},          {"B_T_Hfsj", true},          {"B_M_Update", true},
    {"B_M_About", false},        {"B_S_ConCfg", true},        {"B_S_SysSet", true},
    {"B_S_EditMyPWD", true},
};

} // namespace

// RunCommand does not return while the dialog is open, so a timer started beforehand does the
// closing from within the dialog's own event loop. In phase 0 it waits for the dialog to be ready
// and acts once; in phase 1 it watches for the dialog to go away and ends it by force if it stays.
TEST_F(WindowClosing, EveryModalWindowClosesEveryWay)
{
    for (const ModalCase &c : kModalWindows) {
        for (CloseBy how : {CloseBy::ExitButton, CloseBy::CloseBox, CloseBy::Esc}) {
            if (how == CloseBy::ExitButton && !c.exitButton)
                continue;
            const std::string what = std::string(c.command) + " by " + closeByName(how);
            QString caption;
            // hadButton starts true so that the check on it passes for the ways that need no
            // button.
            bool closed = false, forced = false, hadButton = true;
            // Acts on the dialog once it shows and its loading is done; a dialog that stays
            // open is ended by force so the test goes on.
            QTimer actor;
            int phase = 0, waited = 0;
            // Becomes null when the dialog is deleted, so a deleted dialog and a hidden one both
            // count as closed.
            QPointer<QWidget> target;
            QObject::connect(&actor, &QTimer::timeout, [&] {
                QWidget *m = QApplication::activeModalWidget();
                if (phase == 0) {
                    if (m && ++waited > 1500) { // 30 s without finishing its loading: ended by force
                        forced = true;
                        if (auto *d = qobject_cast<QDialog *>(m))
                            d->done(0);
                        return;
                    }
                    // The counter rises once per tick with a modal window up, so the earliest
                    // action is on the fifth tick, about 100 ms at 20 ms each. This gives a load
                    // that begins shortly after showing time to disable the window.
                    if (!m || !m->isEnabled() || !main->isEnabled() || waited < 5)
                        return;
                    target = m;
                    caption = m->windowTitle();
                    // Set before the action, because a click or close may run an event loop of its
                    // own; a tick arriving there must not press a second time.
                    phase = 1;
                    switch (how) {
                    case CloseBy::ExitButton:
                        if (QAbstractButton *b = exitButton(m))
                            b->click();
                        else
                            hadButton = false;
                        break;
                    case CloseBy::CloseBox: m->close(); break;
                    case CloseBy::Esc: pressEsc(m); break;
                    default: break;
                    }
                    // From here the counter measures the time the dialog takes to close.
                    waited = 0;
                    return;
                }
                if (!target || !target->isVisible()) {
                    closed = true;
                    return;
                }
                if (++waited > 250) { // five seconds
                    forced = true;
                    if (auto *d = qobject_cast<QDialog *>(target.data()))
                        d->done(0);
                    else
                        target->hide();
                }
            });
            actor.start(20);
            main->RunCommand(QString::fromLatin1(c.command));
            // The handler refers to variables of this round, and later event processing must not
            // let it act on another dialog.
            actor.stop();
            // RunCommand can return before another tick has noticed the closing, so the state is
            // read once more. Requiring phase 1 makes a command that opened no dialog fail instead
            // of passing as closed.
            closed = closed || (phase == 1 && (!target || !target->isVisible()));
            flushDeletes();
            EXPECT_TRUE(hadButton) << what << " " << caption.toStdString();
            EXPECT_TRUE(closed && !forced) << what << " " << caption.toStdString();
            EXPECT_EQ(subWindows(), 1) << what;
            EXPECT_EQ(tabs(), 1) << what;
            // Hidden dialogs still owned by the main window are found too, so a dialog that was
            // merely hidden fails here.
            EXPECT_TRUE(main->findChildren<QDialog *>().isEmpty()) << what;
        }
    }
}
