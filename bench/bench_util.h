#pragma once
// What the benchmark programs share: failing fast on an SQLite error while building their data,
// timings as median/min/max of several runs, and the data folder they build once and reuse.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "core/globals.h"
#include "core/conn_pool.h"
#include "platform/db/connection.h"

namespace bench {

inline void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(1);
    }
}

inline void exec(sqlite3 *h, const char *sql) { check(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), h, sql); }

inline void bindText(sqlite3_stmt *st, int i, const QByteArray &b)
{
    sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

inline void bindText(sqlite3_stmt *st, int i, const QString &s) { bindText(st, i, s.toUtf8()); }

inline void bindText(sqlite3_stmt *st, int i, const char *s) { bindText(st, i, QByteArray(s)); }

struct Timing
{
    double median = 0, min = 0, max = 0;
};

// Median, min and max of run times in ms (zeros when nothing was timed: a count every run was
// left out of, or no run asked for).
inline Timing TimingOf(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

inline Timing measure(int runs, const std::function<void()> &fn)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return TimingOf(std::move(ms));
}

inline double median(std::vector<double> v) { return TimingOf(std::move(v)).median; }

// The names of a file's indexes, sorted and joined. A file that cannot be read (busy beyond the
// wait, missing, no database) ends the bench with the reason: it is no file with other indexes.
inline QString IndexNames(const QString &file)
{
    sqlite3 *h = nullptr;
    QString names;
    int rc = sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(h, 60000);
        rc = sqlite3_prepare_v2(h, "select group_concat(name) from (select name from sqlite_master where type='index' "
                                   "and sql is not null order by name)", -1, &st, nullptr);
    }
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char *v = sqlite3_column_text(st, 0);
        names = QString::fromUtf8(v ? reinterpret_cast<const char *>(v) : "");
    }
    if (rc != SQLITE_ROW) {
        std::fprintf(stderr, "cannot read the indexes of %s: %s\n", qPrintable(file), h ? sqlite3_errmsg(h) : "out of memory");
        std::exit(1);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return names;
}

// The program never runs ANALYZE, so a plant's file has no statistics: a file built by an
// older bench that ran it loses them here, and the benches measure the plans users get.
inline void DropStatistics(const QString &file)
{
    sqlite3 *h = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &h), h, "open");
    sqlite3_busy_timeout(h, 60000);
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(h, "select group_concat(name) from sqlite_master where name like 'sqlite\\_stat%' escape '\\'",
                             -1, &st, nullptr), h, "statistics");
    check(sqlite3_step(st), h, "statistics");
    const QString names = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (!names.isEmpty()) {
        for (const QString &n : names.split(','))
            exec(h, ("drop table " + n).toUtf8().constData());
        std::fprintf(stderr, "Dropped the statistics (%s) an older bench left in %s\n", qPrintable(names), qPrintable(file));
    }
    sqlite3_close(h);
}

// Benches may run at once on one folder: each holds a shared lock on the folder's lock file
// while it runs, and only one that holds it alone replaces files there. True when this process
// is alone (its lock then exclusive until ShareBenchFolder); otherwise waits until no bench is
// preparing the folder and returns false, holding a shared lock.
inline int &BenchFolderLock()
{
    static int fd = -1;
    return fd;
}
inline bool LockBenchFolder(const QString &dir)
{
    int &fd = BenchFolderLock();
    fd = ::open(QFile::encodeName(dir + "/.bench_lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open %s/.bench_lock: %s\n", qPrintable(dir), std::strerror(errno));
        std::exit(1);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (::flock(fd, LOCK_SH) != 0) {
        std::fprintf(stderr, "cannot lock %s/.bench_lock: %s\n", qPrintable(dir), std::strerror(errno));
        std::exit(1);
    }
    return false;
}
inline void ShareBenchFolder() { ::flock(BenchFolderLock(), LOCK_SH); }

// Makes `dir` the program folder with fresh copies of the shipped settings files. The data file
// is kept from an earlier run when it was completed and holds the shipped file's indexes (its
// statistics dropped); otherwise (or with `rebuild`) a fresh copy of the shipped one is filled by
// `fill`. Returns the data file's path. A bench started while another runs on the folder uses
// the files as they are, and ends when the data file would have to be built again: files in use
// are never replaced.
inline QString PrepareBenchFolder(const QString &dir, bool rebuild, const std::function<void(const QString &)> &fill)
{
    // The program's first connection switches the library's memory statistics off, which only
    // works before the library starts: the bench's own opens below must not come first, or its
    // process would time the program with a global lock on every allocation it does not have.
    sqlite3_close(db::openSqliteFile(QStringLiteral(":memory:")));
    QDir().mkpath(dir);
    AppPath = dir;
    const bool alone = LockBenchFolder(dir);
    const QString shipped = QStringLiteral(KMX_SHIPPED_DIR);
    if (alone)
        for (const char *n : {"TP_gridcfg12.1.db", "TP_updatecfg12.1.db"}) {
            QFile::remove(dir + "/" + n);
            QFile::copy(shipped + "/" + n, dir + "/" + n);
        }
    const QString data = DataFilePath();
    // A file built from an older schema would time that schema's plans: its indexes must be the
    // shipped file's.
    if (!rebuild && QFile::exists(data + ".complete") && IndexNames(data) != IndexNames(shipped + "/TP_datacfg12.1.db")) {
        std::fprintf(stderr, "The indexes of %s differ from the shipped data file's: building it again\n", qPrintable(data));
        rebuild = true;
    }
    rebuild = rebuild || !QFile::exists(data + ".complete");
    if (rebuild && !alone) {
        std::fprintf(stderr, "%s is in use by another bench: it is built again only when no other bench runs there\n",
                     qPrintable(data));
        std::exit(1);
    }
    if (rebuild) {
        for (const QString &s : {QString(), QString("-wal"), QString("-shm"), QString(".complete")})
            QFile::remove(data + s);
        QFile::copy(shipped + "/TP_datacfg12.1.db", data);
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner);
        fill(data);
        QFile(data + ".complete").open(QIODevice::WriteOnly);
    }
    if (alone) {
        DropStatistics(data);
        ShareBenchFolder();
    }
    return data;
}

