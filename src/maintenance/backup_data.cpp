#include "backup_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <stdexcept>

#include "backup_sendout.h"
#include "netdisk_upload.h"
#include "restore_logic.h"
#include "core/bak_cfg.h"
#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "core/record_writers.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"
#include "platform/files/ini_file.h"
#include "platform/files/zip_archive.h"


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

QString BackupFolder(const QString &bPath)
{
    if (!bPath.isEmpty() && QFileInfo(bPath).isDir()) {
        // The settings store the folder with a closing separator; one typed without it is
        // still the folder, not a prefix of the archive's name.
        return bPath.endsWith('/') ? bPath : bPath + '/';
    }
    const QString folder = DefaultBackupFolder();
    QDir().mkpath(folder);
    return folder;
}

namespace {

void fail(const QString &text) { throw std::runtime_error(text.toStdString()); }

} // namespace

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

QString BackupDataWith(const BakCfgFields &cfg, QStringList &attachments, int kind, const QDateTime &time,
                       const QString &targetPath)
{
    attachments.clear();
    const QString staging = StagingFolder();
    QString result;
    QString archive;
    bool failed = false;
    try {
        // Only this backup's files go into the archive, whatever an interrupted run left.
        if (QDir(staging).exists())
            DeleteDirTree(staging);
        if (!QDir().mkpath(staging))
            fail("cannot create " + staging);
        const QString base = BackupBaseName(kind, CurUserName, time);
        const QString copy = staging + base + "_data.bak";
        QFile::remove(copy);
        db::copyDatabase(DataFilePath(), copy);
        const QString check = db::checkDatabase(copy);
        if (check != QLatin1String("ok"))
            fail("copy of the data file fails its check: " + check);
        if (cfg.B_print0 == 1)
            CopyDirTree(AppPath + "/Print/", staging + "Print");
        archive = kind == 3 ? targetPath : BackupFolder(cfg.B_path) + base + ".zip";
        if (archive.isEmpty() || IsProgramDatabaseFile(archive)
            || QFileInfo(archive).absoluteFilePath().startsWith(QFileInfo(staging).absoluteFilePath()))
            fail("not a place for an archive: " + archive);
        // What backups cut short (a shutdown during the exit backup) left there.
        files::removeStaleZipParts(QFileInfo(archive).absolutePath());
        const QString zipped = files::zipFolder(staging, archive);
        if (!zipped.isEmpty())
            fail(zipped);
        const QString values = "'" + SqlQuote(BackupKindText(kind)) + "','" + SqlQuote(BakTimeText(time)) + "','"
                               + SqlQuote(archive) + "','" + SqlQuote(CurUserName) + "'";
        result = InsertRecord(0, nullptr, QStringLiteral("xt_baklog"), QStringLiteral("accountname,bakdate,bakfile,operator"),
                              values, QStringLiteral("baklogid=0"), QStringLiteral("备份日志"),
                              QStringLiteral("baklogid"), 0, 0, QString(), QString());
    } catch (const std::exception &e) {
        failed = true;
        result = QString::fromUtf8(e.what());
        if (result.isEmpty())
            result = QStringLiteral("备份失败！");
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10000"), result);
    }
    if (QDir(staging).exists())
        DeleteDirTree(staging);
    if (!failed && result.isEmpty()) {
        if (QFile::exists(archive))
            SendBackupOut(cfg, attachments, archive);
        PurgeOldBackups(cfg.B_retentiondays, cfg.B_path);
        if (kind == 0) {
            IniFile ini(AppPath + "/config.ini");
            ini.writeString(QStringLiteral("Bak_Cfg"), QStringLiteral("B_lastdate0"), BakTimeText(QDateTime::currentDateTime()));
            ini.save();
        }
    }
    if (kind == 3)
        return result.isEmpty() ? QStringLiteral("备份成功！") : QStringLiteral("备份失败！");
    return result;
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
