/*
 * Turns engine messages, errno values and library texts into Chinese sentences for the operator.
 * Two paths run through it. Database failures are classified by db::storageFaultOf, or by the side
 * file their message names. File failures are reduced to an errno, read from the text or found by
 * probing the disk, which FileErrorReason then words. StaleSideFileMessage uses that same wording
 * for its reason line, so one error reads alike on both paths. Nothing is kept between calls.
 */
#include "storage_reason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/db/db_file.h"
#include "platform/db/file_faults.h"

QString OperatorStorageReason(const QString &engineMessage)
{
    // Stays empty for a value that no case handles, which callers then treat like None: no reason
    // to add.
    QString reason;
    switch (db::storageFaultOf(engineMessage)) {
    case db::StorageFault::None: return QString();
    case db::StorageFault::Full: reason = QStringLiteral("磁盘空间已满，数据无法写入"); break;
    case db::StorageFault::ReadOnly: reason = QStringLiteral("数据文件或程序文件夹为只读，数据无法写入"); break;
    case db::StorageFault::Io: reason = QStringLiteral("读写磁盘时出错"); break;
    case db::StorageFault::Busy: reason = QStringLiteral("数据文件正被其他程序占用"); break;
    case db::StorageFault::Maintenance: reason = QStringLiteral("数据文件正在维护（恢复、压缩或修复）"); break;
    case db::StorageFault::Damaged: reason = QStringLiteral("数据文件已损坏"); break;
    case db::StorageFault::CantOpen: reason = QStringLiteral("无法打开数据文件"); break;
    }
    return reason;
}

QString StorageReason(const QString &engineMessage)
{
    const QString reason = OperatorStorageReason(engineMessage);
    // An unclassified message gives an empty result, not the bare engine text, so a caller that
    // needs the text in its log must write it separately.
    return reason.isEmpty() ? reason : reason + QStringLiteral("（") + engineMessage.trimmed() + QStringLiteral("）");
}

QString FailureText(const QString &failure, const QString &engineMessage)
{
    // The operator reads the reason in the program's words; the engine's own text is the error
    // log's, where every caller writes it.
    const QString side = db::sideFileNamedIn(engineMessage);
    // This test comes before the general classification because a named side file has a more exact
    // cause and remedy than the disk wording below. That branch returns at once, so the two
    // explanations are not combined.
    if (!side.isEmpty()) {
        struct stat st;
        // lstat looks at the entry itself, not at the target of a link. If it fails, for instance
        // because the file has gone, the owner becomes uid_t(-1), which StaleSideFileMessage takes
        // as unknown and leaves out.
        const uid_t owner = ::lstat(QFile::encodeName(side).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
        // SQLite names its rollback journal after the database plus "-journal"; any other side
        // file is worded as a write-ahead log.
        const auto kind = side.endsWith(QLatin1String("-journal")) ? db::StaleSideFile::Kind::Journal
                                                                    : db::StaleSideFile::Kind::Log;
        return failure + QStringLiteral("\r\n")
               + StaleSideFileMessage(db::StaleSideFile(kind, side, owner, EACCES), QStringLiteral("数据文件"),
                                      QStringLiteral("重试"));
    }
    const QString reason = OperatorStorageReason(engineMessage);
    return reason.isEmpty() ? failure : failure + QStringLiteral("\r\n原因：") + reason;
}

namespace {

// The errors told apart, in the order their texts are looked for.
constexpr int kKnownErrors[] = {EACCES, EPERM, EROFS, ENOSPC, EDQUOT, ENOENT, ENOTDIR, EIO, EISDIR, ENAMETOOLONG};

} // namespace

// Errors that call for the same action share a text: EACCES with EPERM, ENOSPC with EDQUOT, ENOENT
// with ENOTDIR. An unlisted number, 0 included, gets the general text, so the result is not empty.
QString FileErrorReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("没有写入权限");
    case EROFS: return QStringLiteral("磁盘只读");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘已满");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("路径不存在");
    case EIO: return QStringLiteral("读写磁盘时出错");
    case EISDIR: return QStringLiteral("该位置是一个文件夹");
    case ENAMETOOLONG: return QStringLiteral("路径太长");
    default: return QStringLiteral("读写文件时出错");
    }
}

int FileErrorOfText(const QString &libraryText)
{
    if (libraryText.isEmpty())
        return 0;
    // The first match wins, so the order of kKnownErrors decides when a text carries the wording
    // of two errors. "Cannot create x: Permission denied" gives EACCES under an English locale,
    // whatever surrounds the phrase.
    for (int e : kKnownErrors) {
        // Qt words some errors itself (and may translate them) rather than asking the C library.
        for (const QString &t : {QString::fromLocal8Bit(std::strerror(e)), qt_error_string(e)})
            if (!t.isEmpty() && libraryText.contains(t, Qt::CaseInsensitive))
                return e;
    }
    return 0;
}

