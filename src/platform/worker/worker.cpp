#include "worker.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::mutex &workerMutex()
{
    static auto *m = new std::mutex; // outlives static destruction, as workers may
    return *m;
}
std::condition_variable &workerDone()
{
    static auto *c = new std::condition_variable;
    return *c;
}
int activeWorkers = 0; // guarded by workerMutex()
}

bool isUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void runWorker(std::function<void()> body)
{
    {
        std::lock_guard<std::mutex> l(workerMutex());
        ++activeWorkers;
    }
    std::thread([body = std::move(body)]() {
        try {
            body();
        } catch (...) {
            // A worker body is expected to catch its own failures; nothing may escape here.
        }
        std::lock_guard<std::mutex> l(workerMutex());
        --activeWorkers;
        workerDone().notify_all();
    }).detach();
}

bool waitForWorkers(int timeoutMs)
{
    std::unique_lock<std::mutex> l(workerMutex());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (activeWorkers > 0) {
        // A worker may be waiting for the user-interface thread: let it through meanwhile.
        if (isUiThread()) {
            l.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            l.lock();
            workerDone().wait_for(l, std::chrono::milliseconds(5));
        } else {
            workerDone().wait_for(l, std::chrono::milliseconds(20));
        }
        if (std::chrono::steady_clock::now() > deadline)
            return activeWorkers == 0;
    }
    return true;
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
