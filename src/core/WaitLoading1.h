#pragma once
// The wait box: a borderless, translucent, always-on-top panel with a spinning indicator and
// one wrapped line of text, shown while a window's worker runs. One shared instance serves the
// running program; dialogs that run before it exists keep a private one in LocalWaitForm.
#include <QWidget>

class QLabel;
namespace ui { class BusyIndicator; }

class TFrm_WaitLoading1 : public QWidget
{
    Q_OBJECT
public:
    explicit TFrm_WaitLoading1(QWidget *owner = nullptr); // animates from the start
    ~TFrm_WaitLoading1() override;

    void StartAnimation();
    void StopAnimation(); // also empties LB_Content and the work's text
    bool isAnimating() const;

    // The text of the work the box is shown for (a wait step's). The label shows it, or while the
    // work waits for a file the reason (SetWaitReason) until the wait is over.
    void SetWaitText(const QString &text);
    QString WaitText() const { return waitText_; }
    // In use: given a work's text (shown, or hidden under a cover until it is lifted); a box
    // that shows only on a reason is in use while one stands.
    bool InUse() const;
    // A box of a start's step, before any window: shown only while a reason stands.
    bool ShowsOnReason = false;
    // The label as the work's text and the standing reason make it; a box that shows only on a
    // reason shows or hides with it.
    void ShowReason();

    ui::BusyIndicator *ActivityIndicator1 = nullptr;
    QLabel *LB_Content = nullptr;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void closeEvent(QCloseEvent *) override;

private:
    void centreOnScreen();
    bool cursorPushed_ = false;
    QString waitText_;
};

// Why the calling thread's work waits ("" once the wait is over), from any thread without
// waiting for the user-interface thread: a worker that calls it may be waiting for a lock that
// thread wants. Every box in use shows the latest reason that stands, now and when shown later
// (after a cover is lifted), and its work's text again once none stands.
void SetWaitReason(const QString &reason);
QString StandingWaitReason(); // user-interface thread

extern TFrm_WaitLoading1 *Frm_WaitLoading1; // shared box, made by the start-up
extern TFrm_WaitLoading1 *LocalWaitForm;    // private box of a dialog between its wait steps
