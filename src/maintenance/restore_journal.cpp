#include "restore_journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "restore_logic.h"
#include "core/conn_pool.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "platform/files/file_swap.h"
#include "platform/files/held_temp.h"

namespace restorejournal {

namespace {

QByteArray encoded(const QString &value) { return value.toUtf8().toPercentEncoding(); }
QString decoded(const QByteArray &value) { return QString::fromUtf8(QByteArray::fromPercentEncoding(value)); }

// A journal names a few dozen files at most; a larger file is no journal of ours.
constexpr qint64 kMaxJournalBytes = 1 << 20;

const QRegularExpression &newRun()
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{12}$"));
    return re;
}

const QRegularExpression &oldRun()
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,10}_\\d{17}$"));
    return re;
}

// The file name of `path` when it lies in a folder named `folder` (any folder when empty): the
// writer's program folder may lie elsewhere (another PC reaches the share by its own path), so
// the name is taken into this one. "" otherwise.
QString nameIn(const QString &path, const QString &folder = QString())
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 2 || (!folder.isEmpty() && parts.at(parts.size() - 2) != folder))
        return QString();
    return parts.last();
}

// A template's file name as the restore takes it from a backup: a plain name ending ".rpt".
bool isTemplateName(const QString &name)
{
    return name.size() > 4 && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
           && !name.contains(QChar(0)) && name.endsWith(QLatin1String(".rpt"), Qt::CaseInsensitive);
}

// Whether `path` is (by its name or through a link or a second name) one of the three database
// files or one of their side files: no journal line may name them.
bool isLiveFile(const QString &path)
{
    struct stat a;
    const bool there = ::stat(QFile::encodeName(path).constData(), &a) == 0;
    const QString real = files::resolvedPath(path);
    for (const QString &live : {DataFilePath(), GridCfgFilePath(), UpdateCfgFilePath()})
        for (const char *side : {"", "-journal", "-wal", "-shm"}) {
            const QString file = live + QLatin1String(side);
            if (files::resolvedPath(file) == real)
                return true;
            struct stat b;
            if (there && ::stat(QFile::encodeName(file).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
                return true;
        }
    return false;
}

// The line as the error log can show it.
QString shown(const QByteArray &line)
{
    QString text;
    for (const QChar c : QString::fromUtf8(line.left(512)))
        text += c.isPrint() ? c : QChar(u'?');
    return text;
}

// Takes a run for the files the journal names: its own in a journal "restore.pending.<run>", the
// first one its names carry in an earlier version's; false when `run` is no other.
bool sameRun(QString *tag, const QString &run)
{
    if (tag->isEmpty() && oldRun().match(run).hasMatch())
        *tag = run;
    return *tag == run;
}

} // namespace

QString write(const Journal &j)
{
    QByteArray text = "owner " + encoded(j.host) + ' ' + QByteArray::number(j.pid) + "\ntag " + encoded(j.tag)
                      + "\nstarted " + encoded(j.started) + "\nsource " + encoded(j.source) + '\n';
    if (!j.kept.isEmpty())
        text += "kept " + encoded(j.kept) + '\n';
    if (j.mark != 0)
        text += "data " + QByteArray::number(j.mark) + '\n';
    for (const auto &p : j.templates)
        text += "template " + encoded(p.first) + ' ' + encoded(p.second) + '\n';
    if (!j.keptPrint.isEmpty())
        text += "keptprint " + encoded(j.keptPrint) + '\n';
    if (j.ready)
        text += "ready\n";
    if (j.undone)
        text += "undone\n";
    const QString part = j.path + QStringLiteral(".part");
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush()) {
        const QString e = f.errorString();
        f.close();
        QFile::remove(part);
        return e;
    }
    f.close();
    const QString e = files::replaceFile(part, j.path);
    if (!e.isEmpty())
        QFile::remove(part);
    return e;
}

