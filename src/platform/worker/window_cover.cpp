#include "window_cover.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <deque>
#include <future>
#include <memory>

#include "worker.h"

namespace {

const char *const kAboveCovers = "standsAboveCovers";

struct Covers
{
    int up = 0;
    std::deque<std::function<void()>> waiting;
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

} // namespace

WindowCover::WindowCover() { ++covers().up; }

WindowCover::~WindowCover()
{
    Covers &c = covers();
    if (--c.up > 0 || c.waiting.empty())
        return;
    // Not from here: whoever lifted the cover goes on first (a reload, the exit), as the
    // steps would have come after it had they not waited.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &runWaiting, Qt::QueuedConnection);
}

bool IsWindowCoverUp() { return covers().up > 0; }

void RunWhenUncovered(std::function<void()> fn)
{
    if (!fn)
        return;
    Covers &c = covers();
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
    // The step holds the promise: run, or dropped unrun with the waiting steps, it lets the
    // worker go on, and fn (on this worker's stack) is used only while the worker waits.
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    runOnUi([&, ran]() mutable {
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
    done.wait();
}
