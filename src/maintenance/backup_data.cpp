#include "backup_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup_sendout.h"
#include "netdisk_upload.h"
#include "restore_logic.h"
#include "core/bak_cfg.h"
#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "core/record_writers.h"
#include "core/storage_reason.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"
#include "platform/db/file_faults.h"
#include "platform/files/file_swap.h"
#include "platform/files/folder_access.h"
#include "platform/files/held_temp.h"
#include "platform/files/ini_file.h"
#include "platform/files/zip_archive.h"
#include "platform/files/zip_size.h"


void KeepNetdiskToken(const BakCfgFields &disk)
{
    if (!Clt_DM1 || !qApp)
        return;
    QMetaObject::invokeMethod(
        qApp,
        [token = disk.B_N_access_token, refresh = disk.B_N_refresh_token, expires = disk.B_N_expires_in,
         date = disk.B_N_date_token] {
            if (!Clt_DM1)
                return;
            Clt_DM1->B_N_access_token = token;
            Clt_DM1->B_N_refresh_token = refresh;
            Clt_DM1->B_N_expires_in = expires;
            Clt_DM1->B_N_date_token = date;
        },
        Qt::QueuedConnection);
}

QString BackupKindText(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("退出备份");
    case 1: return QStringLiteral("软件定时备份");
    case 2: return QStringLiteral("数据库定时备份");
    case 3: return QStringLiteral("手动备份");
    default: return QString();
    }
}

QString SafeFileNamePart(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return out;
}

QString BackupBaseName(int kind, const QString &operatorName, const QDateTime &time)
{
    return VersionText(SoftVersion) + "_" + SafeFileNamePart(operatorName) + "_" + BackupKindText(kind) + "_"
           + time.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString DefaultBackupFolder() { return AppPath + QStringLiteral("/自动备份数据/"); }

QString StagingFolder() { return AppPath + QStringLiteral("/T_Zip/"); }

QString BackupRunPrefix() { return QStringLiteral(".backup_"); }

QString BackupPackingPrefix() { return QStringLiteral(".backup_zip_"); }

void ClearStagingFolder()
{
    DropRestoreStaging();
    if (QDir(StagingFolder()).exists())
        files::emptyFolderExceptHeld(StagingFolder());
}

std::function<void(const QString &runFolder)> BackupStagedHook;

QString VerifyBackupArchive(const QString &archive, const QString &folder, const QString &dataMember, qint64 dataSize)
{
    const QString e = files::verifyZipOfFolder(archive, folder);
    if (!e.isEmpty())
        return e;
    QVector<files::ZipMember> members;
    const QString listed = files::listZip(archive, &members);
    if (!listed.isEmpty())
        return listed;
    for (const files::ZipMember &m : std::as_const(members))
        if (m.name == dataMember) {
            if (m.size == dataSize)
                return QString();
            return QStringLiteral("备份文件中的数据文件“%1”不完整（%2字节，应为%3字节）").arg(dataMember).arg(m.size).arg(dataSize);
        }
    return QStringLiteral("备份文件中没有数据文件“") + dataMember + QStringLiteral("”");
}

QString BackupFolder(const QString &bPath)
{
    if (!bPath.isEmpty() && QFileInfo(bPath).isDir()) {
        // The settings store the folder with a closing separator; one typed without it is
        // still the folder, not a prefix of the archive's name.
        return bPath.endsWith('/') ? bPath : bPath + '/';
    }
    const QString folder = DefaultBackupFolder();
    files::makeGrantedPath(folder);
    return folder;
}

bool IsDeletableArchive(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.isSymLink() || IsProgramDatabaseFile(path))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4);
    return head == QByteArray("PK\x03\x04", 4) || head == QByteArray("PK\x05\x06", 4);
}

