#include "restore_logic.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <stdexcept>

#include "backup_data.h"
#include "data_file_schema.h"
#include "maintenance_log.h"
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
int RestoreBusyMs = 10000;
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

const QString kRestoreTargetDef = QStringLiteral("RestoreTarget");

// Into the file about to be put in place: the backup-log rows it lacks (a second try finds
// them there already). On a definition of its own, dropped with the others before the swap.
void carryBakLogRows(const QString &file, const QVector<BakLogRow> &carried)
{
    db::ConnectionPool::instance().addDefinition(kRestoreTargetDef, file);
    // The file is closed again whatever happens: it is renamed next, into place or back.
    struct CloseAfter
    {
        ~CloseAfter() { db::ConnectionPool::instance().closeAll(); }
    } closeAfter;
    db::Connection conn(kRestoreTargetDef);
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
    tx.commit();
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
    static const QRegularExpression re(QStringLiteral("\\.(\\d+)_\\d{17}\\.restore$"));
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
// its outcome is in the system log. Written again once every part is ready, with the device
// and inode of the staged data file: the live file has them once the swap is done.
struct Journal
{
    QString started; // as the system log dates its rows
    QString source;  // the backup chosen
    QString stagedData, kept; // the data file beside the live one, the copy of the live one
    Pairs templates;
    bool ready = false;
    qulonglong dev = 0, ino = 0;
};

bool fileId(const QString &path, qulonglong *dev, qulonglong *ino)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *dev = qulonglong(st.st_dev);
    *ino = qulonglong(st.st_ino);
    return true;
}

bool sameFile(const QString &a, const QString &b)
{
    qulonglong da = 0, ia = 0, db = 0, ib = 0;
    return fileId(a, &da, &ia) && fileId(b, &db, &ib) && da == db && ia == ib;
}

QByteArray encoded(const QString &value) { return value.toUtf8().toPercentEncoding(); }
QString decoded(const QByteArray &value) { return QString::fromUtf8(QByteArray::fromPercentEncoding(value)); }

// A synced file renamed into place: the journal is there whole or not at all.
QString writeJournal(const Journal &j)
{
    QByteArray text = "started " + encoded(j.started) + "\nsource " + encoded(j.source) + '\n';
    if (!j.stagedData.isEmpty())
        text += "data " + encoded(j.stagedData) + ' ' + encoded(j.kept) + '\n';
    for (const auto &p : j.templates)
        text += "template " + encoded(p.first) + ' ' + encoded(p.second) + '\n';
    if (j.ready)
        text += "ready " + QByteArray::number(j.dev) + ' ' + QByteArray::number(j.ino) + '\n';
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
        else if (w.size() == 3 && w[0] == "data") {
            j->stagedData = decoded(w[1]);
            j->kept = decoded(w[2]);
        } else if (w.size() == 3 && w[0] == "template")
            j->templates.push_back({decoded(w[1]), decoded(w[2])});
        else if (w.size() == 3 && w[0] == "ready") {
            j->ready = true;
            j->dev = w[1].toULongLong();
            j->ino = w[2].toULongLong();
        }
    }
    return true;
}