namespace {

// The stamp of the copies kept by the restore begun at `started`; "" when it is no time.
QString stampOf(const QString &started)
{
    return QDateTime::fromString(started, QStringLiteral("yyyy-MM-dd hh:mm:ss")).toString(QStringLiteral("yyyyMMddHHmmss"));
}

bool numberedName(const QString &name, const QString &base, const QString &stamp, const QString &ending)
{
    if (stamp.isEmpty())
        return false;
    static const QRegularExpression number(QStringLiteral("^(_[1-9]\\d{0,3})?$"));
    const QString first = base + stamp;
    return name.startsWith(first) && name.endsWith(ending)
           && number.match(name.mid(first.size(), name.size() - first.size() - ending.size())).hasMatch();
}

} // namespace

bool isKeptCopyName(const QString &name, const QString &started)
{
    return numberedName(name, QFileInfo(DataFilePath()).completeBaseName() + QLatin1Char('_'), stampOf(started),
                        QStringLiteral(".db"));
}

bool isKeptTemplatesName(const QString &name, const QString &started)
{
    return numberedName(name, KeptTemplatesPrefix(), stampOf(started), QString());
}

bool read(const QString &path, Journal *j, bool logOutOfForm)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *j = Journal();
    j->path = path;
    const QByteArray text = f.read(kMaxJournalBytes + 1);
    if (text.size() > kMaxJournalBytes)
        return false;
    const QString run = runOf(path);
    if (newRun().match(run).hasMatch())
        j->tag = run;
    const QString print = AppPath + QStringLiteral("/Print/");
    const QString keptFolder = QDir(KeptDataFolder()).dirName();
    const QString dataName = QFileInfo(DataFilePath()).fileName();
    QStringList outOfForm;
    // Checked against the start time once every line is read.
    QString kept, keptPrint, legacyStaged, legacyKept;
    bool hasKept = false, hasKeptPrint = false;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        bool taken = true;
        if (w.size() == 3 && w[0] == "owner") {
            j->host = decoded(w[1]);
            j->pid = w[2].toLongLong();
        } else if (w.size() == 2 && w[0] == "tag") {
            // The run is the journal's own (the files it stages carry it); an earlier version's
            // journal has none beyond the names it holds.
        } else if (w.size() == 2 && w[0] == "kept") {
            kept = decoded(w[1]);
            hasKept = true;
        } else if (w.size() == 2 && w[0] == "started") {
            j->started = decoded(w[1]);
        } else if (w.size() == 2 && w[0] == "source") {
            j->source = decoded(w[1]);
        } else if (w.size() == 2 && w[0] == "data") {
            j->mark = w[1].toLongLong();
            taken = j->mark != 0;
        } else if (w.size() == 3 && w[0] == "data") {
            // An earlier version's: the data staged beside the data file, the copy it kept.
            const QString staged = nameIn(decoded(w[1]));
            const QString prefix = dataName + QLatin1Char('.'), suffix = QStringLiteral(".restore");
            taken = staged.startsWith(prefix) && staged.endsWith(suffix)
                    && sameRun(&j->tag, staged.mid(prefix.size(), staged.size() - prefix.size() - suffix.size()))
                    && !isLiveFile(AppPath + QLatin1Char('/') + staged);
            legacyKept = nameIn(decoded(w[2]), keptFolder);
            taken = taken && !legacyKept.isEmpty();
            if (taken)
                legacyStaged = AppPath + QLatin1Char('/') + staged;
        } else if ((w.size() == 3 || w.size() == 1) && w[0] == "ready") {
            j->ready = true;
        } else if (w.size() == 3 && w[0] == "template") {
            const QString name = nameIn(decoded(w[2]), QStringLiteral("Print"));
            const QString staged = nameIn(decoded(w[1]), QStringLiteral("Print"));
            const QString prefix = name + QLatin1Char('.'), suffix = QStringLiteral(".restore");
            taken = isTemplateName(name) && staged.startsWith(prefix) && staged.endsWith(suffix)
                    && sameRun(&j->tag, staged.mid(prefix.size(), staged.size() - prefix.size() - suffix.size()));
            if (taken) {
                const QPair<QString, QString> p{print + staged, print + name};
                taken = !isLiveFile(p.first) && !isLiveFile(p.second) && !j->templates.contains(p);
                if (taken)
                    j->templates.push_back(p);
            }
        } else if (w.size() == 2 && w[0] == "keptprint") {
            keptPrint = decoded(w[1]);
            hasKeptPrint = true;
        } else if (w.size() == 1 && w[0] == "undone") {
            j->undone = true;
        } else {
            taken = line.trimmed().isEmpty();
        }
        if (!taken)
            outOfForm << shown(line);
    }
    // The copies a restore keeps carry the stamp of its start: none of another restore's.
    auto keptCopy = [&](const QString &name) { return isKeptCopyName(name, j->started) && !isLiveFile(KeptDataFolder() + name); };
    if (hasKept && keptCopy(kept))
        j->kept = kept;
    else if (hasKept)
        outOfForm << QStringLiteral("kept ") + shown(kept.toUtf8());
    if (hasKeptPrint && isKeptTemplatesName(keptPrint, j->started))
        j->keptPrint = keptPrint;
    else if (hasKeptPrint)
        outOfForm << QStringLiteral("keptprint ") + shown(keptPrint.toUtf8());
    if (!legacyStaged.isEmpty() && keptCopy(legacyKept)) {
        j->legacyStaged = legacyStaged;
        j->legacyKept = KeptDataFolder() + legacyKept;
    } else if (!legacyStaged.isEmpty()) {
        outOfForm << QStringLiteral("data ") + shown(legacyKept.toUtf8());
    }
    if (logOutOfForm && !outOfForm.isEmpty())
        WriteErrorLog(0, -1, -1, QStringLiteral("L_10002"),
                      QStringLiteral("恢复记录“") + path + QStringLiteral("”中以下内容不是本软件写下的形式，已忽略：")
                          + outOfForm.join(QStringLiteral("；")));
    return !j->started.isEmpty();
}

