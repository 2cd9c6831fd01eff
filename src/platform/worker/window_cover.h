#pragma once
// A cover is a dialog that must stay above every window of the program until it is closed (a
// lock, a question that must take the next click, the exit on its way). Qt puts the most
// recently opened modal dialog on top, so a window opened meanwhile would stand above the
// cover and be usable.
//
// The rule lives here and nowhere else: every helper that opens something the user can act on
// (a message, a question, a dialog, a preview) asks OpensAboveCovers or waits through
// WaitUntilUncovered / runOnUiWhenUncovered before it opens, so a call site cannot choose wrong.
// Only the cover's own windows pass while a cover is up: those marked with StandAboveCovers (the
// lock's dialog and everything inside it) and those opened directly inside an OpenAboveCovers
// scope (the exit's questions and wait box).
// User-interface thread only, but for runOnUiWhenUncovered.
#include <functional>

class QObject;

class WindowCover
{
public:
    // Raises a cover for the life of the object. A final cover (the program's end) is never
    // expected to lift: the steps that wait are dropped unrun, and so is every later one.
    explicit WindowCover(bool final = false);
    ~WindowCover(); // lifts it unless lifted already
    // Lifts it before the object goes: the cover's dialog has closed, while a box that waits
    // inside that dialog's event loop still holds the frame the object lives in. That box
    // opens now; the waiting steps run once the object is gone.
    void lift();
    WindowCover(const WindowCover &) = delete;
    WindowCover &operator=(const WindowCover &) = delete;

private:
    bool up_ = true;
    bool final_ = false;
    bool stepsDue_ = false; // the last cover went: the waiting steps run as the object goes
};

bool IsWindowCoverUp();
// Runs fn at once when no cover is up; otherwise from the event loop after the last cover is
// lifted, in the order the steps came. A step that never runs is freed with its captures.
void RunWhenUncovered(std::function<void()> fn);

// Marks the dialog of a cover (the lock) and so everything inside it: its own steps are never
// held up by a cover, or the cover would wait for itself.
void StandAboveCovers(QObject *dialog);
bool StandsAboveCovers(const QObject *object);

// The windows opened directly in this scope on the user-interface thread stand above the
// covers (a cover's own question). A step that runs from inside such a window's event loop
// (a worker's step while the question is open) does not: it opens one level deeper.
class OpenAboveCovers
{
public:
    OpenAboveCovers();
    ~OpenAboveCovers();
    OpenAboveCovers(const OpenAboveCovers &) = delete;
    OpenAboveCovers &operator=(const OpenAboveCovers &) = delete;

private:
    int level_;
    int previous_;
};

// Whether a window of `window` (or opened in an OpenAboveCovers scope) may open now.
bool OpensAboveCovers(const QObject *window);
// Call on the user-interface thread right before a window of `window` opens: returns at once
// when it may open, otherwise runs the event loop until the last cover is lifted. False when
// it must not open at all: the window (a given context) is gone, or the program ends under
// its final cover.
bool WaitUntilUncovered(const QObject *window);

// The form of runOnUi for a step that opens something the user can act on (a message, a
// question, a preview, a dialog): from a worker thread it runs fn on the user-interface thread
// once the last cover is lifted, and waits for it meanwhile. A step whose context stands above
// the covers runs at once. With a context, fn is skipped once that object is gone. Steps that
// only fill a window keep runOnUi: a worker must not wait for hours under a lock while it may
// hold a database lock; should such a step open a window, the helper that opens it waits.
// On the user-interface thread fn runs at once (its windows wait through their helpers).
void runOnUiWhenUncovered(QObject *context, std::function<void()> fn);
