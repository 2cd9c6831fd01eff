#pragma once
// Why work waits for a data file, in the wait box: the file held for maintenance (a restore
// names its PC and process), or another program's lock (a long report read elsewhere). Told by
// the connections' waits as their reason changes; the box goes back to its work's text once
// the wait is over.
#include <QString>
#include <functional>

// Installed by the start: connections tell their waits to the wait boxes.
void InstallWaitReasons();

// Set by the maintenance subsystem: the running restores' owners ("PC，进程1234"), "" when none
// runs. Asked on a waiting worker's thread.
extern std::function<QString()> RunningRestoreOwners;

// WaitTextHeldFile, or when a restore holds the file: "数据文件正在维护：电脑“PC”上的程序（进程1234）
// 正在恢复备份数据，请稍候......".
QString HeldFileWaitText();

// A start's step before any window exists: runs `step` on a worker while the user-interface
// thread handles events, so that a private wait box shows, saying why, while the step waits for a
// data file another program holds, and goes when the wait does. What the step throws is thrown
// here. Off the user-interface thread the step simply runs.
void RunStartStep(const std::function<void()> &step);
