#pragma once
// A cover is a dialog that must stay above every window of the program until it is closed (a
// lock, a question that must take the next click). Qt puts the most recently opened modal
// dialog on top, so a step that opened a window meanwhile would stand above the cover and be
// usable: such a step waits instead, and runs once the last cover is lifted.
// User-interface thread only, but for runOnUiWhenUncovered.
#include <functional>

class QObject;

class WindowCover
{
public:
    WindowCover();  // raises a cover for the life of the object
    ~WindowCover(); // lifts it; the steps that waited run from the event loop once none is up
    WindowCover(const WindowCover &) = delete;
    WindowCover &operator=(const WindowCover &) = delete;
};

bool IsWindowCoverUp();
// Runs fn at once when no cover is up; otherwise from the event loop after the last cover is
// lifted, in the order the steps came. A step that never runs is freed with its captures.
void RunWhenUncovered(std::function<void()> fn);

// Marks the dialog of a cover (the lock) and so everything inside it: its own steps are never
// held up by a cover, or the cover would wait for itself.
void StandAboveCovers(QObject *dialog);
bool StandsAboveCovers(const QObject *object);

// The form of runOnUi for a step that opens something the user can act on (a message, a
// question, a preview, a dialog): from a worker thread it runs fn on the user-interface thread
// once the last cover is lifted, and waits for it meanwhile. A step whose context stands above
// the covers runs at once. With a context, fn is skipped once that object is gone. Steps that
// only fill a window keep runOnUi: a worker must not wait for hours under a lock while it may
// hold a database lock. On the user-interface thread fn runs at once: nothing can wait there.
void runOnUiWhenUncovered(QObject *context, std::function<void()> fn);
