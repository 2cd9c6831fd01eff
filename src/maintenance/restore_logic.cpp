#include "restore_logic.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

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
#include "platform/files/ini_file.h"
#include "platform/files/zip_archive.h"

std::function<void()> RestartProgramHook;
std::function<void(RestoreStep)> RestoreStepHook;
int RestoreMaxMembers = 1000;
qint64 RestoreDiskReserve = -1;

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

// What failed, in the operator's words, with the path, then the library's text.
QString stepFailed(const QString &what, const QString &path, const QString &detail, qint64 bytesNeeded = 0)
{
    return what + QStringLiteral("“") + path + QStringLiteral("”失败：") + FileWriteReason(path, detail, bytesNeeded);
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
    case files::UnzipRefusal::Impossible:
        return member + QStringLiteral("记录的解压大小超出了任何磁盘的容量，备份文件已损坏或被改动");
    case files::UnzipRefusal::None:
        break;
    }
    return error;
}

const QString kNotOurs = QStringLiteral("不是本软件的数据文件");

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

void PurgeKeptDataCopies(int retentionDays, const QDate &today)
{
    if (retentionDays == 0)
        return;
    // Only the copies a restore kept, by the stamp in their names; the newest stays whatever
    // its age, so the data before the last restore can always be had back.
    const QRegularExpression kept("^" + QRegularExpression::escape(QFileInfo(DataFilePath()).completeBaseName())
                                  + "_(\\d{14})\\.db$");
    QMap<QString, QString> byStamp; // stamp -> file name, oldest first
    for (const QString &name : QDir(KeptDataFolder()).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = kept.match(name);
        if (m.hasMatch())
            byStamp.insert(m.captured(1), name);
    }
    const QString cutoff = today.addDays(-qint64(retentionDays)).toString(QStringLiteral("yyyyMMdd"));
    for (auto it = byStamp.cbegin(); it != byStamp.cend() && std::next(it) != byStamp.cend(); ++it)
        if (it.key().left(8) < cutoff)
            QFile::remove(KeptDataFolder() + it.value());
}

QString CheckRestorableDataFile(const QString &file)
{
    if (!db::isSqliteFile(file))
        return kNotOurs;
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
    // A version mark alone proves nothing: the file must hold every table and column the
    // program reads, or nobody could log in once it is in place.
    QString missing;
    try {
        missing = MissingSchemaPart(file, v);
    } catch (const std::exception &e) {
        return QStringLiteral("不是本软件的数据文件（") + QString::fromUtf8(e.what()) + QStringLiteral("）");
    }
    if (!missing.isEmpty())
        return QStringLiteral("不是本软件的数据文件（") + missing + QStringLiteral("）");
    return QString();
}

