#pragma once
// The wait step of a window and the worker pattern built on it.
//  ShowWaitStep: shows the shared wait box (or a private one owned by the window, kept in
//                LocalWaitForm, when asked or when the shared box does not exist yet) with the
//                text, paints it at once and disables the window.
//  HideWaitStep: stops and hides the box (a private box is freed), enables the window and
//                focuses `focus` (or the window's last focused control).
// Both may be called from a worker thread; they run on the user-interface thread and the
// worker waits for them. A window freed while the step waits is left alone (the shared box is
// still hidden), but the pointer handed over must be alive when the call is made: a worker
// whose window may be freed under it calls them inside runOnUi(window, ...), or uses
// RunWindowWorker, which guards the window from the moment it is called.
#include <QString>
#include <functional>

class QWidget;

void ShowWaitStep(QWidget *window, const QString &text, bool privateBox = false);
void HideWaitStep(QWidget *window, QWidget *focus = nullptr);
// While a cover is up (the lock) no wait box shows: a box is always on top and would stand
// over the cover's dialog. Called as the cover is raised, it hides the boxes that show; those
// still in use show again once the last cover is lifted, as do those shown meanwhile.
void HideWaitBoxesUnderCover();

// Call on the user-interface thread. Runs work on a worker thread between a show and a hide
// step; the show step is taken at once, so no input reaches the window between the call and
// the work; everything work throws is caught (a std::exception's message becomes the result).
// After the hide step a non-empty result other than "no" is shown with ShowInfo, then done
// runs on the user-interface thread with the result. Neither runs once the window is freed.
// Until done is called the window refuses to close (its tab, a bulk close); until done has
// returned the work counts as running (RunningWorkCount), which the end of the program waits for.
void RunWindowWorker(QWidget *window, const QString &waitText, std::function<QString()> work,
                     std::function<void(const QString &result)> done = {});
