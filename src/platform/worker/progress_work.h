#pragma once
// A window's long work that can count how far it is (pages written of all): it runs on a
// worker behind a progress box that shows the count and offers to cancel. The user-interface
// thread stays free meanwhile, so the lock can come at any time; the box opens below it like
// any window (never while a cover is up) and the work's last step waits until it is lifted.
// The window is blocked by the box and held open while the work runs, and the work counts as
// running for the end of the program.
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

// What the worker and the box share: the worker counts and asks whether to go on, the box
// reads the count and asks to stop. Any thread.
class WorkProgress
{
public:
    void set(qint64 done, qint64 all)
    {
        all_.store(all);
        done_.store(done);
    }
    qint64 done() const { return done_.load(); }
    qint64 all() const { return all_.load(); }
    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }

private:
    std::atomic<qint64> done_{0}, all_{0};
    std::atomic<bool> cancelled_{false};
};

// The box: the work's text, a bar, the count ("已导出 %1 / %2 页" filled in) and 取消 (Esc too).
class ProgressBox : public QDialog
{
    Q_OBJECT
public:
    ProgressBox(QWidget *window, const QString &text, const QString &countText, std::shared_ptr<WorkProgress> progress);
    QString countShown() const;
    QPushButton *cancelButton() const { return cancel_; }
    void showCount(); // reads the progress now (a timer does it while the box shows)

protected:
    void reject() override; // Esc and the close button cancel; the box goes when the work ends

private:
    std::shared_ptr<WorkProgress> progress_; // the worker may be gone before the box
    QString countText_;
    QLabel *count_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

// Call on the user-interface thread. Runs work on a worker behind the box; once it has
// returned, the box goes and done runs on the user-interface thread with work's result (after
// the last cover is lifted, and not once the window is freed). What work throws becomes its
// result. Returns at once; false when it was not started (the window went, or the program ends
// under its final cover, while it waited for a cover to open the box).
bool RunProgressWork(QWidget *window, const QString &text, const QString &countText,
                     std::function<QString(WorkProgress &)> work, std::function<void(const QString &result)> done);
