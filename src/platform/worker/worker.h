#pragma once
// Background work and the steps it hands to the user-interface thread.
//  runWorker: runs body on a new detached thread; exceptions never leave it.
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
// Waits until every worker started by runWorker has ended, at most timeoutMs; true when none
// is left. Called before the process ends, so no worker outlives the values it uses.
bool waitForWorkers(int timeoutMs);
