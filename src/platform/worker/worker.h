#pragma once
// Background work and the steps it hands to the user-interface thread.
//  runWorker: runs body on a new thread; exceptions never leave it. The thread is kept and
//             joined once it has ended (by a later runWorker or by waitForWorkers).
//  runOnUi:   runs fn on the user-interface thread and waits for it (directly when
//             already there). With a context object, fn is skipped once that object is gone,
//             so a step never runs on a window that has been freed.
#include <QObject>
#include <QPointer>
#include <functional>

void runWorker(std::function<void()> body);
void runOnUi(std::function<void()> fn);
void runOnUi(QObject *context, std::function<void()> fn);
bool isUiThread();
// Joins every worker thread started by runWorker, waiting at most timeoutMs; true when none is
// left. On the user-interface thread it keeps handling events meanwhile, as a worker may wait
// for a step there. Called before the process ends: once it returns true no worker thread
// runs, not even the teardown of its thread-local values, so none outlives what it uses.
// A worker that calls it does not wait for itself.
bool waitForWorkers(int timeoutMs);
