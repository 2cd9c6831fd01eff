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

QString FileWriteReason(const QString &path, const QString &libraryText)
{
    // The folder that exists nearest to the path tells which disk it is on.
    QFileInfo where(path);
    while (!where.exists() && where.absolutePath() != where.absoluteFilePath())
        where = QFileInfo(where.absolutePath());
    const QStorageInfo disk(where.absoluteFilePath());
    constexpr qint64 kNearlyFull = 1 << 20;
    const bool full = libraryText.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)), Qt::CaseInsensitive)
                      || (disk.isValid() && disk.bytesAvailable() < kNearlyFull);
    const QString text = libraryText.trimmed().isEmpty() ? QStringLiteral("未知错误") : libraryText.trimmed();
    if (!full)
        return text;
    return QStringLiteral("磁盘空间已满（") + disk.rootPath() + QStringLiteral("剩余")
           + QString::number(qMax<qint64>(disk.bytesAvailable(), 0) / 1024) + QStringLiteral("KB）：") + text;
}
