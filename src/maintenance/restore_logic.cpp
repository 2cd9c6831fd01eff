#include "restore_logic.h"
#include "restore_journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup_data.h"
#include "data_file_schema.h"
#include "maintenance_log.h"
#include "schema_upgrade.h"
#include "platform/db/db_error.h"
#include "core/bill_code.h"
#include "core/conn_pool.h"
#include "core/error_log.h"
#include "core/storage_reason.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"
#include "platform/db/db_head.h"
#include "platform/files/file_swap.h"
#include "platform/files/folder_access.h"
#include "platform/files/held_temp.h"
#include "platform/files/ini_file.h"
#include "platform/files/zip_archive.h"
#include "platform/report/report_template.h"

std::function<void()> RestartProgramHook;
std::function<void(RestoreStep)> RestoreStepHook;
std::function<QDateTime()> RestoreClockHook;
int RestoreMaxMembers = 1000;
qint64 RestoreDiskReserve = -1;

namespace {

const QString kDataText = QStringLiteral("数据文件");
const QString kTemplateText = QStringLiteral("打印样式");
const QString kVerifyFailed = QStringLiteral("验证备份文件失败！详细信息：");
const QString kRestoreFailed = QStringLiteral("恢复备份文件失败！详细信息：");
const QStringList kSideSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

void fail(const QString &text) { throw std::runtime_error(text.toStdString()); }

// The side files first: once the name is free another run may take it, and its journal with it.
void removeWithSideFiles(const QString &file)
{
    for (const QString &s : kSideSuffixes)
        QFile::remove(file + s);
    QFile::remove(file);
}

// Those of `paths` (with a data file's side files) that are still there.
QStringList stillThere(const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        for (const QString &s : QStringList{QString()} + kSideSuffixes)
            if (!p.isEmpty() && (QFileInfo::exists(p + s) || QFileInfo(p + s).isSymLink()))
                out << p + s;
    return out;
}

// What failed, in the operator's words, with the path, then the library's text.
QString stepFailed(const QString &what, const QString &path, const QString &detail, qint64 bytesNeeded = 0)
{
    return what + QStringLiteral("“") + path + QStringLiteral("”失败：") + FileWriteReason(path, detail, bytesNeeded);
}

bool isDataMember(const QString &name) { return QFileInfo(name).suffix().compare(QLatin1String("bak"), Qt::CaseInsensitive) == 0; }
bool isTemplateMember(const QString &name) { return QFileInfo(name).suffix().compare(QLatin1String("rpt"), Qt::CaseInsensitive) == 0; }
// What a restore may put in place; nothing else of a backup is unpacked.
bool isRestorable(const files::ZipMember &m) { return !m.isDir && (isDataMember(m.name) || isTemplateMember(m.name)); }

// The templates of one backup together: a plant's print folder holds kilobytes of them.
constexpr qint64 kMaxBackupTemplateBytes = qint64(64) << 20;

// A step of the check the file system refused, in the operator's words; the library's own text
// goes to the error log.
QString checkStepFailed(const QString &what, const QString &path, const QString &detail, qint64 bytesNeeded = 0)
{
    WriteErrorLog(0, -1, -1, QStringLiteral("L_10001"), what + QStringLiteral("“") + path + QStringLiteral("”：") + detail);
    const int error = FileErrorOfText(detail);
    // The disk tells a full one's room; other errors the text names are told by their name.
    const QString byDisk = FileWriteReason(path, QString(), bytesNeeded);
    const bool full = (error == ENOSPC || error == EDQUOT) && byDisk.startsWith(FileErrorReason(ENOSPC));
    return what + QStringLiteral("“") + path + QStringLiteral("”失败：") + (error == 0 || full ? byDisk : FileErrorReason(error));
}

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1) + QStringLiteral(" MB"); }

// Why an archive was not unpacked, in the operator's words.
QString unpackRefusalText(const files::UnzipRefusal &r, const QString &error)
{
    const QString member = QStringLiteral("备份文件中的“") + r.member + QStringLiteral("”");
    switch (r.kind) {
    case files::UnzipRefusal::NoRoom:
        if (r.reserve > 0)
            return QStringLiteral("备份文件解压需要 %1，磁盘剩余空间 %2，其中 %3 须留给数据文件的保存，空间不足，请清理磁盘后再恢复")
                .arg(megabytes(r.needed), megabytes(r.free), megabytes(r.reserve));
        return QStringLiteral("备份文件解压后共需 %1，磁盘剩余空间只有 %2，请清理磁盘后再恢复")
            .arg(megabytes(r.needed), megabytes(r.room));
    case files::UnzipRefusal::Rejected:
        return r.member + QStringLiteral("：") + r.reason;
    case files::UnzipRefusal::TooMany:
        return QStringLiteral("备份文件中有 %1 个文件，超过了 %2 个，不像是本软件的备份，已拒绝解压").arg(r.needed).arg(r.room);
    case files::UnzipRefusal::Overrun:
        return member + QStringLiteral("解压后超出了它记录的大小（%1），备份文件已损坏或被改动").arg(megabytes(r.size));
    case files::UnzipRefusal::Short:
        return member + QStringLiteral("解压后只有 %1 字节，不足它记录的 %2 字节，备份文件不完整或被改动").arg(r.inflated).arg(r.size);
    case files::UnzipRefusal::Damaged:
        return member + QStringLiteral("无法解压（校验不符或压缩数据损坏），备份文件已损坏");
    case files::UnzipRefusal::Unstated:
        return member + QStringLiteral("没有记录解压后的大小，不是本软件的备份");
    case files::UnzipRefusal::Impossible:
        return member + QStringLiteral("记录的解压大小超出了任何磁盘的容量，备份文件已损坏或被改动");
    case files::UnzipRefusal::None:
        break;
    }
    return error;
}

const QString kNotOurs = QStringLiteral("不是本软件的数据文件");
const QString kNothingToRestore = QStringLiteral("备份文件中没有可恢复的数据文件（.bak）或打印样式（.rpt），不是本软件的备份");

// A data member judged by its first page before it is unpacked: an archive stating gigabytes
// of anything else is refused within its first megabyte.
QString dataHeadRefusal(const QByteArray &head)
{
    const db::FileHead h = db::readFileHead(head);
    if (!h.isDatabase)
        return kNotOurs;
    // A schema that lies whole in the first megabyte must name our settings table.
    if (h.tablesComplete && !h.tables.contains(QStringLiteral("xt_accountset"), Qt::CaseInsensitive))
        return kNotOurs;
    return QString();
}

