#pragma once
// Daily error log (UTF-16 LE with byte-order mark) and the folder routines used around
// backups, restores and the exit.
#include <QString>

void WriteErrorLog(int first, int second, int third, const QString &code, const QString &message);
void CopyDirTree(const QString &source, const QString &target);
void DeleteDirTree(const QString &folder);
void ClearTmpDir();