void dropJournal()
{
    QFile::remove(RestoreJournalPath());
    files::syncFolder(AppPath);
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

// Whether the restore begun at `started` wrote its row into the file now in place.
bool restoreLoggedSince(const QString &started)
{
    try {
        db::Connection conn(DbConnDefName);
        return conn.scalar(QStringLiteral("select count(*) from xt_log where logflag=100 and opdate>=?1 and "
                                          "substr(opcontent,1,6)=?2"),
                           {started, QStringLiteral("【恢复数据】")})
                   .toInt()
               > 0;
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10002"), QString::fromUtf8(e.what()));
        return false;
    }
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
    const QString live = DataFilePath();
    const QString beside = live + "." + tag + QStringLiteral(".restore");
    const QString print = AppPath + QStringLiteral("/Print/");
    Journal journal;
    journal.started = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    journal.source = backupFile.isEmpty() ? (data ? data->name : QString()) : backupFile;
    if (data) {
        journal.stagedData = beside;
        journal.kept = KeptDataFolder() + QFileInfo(live).completeBaseName() + "_"
                       + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + ".db";
    }
    for (const RestoreEntry *t : std::as_const(templates)) {
        const QString target = print + QFileInfo(t->name).fileName();
        journal.templates.push_back({target + "." + tag + QStringLiteral(".restore"), target});
    }
    QString logText = QStringLiteral("【恢复数据】备份文件：") + journal.source;
    bool poolCleared = false;
    bool swapped = false;
    bool placed = false;
    QString result;
    try {
        QString e = writeJournal(journal);
        if (!e.isEmpty())
            fail(stepFailed(QStringLiteral("写入恢复记录"), RestoreJournalPath(), e));
        reached(RestoreStep::Begun);
        // Every part is made ready first, so that a failure up to the swap replaces nothing.
        if (!templates.isEmpty() && !QDir().mkpath(print))
            fail(QStringLiteral("无法创建打印样式文件夹“") + print + QStringLiteral("”"));
        for (qsizetype i = 0; i < templates.size(); ++i) {
            const QString &part = journal.templates[i].first;
            e = files::copyFileSynced(templates[i]->path, part);
            if (!e.isEmpty())
                fail(stepFailed(QStringLiteral("复制打印样式到"), part, e, QFileInfo(templates[i]->path).size()));
            // A new template is readable as the shipped ones are; one replaced keeps its mode.
            if (!QFileInfo::exists(journal.templates[i].second))
                QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther);
        }
        reached(RestoreStep::TemplatesStaged);
        if (data) {
            // The new file is written beside the live one, synced and checked there: what is
            // checked is what goes into place.
            removeWithSideFiles(beside);
            if (::rename(QFile::encodeName(data->path).constData(), QFile::encodeName(beside).constData()) != 0) {
                e = files::copyFileSynced(data->path, beside);
                if (!e.isEmpty())
                    fail(stepFailed(QStringLiteral("复制数据文件到"), beside, e, QFileInfo(data->path).size()));
            }
            const QString why = CheckRestorableDataFile(beside);
            if (!why.isEmpty())
                fail(why);
            if (!QDir().mkpath(KeptDataFolder()))
                fail(QStringLiteral("无法创建文件夹“") + KeptDataFolder() + QStringLiteral("”"));
            reached(RestoreStep::DataStaged);
            carryBakLogRows(beside, liveBakLogRows());
            // Every pooled connection goes (the one on the new file too, which folds its log
            // back); none is lent out until the pool is set up again.
            db::ConnectionPool::instance().clearDefinitions();
            poolCleared = true;
            for (const QString &s : kSideSuffixes)
                QFile::remove(beside + s);
            if (!fileId(beside, &journal.dev, &journal.ino))
                fail(QStringLiteral("无法读取“") + beside + QStringLiteral("”：") + QString::fromLocal8Bit(std::strerror(errno)));
        }
        // From here the next start finishes the restore once the data file is in place.
        journal.ready = true;
        e = writeJournal(journal);
        if (!e.isEmpty())
            fail(stepFailed(QStringLiteral("写入恢复记录"), RestoreJournalPath(), e));
        reached(RestoreStep::Ready);
        if (data) {
            try {
                db::ExclusiveDatabase current(live, RestoreBusyMs);
                e = files::replaceFile(beside, live, journal.kept, kSideSuffixes);
            } catch (const std::exception &x) {
                fail(QStringLiteral("数据文件“") + live + QStringLiteral("”正被其他程序或窗口使用，请关闭后再试（")
                     + QString::fromUtf8(x.what()) + QStringLiteral("）"));
            }
            if (!e.isEmpty())
                fail(stepFailed(QStringLiteral("替换数据文件"), live, e));
            swapped = true;
            if (dataReplaced)
                *dataReplaced = true;
            logText += QStringLiteral("，数据文件：") + data->name + QStringLiteral("，恢复前的数据保存为：") + journal.kept;
            reached(RestoreStep::Swapped);
        }
        // Each template goes in by one rename: it fails only in rare cases, and then what did
        // come back is said.
        const QStringList notPlaced = placeTemplates(journal.templates);
        placed = true;
        reached(RestoreStep::TemplatesPlaced);
        if (templates.size() > notPlaced.size())
            logText += QStringLiteral("，打印样式%1个").arg(templates.size() - notPlaced.size());
        if (!notPlaced.isEmpty()) {
            const QString list = notPlaced.join(QStringLiteral("、"));
            logText += QStringLiteral("，未能恢复的打印样式：") + list;
            if (swapped) {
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
        if (data && QFile::exists(beside)) // back where it was staged, for another try
            if (::rename(QFile::encodeName(beside).constData(), QFile::encodeName(data->path).constData()) != 0)
                QFile::remove(beside);
        // A swap that failed after the live file was linked under the copy's name made no copy.
        if (data && sameFile(journal.kept, live))
            QFile::remove(journal.kept);
    }
    if (poolCleared)
        InitConnectionPool();
    // Into the file now in place (the restored one, or the old one after a failure), and only
    // then is the journal dropped: a restore the program's end cuts short is always told.
    WriteMaintenanceLog(result.isEmpty() || placed ? logText
                                                   : logText + QStringLiteral("，恢复失败：") + result.mid(kRestoreFailed.size()));
    reached(RestoreStep::Logged);
    dropJournal();
    return result;
}

QString FinishInterruptedRestore()
{
    QString told;
    Journal j;
    if (QFileInfo::exists(RestoreJournalPath()) && readJournal(&j)) {
        const bool hasData = !j.stagedData.isEmpty();
        qulonglong dev = 0, ino = 0;
        const bool done = j.ready && (!hasData || (fileId(DataFilePath(), &dev, &ino) && dev == j.dev && ino == j.ino));
        const QString backup = QStringLiteral("备份文件“") + j.source + QStringLiteral("”");
        if (done) {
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
                told += QStringLiteral("（恢复前的数据保存在“") + j.kept + QStringLiteral("”）");
            told += QStringLiteral("。");
        } else {
            // Nothing was replaced: what the restore staged goes, and the live file's link
            // under the copy's name, made just before a swap that did not come.
            for (const auto &p : std::as_const(j.templates))
                QFile::remove(p.first);
            if (hasData) {
                removeWithSideFiles(j.stagedData);
                if (sameFile(j.kept, DataFilePath()))
                    QFile::remove(j.kept);
            }
            told = QStringLiteral("上次恢复数据未完成，数据未改变：程序在恢复") + backup
                   + QStringLiteral("时中断，数据文件和打印样式都没有被替换。");
        }
        if (!restoreLoggedSince(j.started))
            WriteMaintenanceLog(QStringLiteral("【恢复数据】") + told);
        dropJournal();
    }
    // Files staged by restores that did not end, beside the data file and the templates.
    for (const QString &folder : {AppPath + QStringLiteral("/"), AppPath + QStringLiteral("/Print/")})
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
