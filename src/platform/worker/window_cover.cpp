#include "window_cover.h"

#include <QCoreApplication>
#include <deque>

namespace {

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
