/*
 * Appends entries to a log file per day and copies or empties whole folder trees. Logging never
 * reports back to its caller: an entry that cannot reach the file goes to standard error. Copying
 * stops at the first failure and returns its text, whereas deleting carries on past entries it
 * cannot remove.
 */
#include "error_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cstdio>

#include "globals.h"
#include "platform/files/file_swap.h"
#include "platform/files/folder_access.h"
#include "storage_reason.h"

namespace {
// Entries longer than this are cut, so one runaway message cannot swell the log.
constexpr int kMaxEntryUnits = 65279;
QMutex logMutex; // keeps entries of concurrent writers whole
}

void WriteErrorLog(int first, int second, int third, const QString &code, const QString &message)
{
    try {
        const QDateTime now = QDateTime::currentDateTime();
        QString entry = "[" + now.toString("yyyy-MM-dd HH:mm:ss") + "] " + "[" + code + "] " + "["
                        + QString::number(first) + "_" + QString::number(second) + "_" + QString::number(third)
                        + "] " + message;
        // The two units held back are for the line end added after the cut, so a shortened entry
        // still ends its line.
        if (entry.size() > kMaxEntryUnits - 2)
            entry.truncate(kMaxEntryUnits - 2);
        entry += "\r\n";
        const QString dir = AppPath + "/ErrorLog";
        // Taken before the file is examined, so two threads cannot both find it empty and both
        // write the byte-order mark.
        QMutexLocker lock(&logMutex);
        QFile f(dir + "/" + now.toString("yyyy-MM-dd") + ".txt");
        bool written = false;
        // Every user of a shared program folder appends to one day's log.
        if (files::makeGrantedPath(dir)) {
            const bool isNew = !f.exists() || f.size() == 0;
            if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
                // The user whose entry creates the file opens it for reading and writing by the
                // others, who append to it later.
                if (isNew)
                    files::grantFolderAccess(f.handle(), f.fileName(), 0666);
                QByteArray bytes;
                if (isNew)
                    bytes.append("\xFF\xFE", 2);
                // Writes the low byte first: 'A' (0x0041) becomes 41 00. Characters outside the
                // basic plane pass through as their two surrogate units.
                for (QChar ch : std::as_const(entry)) {
                    const ushort u = ch.unicode();
                    bytes.append(char(u & 0xFF));
                    bytes.append(char(u >> 8));
                }
                // QFile buffers writes, so a full disk may show only at the flush; both results
                // have to be good.
                written = f.write(bytes) == bytes.size() && f.flush();
                f.close();
            }
        }
        // A log that cannot be written (read-only folder, full disk) must not swallow the
        // entry: it goes to standard error instead.
        if (!written) {
            const QByteArray line = entry.trimmed().toUtf8() + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
        }
    } catch (...) {
        // The log must never stop the program.
    }
}

// Works depth first and leaves what was already copied in place when it stops. A missing source
// counts as success.
QString CopyDirTree(const QString &source, const QString &target)
{
    QDir src(source);
    if (!src.exists())
        return QString();
    if (!files::makeGrantedPath(target))
        return QStringLiteral("无法创建文件夹“") + target + QStringLiteral("”");
    const auto entries = src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &fi : entries) {
        const QString dst = target + "/" + fi.fileName();
        // A linked folder is not descended into, since a link to a folder above would recurse
        // without end; it goes to the file copy below.
        if (fi.isDir() && !fi.isSymLink()) {
            const QString e = CopyDirTree(fi.filePath(), dst);
            // The nested call has already worded the failure, so it is passed up unchanged.
            if (!e.isEmpty())
                return e;
            continue;
        }
        const QString e = files::copyFileSynced(fi.filePath(), dst);
        if (!e.isEmpty())
            return QStringLiteral("复制“") + fi.filePath() + QStringLiteral("”失败：") + FileWriteReason(dst, e, fi.size());
    }
    return QString();
}

// Empties the folder but leaves the folder itself to the caller. Results of the removals are
// ignored, so a file that cannot be deleted stays, together with the folders above it.
void DeleteDirTree(const QString &folder)
{
    try {
        // QDir takes an empty path as the current directory, so without this test its contents
        // would be deleted.
        if (folder.isEmpty())
            return;
        QDir d(folder);
        if (!d.exists())
            return;
        const auto entries = d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo &fi : entries) {
            if (fi.isDir() && !fi.isSymLink()) {
                DeleteDirTree(fi.filePath());
                // rmdir removes only an empty folder, so it has to follow the recursion.
                QDir().rmdir(fi.filePath());
            } else {
                QFile::remove(fi.filePath());
            }
        }
    } catch (...) {
    }
}

void ClearTmpDir()
{
    const QString tmp = AppPath + "/Tmp";
    if (!QDir(tmp).exists())
        return;
    DeleteDirTree(tmp);
    QDir().rmdir(tmp);
}
