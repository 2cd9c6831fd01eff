#include "wait_reason.h"

#include <QApplication>
#include <QEventLoop>
#include <atomic>
#include <exception>

#include "WaitLoading1.h"
#include "globals.h"
#include "platform/db/connection.h"
#include "platform/worker/worker.h"

std::function<QString()> RunningRestoreOwners;

QString HeldFileWaitText()
{
    QString owners;
    try {
        owners = RunningRestoreOwners ? RunningRestoreOwners() : QString();
    } catch (...) {
        // Who holds the file is a courtesy: the wait is told without it.
    }
    if (owners.isEmpty())
        return WaitTextHeldFile;
    return QStringLiteral("数据文件正在维护：%1正在恢复备份数据，请稍候......").arg(owners);
}

void InstallWaitReasons()
{
    db::setBusyWaitNotice([](const QString &, db::BusyWait why) {
        switch (why) {
        case db::BusyWait::Over: SetWaitReason(QString()); break;
        case db::BusyWait::OtherProgram: SetWaitReason(WaitTextBusyFile); break;
        case db::BusyWait::Maintenance: SetWaitReason(HeldFileWaitText()); break;
        }
    });
}

void RunStartStep(const std::function<void()> &step)
{
    if (!isUiThread() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        step();
        return;
    }
    TFrm_WaitLoading1 box; // its own, hidden until a reason stands
    box.ShowsOnReason = true;
    box.SetWaitText(WaitTextLoading);
    QEventLoop loop;
    std::exception_ptr failure;
    runWorker([&] {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
        db::endBusyWait();
        // Queued: handled by the loop below, even when it has not begun yet.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}
