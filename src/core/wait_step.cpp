#include "wait_step.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <utility>

#include "WaitLoading1.h"
#include "info_box.h"
#include "platform/db/connection.h"
#include "platform/worker/running_work.h"
#include "platform/worker/window_cover.h"
#include "platform/worker/window_hold.h"
#include "platform/worker/worker.h"

namespace {

// A window's own box: the one it made (the shared one is never a window's child), or the one
// made without a window.
TFrm_WaitLoading1 *privateBoxOf(QWidget *window)
{
    if (LocalWaitForm && LocalWaitForm->parentWidget() == window)
        return LocalWaitForm;
    return window ? window->findChild<TFrm_WaitLoading1 *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// A box in use has its text; the shared one is emptied when hidden, a private one freed.
void showBoxesInUse()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<TFrm_WaitLoading1 *>(w); box && !box->isVisible() && box->InUse())
            box->show();
}

// Once for any number of boxes shown under the same cover; due again once the step has run
// or was dropped (the program's final cover).
void showBoxesInUseWhenUncovered()
{
    static bool queued = false; // user-interface thread only
    if (std::exchange(queued, true))
        return;
    struct Due
    {
        ~Due() { queued = false; }
    };
    RunWhenUncovered([due = std::make_shared<Due>()] {
        queued = false;
        showBoxesInUse();
    });
}

void showOnUi(QWidget *window, const QString &text, bool privateBox)
{
    TFrm_WaitLoading1 *box = nullptr;
    if (Frm_WaitLoading1 && !privateBox) {
        box = Frm_WaitLoading1;
    } else {
        // Never another window's box: its hide step would leave this one standing.
        box = privateBoxOf(window);
        if (!box)
            box = new TFrm_WaitLoading1(window); // animates from its creation
        LocalWaitForm = box;
    }
    box->StartAnimation();
    box->SetWaitText(text); // or the reason of a wait that stands
    // The box is always on top: under a cover (the lock) it waits until the cover is lifted.
    if (!OpensAboveCovers(window)) {
        showBoxesInUseWhenUncovered();
    } else {
        box->show();
        box->repaint(); // the text is visible before the work starts
    }
    if (window)
        window->setEnabled(false);
}

// window and focus may have been freed meanwhile (null guards).
void hideOnUi(const QPointer<QWidget> &window, const QPointer<QWidget> &focus)
{
    if (TFrm_WaitLoading1 *box = window ? privateBoxOf(window) : nullptr) {
        box->StopAnimation();
        box->hide();
        delete box; // clears LocalWaitForm when it names the box
    } else if (Frm_WaitLoading1) {
        Frm_WaitLoading1->StopAnimation();
        Frm_WaitLoading1->hide();
    }
    if (!window)
        return;
    window->setEnabled(true);
    if (window->isWindow())
        window->activateWindow();
    else if (QWidget *top = window->window())
        top->activateWindow();
    QWidget *target = focus ? focus.data() : window->focusWidget();
    if (!target)
        target = window;
    if (target->isVisible() && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
}

} // namespace

void HideWaitBoxesUnderCover()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<TFrm_WaitLoading1 *>(w); box && box->isVisible() && !StandsAboveCovers(box))
            box->hide();
    showBoxesInUseWhenUncovered();
}

// A worker between its show and hide steps waits out the locks it meets: the box says why.
thread_local std::unique_ptr<db::PatientWaits> stepPatience;

void ShowWaitStep(QWidget *window, const QString &text, bool privateBox)
{
    if (!isUiThread() && !stepPatience)
        stepPatience = std::make_unique<db::PatientWaits>();
    if (window)
        runOnUi(window, [&] { showOnUi(window, text, privateBox); });
    else
        runOnUi([&] { showOnUi(nullptr, text, privateBox); });
}

void HideWaitStep(QWidget *window, QWidget *focus)
{
    if (!isUiThread()) {
        stepPatience.reset();
        db::endBusyWait();
    }
    const QPointer<QWidget> w(window), f(focus);
    runOnUi([&] { hideOnUi(w, f); });
}

void RunWindowWorker(QWidget *window, const QString &waitText, std::function<QString()> work,
                     std::function<void(const QString &)> done)
{
    // The guard is taken here, on the user-interface thread, while the window surely lives.
    const QPointer<QWidget> guard(window);
    const bool hasWindow = window != nullptr;
    // Shown before the worker starts, so no input closes the window between the call and the
    // work (a save reads the window's tables in the worker).
    // The window is also held open until the last step: a close from outside it (its tab, a
    // bulk close) would free what the steps use.
    const bool shown = isUiThread();
    if (shown) {
        showOnUi(window, waitText, false);
        HoldWindowOpen(window);
    }
    // The end of the program waits for the work until its last step (which may show a message
    // or a preview) is over: the token goes with the worker's captured values.
    const QString title = shown && window ? window->windowTitle() : QString();
    RunningWork running = BeginRunningWork(title.isEmpty() ? waitText : title + QStringLiteral("：") + waitText);
    runWorker([guard, hasWindow, shown, waitText, running, work = std::move(work), done = std::move(done)] {
        if (!shown)
            runOnUi([&] {
                if (guard || !hasWindow) {
                    showOnUi(guard, waitText, false);
                    HoldWindowOpen(guard);
                }
            });
        QString result;
        try {
            // Under the wait box, which says why, the work waits out the locks it meets.
            const db::PatientWaits patient;
            if (work)
                result = work();
        } catch (const std::exception &e) {
            result = QString::fromUtf8(e.what());
        } catch (...) {
            result = QStringLiteral("操作失败！");
        }
        db::endBusyWait();
        // One step from the hide to done: input reaches the window again only once its
        // worker's steps are over (the message box is modal). While a cover (the lock) is up
        // the step waits for it to be lifted: its message or preview would open above it. The
        // work keeps counting as running meanwhile, as this worker waits for the step, but
        // not for an exit under the lock: it never lifts the lock to open what the step opens.
        MarkDataPartDone(running);
        runOnUiWhenUncovered(nullptr, [&] {
            hideOnUi(guard, nullptr);
            ReleaseWindowHold(guard); // before done, which may close its own window
            if (!result.isEmpty() && result != QLatin1String("no") && (guard || !hasWindow))
                ShowInfo(result);
            if ((guard || !hasWindow) && done)
                done(result);
        });
    });
}
