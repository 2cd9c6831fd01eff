#pragma once
// The size of the archive zipFolder writes, found without writing it: what a write that failed
// for room would have needed.
#include <QString>

struct zip;

namespace files {

// Adds every file below `folder` to `za`, the members of zipFolder's archives: names relative to
// the folder with "/" separators, the folder's own files first, deflated at `level`. "" or why not.
QString addFolderMembers(zip *za, const QString &folder, int level);

// The bytes of the archive zipFolder(folder, …, level) writes, or -1 (with `error` set). Reads
// and deflates every file again, so it is for a failure's message, not for every backup.
qint64 zippedFolderSize(const QString &folder, int level, QString *error = nullptr);

} // namespace files
