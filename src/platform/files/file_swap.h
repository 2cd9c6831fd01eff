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

// Puts `newFile` (same folder or at least the same file system as `target`) in place of
// `target`:
//  1. `newFile` takes the target's permissions and owner (refused when it cannot) and is synced;
//  2. when `parked` is given, the old target stays reachable under that name (a hard link, or
//     a synced copy where links are not possible);
//  3. the side files named target + each of `sideSuffixes` are removed (for a database: its
//     "-wal" and "-shm", which would otherwise be read as part of the new file);
//  4. one rename() puts the new file in place and the folder is synced.
// When the rename fails and the target has gone meanwhile, the parked file is put back.
// Answers "" or the reason; on failure the target keeps its old content.
QString replaceFile(const QString &newFile, const QString &target, const QString &parked = QString(),
                    const QStringList &sideSuffixes = QStringList());

// Whether the process `pid` is running (this one counts): files named after a process that
// ended are leftovers of a run that was cut short.
bool processRuns(qint64 pid);

} // namespace files
