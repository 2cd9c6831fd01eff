#pragma once
// Failures of the disk or of the data file told to the operator in the program's words, so a
// full disk or a read-only file is not mistaken for a fault of the program.
#include <QString>

namespace db {
class StaleSideFile;
}

// The reason for the operator when the engine's message names a storage condition; empty
// otherwise.
QString OperatorStorageReason(const QString &engineMessage);

// OperatorStorageReason followed by the engine's own text in brackets (for the logs).
QString StorageReason(const QString &engineMessage);

// failure ("保存失败！") followed by "\r\n原因：" and the reason when there is one, without the
// engine's text (the caller logs it). A write refused by a side file this user may not write
// (the engine's message says which) is told by StaleSideFileMessage instead of a disk fault.
QString FailureText(const QString &failure, const QString &engineMessage);

// The reason for the operator of a file or disk operation that failed with the system's error
// number `error`: "没有写入权限", "磁盘只读", "磁盘已满", "路径不存在", ...
QString FileErrorReason(int error);

// The error number whose system text (the C library's, or Qt's wording of it) the library's
// text of a failure carries; 0 when it carries none.
int FileErrorOfText(const QString &libraryText);

// Why a file write or copy at `path` failed, in the operator's words, the library's text
// (`libraryText`) only as "详细信息": "磁盘只读（详细信息：Read-only file system (…)）".
// The reason follows the error the text names. A text that names none (a writer that fails on
// a full disk often removes its part file and says no more than "Unknown error") is explained
// by the disk that holds `path`: read-only, not writable for this user, or with less room than
// the `bytesNeeded` of the write. A full disk also says its room.
QString FileWriteReason(const QString &path, const QString &libraryText, qint64 bytesNeeded = 0);

// Why a start stops on a side file beside the `what` file (数据文件, ...) that no program needs and
// this user may not remove: which file, whose it is, and what to do (then `next`, by default a
// restart).
QString StaleSideFileMessage(const db::StaleSideFile &stale, const QString &what,
                             const QString &next = QStringLiteral("重新启动程序"));