QString FileWriteReason(const QString &path, const QString &libraryText, qint64 bytesNeeded)
{
    // The folder that exists nearest to the path tells which disk it is on.
    QFileInfo where(QFileInfo(path).absolutePath());
    // Climbs one level at a time: for /data/a/b/x.db with only /data present it tries /data/a/b,
    // /data/a, then /data. The root is its own parent, so comparing the two paths ends the loop
    // there.
    while (!where.isDir() && where.absolutePath() != where.absoluteFilePath())
        where = QFileInfo(where.absolutePath());
    const QString folder = where.absoluteFilePath();
    const QStorageInfo disk(folder);
    // -1 means the free room is unknown, which keeps it apart from a full disk with 0 bytes; the
    // tests below need available >= 0 before they use it.
    const qint64 available = disk.isValid() ? qMax<qint64>(disk.bytesAvailable(), 0) : -1;
    int error = FileErrorOfText(libraryText);
    // The disk is probed only when the text names no error, so a cause the library reported is not
    // overruled by the state of the disk afterwards. Read-only is tested before permission, and
    // permission before room, so a disk mounted read-only is not put down to lack of space. When
    // no probe finds anything, error stays 0 and the general text is used.
    if (error == 0) {
        // 1 MiB. Less room than this counts as full even when bytesNeeded is 0 or small.
        constexpr qint64 kNearlyFull = 1 << 20;
        const QByteArray f = QFile::encodeName(folder);
        struct statvfs vfs;
        if (::statvfs(f.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
            error = EROFS;
        else if (::access(f.constData(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EPERM))
            error = EACCES;
        else if (available >= 0 && (available < kNearlyFull || available < bytesNeeded))
            error = ENOSPC;
    }
    QStringList notes;
    if (error == ENOSPC && available >= 0) {
        // Free room is rounded down and the need is rounded up, so rounding does not make a
        // shortage look smaller. With 1500000 bytes free and 3000000 needed the note says 1464KB
        // left, 2930KB needed.
        QString room = disk.rootPath() + QStringLiteral(" 剩余") + QString::number(available / 1024) + QStringLiteral("KB");
        if (bytesNeeded > 0)
            room += QStringLiteral("，需要") + QString::number((bytesNeeded + 1023) / 1024) + QStringLiteral("KB");
        notes << room;
    }
    if (!libraryText.trimmed().isEmpty())
        notes << QStringLiteral("详细信息：") + libraryText.trimmed();
    const QString reason = error ? FileErrorReason(error) : QStringLiteral("读写文件时出错");
    return notes.isEmpty() ? reason : reason + QStringLiteral("（") + notes.join(QStringLiteral("；")) + QStringLiteral("）");
}

namespace {

// Whether this user may remove `path`: write and search on its folder, and in a sticky folder
// only its own file or folder (the system's user may always).
bool mayRemove(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // Removing a file changes its folder, so the folder's permissions count here and not the
    // file's own mode.
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return false;
    struct stat dir, file;
    if (::stat(folder.constData(), &dir) != 0 || ::lstat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    const uid_t me = ::geteuid();
    // Without the sticky bit the folder check above is enough. With it, the owner of the folder
    // may also remove files that belong to others.
    return !(dir.st_mode & S_ISVTX) || me == 0 || file.st_uid == me || dir.st_uid == me;
}

} // namespace

// Builds the message from independent choices: journal or log sets the kind and the harm, a
// foreign owner adds whose file it is, and mayRemove decides between telling the user to delete it
// and sending them to the owner or an administrator. `next` ends the advice, so it must be a
// phrase that reads on after "再".
QString StaleSideFileMessage(const db::StaleSideFile &stale, const QString &what, const QString &next)
{
    // Whose it is, by the user's name where the system knows it.
    QString name;
    if (stale.owner() != uid_t(-1)) {
        struct passwd pw, *found = nullptr;
        char buf[1024];
        // A user without an entry, or one whose entry does not fit in buf, is shown by number
        // instead of name.
        name = ::getpwuid_r(stale.owner(), &pw, buf, sizeof buf, &found) == 0 && found
                   ? QString::fromLocal8Bit(found->pw_name)
                   : QStringLiteral("用户号") + QString::number(stale.owner());
    }
    // An unknown owner leaves name empty and so counts as not foreign; the message then makes no
    // claim about whose file it is.
    const bool other = !name.isEmpty() && stale.owner() != ::geteuid();
    const bool journal = stale.kind() == db::StaleSideFile::Kind::Journal;
    const QString kind = journal ? QStringLiteral("已无用的回滚日志文件（其中没有要撤销的写入）")
                                 : QStringLiteral("已无用的预写日志文件（不属于现在的") + what + QStringLiteral("）");
    const QString harm = journal ? QStringLiteral("当前用户不能写入它，保存数据将会失败！")
                                 : QStringLiteral("它会使") + what + QStringLiteral("无法正确打开！");
    // A file this user may remove (met by a running program; a start removes it itself) is
    // only to be removed; else whose it is and who may.
    const bool removable = mayRemove(stale.path());
    const QString advice = removable
                               ? QStringLiteral("删除该文件（删除它不会丢失数据），再")
                               : (other ? QStringLiteral("以用户") + name + QStringLiteral("的身份或") : QString())
                                     + QStringLiteral("由管理员删除该文件（删除它不会丢失数据），或为当前用户开放程序文件夹的删除权限，再");
    return what + QStringLiteral("旁有") + (other ? QStringLiteral("其他用户（") + name + QStringLiteral("）留下的") : QString())
           + kind + (removable ? QStringLiteral("，") : QStringLiteral("，当前用户无法删除它，")) + harm
           + QStringLiteral("\r\n文件：") + QDir::toNativeSeparators(stale.path()) + QStringLiteral("\r\n原因：")
           + FileErrorReason(stale.error()) + QStringLiteral("\r\n建议：请") + advice + next + QStringLiteral("。");
}