void SendBackupOut(const BakCfgFields &cfg, QStringList &attachments, const QString &archive)
{
    if (cfg.E_flag == 1 || cfg.F_flag == 1 || cfg.B_N_flag == 1)
        attachments << QString() << archive << VersionText(SoftVersion) + ".zip";
    // Each target is tried a second time after a failure; none changes the backup's result.
    const auto withRetry = [](const std::function<QString()> &send) {
        if (!send().isEmpty()) {
            QThread::msleep(10);
            send();
        }
    };
    if (cfg.E_flag == 1 && !cfg.E_host.isEmpty() && cfg.E_port != 0 && !cfg.E_username.isEmpty()
        && !cfg.E_password.isEmpty() && !cfg.E_rcvname.isEmpty() && !attachments.isEmpty())
        withRetry([&] { return SendBakMail(cfg, attachments, 1); });
    if (cfg.B_N_flag == 1 && !cfg.B_N_code.isEmpty() && !attachments.isEmpty()) {
        BakCfgFields disk = cfg;
        withRetry([&] { return UploadToNetdisk(disk, attachments, 1); });
        KeepNetdiskToken(disk);
    }
    if (cfg.F_flag == 1 && !cfg.F_host.isEmpty() && cfg.F_port != 0 && !cfg.F_username.isEmpty()
        && !cfg.F_password.isEmpty() && !cfg.F_folder.isEmpty() && !attachments.isEmpty())
        withRetry([&] { return UploadToFtp(cfg, attachments, 1); });
}

QString ArchiveTargetRefusal(const QString &path)
{
    const QFileInfo fi(path);
    const QString named = QStringLiteral("“") + path + QStringLiteral("”");
    if (path.isEmpty())
        return QStringLiteral("没有选择备份文件");
    if (fi.isDir())
        return named + QStringLiteral("是一个文件夹，不能作为备份文件");
    // Nothing of the program's own is ever written over: the database files, and anything in
    // the program folder's own places (templates, the staging folder) or the program itself.
    const QString abs = QDir::cleanPath(fi.absoluteFilePath());
    const QString app = QDir::cleanPath(QFileInfo(AppPath).absoluteFilePath()) + QLatin1Char('/');
    const QString exe = qApp ? QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath() : QString();
    const QString staging = QDir::cleanPath(QFileInfo(StagingFolder()).absoluteFilePath()) + QLatin1Char('/');
    if (IsProgramDatabaseFile(path) || abs == exe || abs == app + QStringLiteral("config.ini")
        || abs.startsWith(app + QStringLiteral("Print/")) || abs.startsWith(staging))
        return named + QStringLiteral("是本软件自己的文件，不能作为备份文件");
    if ((fi.exists() || fi.isSymLink()) && !IsDeletableArchive(path))
        return named + QStringLiteral("已存在且不是备份文件，不能覆盖");
    return QString();
}

