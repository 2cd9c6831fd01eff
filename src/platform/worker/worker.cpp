#include "worker.h"

#include <QCoreApplication>
#include <QThread>
#include <thread>

bool isUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void runWorker(std::function<void()> body)
{
    std::thread([body = std::move(body)]() {
        try {
            body();
        } catch (...) {
            // A worker body is expected to catch its own failures; nothing may escape here.
        }
    }).detach();
}

void runOnUi(std::function<void()> fn)
{
    if (!QCoreApplication::instance() || isUiThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&fn]() {
        try {
            fn();
        } catch (...) {
        }
    }, Qt::BlockingQueuedConnection);
}

void runOnUi(QObject *context, std::function<void()> fn)
{
    QPointer<QObject> guard(context);
    runOnUi([guard, &fn]() {
        if (guard)
            fn();
    });
}
