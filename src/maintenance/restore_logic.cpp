#include "restore_logic.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <stdexcept>

#include "backup_data.h"
#include "core/conn_pool.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"
#include "platform/files/file_swap.h"
#include "platform/files/ini_file.h"
#include "platform/files/zip_archive.h"

std::function<void()> RestartProgramHook;
int RestoreBusyMs = 10000;

namespace {

const QString kDataText = QStringLiteral("数据文件");
const QString kTemplateText = QStringLiteral("打印样式");
const QString kVerifyFailed = QStringLiteral("验证备份文件失败！详细信息：");
const QString kRestoreFailed = QStringLiteral("恢复备份文件失败！详细信息：");
const QStringList kSideSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

void fail(const QString &text) { throw std::runtime_error(text.toStdString()); }

void removeWithSideFiles(const QString &file)
{
    QFile::remove(file);
    for (const QString &s : kSideSuffixes)
        QFile::remove(file + s);
}

bool isDataMember(const QString &name) { return QFileInfo(name).suffix().compare(QLatin1String("bak"), Qt::CaseInsensitive) == 0; }
bool isTemplateMember(const QString &name) { return QFileInfo(name).suffix().compare(QLatin1String("rpt"), Qt::CaseInsensitive) == 0; }

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1) + QStringLiteral(" MB"); }

// Why an archive was not unpacked, in the operator's words.
QString unpackRefusalText(const files::UnzipRefusal &r, const QString &error)
{
    const QString member = QStringLiteral("备份文件中的“") + r.member + QStringLiteral("”");
    switch (r.kind) {
    case files::UnzipRefusal::NoRoom:
        return QStringLiteral("备份文件解压后共需 %1，磁盘剩余空间只有 %2，请清理磁盘后再恢复")
            .arg(megabytes(r.needed), megabytes(r.room));
    case files::UnzipRefusal::Ratio:
        return member + QStringLiteral("压缩后只有 %1，解压后却有 %2，不像是本软件的备份，已拒绝解压")
                            .arg(megabytes(r.packed), megabytes(r.size));
    case files::UnzipRefusal::Overrun:
        return member + QStringLiteral("解压后超出了它记录的大小（%1），备份文件已损坏或被改动").arg(megabytes(r.size));
    case files::UnzipRefusal::None:
        break;
    }
    return error;
}

} // namespace

QString KeptDataFolder() { return AppPath + QStringLiteral("/恢复前数据/"); }

QString CheckRestorableDataFile(const QString &file)
{
    if (!db::isSqliteFile(file))
        return QStringLiteral("不是本软件的数据文件");
    const QString check = db::checkDatabase(file);
    if (check != QLatin1String("ok"))
        return QStringLiteral("数据文件已损坏（") + check + QStringLiteral("）");
    QVariant version;
    try {
        version = db::readScalar(file, QStringLiteral("select cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'"));
    } catch (const std::exception &) {
        return QStringLiteral("不是本软件的数据文件");
    }
    bool ok = false;
    const int v = version.toString().trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("不是本软件的数据文件");
    if (v > DbSchemaVersion)
        return QStringLiteral("数据版本(%1)高于本软件的数据版本(%2)，不能恢复").arg(v).arg(DbSchemaVersion);
    return QString();
}

