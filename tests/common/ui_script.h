#pragma once
// Steps a test takes as the operator would, whatever modal loop runs (a preview's, the lock's,
// a question's): each waits for its condition, then its action runs from a timer of its own,
// since it may open a modal loop that returns only at a later step; the last step's condition is
// the end state. A modal loop keeps the test's own wait from returning, so once the time is up
// the script gives up itself: `giveUp` runs once, then `unwind` on every tick (by default every
// modal dialog is closed as it comes, without its answer).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <vector>

inline void rejectActiveModal()
{
    if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        d->done(QDialog::Rejected);
}

class Script
{
public:
    explicit Script(std::function<void()> giveUp, int ms = 15000, std::function<void()> unwind = rejectActiveModal)
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this, giveUp, ms, unwind] {
            if (!gaveUp_ && !done() && clock_.elapsed() > ms) {
                gaveUp_ = true;
                ADD_FAILURE() << "gave up waiting for " << steps_[next_].what;
                giveUp();
            }
            if (gaveUp_) {
                unwind();
                return;
            }
            if (next_ < steps_.size() && steps_[next_].ready()) {
                auto act = steps_[next_++].act;
                QTimer::singleShot(0, qApp, act);
            }
        });
        timer_.start(20);
    }
    Script &when(const char *what, std::function<bool()> ready, std::function<void()> act = [] {})
    {
        steps_.push_back({what, std::move(ready), std::move(act)});
        return *this;
    }
    bool done() const { return next_ == steps_.size(); }
    bool gaveUp() const { return gaveUp_; }
    bool over() const { return gaveUp_ || done(); }

private:
    struct Step
    {
        const char *what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool gaveUp_ = false;
    QElapsedTimer clock_;
    QTimer timer_;
};
