/*
 * Keeps a list of running works, each entry tied to a shared token that erases it when the last
 * copy goes. Ending a work or marking its data part done queues a call to the user-interface
 * thread, which runs the callbacks waiting there. The mutex guards the list alone; the callbacks
 * need none because they stay on that one thread.
 */
#include "running_work.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

// One running work: its name and whether its data part is done.
struct RunningWorkItem
{
    QString name;
    bool dataPartDone = false;
};

namespace {

struct State
{
    std::mutex mutex;
    std::list<RunningWorkItem> works; // one entry per running work
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting; // user-interface thread only
};

State &state()
{
    static auto *s = new State; // a token may outlive static destruction
    return *s;
}

void tellWaiting()
{
    // The list is moved out before the loop, so a callback that registers again waits for the next
    // end instead of changing the vector being walked.
    auto waiting = std::move(state().waiting);
    state().waiting.clear();
    for (auto &[context, fn] : waiting)
        if (context)
            fn();
}

// Queued even on the user-interface thread: whoever waits runs from the event loop, after the
// step that dropped the token has returned.
void tellWaitingLater()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &tellWaiting, Qt::QueuedConnection);
}

} // namespace

struct RunningWorkEntry
{
    explicit RunningWorkEntry(std::list<RunningWorkItem>::iterator n) : name(n) {}
    RunningWorkEntry(const RunningWorkEntry &) = delete;
    RunningWorkEntry &operator=(const RunningWorkEntry &) = delete;
    // List iterators stay valid while other entries are added or erased, so each token can erase
    // its own entry directly.
    std::list<RunningWorkItem>::iterator name;
    ~RunningWorkEntry()
    {
        State &s = state();
        {
            std::lock_guard<std::mutex> l(s.mutex);
            s.works.erase(name);
        }
        tellWaitingLater();
    }
};

RunningWork BeginRunningWork(const QString &what)
{
    State &s = state();
    std::list<RunningWorkItem>::iterator name;
    {
        std::lock_guard<std::mutex> l(s.mutex);
        name = s.works.insert(s.works.end(), RunningWorkItem{what});
    }
    // If making the token throws, no destructor would remove the entry, and the work would count
    // as running for good.
    try {
        return std::make_shared<const RunningWorkEntry>(name);
    } catch (...) {
        std::lock_guard<std::mutex> l(s.mutex);
        s.works.erase(name);
        throw;
    }
}

int RunningWorkCount(bool withDataPartDone)
{
    State &s = state();
    std::lock_guard<std::mutex> l(s.mutex);
    if (withDataPartDone)
        return int(s.works.size());
    return int(std::count_if(s.works.begin(), s.works.end(), [](const RunningWorkItem &w) { return !w.dataPartDone; }));
}

QStringList RunningWorkNames()
{
    State &s = state();
    std::lock_guard<std::mutex> l(s.mutex);
    QStringList names;
    for (const RunningWorkItem &w : s.works)
        if (!w.dataPartDone)
            names << w.name;
    return names;
}

void MarkDataPartDone(const RunningWork &work)
{
    if (!work)
        return;
    {
        std::lock_guard<std::mutex> l(state().mutex);
        // The token is const, but the entry its iterator points to can still be written, under the
        // mutex.
        work->name->dataPartDone = true;
    }
    tellWaitingLater();
}

void AfterRunningWorkEnds(QObject *context, std::function<void()> fn)
{
    // A null context looks the same as one already destroyed, so fn would be dropped without
    // running.
    state().waiting.emplace_back(context, std::move(fn));
}
