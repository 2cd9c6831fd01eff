#pragma once
// Work that the end of the program waits for: a window's worker together with its last steps
// on the user-interface thread (a message, a preview). It runs from BeginRunningWork until
// the last copy of its token is dropped, on whatever thread that happens.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
struct RunningWorkEntry;
using RunningWork = std::shared_ptr<const RunningWorkEntry>;

// `what` names the work where the program has to say what it ended under.
RunningWork BeginRunningWork(const QString &what);
// A work whose data part is done holds nothing but its last step (a message, a preview): an exit
// chosen under the lock, which never opens that step's window or lets the operator close it,
// counts it out (withDataPartDone false); the names are only of works whose data part runs.
int RunningWorkCount(bool withDataPartDone = true);
QStringList RunningWorkNames();
// Marks the data part of a work done; whoever waits for an end is told.
void MarkDataPartDone(const RunningWork &work);
// Call on the user-interface thread. Runs fn once there, from the event loop (never inside the
// step that ended the work), after the next running work has ended (or finished its data part); skipped once context is
// gone.
void AfterRunningWorkEnds(QObject *context, std::function<void()> fn);
