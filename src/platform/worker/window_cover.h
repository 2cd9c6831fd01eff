#pragma once
// A cover is a dialog that must stay above every window of the program until it is closed (a
// lock, a question that must take the next click). Qt puts the most recently opened modal
// dialog on top, so a step that opened a window meanwhile would stand above the cover and be
// usable: such a step waits instead, and runs once the last cover is lifted.
// User-interface thread only.
#include <functional>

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