// The options every bench program reads: --rebuild, --dir DIR (default: `dirName` in the
// current folder), its number option `countOption` (e.g. "--runs", value at least `minCount`)
// and its own flags (any other word, e.g. "--as-written"). Unknown words are ignored.
struct Options
{
    QString dir;
    bool rebuild = false;
    qint64 count = 0;
    QSet<QString> flags;
    bool has(const char *flag) const { return flags.contains(QString::fromLatin1(flag)); }
};

inline Options ParseOptions(int argc, char **argv, const char *dirName, const char *countOption = nullptr,
                            qint64 count = 0, qint64 minCount = LLONG_MIN)
{
    Options o;
    o.dir = QDir::currentPath() + "/" + dirName;
    o.count = count;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == "--rebuild")
            o.rebuild = true;
        else if (a == "--dir" && i + 1 < argc)
            o.dir = QString::fromLocal8Bit(argv[++i]);
        else if (countOption && a == QLatin1String(countOption) && i + 1 < argc)
            o.count = std::max(minCount, QString::fromLocal8Bit(argv[++i]).toLongLong());
        else
            o.flags.insert(a);
    }
    return o;
}

// Runs a data file's generator and tells how long it took.
inline void TimedBuild(const std::function<void()> &build)
{
    QElapsedTimer t;
    t.start();
    build();
    std::fprintf(stderr, "  built in %.1f s\n", t.elapsed() / 1000.0);
}

// The bare anchor: statements run by a child process that links only SQLite (sqlite_anchor) on
// its own connection to the data file, so that no cost of this process can hide in the figure
// the program is measured against. One child per data file, started on first use.
struct AnchorResult
{
    double ms = 0;    // the statement's wall time inside the child
    double cpuMs = 0; // the child's processor time for it
    qint64 walFrames = -1; // the size of the file's WAL after the child's last commit (-1: none yet)
    QString first;    // the first column of the first row
};

class Anchor
{
public:
    explicit Anchor(const QString &file)
    {
        p_.setProgram(QStringLiteral(KMX_SQLITE_ANCHOR));
        p_.setArguments({file});
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start();
        if (!p_.waitForStarted()) {
            std::fprintf(stderr, "cannot start %s\n", KMX_SQLITE_ANCHOR);
            std::exit(1);
        }
    }
    ~Anchor()
    {
        p_.closeWriteChannel();
        p_.waitForFinished();
    }
    // Runs `sql` (one line, one or more statements) in the child; exits on an error.
    AnchorResult run(const QString &sql)
    {
        QByteArray line = sql.toUtf8();
        line.replace('\n', ' ');
        p_.write(line + '\n');
        p_.waitForBytesWritten();
        while (!p_.canReadLine())
            if (!p_.waitForReadyRead(600000)) {
                std::fprintf(stderr, "the anchor process did not answer: %s\n", line.constData());
                std::exit(1);
            }
        const QString answer = QString::fromUtf8(p_.readLine()).trimmed();
        const QStringList parts = answer.split(' ');
        if (parts.size() < 4 || parts[0] == QLatin1String("error")) {
            std::fprintf(stderr, "anchor: %s: %s\n", qPrintable(answer), line.constData());
            std::exit(1);
        }
        return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toLongLong(), parts.mid(3).join(' ')};
    }
    // The child on the program's main data file.
    static Anchor &data()
    {
        static Anchor a(DataFilePath());
        return a;
    }

private:
    QProcess p_;
};

// The bare count of the rows of `table` (alias b) matching `cond`, out of process, in ms.
inline double bareCount(const char *table, const QString &cond, qint64 *matches)
{
    const AnchorResult r = Anchor::data().run(QStringLiteral("select count(*) from ") + table + " b where " + cond);
    *matches = r.first.toLongLong();
    return r.ms;
}

