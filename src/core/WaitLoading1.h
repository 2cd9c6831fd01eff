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
    void StopAnimation(); // also empties LB_Content
    bool isAnimating() const;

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
};

// Puts `text` in the wait box on show (a private one before the shared one), from any thread
// without waiting for the user-interface thread: a worker that calls it may be waiting for a
// lock that thread wants. Nothing when no box shows.
void SetShownWaitText(const QString &text);

extern TFrm_WaitLoading1 *Frm_WaitLoading1; // shared box, made by the start-up
extern TFrm_WaitLoading1 *LocalWaitForm;    // private box of a dialog between its wait steps