// What the disk of the staging folder keeps free while a backup is unpacked there.
qint64 stagingReserve(const QString &staging)
{
    if (RestoreDiskReserve >= 0)
        return RestoreDiskReserve;
    const qint64 wanted = qMax<qint64>(qint64(256) << 20, 2 * QFileInfo(DataFilePath()).size());
    const QStorageInfo disk(staging);
    return disk.isValid() ? qMin(wanted, disk.bytesAvailable() / 2) : wanted;
}

} // namespace

QString KeptDataFolder() { return AppPath + QStringLiteral("/恢复前数据/"); }
QString KeptTemplatesPrefix() { return QStringLiteral("打印样式_"); }

namespace {

// The folder of its own in the staging folder where the backup chosen last was staged, held from
// its check until the restore window closes: no other program's start, backup or restore
// empties it meanwhile.
QMutex stagingMutex;
std::unique_ptr<files::HeldTempFolder> heldStaging;

} // namespace

QString RestoreRunPrefix() { return QStringLiteral(".restore_"); }

void DropRestoreStaging()
{
    QMutexLocker lock(&stagingMutex);
    heldStaging.reset();
}

void PurgeKeptDataCopies(int retentionDays, const QDate &today)
{
    if (retentionDays == 0)
        return;
    // Only the copies a restore kept, by the stamp in their names; the newest stays whatever
    // its age, so the data before the last restore can always be had back.
    // (The second restore of a second names its copy "_2" after the stamp, and so on.)
    const QRegularExpression kept("^" + QRegularExpression::escape(QFileInfo(DataFilePath()).completeBaseName())
                                  + "_(\\d{14})(?:_(\\d{1,4}))?\\.db$");
    QMap<QString, QString> byStamp; // stamp and run -> file name, oldest first
    for (const QString &name : QDir(KeptDataFolder()).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = kept.match(name);
        // An empty one is the name a restore under way made for its copy, not yet written.
        if (m.hasMatch() && QFileInfo(KeptDataFolder() + name).size() > 0)
            byStamp.insert(m.captured(1) + QStringLiteral("%1").arg(m.captured(2).toInt(), 4, 10, QLatin1Char('0')), name);
    }
    const QString cutoff = today.addDays(-qint64(retentionDays)).toString(QStringLiteral("yyyyMMdd"));
    for (auto it = byStamp.cbegin(); it != byStamp.cend() && std::next(it) != byStamp.cend(); ++it)
        if (it.key().left(8) < cutoff)
            QFile::remove(KeptDataFolder() + it.value());
    // The templates restores replaced age by the same rule, the newest staying.
    const QRegularExpression keptPrint("^" + QRegularExpression::escape(KeptTemplatesPrefix()) + "(\\d{14})(?:_(\\d{1,4}))?$");
    QMap<QString, QString> printByStamp;
    for (const QString &name : QDir(KeptDataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = keptPrint.match(name);
        if (m.hasMatch())
            printByStamp.insert(m.captured(1) + QStringLiteral("%1").arg(m.captured(2).toInt(), 4, 10, QLatin1Char('0')), name);
    }
    for (auto it = printByStamp.cbegin(); it != printByStamp.cend() && std::next(it) != printByStamp.cend(); ++it)
        if (it.key().left(8) < cutoff)
            QDir(KeptDataFolder() + it.value()).removeRecursively();
}

QString CheckRestorableDataFile(const QString &file)
{
    if (!db::isSqliteFile(file))
        return kNotOurs;
    // The engine's findings are for the error log: the operator learns what they mean.
    const QString check = db::checkDatabase(file);
    if (check != QLatin1String("ok")) {
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10001"), file + QStringLiteral("：") + check);
        return QStringLiteral("数据文件已损坏");
    }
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
    // A version mark alone proves nothing: the file must hold every table and column the
    // program reads, or nobody could log in once it is in place.
    QString missing;
    try {
        missing = MissingSchemaPart(file, v);
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10001"), file + QStringLiteral("：") + QString::fromUtf8(e.what()));
        return kNotOurs;
    }
    if (!missing.isEmpty())
        return QStringLiteral("不是本软件的数据文件（") + missing + QStringLiteral("）");
    return QString();
}

QString VerifyBackupFile(const QString &backupFile, QVector<RestoreEntry> &entries)
{
    entries.clear();
    const QString shared = StagingFolder();
    auto refuse = [&](const QString &text) {
        entries.clear();
        ClearStagingFolder();
        return text;
    };
    QString staging;
    try {
        if (QDir(shared).exists())
            ClearStagingFolder();
        else
            files::makeGrantedPath(shared);
        {
            auto held = std::make_unique<files::HeldTempFolder>(shared, RestoreRunPrefix());
            if (!held->error().isEmpty())
                return refuse(kVerifyFailed + checkStepFailed(QStringLiteral("创建临时文件夹"), shared, held->error()));
            staging = held->path() + QLatin1Char('/');
            QMutexLocker lock(&stagingMutex);
            heldStaging = std::move(held);
        }
        const QFileInfo chosen(backupFile);
        const QString ext = chosen.suffix().toLower();
        if (ext == QLatin1String("bak")) {
            const QString staged = staging + chosen.fileName();
            QFile::remove(staged);
            const QString e = files::copyFileSynced(backupFile, staged);
            if (!e.isEmpty())
                return refuse(kVerifyFailed + checkStepFailed(QStringLiteral("复制备份文件到"), staged, e, chosen.size()));
            entries.push_back({chosen.fileName(), kDataText, QStringLiteral("0"), staged});
        } else if (ext == QLatin1String("zip")) {
            QVector<files::ZipMember> members;
            if (!files::listZip(backupFile, &members).isEmpty())
                return refuse(QStringLiteral("备份文件不是有效的zip压缩文件！"));
            for (const files::ZipMember &m : std::as_const(members))
                if (!files::isSafeMemberName(m.name))
                    return refuse(kVerifyFailed + QStringLiteral("备份文件中的“") + m.name
                                  + QStringLiteral("”会解压到备份目录之外"));
            // A backup of ours holds plain files only: a link would land in the print folder as
            // a "template" naming some other file.
            for (const files::ZipMember &m : std::as_const(members))
                if (!m.regular)
                    return refuse(kVerifyFailed + QStringLiteral("备份文件中的“") + m.name
                                  + QStringLiteral("”不是普通文件（是符号链接或设备文件），不能恢复"));
            // Counted from the listing, unpacked or not: a backup holds the data file and the
            // print folder, never thousands of files.
            const qsizetype fileCount = std::count_if(members.cbegin(), members.cend(), [](const files::ZipMember &m) { return !m.isDir; });
            if (RestoreMaxMembers >= 0 && fileCount > RestoreMaxMembers) {
                files::UnzipRefusal many;
                many.kind = files::UnzipRefusal::TooMany;
                many.needed = fileCount;
                many.room = RestoreMaxMembers;
                return refuse(kVerifyFailed + unpackRefusalText(many, QString()));
            }
            // A template is refused by the size the listing states, before anything is unpacked:
            // no gigabytes are written to find out. The sum is taken once each is within its
            // limit, so it cannot wrap.
            qint64 templateBytes = 0;
            int templates = 0;
            for (const files::ZipMember &m : std::as_const(members)) {
                if (m.isDir || !isTemplateMember(m.name))
                    continue;
                if (m.size > report::kMaxTemplateBytes)
                    return refuse(kVerifyFailed + m.name + QStringLiteral("：")
                                  + QStringLiteral("报表模板“%1”解压后有 %2 MB，超过了 %3 MB，不是报表模板文件")
                                        .arg(QFileInfo(m.name).fileName())
                                        .arg(double(m.size) / (1 << 20), 0, 'f', 1)
                                        .arg(report::kMaxTemplateBytes >> 20));
                templateBytes += qMax<qint64>(0, m.size);
                ++templates;
            }
            if (templateBytes > kMaxBackupTemplateBytes)
                return refuse(kVerifyFailed
                              + QStringLiteral("备份文件中的 %1 个打印样式解压后共 %2，超过了 %3 MB，不是本软件的备份，已拒绝解压")
                                    .arg(templates)
                                    .arg(megabytes(templateBytes))
                                    .arg(kMaxBackupTemplateBytes >> 20));
            if (std::none_of(members.cbegin(), members.cend(), isRestorable))
                return refuse(kVerifyFailed + kNothingToRestore);
            files::UnzipRefusal why;
            files::UnzipLimits limits;
            limits.maxMembers = RestoreMaxMembers;
            limits.reserve = stagingReserve(staging);
            limits.headCheck = [](const files::ZipMember &m, const QByteArray &head) {
                return isDataMember(m.name) ? dataHeadRefusal(head) : QString();
            };
            // Only what a restore may put in place is unpacked: a backup's other members (a
            // readme of gigabytes) are left packed.
            const QString e = files::unzipTo(backupFile, staging, isRestorable, limits, &why);
            if (!e.isEmpty()) {
                if (why.kind != files::UnzipRefusal::None) {
                    WriteErrorLog(0, -1, -1, QStringLiteral("L_10001"), backupFile + QStringLiteral("：") + e);
                    return refuse(kVerifyFailed + unpackRefusalText(why, e));
                }
                qint64 unpacked = 0;
                for (const files::ZipMember &m : std::as_const(members))
                    if (isRestorable(m))
                        unpacked += m.size;
                return refuse(kVerifyFailed + checkStepFailed(QStringLiteral("解压备份文件到"), staging, e, unpacked));
            }
            // Folders the archive held, for another user's clean-up once this run is gone.
            files::grantFoldersUnder(staging);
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
        // Every template is read as the print engine reads it: one that does not read would
        // replace a working one.
        for (const RestoreEntry &e : std::as_const(entries)) {
            if (e.flag != QLatin1String("1"))
                continue;
            report::Template t;
            QString why;
            if (!t.load(e.path, &why))
                return refuse(kVerifyFailed + e.name + QStringLiteral("：") + why);
        }
        for (const RestoreEntry &e : std::as_const(entries)) {
            if (e.flag != QLatin1String("0"))
                continue;
            const QString why = CheckRestorableDataFile(e.path);
            if (!why.isEmpty())
                return refuse(kVerifyFailed + e.name + QStringLiteral("：") + why);
        }
    } catch (const std::bad_alloc &) {
        // The library's own word for it would reach the operator.
        return refuse(kVerifyFailed + QStringLiteral("内存不足，无法读取备份文件"));
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10001"), backupFile + QStringLiteral("：") + QString::fromUtf8(e.what()));
        return refuse(kVerifyFailed + QStringLiteral("读取备份文件时出错"));
    }
    return QString();
}

namespace {

// Rows of the backup log of the file being replaced whose archives are still on disk: the
// restored file's log stops at its own backup, the archives made since are still there.
struct BakLogRow
{
    QString accountname, bakdate, bakfile, operatorName;
};

// A file that cannot be read (often the reason for the restore) gives none: the restore goes on.
QVector<BakLogRow> liveBakLogRows()
{
    QVector<BakLogRow> out;
    try {
        db::Connection conn(DbConnDefName);
        const db::ResultSet rows =
            conn.query(QStringLiteral("select accountname,bakdate,bakfile,operator from xt_baklog order by bakdate,baklogid"));
        for (const db::Row &r : rows.rows)
            if (QFileInfo(r.value(2).toString()).isFile())
                out.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString()});
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10002"), QString::fromUtf8(e.what()));
    }
    return out;
}

} // namespace