bool namesWork(const Journal &j)
{
    return j.mark != 0 || !j.legacyStaged.isEmpty() || !j.templates.isEmpty() || !j.kept.isEmpty() || !j.keptPrint.isEmpty();
}

void drop(const Journal &j)
{
    QFile::remove(j.path);
    files::syncFolder(AppPath);
}

QString lockOf(const QString &journal) { return files::lockFileOf(journal); }

QString runOf(const QString &journal)
{
    const QString name = QFileInfo(journal).fileName();
    const QString base = QStringLiteral("restore.pending.");
    return name.startsWith(base) ? name.mid(base.size()) : QString();
}

const QRegularExpression &stagedName()
{
    static const QRegularExpression re(
        QStringLiteral("\\.(\\d+_\\d{17}|[0-9a-f]{12})\\.(restore|ready)(-wal|-shm|-journal)?$"));
    return re;
}

} // namespace restorejournal

QString RestoreJournalPath() { return AppPath + QStringLiteral("/restore.pending"); }

QStringList RestoreJournals()
{
    QStringList out;
    const QRegularExpression own(QStringLiteral("^restore\\.pending(\\.[0-9a-f]{12})?$"));
    for (const QString &name : QDir(AppPath).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (own.match(name).hasMatch())
            out << AppPath + QLatin1Char('/') + name;
    return out;
}

QString RunningRestoreOwnerText()
{
    QStringList owners;
    for (const QString &path : RestoreJournals()) {
        restorejournal::Journal j;
        if (!restorejournal::read(path, &j, false) || !files::heldByItsRun(restorejournal::lockOf(path)))
            continue;
        QString host;
        for (const QChar c : std::as_const(j.host))
            if (c.isPrint())
                host += c;
        // A name the wait box could not wrap (one word of wide letters) is cut short.
        if (host.size() > 12)
            host = host.left(12) + QStringLiteral("…");
        const QString owner = QStringLiteral("电脑“%1”上的程序（进程%2）").arg(host).arg(j.pid);
        if (!owners.contains(owner))
            owners << owner;
    }
    return owners.join(QStringLiteral("、"));
}