QString VerifyBackupFile(const QString &backupFile, QVector<RestoreEntry> &entries)
{
    entries.clear();
    const QString staging = StagingFolder();
    auto refuse = [&](const QString &text) {
        entries.clear();
        DeleteDirTree(staging);
        return text;
    };
    try {
        if (QDir(staging).exists())
            DeleteDirTree(staging);
        else
            QDir().mkpath(staging);
        const QFileInfo chosen(backupFile);
        const QString ext = chosen.suffix().toLower();
        if (ext == QLatin1String("bak")) {
            const QString staged = staging + chosen.fileName();
            QFile::remove(staged);
            const QString e = files::copyFileSynced(backupFile, staged);
            if (!e.isEmpty())
                return refuse(kVerifyFailed + e);
            entries.push_back({chosen.fileName(), kDataText, QStringLiteral("0"), staged});
        } else if (ext == QLatin1String("zip")) {
            QVector<files::ZipMember> members;
            if (!files::listZip(backupFile, &members).isEmpty())
                return refuse(QStringLiteral("备份文件不是有效的zip压缩文件！"));
            for (const files::ZipMember &m : std::as_const(members))
                if (!files::isSafeMemberName(m.name))
                    return refuse(kVerifyFailed + QStringLiteral("备份文件中的“") + m.name
                                  + QStringLiteral("”会解压到备份目录之外"));
            files::UnzipRefusal why;
            const QString e = files::unzipTo(backupFile, staging, {}, {}, &why);
            if (!e.isEmpty())
                return refuse(kVerifyFailed + unpackRefusalText(why, e));
            for (const files::ZipMember &m : std::as_const(members)) {
                if (m.isDir)
                    continue;
                if (isDataMember(m.name))
                    entries.push_back({m.name, kDataText, QStringLiteral("0"), staging + m.name});
                else if (isTemplateMember(m.name))
                    entries.push_back({m.name, kTemplateText, QStringLiteral("1"), staging + m.name});
            }
        } else {
            return refuse(QStringLiteral("无效的备份文件！"));
        }
        for (const RestoreEntry &e : std::as_const(entries)) {
            if (e.flag != QLatin1String("0"))
                continue;
            const QString why = CheckRestorableDataFile(e.path);
            if (!why.isEmpty())
                return refuse(kVerifyFailed + e.name + QStringLiteral("：") + why);
        }
    } catch (const std::exception &e) {
        return refuse(kVerifyFailed + QString::fromUtf8(e.what()));
    }
    return QString();
}

QString RestoreBackupFiles(const QVector<RestoreEntry> &ticked)
{
    const RestoreEntry *data = nullptr;
    QVector<const RestoreEntry *> templates;
    for (const RestoreEntry &e : ticked) {
        if (e.flag == QLatin1String("0"))
            data = &e; // several data files would each replace the one before: the last counts
        else
            templates << &e;
    }
    const QString live = DataFilePath();
    const QString beside = live + QStringLiteral(".restore");
    bool poolCleared = false;
    QString result;
    try {
        if (data) {
            // The new file is written beside the live one, synced and checked there: what is
            // checked is what goes into place.
            removeWithSideFiles(beside);
            if (::rename(QFile::encodeName(data->path).constData(), QFile::encodeName(beside).constData()) != 0) {
                const QString e = files::copyFileSynced(data->path, beside);
                if (!e.isEmpty())
                    fail(e);
            }
            const QString why = CheckRestorableDataFile(beside);
            if (!why.isEmpty())
                fail(why);
            for (const QString &s : kSideSuffixes)
                QFile::remove(beside + s);
            // Every pooled connection goes; none is lent out until the pool is set up again.
            db::ConnectionPool::instance().clearDefinitions();
            poolCleared = true;
            QString e;
            {
                db::ExclusiveDatabase current(live, RestoreBusyMs);
                if (!QDir().mkpath(KeptDataFolder()))
                    fail("cannot create " + KeptDataFolder());
                const QString kept = KeptDataFolder() + QFileInfo(live).completeBaseName() + "_"
                                     + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + ".db";
                e = files::replaceFile(beside, live, kept, kSideSuffixes);
            }
            if (!e.isEmpty())
                fail(e);
        }
        if (!templates.isEmpty()) {
            const QString print = AppPath + QStringLiteral("/Print/");
            QDir().mkpath(print);
            for (const RestoreEntry *t : std::as_const(templates)) {
                const QString target = print + QFileInfo(t->name).fileName();
                const QString part = target + QStringLiteral(".part");
                QString e = files::copyFileSynced(t->path, part);
                if (e.isEmpty())
                    e = files::replaceFile(part, target);
                if (!e.isEmpty()) {
                    QFile::remove(part);
                    fail(e);
                }
            }
        }
    } catch (const std::exception &e) {
        result = kRestoreFailed + QString::fromUtf8(e.what());
        if (data && QFile::exists(beside)) // back where it was staged, for another try
            if (::rename(QFile::encodeName(beside).constData(), QFile::encodeName(data->path).constData()) != 0)
                QFile::remove(beside);
    }
    if (poolCleared)
        InitConnectionPool();
    return result;
}

void RestartAfterRestore()
{
    IniFile ini(AppPath + QStringLiteral("/config.ini"));
    ini.writeInteger(QStringLiteral("Other"), QStringLiteral("MoreSoft"), 1);
    ini.save();
    if (RestartProgramHook) {
        RestartProgramHook();
        return;
    }
    QCoreApplication::exit(0);
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}