namespace {

using restorejournal::Journal;
using restorejournal::Pairs;
using restorejournal::lockOf;
using restorejournal::runOf;
using restorejournal::stagedName;

void reached(RestoreStep s)
{
    if (RestoreStepHook)
        RestoreStepHook(s);
}

// The mark of a restore that runs: "<journal>.lock", made before the journal and held by the
// restore until its end (files::RunLock), on every PC and for every user. Gone with the process
// that held it, whatever became of the process number.
class OwnerLock
{
public:
    // Makes a journal name no other restore holds, and holds it.
    OwnerLock()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString journal = RestoreJournalPath() + QLatin1Char('.')
                                    + QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 16)
                                          .rightJustified(12, QLatin1Char('0'));
            if (lock_.create(lockOf(journal))) {
                journal_ = journal;
                return;
            }
            if (errno != EEXIST) {
                error_ = QString::fromLocal8Bit(std::strerror(errno));
                return;
            }
        }
        error_ = QStringLiteral("无法创建恢复记录");
    }
    QString journal() const { return journal_; }
    QString error() const { return error_; }

private:
    files::RunLock lock_;
    QString journal_;
    QString error_;
};

// Taken while a restore chooses the name of its copy of the data: one at a time, each skips the
// names other journals hold.
QString keptNamesLockPath() { return AppPath + QStringLiteral("/restore.names.lock"); }

