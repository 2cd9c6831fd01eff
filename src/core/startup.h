#pragma once
// The start of the program: from nothing to the running main window.
#include <QString>
#include <functional>

class QLockFile;

void InitAppGlobals();           // built-in values, formats, wait texts, connection names, list queries
void SetApplicationTitle();      // the application's name: product title plus version
bool CheckSingleInstance();      // false: another copy of this version runs
QString SingleInstanceLockPath(); // lock file named from the title, in the user's runtime folder
bool CheckDataFiles();           // false after showing the message of the first missing file
bool CheckWritableFiles();       // false after naming the read-only program folder or data file
// Why a start stops when a file (`what`: its kind) an earlier version left in write-ahead-log
// mode cannot be switched back to the rollback journal because another program keeps it open.
QString SharedFileInUseMessage(const QString &file, const QString &what = QStringLiteral("数据文件"));
// Why a start stops when a write cut short (a power cut, a killed program) left a journal beside
// `file` (`what`: its kind) that the engine cannot play back: `refused` is the path the user may
// not write, `err` why (errno; 0 when unknown).
QString UnfinishedWriteMessage(const QString &file, const QString &what, const QString &refused, int err);
// Plays back what a cut write left beside each of the three files (a read-write open first), then
// proves that the engine opens the data file. False after showing why not: the engine message and
// its reason only when the engine itself cannot be used, else the file's state in its own words.
bool ProbeDbEngine();
// The checks and clean-up of a start before the login, in their order: the files there and
// writable, the data module (into Clt_DM1), the engine probe, the clean-up of what maintenance
// runs cut short left. False once one has stopped the start (after its message).
bool RunStartChecks();
int RunProgram(int argc, char **argv); // the whole start-up; returns the exit code
// Joins every worker thread before the program's statics go. One that has not ended within
// limitMs is written to the error log with the work still running, and the process is ended
// at once with a failure status through endProcess (std::_Exit when empty); true when all
// were joined.
bool JoinWorkersBeforeExit(int limitMs, const std::function<void(int status)> &endProcess = {});

// Windows of later start-up steps, registered by the shell when it is linked in.
// Login: shows the dialog in start mode; sets LoginOk and the operator values.
extern std::function<void()> StartupLoginDialog;
// Company-information dialog in start-up mode.
extern std::function<void()> StartupCompanyInfoDialog;
// Creates and shows the main window and the shared wait box.
extern std::function<void()> StartupCreateMainWindow;
// Clears what maintenance tasks cut short by the end of the program left behind (once the data
// module and its pool exist, before the login); may tell the operator what it found.
extern std::function<void()> StartupClearLeftovers;
