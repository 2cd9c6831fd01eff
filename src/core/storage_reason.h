#pragma once
// Failures of the disk or of the data file told to the operator in the program's words, so a
// full disk or a read-only file is not mistaken for a fault of the program.
#include <QString>

// The reason for the operator when the engine's message names a storage condition, followed by
// the engine's own text; empty otherwise.
QString StorageReason(const QString &engineMessage);

// failure ("保存失败！") followed by "\r\n原因：" and the reason when there is one.
QString FailureText(const QString &failure, const QString &engineMessage);

// The library's text of a failed file write or copy (`libraryText`) preceded by the reason
// for the operator when the disk that holds `path` is full, or has less room than the
// `bytesNeeded` of the write (a writer that fails on a full disk often removes its part file
// and says no more than "Unknown error"): "磁盘空间不足（…）：" + the text.
QString FileWriteReason(const QString &path, const QString &libraryText, qint64 bytesNeeded = 0);
