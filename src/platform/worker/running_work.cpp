#include "running_work.h"

#include <QCoreApplication>
#include <QPointer>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct State
{
    std::mutex mutex;
    std::list<QString> names; // one entry per running work
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting; // user-interface thread only
};

State &state()
{
    static auto *s = new State; // a token may outlive static destruction
    return *s;
}

void tellWaiting()
{
    auto waiting = std::move(state().waiting);
    state().waiting.clear();
    for (auto &[context, fn] : waiting)
        if (context)
            fn();
}

} // namespace

struct RunningWorkEntry
{
    explicit RunningWorkEntry(std::list<QString>::iterator n) : name(n) {}
    RunningWorkEntry(const RunningWorkEntry &) = delete;
    RunningWorkEntry &operator=(const RunningWorkEntry &) = delete;
    std::list<QString>::iterator name;
    ~RunningWorkEntry()
    {
        State &s = state();
        {
            std::lock_guard<std::mutex> l(s.mutex);
            s.names.erase(name);
        }
        // Queued even on the user-interface thread: whoever waits runs from the event loop,
        // after the step that dropped the token has returned.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &tellWaiting, Qt::QueuedConnection);
    }
};

RunningWork BeginRunningWork(const QString &what)
{
    State &s = state();
    std::list<QString>::iterator name;
    {
        std::lock_guard<std::mutex> l(s.mutex);
        name = s.names.insert(s.names.end(), what);
    }
    try {
        return std::make_shared<const RunningWorkEntry>(name);
    } catch (...) {
        std::lock_guard<std::mutex> l(s.mutex);
        s.names.erase(name);
        throw;
    }
}

int RunningWorkCount()
{
    State &s = state();
    std::lock_guard<std::mutex> l(s.mutex);
    return int(s.names.size());
}

QStringList RunningWorkNames()
{
    State &s = state();
    std::lock_guard<std::mutex> l(s.mutex);
    return QStringList(s.names.begin(), s.names.end());
}

void AfterRunningWorkEnds(QObject *context, std::function<void()> fn)
{
    state().waiting.emplace_back(context, std::move(fn));
}