// The copy of the data before the restore begun at `started`, in the kept-copies folder of
// the program folder as it is now (a copied folder finds its own).
QString keptCopyOf(const QString &started, int run = 1)
{
    const QDateTime at = QDateTime::fromString(started, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return KeptDataFolder() + QFileInfo(DataFilePath()).completeBaseName() + "_"
           + at.toString(QStringLiteral("yyyyMMddHHmmss")) + (run > 1 ? "_" + QString::number(run) : QString()) + ".db";
}

// The copy of the data the restore of `j` keeps, made empty under a name no other run has (the
// second restore of a second takes "_2", and so on). The journal names it before it is made,
// so a restore cut short leaves no copy its journal does not tell; a name another journal holds
// is skipped, its copy there or not (yet or any more).
QString reserveKeptCopy(Journal &j)
{
    files::RunLock names;
    names.wait(keptNamesLockPath());
    QSet<QString> held;
    for (const QString &path : RestoreJournals()) {
        Journal other;
        if (path != j.path && restorejournal::read(path, &other) && !other.kept.isEmpty())
            held.insert(other.kept);
    }
    for (int run = 1; run <= 9999; ++run) {
        const QString kept = keptCopyOf(j.started, run);
        if (held.contains(QFileInfo(kept).fileName()) || QFileInfo::exists(kept))
            continue;
        j.kept = QFileInfo(kept).fileName();
        const QString e = restorejournal::write(j);
        if (!e.isEmpty())
            fail(stepFailed(QStringLiteral("写入恢复记录"), j.path, e));
        reached(RestoreStep::KeptNamed);
        if (db::createDatabaseFile(kept, DataFilePath())) {
            // The folder's access, never wider than the data file's (made with its mode): a data
            // file kept private stays so in its copy.
            struct stat made;
            if (::stat(QFile::encodeName(kept).constData(), &made) == 0)
                (void)files::grantFolderAccess(kept, made.st_mode & 0666);
            return kept;
        }
    }
    j.kept.clear();
    fail(QStringLiteral("无法在“") + KeptDataFolder() + QStringLiteral("”中创建恢复前数据的文件"));
    return QString();
}

// The folder of the templates the restore of `j` replaces, in the kept-copies folder and made new
// under a name no other run has: "打印样式_yyyyMMddHHmmss/", "…_2/" and on. The journal names it
// before it is made, so an undone restore leaves none; a name another journal holds is skipped.
QString reserveKeptTemplates(Journal &j)
{
    if (!files::makeGrantedPath(KeptDataFolder()))
        fail(QStringLiteral("无法创建文件夹“") + KeptDataFolder() + QStringLiteral("”"));
    files::RunLock names;
    names.wait(keptNamesLockPath());
    QSet<QString> held;
    for (const QString &path : RestoreJournals()) {
        Journal other;
        if (path != j.path && restorejournal::read(path, &other) && !other.keptPrint.isEmpty())
            held.insert(other.keptPrint);
    }
    const QString stamp = QDateTime::fromString(j.started, QStringLiteral("yyyy-MM-dd hh:mm:ss")).toString(QStringLiteral("yyyyMMddHHmmss"));
    for (int run = 1; run <= 9999; ++run) {
        const QString name = KeptTemplatesPrefix() + stamp + (run > 1 ? "_" + QString::number(run) : QString());
        const QString folder = KeptDataFolder() + name;
        if (held.contains(name) || QFileInfo::exists(folder))
            continue;
        j.keptPrint = name;
        const QString e = restorejournal::write(j);
        if (!e.isEmpty())
            fail(stepFailed(QStringLiteral("写入恢复记录"), j.path, e));
        const int made = files::makeGrantedFolder(folder);
        if (made == 0)
            return folder + QLatin1Char('/');
        if (made != EEXIST)
            fail(stepFailed(QStringLiteral("创建文件夹"), folder, QString::fromLocal8Bit(std::strerror(made))));
    }
    fail(QStringLiteral("无法在“") + KeptDataFolder() + QStringLiteral("”中创建恢复前打印样式的文件夹"));
    return QString();
}

// Puts the staged templates in place; answers the names of those that stayed out, with why.
// Those are removed when `dropUnplaced` (the restore's own outcome), else they stay for a start
// that can place them. `unplaced` gets their pairs.
QStringList placeTemplates(const Pairs &pairs, bool dropUnplaced = true, Pairs *unplaced = nullptr)
{
    QStringList notPlaced;
    for (const auto &p : pairs) {
        const QString e = files::replaceFile(p.first, p.second);
        if (!e.isEmpty()) {
            if (dropUnplaced)
                QFile::remove(p.first);
            if (unplaced)
                unplaced->push_back(p);
            notPlaced << QStringLiteral("“") + QFileInfo(p.second).fileName() + QStringLiteral("”（")
                             + FileWriteReason(p.second, e) + QStringLiteral("）");
        }
    }
    return notPlaced;
}

// Whether the restore begun at `started` wrote its row into the file now in place; throws
// when the file cannot tell.
bool restoreLoggedSince(const QString &started)
{
    db::Connection conn(DbConnDefName);
    return conn.scalar(QStringLiteral("select count(*) from xt_log where logflag=100 and opdate>=?1 and "
                                      "substr(opcontent,1,6)=?2"),
                       {started, QStringLiteral("【恢复数据】")})
               .toInt()
           > 0;
}

// A key no bill and no other restore has: the bill-key column of the restore's log row holds it,
// out of sight of the log list, whose bill-code column stays empty as for the other tasks.
qint64 restoreMark() { return qint64(QRandomGenerator::system()->generate64() >> 2) + 1; }

// Whether the data in place is the one the restore marked `mark` put there; throws when the
// file cannot tell.
bool carriesMark(qint64 mark)
{
    db::Connection conn(DbConnDefName);
    return conn.scalar(QStringLiteral("select count(*) from xt_log where logflag=100 and billid=?1"), {mark}).toInt() > 0;
}

// Refuses what would take the disk of `folder` below the reserve kept for the notes saved
// meanwhile once `bytes` more are written there.
void ensureRoom(const QString &folder, qint64 bytes, const QString &what)
{
    const QStorageInfo disk(folder);
    if (!disk.isValid())
        return;
    const qint64 reserve = stagingReserve(folder);
    const qint64 free = disk.bytesAvailable();
    if (bytes > free - reserve)
        fail(what + QStringLiteral("需要 %1，磁盘剩余空间 %2，其中 %3 须留给数据文件的保存，空间不足，请清理磁盘后再恢复")
                        .arg(megabytes(bytes), megabytes(free), megabytes(reserve)));
}

const QString kRestoreSourceDef = QStringLiteral("RestoreSource");

// The staged files of this program made ready by a restore, with the mark of the log row each
// took: another try from the same file (after a failure) replaces that row.
QMutex preparedMutex;
QHash<QString, qint64> preparedMarks;

// The backup's data made ready in the staged file: brought to this program's schema, given the
// backup-log rows of the live file whose archives are still on disk, and its own log row carrying
// the restore's mark, so that data and row arrive together.
void prepareData(const QString &copy, const QString &logText, qint64 mark)
{
    qint64 earlier = 0;
    {
        QMutexLocker lock(&preparedMutex);
        earlier = preparedMarks.value(copy);
    }
    const QVector<BakLogRow> carried = liveBakLogRows();
    db::ConnectionPool::instance().addDefinition(kRestoreSourceDef, copy);
    struct CloseAfter
    {
        ~CloseAfter()
        {
            db::ConnectionPool::instance().closeAll();
        }
    } closeAfter;
    db::Connection conn(kRestoreSourceDef);
    UpgradeDataFile(conn);
    db::Transaction tx(conn);
    for (const BakLogRow &r : carried) {
        if (conn.scalar(QStringLiteral("select count(*) from xt_baklog where bakfile=?1"), {r.bakfile}).toInt() > 0)
            continue;
        const int key = NextTableKey(QStringLiteral("xt_baklog"), conn);
        if (key <= 0)
            fail(QStringLiteral("无法取得备份日志的编号"));
        conn.exec(QStringLiteral("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values(?1,?2,?3,?4,?5)"),
                  {key, r.accountname, r.bakdate, r.bakfile, r.operatorName});
    }
    if (earlier != 0)
        conn.exec(QStringLiteral("delete from xt_log where logflag=100 and billid=?1"), {earlier});
    WriteMaintenanceLog(conn, logText, mark);
    tx.commit();
    {
        QMutexLocker lock(&preparedMutex);
        preparedMarks.insert(copy, mark);
    }
}

// Under the write lock of the live file the copy of its data is taken (nothing can commit
// meanwhile, so it holds every note saved before), then the prepared file's pages take the
// place of the live file's in one commit. Other connections see the old data or the new; a kill
// leaves one of them.
void overwriteLiveData(const QString &prepared, const QString &kept)
{
    const QString live = DataFilePath();
    db::overwriteDatabase(live, prepared, [&](const db::LockedDatabase &locked) {
        reached(RestoreStep::Locked);
        ensureRoom(KeptDataFolder(), QFileInfo(live).size() + QFileInfo(prepared).size(),
                   QStringLiteral("保存恢复前的数据和写入恢复的数据"));
        try {
            locked.copyInto(kept);
        } catch (const std::exception &e) {
            fail(stepFailed(QStringLiteral("保存恢复前的数据到"), kept, QString::fromUtf8(e.what()), QFileInfo(live).size()));
        }
        files::syncFolder(KeptDataFolder());
        reached(RestoreStep::Kept);
    });
}

} // namespace

