#pragma once
// The main window: ribbon, MDI children mirrored by a bottom tab strip, status bar, start-up
// loading, idle lock and exit.
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/db/mem_table.h"

class QMdiArea;
class QTabBar;
class QLabel;
class QMenu;
class QAction;
class QToolButton;
class QTimer;
class IdleLock;
class WindowCover;
class TFrm_XT_Welcome;
namespace ui { class Ribbon; class MdiTabs; }

class TFrm_Main : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrm_Main(QWidget *parent = nullptr);
    ~TFrm_Main() override;

    ui::Ribbon *dxRibbon1 = nullptr;
    QMenu *dxBarApplicationMenu1 = nullptr;
    QMdiArea *mdiArea = nullptr;
    QTabBar *cxPageControl1 = nullptr;
    QLabel *statusPanels[5] = {};
    IdleLock *LockTM = nullptr;
    db::MemTable FDM_SysSet{"FDM_SysSet"}, FDM_RegUser{"FDM_RegUser"}, FDM_DefaultData{"FDM_DefaultData"};

    bool ReloadOnly = false;
    int RepairKind = 0;
    bool BillWindowWasOpen = false;

    // Runs the command of a ribbon or menu item by its name ("B_Y_NewShd").
    bool RunCommand(const QString &itemName);
    QStringList CommandNames() const;

    bool FindChildWindow(const QString &caption);
    void AddChildTab();
    void OpenCopyOfBill(int kind);

    void RunStartup();
    void ShowCaptionAndStatus();
    void OpenNavigationWindow();
    // The operator's way out (close box, 退出系统, the lock's exit): the question unless asked
    // already or an upgrade waits, then running work of the windows is waited for (with a
    // limit, after which the operator may end anyway), then typed input is asked about, then
    // RunExitSequence. From the lock (`lock` its dialog) all of it runs under the lock, which
    // stays up until the program ends or, when the program stays, is still there.
    void RequestExit(QWidget *lock = nullptr);
    // How long the exit waits for running work before it asks whether to end anyway.
    int ExitWaitLimitMs = 30000;
    void RunExitSequence();
    bool isExiting() const { return exiting_; }
    bool isWaitingToExit() const { return exitWait_ != ExitWait::None; }
    void CloseAllChildren(); // 全部关闭
    void LockNow();        // 离开锁定
    void ChangeOperator(); // 更换操作员
    void SetIdleLockTimer(bool on);
    void ShowWarningsAtStart();

    void RunClockSync();
    void RunRepairTask();
    void RunCompactTask();

    ui::MdiTabs *tabs() const { return tabs_; }
    TFrm_XT_Welcome *welcome() const { return welcome_; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildRibbon();
    void buildStatusBar();
    // Opens (or brings forward) the registered MDI child of a caption.
    void openMdi(const QString &caption, const std::function<void()> &beforeCreate = {});
    bool runModal(const QString &className, const QVariantMap &args = {});
    void runTask(const QString &waitText, std::function<QString()> work);
    void addCommand(const QString &name, std::function<void()> fn);

    ui::MdiTabs *tabs_ = nullptr;
    TFrm_XT_Welcome *welcome_ = nullptr;
    QHash<QString, std::function<void()>> commands_;
    QStringList commandOrder_;
    void continueExit();
    void goOnWithExit();
    void showExitWait(bool dialogShowing = false);
    void endExitWait();
    void askEndAnyway();
    void closeWhenWorksEnd(const QString &question, const QStringList &works);
    bool askOnTop(const QString &question);

    bool started_ = false;
    bool exiting_ = false;
    enum class ExitWait { None, Asked, FromLock } exitWait_ = ExitWait::None;
    bool exitWaitShown_ = false;   // the wait box and the watch on dialogs are up
    bool exitRecheck_ = false;     // continueExit is due when the next work ends
    bool askingToEnd_ = false;
    bool locked_ = false;
    QTimer *exitLimit_ = nullptr;
    QPointer<QWidget> exitLock_;                // the lock's dialog when the exit was chosen there
    std::unique_ptr<WindowCover> exitCover_;    // nothing opens once the program is ending
    QWidget *exitWindow() const;                // what the exit's wait box disables
};

// The question once the exit has waited `seconds` for the running works named.
QString EndAnywayQuestion(const QStringList &works, int seconds);
// What the exit says of its failed backup: the reason in the operator's words, never the
// engine's text or a file's path, which are in the error log.
QString ExitBackupFailureText(const QString &failure);

extern TFrm_Main *Frm_Main;

// The copy opener that the query lists call (0 delivery note, 1 stock-in bill).
void OpenCopyOfBill(int kind);
