#pragma once
// Daily error log (UTF-16 LE with byte-order mark) and the folder routines used around
// backups, restores and the exit.
#include <QString>

void WriteErrorLog(int first, int second, int third, const QString &code, const QString &message);
// Copies every file below `source` into `target` (folders created, files replaced, each synced).
// "" when all were copied (or there is no source), else what failed first, in the operator's
// words.
QString CopyDirTree(const QString &source, const QString &target);
void DeleteDirTree(const QString &folder);
void ClearTmpDir();