QString RestoreBackupFiles(const QVector<RestoreEntry> &ticked, const QString &backupFile, bool *dataReplaced,
                           QString *keptTemplates)
{
    if (dataReplaced)
        *dataReplaced = false;
    if (keptTemplates)
        keptTemplates->clear();
    const RestoreEntry *data = nullptr;
    // One staged file per target: a later entry of a name takes the place of an earlier one,
    // as a later data file does.
    QVector<const RestoreEntry *> templates;
    QHash<QString, qsizetype> slotOf;
    for (const RestoreEntry &e : ticked) {
        if (e.flag == QLatin1String("0")) {
            data = &e;
            continue;
        }
        const QString name = QFileInfo(e.name).fileName();
        const auto slot = slotOf.constFind(name);
        if (slot != slotOf.cend()) {
            templates[*slot] = &e;
        } else {
            slotOf.insert(name, templates.size());
            templates << &e;
        }
    }
    const QString print = AppPath + QStringLiteral("/Print/");
    // The journal is this restore's own, held while it runs: a start meanwhile (another PC's,
    // or the one the single-instance lock lets through) leaves it and what it names alone.
    const OwnerLock owner;
    Journal journal;
    journal.path = owner.journal();
    journal.host = files::runningHostName();
    journal.pid = files::runningProcessNumber();
    const QString tag = runOf(journal.path);
    journal.tag = tag;
    journal.started = (RestoreClockHook ? RestoreClockHook() : QDateTime::currentDateTime())
                          .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    journal.source = backupFile.isEmpty() ? (data ? data->name : QString()) : backupFile;
    QString kept; // made by this restore, once it is
    QStringList madeTemplates; // the staged templates this restore made
    QString keptPrint; // the folder of the templates it replaces, made by this restore once it is
    QString keptPrintText;
    const QString prepared = data ? data->path : QString();
    if (data)
        journal.mark = restoreMark();
    for (const RestoreEntry *t : std::as_const(templates)) {
        const QString target = print + QFileInfo(t->name).fileName();
        journal.templates.push_back({target + "." + tag + QStringLiteral(".restore"), target});
    }
    QString logText = QStringLiteral("【恢复数据】备份文件：") + journal.source;
    QString dataText;
    auto templatesText = [](qsizetype n) { return n > 0 ? QStringLiteral("，打印样式%1个").arg(n) : QString(); };
    bool replaced = false;
    bool placed = false;
    bool changedNothing = false; // failed with nothing replaced
    QStringList meantGone; // what this restore made and removed
    QString result;
    try {
        if (!owner.error().isEmpty())
            fail(stepFailed(QStringLiteral("写入恢复记录"), RestoreJournalPath(), owner.error()));
        QString e = restorejournal::write(journal);
        if (!e.isEmpty())
            fail(stepFailed(QStringLiteral("写入恢复记录"), journal.path, e));
        if (data) {
            if (!files::makeGrantedPath(KeptDataFolder()))
                fail(QStringLiteral("无法创建文件夹“") + KeptDataFolder() + QStringLiteral("”"));
            try {
                kept = reserveKeptCopy(journal);
            } catch (const db::DbError &x) {
                fail(stepFailed(QStringLiteral("保存恢复前的数据到"), KeptDataFolder(), QString::fromUtf8(x.what())));
            }
            dataText = QStringLiteral("，数据文件：") + data->name + QStringLiteral("，恢复前的数据保存为：") + kept;
        }
        reached(RestoreStep::Begun);
        // Every part is made ready first, so that a failure up to the overwrite replaces nothing.
        if (!templates.isEmpty() && !files::makeGrantedPath(print))
            fail(QStringLiteral("无法创建打印样式文件夹“") + print + QStringLiteral("”"));
        for (qsizetype i = 0; i < templates.size(); ++i) {
            const QString &part = journal.templates[i].first;
            const qint64 size = QFileInfo(templates[i]->path).size();
            ensureRoom(print, size, QStringLiteral("复制打印样式“") + QFileInfo(part).fileName() + QStringLiteral("”"));
            // A name of this run's own, made new: nothing of another run's is written over.
            const int fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                fail(stepFailed(QStringLiteral("复制打印样式到"), part, QString::fromLocal8Bit(std::strerror(errno))));
            ::close(fd);
            madeTemplates << part;
            e = files::copyFileSynced(templates[i]->path, part);
            if (!e.isEmpty())
                fail(stepFailed(QStringLiteral("复制打印样式到"), part, e, size));
            // A new template is for every user the print folder lets in; one replaced keeps its
            // mode, which the staged file takes now: a start of another user that finishes this
            // restore can read it and place it without a change of mode only its owner may make.
            struct stat target;
            if (::stat(QFile::encodeName(journal.templates[i].second).constData(), &target) == 0)
                (void)::chmod(QFile::encodeName(part).constData(), target.st_mode & 07777);
            else
                (void)files::grantFolderAccess(part, 0666);
        }
        // The templates about to be replaced are kept beside the copies of the data: one of the
        // plant's own making is never lost to a backup's.
        for (const auto &p : std::as_const(journal.templates)) {
            const QFileInfo target(p.second);
            if (!target.isFile())
                continue;
            if (keptPrint.isEmpty())
                keptPrint = reserveKeptTemplates(journal);
            const QString to = keptPrint + target.fileName();
            ensureRoom(KeptDataFolder(), target.size(), QStringLiteral("保存恢复前的打印样式“") + target.fileName() + QStringLiteral("”"));
            e = files::copyFileSynced(p.second, to);
            if (!e.isEmpty())
                fail(stepFailed(QStringLiteral("保存恢复前的打印样式到"), to, e, target.size()));
            (void)files::grantFolderAccess(to, 0666);
        }
        if (!keptPrint.isEmpty()) {
            files::syncFolder(keptPrint);
            keptPrintText = QStringLiteral("，恢复前的打印样式保存在：") + keptPrint;
        }
        reached(RestoreStep::TemplatesStaged);
        if (data) {
            // The staged file, checked whole when it was staged, is made ready where it lies (this
            // restore's own folder holds it): no second copy and no second check of every page.
            // The engine copies pages into a file in write-ahead mode only at its own page size.
            // (A live file whose first page cannot be read is refused by the overwrite below: the
            // engine reads that page and the schema to lock the file. Damaged table pages are no
            // obstacle.)
            int livePage = 0;
            try {
                livePage = db::pageSizeOf(DataFilePath());
            } catch (const std::exception &) {
            }
            if (livePage > 0)
                db::setPageSize(prepared, livePage);
            prepareData(prepared, logText + dataText + templatesText(templates.size()) + keptPrintText, journal.mark);
            reached(RestoreStep::DataStaged);
        }
        // From here the next start finishes a restore of templates only.
        journal.ready = true;
        e = restorejournal::write(journal);
        if (!e.isEmpty())
            fail(stepFailed(QStringLiteral("写入恢复记录"), journal.path, e));
        reached(RestoreStep::Ready);
        if (data) {
            try {
                overwriteLiveData(prepared, kept);
            } catch (const db::DbError &x) {
                fail(QStringLiteral("写入数据文件“") + DataFilePath() + QStringLiteral("”失败：")
                     + FileWriteReason(DataFilePath(), QString::fromUtf8(x.what()), QFileInfo(prepared).size()));
            }
            replaced = true;
            if (dataReplaced)
                *dataReplaced = true;
            reached(RestoreStep::Replaced);
        }
        // Each template goes in by one rename: it fails only in rare cases, and then what did
        // come back is said.
        const QStringList notPlaced = placeTemplates(journal.templates);
        placed = true;
        reached(RestoreStep::TemplatesPlaced);
        // The old templates stay kept once any was replaced.
        changedNothing = !replaced && notPlaced.size() == templates.size();
        if (notPlaced.size() == templates.size() && !keptPrint.isEmpty()) {
            QDir(keptPrint).removeRecursively();
            meantGone << keptPrint;
            keptPrint.clear();
            keptPrintText.clear();
        }
        logText += dataText + templatesText(templates.size() - notPlaced.size()) + keptPrintText;
        const QString keptNote = keptPrint.isEmpty() ? QString() : QStringLiteral("恢复前的打印样式保存在“") + keptPrint + QStringLiteral("”。");
        if (!notPlaced.isEmpty()) {
            const QString list = notPlaced.join(QStringLiteral("、"));
            logText += QStringLiteral("，未能恢复的打印样式：") + list;
            if (replaced) {
                result = QStringLiteral("数据已恢复，但以下打印样式未能恢复：") + list + QStringLiteral("。") + keptNote
                         + QStringLiteral("系统将重启！");
            } else {
                result = kRestoreFailed + QStringLiteral("以下打印样式未能恢复：") + list
                         + (notPlaced.size() < templates.size() ? QStringLiteral("；其余打印样式已恢复。") + keptNote : QString());
            }
        }
        if (keptTemplates)
            *keptTemplates = keptPrint;
    } catch (const std::exception &x) {
        result = kRestoreFailed + QString::fromUtf8(x.what());
        for (const QString &part : std::as_const(madeTemplates))
            QFile::remove(part);
        if (!keptPrint.isEmpty() && !replaced) {
            QDir(keptPrint).removeRecursively();
            meantGone << keptPrint;
        }
        changedNothing = !replaced && !placed;
    }
    // The copy of the old data goes when the old data stayed: this restore made it.
    if (!replaced && !kept.isEmpty())
        removeWithSideFiles(kept);
    // The row of a restored data file came with the data; any other outcome is written into
    // the file in place now. The journal goes only once the row is there: a restore the
    // program's end cuts short is always told.
    bool logged = replaced;
    if (replaced && logText.contains(QStringLiteral("，未能恢复的打印样式："))) {
        try {
            db::Connection conn(DbConnDefName);
            conn.exec(QStringLiteral("update xt_log set opcontent=?1 where logflag=100 and billid=?2"), {logText, journal.mark});
        } catch (const std::exception &e) {
            WriteErrorLog(0, -1, -1, QStringLiteral("L_10001"), logText + QStringLiteral("：") + QString::fromUtf8(e.what()));
        }
    } else if (!replaced) {
        logged = WriteMaintenanceLog(result.isEmpty() || placed
                                         ? logText
                                         : logText + QStringLiteral("，恢复失败：") + result.mid(kRestoreFailed.size()));
    }
    reached(RestoreStep::Logged);
    // A restore that changed nothing keeps its journal, marked undone, until what it made is
    // gone: the next start that can remove it does. (A staged template left beside its target
    // goes by its name at the next start.)
    meantGone << madeTemplates;
    if (!replaced)
        meantGone << kept;
    if (logged && (!changedNothing || stillThere(meantGone).isEmpty())) {
        restorejournal::drop(journal);
    } else if (logged) {
        journal.undone = true;
        restorejournal::write(journal);
    }
    return result;
}

