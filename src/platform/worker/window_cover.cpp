#include "window_cover.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "platform/db/connection.h"
#include <QPointer>
#include <QThread>
#include <QVariant>
#include <deque>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "worker.h"

namespace {

const char *const kAboveCovers = "standsAboveCovers";

struct Covers
{
    int up = 0;
    int final = 0;
    int aboveLevel = -1; // the event-loop level of the innermost OpenAboveCovers scope
    std::deque<std::function<void()>> waiting;
    std::vector<QEventLoop *> waiters; // loops of WaitUntilUncovered, innermost last
    unsigned wakes = 0;
};

Covers &covers()
{
    static auto *c = new Covers; // user-interface thread only; lives for the whole run
    return *c;
}

void runWaiting()
{
    Covers &c = covers();
    // A step may open a modal loop in which a new cover comes up: the rest wait for that one.
    while (c.up == 0 && !c.waiting.empty()) {
        std::function<void()> fn = std::move(c.waiting.front());
        c.waiting.pop_front();
        try {
            fn();
        } catch (...) {
        }
    }
}

void wakeWaiters()
{
    ++covers().wakes;
    for (QEventLoop *loop : covers().waiters)
        loop->quit();
}

int loopLevel() { return QThread::currentThread()->loopLevel(); }

} // namespace

WindowCover::WindowCover(bool final) : final_(final)
{
    Covers &c = covers();
    ++c.up;
    if (final_) {
        ++c.final;
        c.waiting.clear(); // freed unrun: a worker waiting for its step goes on
        wakeWaiters();     // they give up
    }
}

WindowCover::~WindowCover()
{
    if (up_)
        lift();
    if (stepsDue_ && covers().up == 0 && !covers().waiting.empty()) {
        // Not from here: whoever lifted the cover goes on first (a reload, the exit), as the
        // steps would have come after it had they not waited.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &runWaiting, Qt::QueuedConnection);
    }
}

void WindowCover::lift()
{
    if (!std::exchange(up_, false))
        return;
    Covers &c = covers();
    if (final_)
        --c.final;
    if (--c.up > 0)
        return;
    // The boxes waiting in loops inside the cover's dialog open now; the waiting steps only
    // once the object goes, which is after that dialog's loop has returned: a step run from
    // the closing loop (a preview) would hold whoever waits for the answer.
    wakeWaiters();
    stepsDue_ = true;
}

bool IsWindowCoverUp() { return covers().up > 0; }

void RunWhenUncovered(std::function<void()> fn)
{
    if (!fn)
        return;
    Covers &c = covers();
    if (c.final > 0)
        return; // the program ends: nothing opens any more
    if (c.up == 0 && c.waiting.empty()) {
        fn();
        return;
    }
    c.waiting.push_back(std::move(fn)); // behind those already waiting, never before them
}

void StandAboveCovers(QObject *dialog)
{
    if (dialog)
        dialog->setProperty(kAboveCovers, true);
}

bool StandsAboveCovers(const QObject *object)
{
    for (; object; object = object->parent())
        if (object->property(kAboveCovers).toBool())
            return true;
    return false;
}

OpenAboveCovers::OpenAboveCovers() : level_(loopLevel()), previous_(covers().aboveLevel) { covers().aboveLevel = level_; }

OpenAboveCovers::~OpenAboveCovers() { covers().aboveLevel = previous_; }

bool OpensAboveCovers(const QObject *window)
{
    const Covers &c = covers();
    return c.up == 0 || StandsAboveCovers(window) || (c.aboveLevel >= 0 && c.aboveLevel == loopLevel());
}

bool WaitUntilUncovered(const QObject *window)
{
    const bool hasWindow = window != nullptr;
    const QPointer<const QObject> guard(window);
    Covers &c = covers();
    while (!OpensAboveCovers(guard)) {
        if (c.final > 0 || (hasWindow && !guard) || !QCoreApplication::instance())
            return false;
        QEventLoop loop;
        c.waiters.push_back(&loop);
        const unsigned wakes = c.wakes;
        loop.exec(); // quit when a cover is lifted or a final one raised
        std::erase(c.waiters, &loop);
        if (c.wakes == wakes)
            return false; // not woken: the program is ending (every loop is told to leave)
    }
    return !hasWindow || guard;
}

void runOnUiWhenUncovered(QObject *context, std::function<void()> fn)
{
    if (!fn)
        return;
    const bool hasContext = context != nullptr;
    const QPointer<QObject> guard(context);
    if (!QCoreApplication::instance() || isUiThread()) {
        if (!hasContext || guard)
            fn();
        return;
    }
    // Only the step holds the promise (this worker keeps just the future): run, or dropped
    // unrun with the waiting steps, it lets the worker go on, and fn (on this worker's stack)
    // is used only while the worker waits.
    auto promise = std::make_shared<std::promise<void>>();
    std::future<void> done = promise->get_future();
    runOnUi([&, ran = std::move(promise)]() mutable {
        auto step = [&, ran] {
            if (!hasContext || guard)
                fn();
            ran->set_value();
        };
        if (hasContext && guard && StandsAboveCovers(guard))
            step();
        else
            RunWhenUncovered(step);
        ran.reset();
    });
    db::beforeWaitingForOthers("a step on the user-interface thread once the windows are uncovered");
    done.wait();
}
