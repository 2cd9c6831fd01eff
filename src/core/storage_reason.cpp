#include "storage_reason.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>

#include "platform/db/file_faults.h"

QString StorageReason(const QString &engineMessage)
{
    QString reason;
    switch (db::storageFaultOf(engineMessage)) {
    case db::StorageFault::None: return QString();
    case db::StorageFault::Full: reason = QStringLiteral("磁盘空间已满，数据无法写入"); break;
    case db::StorageFault::ReadOnly: reason = QStringLiteral("数据文件或程序文件夹为只读，数据无法写入"); break;
    case db::StorageFault::Io: reason = QStringLiteral("读写磁盘时出错"); break;
    case db::StorageFault::Busy: reason = QStringLiteral("数据文件正被其他程序占用"); break;
    case db::StorageFault::Damaged: reason = QStringLiteral("数据文件已损坏"); break;
    case db::StorageFault::CantOpen: reason = QStringLiteral("无法打开数据文件"); break;
    }
    return reason + QStringLiteral("（") + engineMessage.trimmed() + QStringLiteral("）");
}

QString FailureText(const QString &failure, const QString &engineMessage)
{
    const QString reason = StorageReason(engineMessage);
    return reason.isEmpty() ? failure : failure + QStringLiteral("\r\n原因：") + reason;
}

QString FileWriteReason(const QString &path, const QString &libraryText, qint64 bytesNeeded)
{
    // The folder that exists nearest to the path tells which disk it is on.
    QFileInfo where(path);
    while (!where.exists() && where.absolutePath() != where.absoluteFilePath())
        where = QFileInfo(where.absolutePath());
    const QStorageInfo disk(where.absoluteFilePath());
    const qint64 available = disk.isValid() ? qMax<qint64>(disk.bytesAvailable(), 0) : -1;
    constexpr qint64 kNearlyFull = 1 << 20;
    const bool full = libraryText.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)), Qt::CaseInsensitive)
                      || (available >= 0 && (available < kNearlyFull || available < bytesNeeded));
    const QString text = libraryText.trimmed().isEmpty() ? QStringLiteral("未知错误") : libraryText.trimmed();
    if (!full)
        return text;
    QString room = disk.rootPath() + QStringLiteral(" 剩余") + QString::number(qMax<qint64>(available, 0) / 1024) + QStringLiteral("KB");
    if (bytesNeeded > 0)
        room += QStringLiteral("，需要") + QString::number((bytesNeeded + 1023) / 1024) + QStringLiteral("KB");
    return QStringLiteral("磁盘空间不足（") + room + QStringLiteral("）：") + text;
}