namespace {

// The copies a restore of an earlier version begun at `started` may have made before its journal
// named one: empty files of that stamp, whatever their number, that no running restore's journal
// names.
QStringList unnamedKeptCopies(const QString &started, const QSet<QString> &named)
{
    const QString first = QFileInfo(keptCopyOf(started)).completeBaseName();
    const QRegularExpression ofStamp('^' + QRegularExpression::escape(first) + QStringLiteral("(_\\d{1,4})?\\.db$"));
    QStringList out;
    for (const QFileInfo &fi : QDir(KeptDataFolder()).entryInfoList(QDir::Files)) {
        if (ofStamp.match(fi.fileName()).hasMatch() && fi.size() == 0 && !named.contains(fi.fileName()))
            out << fi.absoluteFilePath();
    }
    return out;
}

// Finishes or undoes the restore of `j`, whose owner is gone; answers what to tell. `running`
// holds the copies the restores that run have made. *stays tells whether the journal stays for
// a later start (with what it still names).
QString finishJournal(const Journal &j, const QSet<QString> &running, bool *stays)
{
    *stays = true;
    QString told;
    const bool legacy = !j.legacyStaged.isEmpty();
    const bool hasData = j.mark != 0 || legacy;
    const QString kept = legacy ? j.legacyKept : !j.kept.isEmpty() ? KeptDataFolder() + j.kept : keptCopyOf(j.started);
    const QString backup = QStringLiteral("备份文件“") + j.source + QStringLiteral("”");
    bool done = false, logged = false, known = true;
    QStringList left; // what the undone restore made that could not be removed
    Pairs unplaced;   // staged templates of the finished restore that could not be placed yet
    try {
        // The data in place tells by the mark it carries, wherever the file lies.
        // An undone restore was logged and told; only its clean-up may be left.
        done = j.undone ? false
               : legacy ? j.ready && !QFileInfo::exists(j.legacyStaged)
               : hasData ? carriesMark(j.mark)
                         : j.ready;
        logged = j.undone || (done && hasData && !legacy) ? true : restoreLoggedSince(j.started);
    } catch (const std::exception &e) {
        // The file cannot tell now: everything stays for the next start.
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10002"), QString::fromUtf8(e.what()));
        known = false;
    }
    if (known && done) {
        // The data file came back (or only templates were restored, all of them staged):
        // the templates of the same backup follow. One that cannot be placed now (this user
        // may not) stays staged, with the journal, for a start that can.
        Pairs staged;
        for (const auto &p : std::as_const(j.templates))
            if (QFileInfo::exists(p.first))
                staged.push_back(p);
        const QStringList notPlaced = placeTemplates(staged, false, &unplaced);
        QStringList back;
        if (hasData)
            back << QStringLiteral("数据");
        if (j.templates.size() > notPlaced.size())
            back << QStringLiteral("%1个打印样式").arg(j.templates.size() - notPlaced.size());
        told = QStringLiteral("上次恢复数据已完成：");
        if (!back.isEmpty())
            told += QStringLiteral("已恢复") + backup + QStringLiteral("中的") + back.join(QStringLiteral("和"));
        if (!notPlaced.isEmpty())
            told += (back.isEmpty() ? QString() : QStringLiteral("，")) + QStringLiteral("以下打印样式未能恢复：")
                    + notPlaced.join(QStringLiteral("、")) + QStringLiteral("，已保留，下次启动时将再次放入");
        if (hasData)
            told += QStringLiteral("（恢复前的数据保存在“") + kept + QStringLiteral("”）");
        told += QStringLiteral("。");
    } else if (known) {
        // Nothing was replaced: what the restore staged goes, with the copy of the data and
        // the folder of kept templates it may have begun.
        QStringList removed;
        for (const auto &p : std::as_const(j.templates)) {
            QFile::remove(p.first);
            removed << p.first;
        }
        // (An earlier version's copy is the unchanged data, or a second name of the data
        // file itself: that name goes, the data file stays.)
        if (legacy) {
            removeWithSideFiles(j.legacyStaged);
            removed << j.legacyStaged;
        }
        if (hasData && (legacy || j.pid <= 0 || !j.kept.isEmpty())) {
            removeWithSideFiles(kept);
            removed << kept;
        } else if (hasData) {
            for (const QString &unnamed : unnamedKeptCopies(j.started, running))
                QFile::remove(unnamed);
        }
        if (!j.keptPrint.isEmpty()) {
            const QString folder = KeptDataFolder() + j.keptPrint;
            QDir(folder).removeRecursively();
            removed << folder;
        }
        left = stillThere(removed);
        if (!j.undone)
            told = QStringLiteral("上次恢复数据未完成，数据未改变：程序在恢复") + backup
                   + QStringLiteral("时中断，数据文件和打印样式都没有被替换。");
    }
    // The journal goes once the outcome is logged and nothing it names is left to place or
    // remove; else it stays for the next start that can (another user's start may not): naming
    // the templates still staged, or marked undone.
    if (!known || !(logged || WriteMaintenanceLog(QStringLiteral("【恢复数据】") + told)))
        return told;
    Journal k = j;
    if (!unplaced.isEmpty()) {
        k.templates = unplaced;
    } else if (left.isEmpty()) {
        restorejournal::drop(j);
        *stays = false;
        return told;
    } else if (j.undone) {
        return told;
    } else {
        k.undone = true;
    }
    if (!restorejournal::write(k).isEmpty())
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10001"), QStringLiteral("写入恢复记录“") + j.path + QStringLiteral("”失败"));
    return told;
}

} // namespace

