// A long export of a preview runs on a worker: the lock (F12 or the idle timer) comes over it at
// once, and the export's message waits under the lock until it is lifted.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/WaitLoading1.h"
#include "core/globals.h"
#include "platform/report/report_preview.h"
#include "platform/ui/message_box.h"
#include "platform/worker/progress_work.h"
#include "platform/worker/running_work.h"
#include "platform/worker/worker.h"
#include "shell/Clt_LoginUser.h"
#include "shell/Main.h"
#include "shell/XT_Welcome.h"
#include "shell/idle_lock.h"
#include "shell/shell_registration.h"
#include "note_pages.h"
#include "quiet_start.h"
#include "main_window_test.h"
#include "test_env.h"
#include "ui_script.h"
#include "wait_for.h"

namespace {

template <class T>
T *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

TFrm_Clt_LoginUser *lockDialog() { return shownWindow<TFrm_Clt_LoginUser>(); }

void clickOn(QWidget *w)
{
    if (w && w->window()->windowHandle())
        QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
}

class PreviewExportUnderLock : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        startMain();
    }
};

TEST_F(PreviewExportUnderLock, LockComesAtOnceAndTheMessageWaitsForIt)
{
    const report::PreparedPages pages = notePages(4000);
    QTemporaryDir dir;
    static const QRegularExpression started(QStringLiteral("^已导出 [1-9]\\d* / 4000 页$"));
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "F12" : "idle timer");
        shown.clear();
        // Never idle when the key locks: the timer's own tick must not stand in for it.
        main->LockTM->idleMilliseconds = [byKey] { return byKey ? qint64(0) : qint64(3600000); };
        const QString path = dir.filePath(byKey ? "byKey.pdf" : "idle.pdf");
        QPointer<report::PreviewWindow> preview;
        QElapsedTimer sinceAsked;
        qint64 lockAfterMs = -1;
        bool runningWhenLocked = false, topWhileLocked = true;
        QStringList shownWhileLocked;
        // Watches, from the lock's own loop, when it came and what stood above it.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TFrm_Clt_LoginUser *lock = lockDialog();
            if (!lock || !sinceAsked.isValid())
                return;
            if (lockAfterMs < 0) {
                lockAfterMs = sinceAsked.elapsed();
                runningWhenLocked = RunningWorkCount(false) > 0;
            }
            topWhileLocked = topWhileLocked && QApplication::activeModalWidget() == lock;
            shownWhileLocked = shown;
        });
        watch.start(5);
        // Past the limit every tick unwinds one loop: the box's, the lock's, the preview's.
        Script steps([] {}, 90000, [&] {
            if (ProgressBox *box = shownWindow<ProgressBox>())
                box->cancelButton()->click();
            else if (lockDialog())
                lockDialog()->BitBtn1->click();
            else if (preview)
                preview->accept();
        });
        steps.when("the preview", [&] { return (preview = shownWindow<report::PreviewWindow>()) != nullptr; },
                   [&] { preview->exportTo(path); })
            .when("pages counted in the box",
                  [] { return shownWindow<ProgressBox>() && started.match(shownWindow<ProgressBox>()->countShown()).hasMatch(); },
                  [&] {
                      EXPECT_TRUE(main->LockTM->isEnabled()); // the idle lock keeps counting
                      sinceAsked.start();
                      if (byKey)
                          QTest::keyClick(shownWindow<ProgressBox>()->windowHandle(), Qt::Key_F12);
                      else {
                          IdleMinutes = 1; // as the settings give it (an unlock reloads them)
                          main->LockTM->tick();
                      }
                  })
            // The export's file is done under the lock: its message waits for the unlock.
            .when("the export's end under the lock", [] { return lockDialog() && RunningWorkCount(false) == 0; },
                  [] { clickOn(lockDialog()->BitBtn1); }) // the operator's password is empty
            .when("the message once unlocked",
                  [&] { return !lockDialog() && !shown.isEmpty() && main->isEnabled() && main->LockTM->isEnabled(); },
                  [&] { preview->accept(); })
            .when("the preview closed", [] { return !shownWindow<report::PreviewWindow>(); });
        QTimer::singleShot(0, main.get(), [&] { report::showPreview(pages, main.get(), QStringLiteral("送货单")); });
        ASSERT_TRUE(waitFor([&] { return steps.over(); }, 120000));
        EXPECT_FALSE(steps.gaveUp());
        EXPECT_GE(lockAfterMs, 0);
        EXPECT_LT(lockAfterMs, 1000);
        EXPECT_TRUE(runningWhenLocked);
        EXPECT_TRUE(topWhileLocked);
        EXPECT_EQ(shownWhileLocked, QStringList());
        EXPECT_EQ(shown, QStringList{QStringLiteral("导出完成：\n") + path});
        EXPECT_GT(QFileInfo(path).size(), 0);
    }
}

} // namespace