// The same count on one of the program's pooled connections, in ms: beside the bare count it
// shows any cost the program's own process adds to a plain scan.
inline double pooledCount(const char *table, const QString &cond)
{
    db::Connection c(DbConnDefName);
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = (QStringLiteral("select count(*) from ") + table + " b where " + cond).toUtf8();
    check(sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &st, nullptr), c.handle(), "pooled count");
    QElapsedTimer t;
    t.start();
    check(sqlite3_step(st), c.handle(), "pooled count");
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_finalize(st);
    return ms;
}

// The file of the save benches' anchor, beside the data file: an insert by another process into
// the data file itself would make SQLite drop the program's whole page cache before its next
// save (a file changed by another connection), so the program would be timed re-reading every
// page it touches, which no plant's saves between its own do.
inline QString BareInsertFile() { return DataFilePath() + QStringLiteral(".bare"); }

// The anchor of the save benches: a one-row insert transaction, fsync'd, out of process (wall
// and processor time of the child), into its own file on the same disk with the rollback journal
// every program file keeps. The file is first grown by the inserts before, so that, like the data
// file, a save rewrites pages in place.
inline AnchorResult bareInsert()
{
    static const QString insert = QStringLiteral("begin; insert into bench_bare(v) values('x'); commit;");
    static Anchor &a = [] () -> Anchor & {
        static Anchor anchor(BareInsertFile());
        anchor.run(QStringLiteral("pragma journal_mode=delete"));
        anchor.run(QStringLiteral("create table if not exists bench_bare(id integer primary key, v text)"));
        for (int i = 0; i < 1100; ++i)
            anchor.run(insert);
        return anchor;
    }();
    return a.run(insert);
}

// This process's processor time in ms (user and system: log writes and the sync's share included).
inline double ProcessorMs()
{
    timespec c;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
    return c.tv_sec * 1e3 + c.tv_nsec / 1e6;
}

// Runs `write(i)` `runs` times, each run followed by the bare insert transaction, so that both
// see the same disk load: wall and processor time of each write, and of each bare insert in its
// own process.
struct AlternateTimes
{
    std::vector<double> ms, cpuMs, bareMs, bareCpuMs;
    std::vector<double> frames, bareFrames; // WAL frames each one wrote (runs across a checkpoint left out)
};

// The size of the data file's WAL in frames after this process's last commit into it, as SQLite
// tells the connections it is watched on (-1 before the first). Nothing reads the log or its
// index beside SQLite: closing any descriptor of those files would drop this process's locks on
// them, and another process would take the index over while this one still uses it.
inline std::atomic<qint64> &DataWalFrames()
{
    static std::atomic<qint64> frames{-1};
    return frames;
}

// The hook takes the place of SQLite's automatic checkpoint on the connection, so it does that
// work as SQLite does: a checkpoint after a commit that leaves `every` frames or more.
inline int OnDataWalCommit(void *every, sqlite3 *h, const char *db, int frames)
{
    DataWalFrames().store(frames);
    const auto limit = reinterpret_cast<intptr_t>(every);
    if (limit > 0 && frames >= limit)
        sqlite3_wal_checkpoint(h, db);
    return SQLITE_OK;
}

// Watches the WAL on every connection a save takes from the pool: the pool keeps up to 8 idle
// connections per file and hands out the idle ones first, so 8 taken at once and handed back
// are the ones the saves of a single-threaded bench use.
inline void WatchDataWal()
{
    static const bool watched = [] {
        std::vector<std::unique_ptr<db::Connection>> held;
        for (int i = 0; i < 8; ++i) {
            held.push_back(std::make_unique<db::Connection>(DbConnDefName));
            const intptr_t every = held.back()->scalar(QStringLiteral("pragma wal_autocheckpoint")).toLongLong();
            sqlite3_wal_hook(held.back()->handle(), OnDataWalCommit, reinterpret_cast<void *>(every));
        }
        return true;
    }();
    Q_UNUSED(watched);
}

inline AlternateTimes AlternateWithBareInsert(int runs, const std::function<void(int)> &write)
{
    WatchDataWal();
    AlternateTimes t;
    qint64 bareBefore = -1;
    for (int i = 0; i < runs; ++i) {
        const qint64 before = DataWalFrames();
        QElapsedTimer wall;
        const double cpu = ProcessorMs();
        wall.start();
        write(i);
        t.ms.push_back(wall.nsecsElapsed() / 1e6);
        t.cpuMs.push_back(ProcessorMs() - cpu);
        const qint64 written = DataWalFrames();
        const AnchorResult bare = bareInsert();
        t.bareMs.push_back(bare.ms);
        t.bareCpuMs.push_back(bare.cpuMs);
        if (before >= 0 && written >= before)
            t.frames.push_back(double(written - before));
        if (bareBefore >= 0 && bare.walFrames >= bareBefore)
            t.bareFrames.push_back(double(bare.walFrames - bareBefore));
        bareBefore = bare.walFrames;
    }
    return t;
}

} // namespace bench