QString VerifyBackupFile(const QString &backupFile, QVector<RestoreEntry> &entries)
{
    entries.clear();
    const QString staging = StagingFolder();
    auto refuse = [&](const QString &text) {
        entries.clear();
        ClearStagingFolder();
        return text;
    };
    try {
        if (QDir(staging).exists())
            ClearStagingFolder();
        else
            QDir().mkpath(staging);
        const QFileInfo chosen(backupFile);
        const QString ext = chosen.suffix().toLower();
        if (ext == QLatin1String("bak")) {
            const QString staged = staging + chosen.fileName();
            QFile::remove(staged);
            const QString e = files::copyFileSynced(backupFile, staged);
            if (!e.isEmpty())
                return refuse(kVerifyFailed + stepFailed(QStringLiteral("复制备份文件到"), staged, e, chosen.size()));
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
            files::UnzipLimits limits;
            limits.maxMembers = RestoreMaxMembers;
            limits.reserve = stagingReserve(staging);
            limits.headCheck = [](const files::ZipMember &m, const QByteArray &head) {
                return isDataMember(m.name) ? dataHeadRefusal(head) : QString();
            };
            const QString e = files::unzipTo(backupFile, staging, {}, limits, &why);
            if (!e.isEmpty()) {
                if (why.kind != files::UnzipRefusal::None)
                    return refuse(kVerifyFailed + unpackRefusalText(why, e));
                qint64 unpacked = 0;
                for (const files::ZipMember &m : std::as_const(members))
                    unpacked += m.size;
                return refuse(kVerifyFailed + stepFailed(QStringLiteral("解压备份文件到"), staging, e, unpacked));
            }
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
    } catch (const std::bad_alloc &) {
        // The library's own word for it would reach the operator.
        return refuse(kVerifyFailed + QStringLiteral("内存不足，无法读取备份文件"));
    } catch (const std::exception &e) {
        return refuse(kVerifyFailed + QString::fromUtf8(e.what()));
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

// A name of this run for a file staged beside its target: "<target>.<pid>_<stamp>.restore".
// The process number tells a leftover of a killed run from the file of a run going on.
QString runTag()
{
    return QString::number(QCoreApplication::applicationPid()) + "_"
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

const QRegularExpression &stagedName()
{
    static const QRegularExpression re(QStringLiteral("\\.(\\d+)_\\d{17}\\.(restore|ready)(-wal|-shm|-journal)?$"));
    return re;
}

void reached(RestoreStep s)
{
    if (RestoreStepHook)
        RestoreStepHook(s);
}

// (staged, target) for every template of a restore.
using Pairs = QVector<QPair<QString, QString>>;

// What the next start needs to finish or undo a restore, kept from the restore's start until
// its outcome is in the system log: the restore's mark, which the restored data carries in its
// log row (so the file in place tells whether the data came back, wherever it lives), and the
// templates. Written again once every part is ready.
struct Journal
{
    QString started; // as the system log dates its rows; also names the copy of the old data
    QString source;  // the backup chosen
    qint64 mark = 0; // of a restore with a data file: the bill key of its log row, none but it
    Pairs templates;
    bool ready = false;
    // A journal of an earlier version, which replaced the data file by a rename: the data it
    // staged beside the data file (gone once renamed into place) and the copy it kept.
    QString legacyStaged, legacyKept;
};

QByteArray encoded(const QString &value) { return value.toUtf8().toPercentEncoding(); }
QString decoded(const QByteArray &value) { return QString::fromUtf8(QByteArray::fromPercentEncoding(value)); }

// A synced file renamed into place: the journal is there whole or not at all.
QString writeJournal(const Journal &j)
{
    QByteArray text = "started " + encoded(j.started) + "\nsource " + encoded(j.source) + '\n';
    if (j.mark != 0)
        text += "data " + QByteArray::number(j.mark) + '\n';
    for (const auto &p : j.templates)
        text += "template " + encoded(p.first) + ' ' + encoded(p.second) + '\n';
    if (j.ready)
        text += "ready\n";
    const QString part = RestoreJournalPath() + QStringLiteral(".part");
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush()) {
        const QString e = f.errorString();
        f.close();
        QFile::remove(part);
        return e;
    }
    f.close();
    const QString e = files::replaceFile(part, RestoreJournalPath());
    if (!e.isEmpty())
        QFile::remove(part);
    return e;
}

bool readJournal(Journal *j)
{
    QFile f(RestoreJournalPath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (w.size() == 2 && w[0] == "started")
            j->started = decoded(w[1]);
        else if (w.size() == 2 && w[0] == "source")
            j->source = decoded(w[1]);
        else if (w.size() == 2 && w[0] == "data")
            j->mark = w[1].toLongLong();
        else if (w.size() == 3 && w[0] == "data") {
            j->legacyStaged = decoded(w[1]);
            j->legacyKept = decoded(w[2]);
        } else if (w.size() == 3 && w[0] == "ready")
            j->ready = true;
        else if (w.size() == 3 && w[0] == "template")
            j->templates.push_back({decoded(w[1]), decoded(w[2])});
        else if (w.size() == 1 && w[0] == "ready")
            j->ready = true;
    }
    return !j->started.isEmpty();
}

void dropJournal()
{
    QFile::remove(RestoreJournalPath());
    files::syncFolder(AppPath);
}

// The copy of the data before the restore begun at `started`, in the kept-copies folder of
// the program folder as it is now (a copied folder finds its own).
QString keptCopyOf(const QString &started)
{
    const QDateTime at = QDateTime::fromString(started, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return KeptDataFolder() + QFileInfo(DataFilePath()).completeBaseName() + "_"
           + at.toString(QStringLiteral("yyyyMMddHHmmss")) + ".db";
}

// Puts the staged templates in place; answers the names of those that stayed out, with why.
QStringList placeTemplates(const Pairs &pairs)
{
    QStringList notPlaced;
    for (const auto &p : pairs) {
        const QString e = files::replaceFile(p.first, p.second);
        if (!e.isEmpty()) {
            QFile::remove(p.first);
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

// The backup's data made ready in a copy of the staged file: brought to this program's schema,
// given the backup-log rows of the live file whose archives are still on disk, and its own
// log row carrying the restore's mark, so that data and row arrive together.
void prepareData(const QString &copy, const QString &logText, qint64 mark)
{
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
    WriteMaintenanceLog(conn, logText, mark);
    tx.commit();
    // A file that stands alone: its log folded back before it is read by another connection.
    conn.exec(QStringLiteral("pragma wal_checkpoint(truncate)"));
}

// Under the write lock of the live file the copy of its data is taken (nothing can commit
// meanwhile, so it holds every note saved before), then the prepared file's pages take the
// place of the live file's in one commit. Other connections see the old data or the new; a kill
// leaves one of them.
void overwriteLiveData(const QString &prepared, const QString &kept)
{
    const QString live = DataFilePath();
    db::overwriteDatabase(live, prepared, [&] {
        reached(RestoreStep::Locked);
        ensureRoom(KeptDataFolder(), QFileInfo(live).size() + QFileInfo(prepared).size(),
                   QStringLiteral("保存恢复前的数据和写入恢复的数据"));
        try {
            db::copyDatabase(live, kept);
        } catch (const std::exception &e) {
            QFile::remove(kept);
            fail(stepFailed(QStringLiteral("保存恢复前的数据到"), kept, QString::fromUtf8(e.what()), QFileInfo(live).size()));
        }
        files::syncFolder(KeptDataFolder());
        reached(RestoreStep::Kept);
    });
}

} // namespace

QString RestoreJournalPath() { return AppPath + QStringLiteral("/restore.pending"); }

QString RestoreBackupFiles(const QVector<RestoreEntry> &ticked, const QString &backupFile, bool *dataReplaced)
{
    if (dataReplaced)
        *dataReplaced = false;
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
    const QString tag = runTag();
    const QString print = AppPath + QStringLiteral("/Print/");
    Journal journal;
    journal.started = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    journal.source = backupFile.isEmpty() ? (data ? data->name : QString()) : backupFile;
    const QString kept = keptCopyOf(journal.started);
    const QString prepared = data ? data->path + "." + tag + QStringLiteral(".ready") : QString();
    if (data)
        journal.mark = restoreMark();
    for (const RestoreEntry *t : std::as_const(templates)) {
        const QString target = print + QFileInfo(t->name).fileName();
        journal.templates.push_back({target + "." + tag + QStringLiteral(".restore"), target});
    }
    QString logText = QStringLiteral("【恢复数据】备份文件：") + journal.source;
    const QString dataText = data ? QStringLiteral("，数据文件：") + data->name + QStringLiteral("，恢复前的数据保存为：") + kept : QString();
    auto templatesText = [](qsizetype n) { return n > 0 ? QStringLiteral("，打印样式%1个").arg(n) : QString(); };
    bool replaced = false;
    bool placed = false;
    QString result;
    try {
        QString e = writeJournal(journal);
        if (!e.isEmpty())
            fail(stepFailed(QStringLiteral("写入恢复记录"), RestoreJournalPath(), e));
        reached(RestoreStep::Begun);
        // Every part is made ready first, so that a failure up to the overwrite replaces nothing.
        if (!templates.isEmpty() && !QDir().mkpath(print))
            fail(QStringLiteral("无法创建打印样式文件夹“") + print + QStringLiteral("”"));
        for (qsizetype i = 0; i < templates.size(); ++i) {
            const QString &part = journal.templates[i].first;
            const qint64 size = QFileInfo(templates[i]->path).size();
            ensureRoom(print, size, QStringLiteral("复制打印样式“") + QFileInfo(part).fileName() + QStringLiteral("”"));
            e = files::copyFileSynced(templates[i]->path, part);
            if (!e.isEmpty())
                fail(stepFailed(QStringLiteral("复制打印样式到"), part, e, size));
            // A new template is readable as the shipped ones are; one replaced keeps its mode.
            if (!QFileInfo::exists(journal.templates[i].second))
                QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther);
        }
        reached(RestoreStep::TemplatesStaged);
        if (data) {
            // What goes in is checked, in a copy of its own: a restore that fails leaves the
            // staged file as it was, for another try.
            const qint64 size = QFileInfo(data->path).size();
            ensureRoom(QFileInfo(data->path).absolutePath(), size, QStringLiteral("准备恢复的数据文件"));
            e = files::copyFileSynced(data->path, prepared);
            if (!e.isEmpty())
                fail(stepFailed(QStringLiteral("复制数据文件到"), prepared, e, size));
            // The engine copies pages into a file in write-ahead mode only at its own page size.
            // (A live file too damaged to tell takes the backup's pages as they are.)
            int livePage = 0;
            try {
                livePage = db::pageSizeOf(DataFilePath());
            } catch (const std::exception &) {
            }
            if (livePage > 0)
                db::setPageSize(prepared, livePage);
            const QString why = CheckRestorableDataFile(prepared);
            if (!why.isEmpty())
                fail(why);
            if (!QDir().mkpath(KeptDataFolder()))
                fail(QStringLiteral("无法创建文件夹“") + KeptDataFolder() + QStringLiteral("”"));
            prepareData(prepared, logText + dataText + templatesText(templates.size()), journal.mark);
            reached(RestoreStep::DataStaged);
        }
        // From here the next start finishes a restore of templates only.
        journal.ready = true;
        e = writeJournal(journal);
        if (!e.isEmpty())
            fail(stepFailed(QStringLiteral("写入恢复记录"), RestoreJournalPath(), e));
        reached(RestoreStep::Ready);
        if (data) {
            try {
                overwriteLiveData(prepared, kept);
            } catch (const db::DbError &x) {
                QFile::remove(kept);
                fail(QStringLiteral("写入数据文件“") + DataFilePath() + QStringLiteral("”失败：")
                     + FileWriteReason(DataFilePath(), QString::fromUtf8(x.what()), QFileInfo(prepared).size()));
            } catch (...) {
                QFile::remove(kept);
                throw;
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
        logText += dataText + templatesText(templates.size() - notPlaced.size());
        if (!notPlaced.isEmpty()) {
            const QString list = notPlaced.join(QStringLiteral("、"));
            logText += QStringLiteral("，未能恢复的打印样式：") + list;
            if (replaced) {
                result = QStringLiteral("数据已恢复，但以下打印样式未能恢复：") + list + QStringLiteral("。系统将重启！");
            } else {
                result = kRestoreFailed + QStringLiteral("以下打印样式未能恢复：") + list
                         + (notPlaced.size() < templates.size() ? QStringLiteral("；其余打印样式已恢复") : QString());
            }
        }
    } catch (const std::exception &x) {
        result = kRestoreFailed + QString::fromUtf8(x.what());
        for (const auto &p : std::as_const(journal.templates))
            QFile::remove(p.first);
    }
    if (data)
        removeWithSideFiles(prepared);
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
    if (logged)
        dropJournal();
    return result;
}

QString FinishInterruptedRestore()
{
    QString told;
    Journal j;
    if (QFileInfo::exists(RestoreJournalPath()) && readJournal(&j)) {
        const bool legacy = !j.legacyStaged.isEmpty();
        const bool hasData = j.mark != 0 || legacy;
        const QString kept = legacy ? j.legacyKept : keptCopyOf(j.started);
        const QString backup = QStringLiteral("备份文件“") + j.source + QStringLiteral("”");
        bool done = false, logged = false, known = true;
        try {
            // The data in place tells by the mark it carries, wherever the file lies.
            done = legacy ? j.ready && !QFileInfo::exists(j.legacyStaged) : hasData ? carriesMark(j.mark) : j.ready;
            logged = done && hasData && !legacy ? true : restoreLoggedSince(j.started);
        } catch (const std::exception &e) {
            // The file cannot tell now: everything stays for the next start.
            WriteErrorLog(0, -1, -1, QStringLiteral("L_10002"), QString::fromUtf8(e.what()));
            known = false;
        }
        if (known && done) {
            // The data file came back (or only templates were restored, all of them staged):
            // the templates of the same backup follow.
            Pairs left;
            for (const auto &p : std::as_const(j.templates))
                if (QFileInfo::exists(p.first))
                    left.push_back(p);
            const QStringList notPlaced = placeTemplates(left);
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
                        + notPlaced.join(QStringLiteral("、"));
            if (hasData)
                told += QStringLiteral("（恢复前的数据保存在“") + kept + QStringLiteral("”）");
            told += QStringLiteral("。");
        } else if (known) {
            // Nothing was replaced: what the restore staged goes, with the copy of the data it
            // may have begun.
            for (const auto &p : std::as_const(j.templates))
                QFile::remove(p.first);
            // (An earlier version's copy is the unchanged data, or a second name of the data
            // file itself: that name goes, the data file stays.)
            if (legacy)
                removeWithSideFiles(j.legacyStaged);
            if (hasData)
                QFile::remove(kept);
            told = QStringLiteral("上次恢复数据未完成，数据未改变：程序在恢复") + backup
                   + QStringLiteral("时中断，数据文件和打印样式都没有被替换。");
        }
        if (known && (logged || WriteMaintenanceLog(QStringLiteral("【恢复数据】") + told)))
            dropJournal();
    }
    // Files staged by restores that did not end: templates in the print folder, prepared data
    // in the staging folder (and data staged beside the data file by earlier versions).
    for (const QString &folder : {AppPath + QStringLiteral("/"), AppPath + QStringLiteral("/Print/"), StagingFolder()})
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            const QRegularExpressionMatch m = stagedName().match(name);
            if (m.hasMatch() && !files::processRuns(m.captured(1).toLongLong()))
                removeWithSideFiles(folder + name);
        }
    QFile::remove(RestoreJournalPath() + QStringLiteral(".part"));
    return told;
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
