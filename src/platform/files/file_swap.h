#pragma once
// Durable file replacement: a new file synced and put in place of a target by one rename(),
// so a crash at any moment leaves the old file or the new one under the target's name.
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace files {

class RunLock;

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
// Makes a new, empty and private (0600) file for a new content of `file` (a resolved path):
// "<file>.<pid>_XXXXXX.swap" beside it, its lock file made first and held by `lock` until the
// new content is in place, so that one a run cut short left is known as nobody's on every PC
// (removeSwapLeftovers). Its path, or "" with errno.
QString makeSwapFile(const QString &file, RunLock &lock);

// Removes the swap files for `path` that no running program holds, beside its link and beside
// the file it stands for. Answers how many went.
int removeSwapLeftovers(const QString &path);
// The same for every file of `folder` that has swap files there (a folder whose files are put
// in place by several programs, whatever their names).
int removeSwapLeftoversIn(const QString &folder);

// Puts `newFile` in place of the file `target` stands for (resolvedPath: a link stays and its
// file is replaced):
//  0. when `newFile` is on another file system, a synced copy of it in the target's folder
//     (a swap temporary) is put in place instead, and `newFile` is removed once it is;
//  1. `newFile` takes the target's permissions but `withoutBits`, and its owner where the system
//     allows (a user who is not the target's owner makes it its own, of the target's group where
//     it may); a new target gets the access its folder grants (folder_access.h); it is synced;
//  2. one rename() puts the new file in place and the folders are synced.
// Answers "" or the reason; on failure the target keeps its old content. Never for a database
// file: another connection may hold it open (SQLite replaces its content itself).
QString replaceFile(const QString &newFile, const QString &target, mode_t withoutBits = 0);

} // namespace files