namespace {

// A step of the backup that failed, with what it was doing and why, in the operator's words.
struct StepFailed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
[[noreturn]] void stepFailed(const QString &step, const QString &why)
{
    throw StepFailed((step + QStringLiteral("失败：") + why).toStdString());
}

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// What the staging folder needs: the data file's copy, as large as the database's pages (those
// still in its log included), and the print templates when they go too.
qint64 stagingBytes(const BakCfgFields &cfg)
{
    qint64 data = QFileInfo(DataFilePath()).size();
    try {
        db::Connection c(DbConnDefName);
        data = c.scalar(QStringLiteral("pragma page_count")).toLongLong() * c.scalar(QStringLiteral("pragma page_size")).toLongLong();
    } catch (const std::exception &) {
    }
    return data + (cfg.B_print0 == 1 ? folderBytes(AppPath + QStringLiteral("/Print/")) : 0);
}

// Why the archive could not be written at `archive`. Where the room may have run out, the room
// it needs there is the packed archive's, found by packing the staging folder once more without
// writing it, not the unpacked files'.
QString archiveWriteReason(const QString &archive, const QString &libraryText, const QString &staging)
{
    const int error = FileErrorOfText(libraryText);
    const qint64 needed = error == 0 || error == ENOSPC || error == EDQUOT
                              ? std::max<qint64>(files::zippedFolderSize(staging, files::kZipLevel), 0)
                              : 0;
    return FileWriteReason(archive, libraryText, needed);
}

// Gives `from` the name `to` unless a file has it: a link (which never replaces a file), or where
// the file system has no links (a share), a rename that refuses an existing name, or where it has
// neither, a rename once the name is seen free. 0 or the error (EEXIST: the name is taken).
int placeWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Gives the finished file `part` the name `wanted`, or "<base>_2.<ext>" and on when that is taken
// (another run's), in the same folder; *placedAt is the name it took. "" or why not.
QString publishNew(const QString &part, const QString &wanted, QString *placedAt)
{
    if (!files::syncFile(part))
        return QString::fromLocal8Bit(std::strerror(errno));
    const QFileInfo fi(wanted);
    const QString stem = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName();
    const QString ext = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    int error = EEXIST;
    for (int run = 1; run <= 9999 && error == EEXIST; ++run) {
        const QString name = run == 1 ? wanted : stem + QLatin1Char('_') + QString::number(run) + ext;
        error = placeWithoutReplacing(QFile::encodeName(part), QFile::encodeName(name));
        if (error == 0) {
            files::syncFolder(fi.absolutePath());
            *placedAt = name;
            return QString();
        }
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString BackupDataWith(const BakCfgFields &cfg, QStringList &attachments, int kind, const QDateTime &time,
                       const QString &targetPath)
{
    attachments.clear();
    QString failure; // why the backup failed, in the operator's words
    QString archive;
    struct stat placedAs{}; // the archive as this run placed it
    bool placed = false;   // the archive carries its final name
    bool replacing = false; // the operator chose an archive that exists, to be replaced
    // Only this backup's files go into the archive: it stages in a folder of its own that no
    // other run, here or in another program on the same folder, empties while it is held; the
    // folders of runs that were killed go now.
    std::unique_ptr<files::HeldTempFolder> run;
    try {
        const QString shared = StagingFolder();
        if (!files::makeGrantedPath(shared))
            stepFailed(QStringLiteral("创建临时文件夹“") + shared + QStringLiteral("”"), FileWriteReason(shared, QString()));
        run = std::make_unique<files::HeldTempFolder>(shared, BackupRunPrefix());
        if (!run->error().isEmpty())
            stepFailed(QStringLiteral("创建临时文件夹“") + shared + QStringLiteral("”"), FileWriteReason(shared, run->error()));
        const QString staging = run->path() + QLatin1Char('/');
        archive = kind == 3 ? targetPath : BackupFolder(cfg.B_path) + BackupBaseName(kind, CurUserName, time) + ".zip";
        if (kind != 3 && !QFileInfo(QFileInfo(archive).absolutePath()).isDir())
            stepFailed(QStringLiteral("创建备份文件夹“") + QFileInfo(archive).absolutePath() + QStringLiteral("”"),
                       QStringLiteral("该位置已有同名文件或无法创建"));
        const QString refusal = ArchiveTargetRefusal(archive);
        if (!refusal.isEmpty())
            stepFailed(QStringLiteral("选择备份文件"), refusal);
        replacing = kind == 3 && QFileInfo::exists(archive);
        const QString base = BackupBaseName(kind, CurUserName, time);
        const QString copy = staging + base + "_data.bak";
        try {
            db::copyDatabase(DataFilePath(), copy);
        } catch (const std::exception &e) {
            const QString detail = QString::fromUtf8(e.what());
            // A full disk is the staging folder's, told with its room once the part copied is
            // gone; the engine's other reasons name the file that failed, the data file or the copy.
            QFile::remove(copy);
            const QString reason = db::storageFaultOf(detail) == db::StorageFault::Full ? QString() : StorageReason(detail);
            stepFailed(QStringLiteral("复制数据文件到“") + copy + QStringLiteral("”"),
                       reason.isEmpty() ? FileWriteReason(copy, detail, stagingBytes(cfg)) : reason);
        }
        const QString check = db::checkDatabase(copy);
        if (check != QLatin1String("ok"))
            stepFailed(QStringLiteral("检查数据文件的副本"), check);
        const qint64 copySize = QFileInfo(copy).size();
        if (cfg.B_print0 == 1) {
            const QString e = CopyDirTree(AppPath + "/Print/", staging + "Print");
            if (!e.isEmpty())
                stepFailed(QStringLiteral("复制打印样式"), e);
            // For another user's clean-up once this run is gone.
            files::grantFoldersUnder(staging);
        }
        // Every archive the program makes is one its restore takes, the number of files too.
        int fileCount = 0;
        for (QDirIterator it(staging, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++fileCount;
        if (fileCount > RestoreMaxMembers)
            stepFailed(QStringLiteral("复制打印样式"), QStringLiteral("备份中有%1个文件，恢复时最多只能有%2个，请清理打印样式文件夹“")
                                                            .arg(fileCount).arg(RestoreMaxMembers)
                                                        + AppPath + QStringLiteral("/Print/”"));
        if (BackupStagedHook)
            BackupStagedHook(run->path());
        // Packed in a held folder of its own beside the archive, read back, and only then given
        // its name: an archive under its final name is always one the restore takes. What
        // backups cut short there left (a shutdown during the exit backup) goes once no running
        // program holds it.
        const QString folder = QFileInfo(archive).absolutePath();
        const files::HeldTempFolder packing(folder, BackupPackingPrefix());
        if (!packing.error().isEmpty())
            stepFailed(QStringLiteral("写入备份文件“") + archive + QStringLiteral("”"),
                       archiveWriteReason(archive, packing.error(), staging));
        const QString part = packing.path() + QLatin1Char('/') + QFileInfo(archive).fileName();
        QString e = files::zipFolder(staging, part);
        if (!e.isEmpty())
            stepFailed(QStringLiteral("写入备份文件“") + archive + QStringLiteral("”"), archiveWriteReason(archive, e, staging));
        e = VerifyBackupArchive(part, staging, base + "_data.bak", copySize);
        if (!e.isEmpty())
            stepFailed(QStringLiteral("校验备份文件“") + archive + QStringLiteral("”"), e);
        ::stat(QFile::encodeName(part).constData(), &placedAs);
        // The archive takes a name no other run has: an archive of that name another backup
        // placed meanwhile (one begun in the same second) stays, and this one takes "_2" and on.
        // Only an archive the operator chose to replace, there before this backup began, is
        // replaced, by one rename.
        if (replacing) {
            e = files::replaceFile(part, archive);
        } else {
            const QString wanted = archive;
            e = publishNew(part, wanted, &archive);
        }
        if (!e.isEmpty())
            stepFailed(QStringLiteral("保存备份文件“") + archive + QStringLiteral("”"), FileWriteReason(archive, e));
        placed = true;
        const QString values = "'" + SqlQuote(BackupKindText(kind)) + "','" + SqlQuote(BakTimeText(time)) + "','"
                               + SqlQuote(archive) + "','" + SqlQuote(CurUserName) + "'";
        const QString logged = InsertRecord(0, nullptr, QStringLiteral("xt_baklog"), QStringLiteral("accountname,bakdate,bakfile,operator"),
                                            values, QStringLiteral("baklogid=0"), QStringLiteral("备份日志"),
                                            QStringLiteral("baklogid"), 0, 0, QString(), QString());
        if (!logged.isEmpty())
            stepFailed(QStringLiteral("写入备份日志"), QString(logged).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty())
            failure = QStringLiteral("未知错误");
        // A failed backup leaves nothing (its part went with its packing folder), and no archive
        // that no log row names: only the archive this run placed, another program's of the same
        // name stays.
        struct stat now{};
        if (placed && ::stat(QFile::encodeName(archive).constData(), &now) == 0 && now.st_ino == placedAs.st_ino
            && now.st_dev == placedAs.st_dev)
            QFile::remove(archive);
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10000"), failure);
    }
    run.reset();
    if (failure.isEmpty()) {
        if (QFile::exists(archive))
            SendBackupOut(cfg, attachments, archive);
        PurgeOldBackups(cfg.B_retentiondays, cfg.B_path);
        if (kind == 0) {
            IniFile ini(AppPath + "/config.ini");
            ini.writeString(QStringLiteral("Bak_Cfg"), QStringLiteral("B_lastdate0"), BakTimeText(QDateTime::currentDateTime()));
            // The backup stands; the date it could not keep is told in the error log.
            if (!ini.save())
                WriteErrorLog(0, -1, -1, QStringLiteral("S_10000"),
                              QStringLiteral("备份已完成，但未能记下备份时间（B_lastdate0）：") + ini.error());
        }
    }
    if (kind == 3)
        return failure.isEmpty() ? QStringLiteral("备份成功！") : QStringLiteral("备份失败！\r\n原因：") + failure;
    return failure;
}

QString BackupData(int kind, const QDateTime &time, const QString &targetPath)
{
    if (Clt_DM1)
        return BackupDataWith(*Clt_DM1, Clt_DM1->AttachmentList, kind, time, targetPath);
    BakCfgFields cfg;
    LoadBakCfgFields(cfg, AppPath + "/config.ini", QDateTime::currentDateTime());
    QStringList attachments;
    return BackupDataWith(cfg, attachments, kind, time, targetPath);
}

QString BackupOnExit()
{
    const int flag = Clt_DM1 ? Clt_DM1->B_flag0 : 1;
    if (flag != 1)
        return QString();
    return BackupData(0, QDateTime::currentDateTime(), QString());
}

void PurgeOldBackups(int retentionDays, const QString &bPath, const QDate &today)
{
    if (retentionDays == 0)
        return;
    // Whole calendar days between the backup's day and today above the retention: every
    // backup made before the cut-off day.
    const QString cutoff = today.addDays(-qint64(retentionDays)).toString(QStringLiteral("yyyy-MM-dd"));
    // Only the program's own automatic archives in its backup folders go: an archive an
    // operator saved by hand, wherever it is, stays until deleted in the backup log.
    QStringList folders{QDir::cleanPath(DefaultBackupFolder())};
    if (!bPath.isEmpty() && QFileInfo(bPath).isDir())
        folders << QDir::cleanPath(QFileInfo(bPath).absoluteFilePath());
    QStringList archives;
    try {
        db::Connection conn(DbConnDefName);
        db::Transaction tx(conn);
        const db::ResultSet rows = conn.query(
            QStringLiteral("select baklogid,bakfile from xt_baklog where bakdate<?1 and accountname in (?2,?3,?4) order by bakdate"),
            {cutoff, BackupKindText(0), BackupKindText(1), BackupKindText(2)});
        for (int i = 0; i < rows.rows.size(); ++i) {
            const QString file = rows.value(i, QStringLiteral("bakfile")).toString();
            if (!folders.contains(QDir::cleanPath(QFileInfo(file).absolutePath())))
                continue;
            archives << file;
            conn.exec(QStringLiteral("delete from xt_baklog where baklogid=?1"), {rows.value(i, QStringLiteral("baklogid"))});
        }
        tx.commit();
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("L_10000"), QString::fromUtf8(e.what()));
        return;
    }
    // Files go once their rows are gone for good, so a failed purge never leaves a row
    // naming a deleted archive.
    for (const QString &f : std::as_const(archives))
        if (IsDeletableArchive(f))
            QFile::remove(f);
    PurgeKeptDataCopies(retentionDays, today);
}
