#pragma once
// Durable file replacement: a new file synced and put in place of a target by one rename(),
// so a crash at any moment leaves the old file or the new one under the target's name.
#include <QString>
#include <QStringList>

namespace files {

// fsync of a file's data, and of a folder (so a rename or new entry in it is durable).
bool syncFile(const QString &path);
bool syncFolder(const QString &folder);

// Copies a closed file byte by byte to `target` (replaced if present) and syncs the copy.
// "" or the reason. Never use it on a file another program may be writing.
QString copyFileSynced(const QString &source, const QString &target);

// The file a path stands for: symbolic links at its end followed (a relative one from the
// link's folder) up to the file they name, which need not exist; the folder without links.
// Replacing that file keeps the links.
QString resolvedPath(const QString &path);
// The QTemporaryFile template of a new content of `file` (a resolved path) made by this
// process: "<file>.<pid>_XXXXXX.swap" beside it, so that one left by a run cut short is known
// as the program's own (removeSwapLeftovers). QTemporaryFile creates it private (0600).
QString swapTempTemplate(const QString &file);

// Removes the swap temporaries that runs no longer running left for `path`, beside its link
// and beside the file it stands for. Answers how many went.
int removeSwapLeftovers(const QString &path);

// Puts `newFile` in place of the file `target` stands for (resolvedPath: a link stays and its
// file is replaced):
//  0. when `newFile` is on another file system, a synced copy of it in the target's folder
//     (a swap temporary) is put in place instead, and `newFile` is removed once it is;
//  1. `newFile` takes the target's permissions and owner (refused when it cannot) and is synced;
//  2. one rename() puts the new file in place and the folders are synced.
// Answers "" or the reason; on failure the target keeps its old content. Never for a database
// file: another connection may hold it open (SQLite replaces its content itself).
QString replaceFile(const QString &newFile, const QString &target);

// Whether the process `pid` is running (this one counts): files named after a process that
// ended are leftovers of a run that was cut short.
bool processRuns(qint64 pid);

} // namespace files
