#include "worker.h"

#include "platform/db/connection.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One started worker. `ended` is set as the body's last act; the thread still unwinds its
// thread-local values (caches Qt fills for fonts, for example) after that, which is why the
// thread itself is joined before anyone is told the worker is gone.
struct WorkerThread
{
    std::thread thread;
    std::shared_ptr<bool> ended = std::make_shared<bool>(false); // guarded by the registry's mutex
};

struct Registry
{
    std::mutex mutex;
    std::condition_variable changed;
    std::list<WorkerThread> threads;
};

Registry &registry()
{
    static auto *r = new Registry; // outlives static destruction, as a late worker may
    return *r;
}

// Takes the entries whose body has returned out of the registry; the caller joins them
// without the lock (their thread-local teardown may still take a moment).
std::list<WorkerThread> takeEnded(Registry &r)
{
    std::list<WorkerThread> out;
    for (auto it = r.threads.begin(); it != r.threads.end();) {
        auto next = std::next(it);
        if (*it->ended)
            out.splice(out.end(), r.threads, it);
        it = next;
    }
    return out;
}

void joinAll(std::list<WorkerThread> &ended)
{
    for (WorkerThread &w : ended)
        if (w.thread.joinable())
            w.thread.join();
}

void runBody(std::function<void()> &body, const std::shared_ptr<bool> &ended)
{
    try {
        body();
    } catch (...) {
        // A worker body is expected to catch its own failures; nothing may escape here.
    }
    body = nullptr; // the captured values go while the worker still counts as running
    Registry &r = registry();
    std::lock_guard<std::mutex> l(r.mutex);
    *ended = true;
    r.changed.notify_all();
}

} // namespace

bool isUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void runWorker(std::function<void()> body)
{
    Registry &r = registry();
    std::list<WorkerThread> reaped;
    {
        std::lock_guard<std::mutex> l(r.mutex);
        reaped = takeEnded(r);
    }
    joinAll(reaped); // threads that ended meanwhile go now, not at the end of the run
    std::lock_guard<std::mutex> l(r.mutex);
    WorkerThread &w = r.threads.emplace_back();
    // Started under the lock, so the entry holds its thread before anyone can join it.
    try {
        w.thread = std::thread([body = std::move(body), ended = w.ended]() mutable { runBody(body, ended); });
    } catch (...) {
        r.threads.pop_back(); // no thread: nothing to wait for
        throw;
    }
}

bool waitForWorkers(int timeoutMs)
{
    Registry &r = registry();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::thread::id self = std::this_thread::get_id();
    const bool ui = isUiThread();
    for (;;) {
        std::list<WorkerThread> ended;
        bool othersLeft = false;
        {
            std::unique_lock<std::mutex> l(r.mutex);
            ended = takeEnded(r);
            for (const WorkerThread &w : r.threads)
                if (w.thread.get_id() != self) // a worker that waits cannot wait for itself
                    othersLeft = true;
            if (!othersLeft && ended.empty())
                return true;
            if (othersLeft && ended.empty() && !ui)
                r.changed.wait_for(l, std::chrono::milliseconds(20));
        }
        joinAll(ended);
        if (!othersLeft)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // A worker may be waiting for the user-interface thread: let it through meanwhile.
        if (ui) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::unique_lock<std::mutex> l(r.mutex);
            r.changed.wait_for(l, std::chrono::milliseconds(5));
        }
    }
}

void runOnUi(std::function<void()> fn)
{
    if (!QCoreApplication::instance() || isUiThread()) {
        fn();
        return;
    }
    db::beforeWaitingForOthers("a step on the user-interface thread");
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