QString FinishInterruptedRestore()
{
    QStringList told;
    // Of the restores that run or whose journal stays (their staged files stay), that ended.
    QSet<QString> runningTags, goneTags;
    QSet<QString> runningKept;
    QVector<Journal> gone;
    // The locks of the restores that ended, held by this start until it has cleared what they
    // left: no restore can take their names meanwhile, and no other start.
    std::vector<std::unique_ptr<files::RunLock>> taken;
    for (const QString &path : RestoreJournals()) {
        Journal j;
        if (!restorejournal::read(path, &j))
            continue;
        // A journal of an earlier version names no owner: its restore ended with that version.
        auto lock = std::make_unique<files::RunLock>();
        const files::RunLock::Answer a = j.pid > 0 ? lock->take(lockOf(path)) : files::RunLock::Absent;
        if (a == files::RunLock::Running || a == files::RunLock::Unasked) {
            // Held, or it cannot be asked (no right to open it, no lock service): it may run.
            runningTags.insert(j.tag);
            runningKept.insert(j.kept);
            // Held by another start that finishes or undoes it: that start tells.
            if (a == files::RunLock::Unasked || files::heldByItsRun(lockOf(path)))
                told << QStringLiteral("另一个程序（%1，进程%2）正在恢复备份文件“%3”，恢复完成后数据将被替换。")
                            .arg(j.host)
                            .arg(j.pid)
                            .arg(j.source);
            continue;
        }
        // Read again under its lock: another start may have finished it since (then it is gone)
        // or changed it. The names out of form are logged now, by the one start that acts on it.
        if (!restorejournal::read(path, &j, true))
            continue;
        taken.push_back(std::move(lock));
        if (!restorejournal::namesWork(j)) {
            // Nothing in it that this program wrote to finish or undo: a damaged or foreign file.
            WriteErrorLog(0, -1, -1, QStringLiteral("L_10002"),
                          QStringLiteral("恢复记录“") + path + QStringLiteral("”中没有可以完成或撤销的恢复，已删除"));
            restorejournal::drop(j);
            continue;
        }
        gone << j;
    }
    for (const Journal &j : std::as_const(gone)) {
        bool stays = false;
        const QString t = finishJournal(j, runningKept, &stays);
        (stays ? runningTags : goneTags).insert(j.tag);
        if (!t.isEmpty())
            told << t;
    }
    // Files staged by restores that did not end: templates in the print folder, prepared data
    // in the staging folder (and data staged beside the data file by earlier versions). A file
    // of a journal not read above is told by that journal's lock (its restore may have begun
    // since); an earlier version's name has none.
    static const QRegularExpression run(QStringLiteral("^[0-9a-f]{12}$"));
    for (const QString &folder : {AppPath + QStringLiteral("/"), AppPath + QStringLiteral("/Print/"), StagingFolder()})
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            const QRegularExpressionMatch m = stagedName().match(name);
            if (!m.hasMatch() || runningTags.contains(m.captured(1)))
                continue;
            const QString tag = m.captured(1);
            if (goneTags.contains(tag) || !run.match(tag).hasMatch()) {
                removeWithSideFiles(folder + name);
                continue;
            }
            const QString journal = RestoreJournalPath() + QLatin1Char('.') + tag;
            files::RunLock lock;
            const files::RunLock::Answer a = lock.take(lockOf(journal));
            if ((a == files::RunLock::Taken || a == files::RunLock::Absent) && !QFileInfo::exists(journal))
                removeWithSideFiles(folder + name);
        }
    // The journals done with, then their locks.
    taken.clear();
    // The locks and journal parts of restores that no longer run.
    const QRegularExpression side(QStringLiteral("^(restore\\.pending(?:\\.[0-9a-f]{12})?)\\.(lock|part)$"));
    for (const QString &name : QDir(AppPath).entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = side.match(name);
        if (!m.hasMatch())
            continue;
        const QString journal = AppPath + QLatin1Char('/') + m.captured(1);
        if (m.captured(2) == QLatin1String("lock")) {
            files::RunLock lock;
            lock.take(lockOf(journal));
        } else if (!QFileInfo::exists(lockOf(journal))) {
            QFile::remove(AppPath + QLatin1Char('/') + name);
        }
    }
    // The lock of the copies' names, of a restore cut short while it chose one.
    files::RunLock names;
    names.take(keptNamesLockPath());
    return told.join(QStringLiteral("\r\n"));
}

void RestartAfterRestore()
{
    IniFile ini(AppPath + QStringLiteral("/config.ini"));
    ini.writeInteger(QStringLiteral("Other"), QStringLiteral("MoreSoft"), 1);
    if (!ini.save())
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10001"),
                      QStringLiteral("未能写入 MoreSoft=1，重启的程序可能被单实例检查拒绝：") + ini.error());
    if (RestartProgramHook) {
        RestartProgramHook();
        return;
    }
    QCoreApplication::exit(0);
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}
