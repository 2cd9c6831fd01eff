// Where a data file lives decides its journal: on a network share a rollback journal, a file
// found in write-ahead-log mode there switched back or refused; and a maintenance hold is seen by
// every process and keeps other connections waiting while it stands.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/file_sharing.h"
#include "platform/files/file_lock.h"

namespace {

const char *const kChildFileVar = "KMX_FILE_SHARING_CHILD_FILE";
const char *const kChildModeVar = "KMX_FILE_SHARING_CHILD_MODE";

QString firstValue(sqlite3 *h, const QByteArray &sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
    QString v;
    if (sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return v;
}

QString pragma(sqlite3 *h, const char *name) { return firstValue(h, QByteArray("pragma ") + name); }

// A database of one table made by a plain connection, in `journal` mode.
void makeDatabase(const QString &file, const char *journal)
{
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &h), SQLITE_OK);
    const QByteArray sql = QByteArray("pragma journal_mode=") + journal + "; create table t(x); insert into t values(1);";
    EXPECT_EQ(sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

// The mode a new plain connection finds the file in (write-ahead logging is kept in the file).
QString storedMode(const QString &file)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    const QString mode = pragma(h, "journal_mode");
    sqlite3_close(h);
    return mode;
}

struct DeclaredShare
{
    QTemporaryDir dir;
    DeclaredShare() { db::declareNetworkFolder(dir.path()); }
    ~DeclaredShare() { db::declareNetworkFolder(QString()); }
    QString file(const char *name) const { return dir.path() + "/" + name; }
};

// This program running only the (disabled) child test in `mode` on `file`.
std::unique_ptr<QProcess> startChild(const QString &mode, const QString &file)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(kChildFileVar, file);
    e.insert(kChildModeVar, mode);
    child->setProcessEnvironment(e);
    child->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=FileSharing.DISABLED_Child", "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(child->waitForStarted(30000));
    return child;
}

// Whether another process finds `file` held.
bool heldForAnotherProcess(const QString &file)
{
    const auto child = startChild("look", file);
    EXPECT_TRUE(child->waitForFinished(60000));
    const QByteArray out = child->readAllStandardOutput();
    EXPECT_TRUE(out.contains("held: ")) << out.toStdString();
    return out.contains("held: yes");
}

TEST(FileSharing, NetworkFileSystemsAreToldByTypeAndTheTestSwitchFollowsLinks)
{
    // Local kinds: a process table, memory, the test's own folder.
    QTemporaryDir local;
    makeDatabase(local.path() + "/local.db", "delete");
    for (const QString &f : {QStringLiteral("/proc/self/status"), QStringLiteral("/dev/shm/none.db"), local.path() + "/local.db"})
        EXPECT_FALSE(db::onNetworkFileSystem(f)) << f.toStdString();

    DeclaredShare share;
    makeDatabase(share.file("data.db"), "delete");
    ASSERT_TRUE(QFile::link(share.file("data.db"), local.path() + "/to_share.db"));
    ASSERT_TRUE(QFile::link(share.dir.path(), local.path() + "/share_folder"));
    ASSERT_TRUE(QFile::link(local.path() + "/local.db", share.file("to_local.db")));
    const struct
    {
        QString file;
        bool network;
    } cases[] = {
        {share.file("data.db"), true},
        {share.file("not_yet.db"), true},                 // a file still to be made
        {local.path() + "/to_share.db", true},             // a link to a file on the share
        {local.path() + "/share_folder/data.db", true},    // a link to the share's folder
        {share.file("to_local.db"), false},                // a link on the share to a local file
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::onNetworkFileSystem(c.file), c.network) << c.file.toStdString();
    db::declareNetworkFolder(QString());
    EXPECT_FALSE(db::onNetworkFileSystem(share.file("data.db")));
}

// On a share every connection keeps a rollback journal and syncs fully; a file in write-ahead-log
// mode is switched back when it is opened alone, and refused while another connection uses it,
// its rows untouched.
TEST(FileSharing, OnANetworkShareAFileKeepsARollbackJournal)
{
    DeclaredShare share;
    for (const char *journal : {"delete", "wal"}) {
        SCOPED_TRACE(journal);
        const QString f = share.file(journal) + QStringLiteral(".db");
        makeDatabase(f, journal);
        sqlite3 *h = db::openSqliteFile(f);
        EXPECT_EQ(pragma(h, "journal_mode"), "delete");
        EXPECT_EQ(pragma(h, "synchronous"), "2");
        EXPECT_EQ(sqlite3_exec(h, "insert into t values(2)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
        EXPECT_EQ(storedMode(f), "delete");
        EXPECT_FALSE(QFile::exists(f + "-wal"));
    }

    db::setBusyLimits(200, 0); // the refusal comes once the usual wait is over
    const QString busy = share.file("busy.db");
    makeDatabase(busy, "wal");
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(busy.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(pragma(other, "journal_mode"), "wal"); // open in that mode, between transactions
    EXPECT_THROW(
        {
            try {
                sqlite3_close(db::openSqliteFile(busy));
            } catch (const db::SharedFileInWalMode &e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(busy)) << e.what();
                throw;
            }
        },
        db::SharedFileInWalMode);
    db::setBusyLimits(0, 0);
    EXPECT_EQ(pragma(other, "journal_mode"), "wal");
    EXPECT_EQ(pragma(other, "integrity_check"), "ok");
    sqlite3_close(other);
    sqlite3 *h = db::openSqliteFile(busy);
    EXPECT_EQ(pragma(h, "journal_mode"), "delete");
    sqlite3_close(h);

    // Off the share, write-ahead logging as ever.
    db::declareNetworkFolder(QString());
    h = db::openSqliteFile(busy);
    EXPECT_EQ(pragma(h, "journal_mode"), "wal");
    sqlite3_close(h);
}

// The journal mode a child started in mode "share" (the file's folder declared a network share)
// or "local" got on opening its file; the "share" child keeps it open, idle, till killed.
QString childJournal(QProcess &child)
{
    QByteArray out;
    while (!out.contains("journal: ") || !out.endsWith('\n')) {
        if (!child.waitForReadyRead(30000))
            break;
        out += child.readAllStandardOutput();
    }
    const int at = out.indexOf("journal: ");
    return at < 0 ? QString::fromUtf8(out) : QString::fromUtf8(out.mid(at + 9)).section('\n', 0, 0);
}

// The PC whose disk holds a shared folder sees the data file as local: while a program that
// reached it through the share has it open, a program there keeps the rollback journal as well,
// for the rest of its life, and so does a later one there while the first runs. With no such
// program, write-ahead logging as ever.
TEST(FileSharing, ThePCHoldingTheShareKeepsARollbackJournalWhileAnotherPCUsesIt)
{
    QTemporaryDir dir;
    const QString f = dir.path() + "/data.db";
    const QString alone = dir.path() + "/alone.db";
    makeDatabase(f, "delete");
    makeDatabase(alone, "delete");

    auto remote = startChild("share", f);
    ASSERT_EQ(childJournal(*remote), "delete");
    sqlite3 *h = db::openSqliteFile(f);
    EXPECT_EQ(pragma(h, "journal_mode"), "delete");
    EXPECT_EQ(sqlite3_exec(h, "insert into t values(2)", nullptr, nullptr, nullptr), SQLITE_OK);
    remote->kill();
    remote->waitForFinished(30000);

    sqlite3 *later = db::openSqliteFile(f); // while this process keeps the file open
    EXPECT_EQ(pragma(later, "journal_mode"), "delete");
    sqlite3_close(later);
    sqlite3_close(h);
    h = db::openSqliteFile(f);
    EXPECT_EQ(pragma(h, "journal_mode"), "delete");
    auto second = startChild("local", f);
    EXPECT_EQ(childJournal(*second), "delete");
    second->waitForFinished(30000);
    sqlite3_close(h);
    EXPECT_EQ(storedMode(f), "delete");
    EXPECT_FALSE(QFile::exists(f + "-wal"));

    h = db::openSqliteFile(alone);
    EXPECT_EQ(pragma(h, "journal_mode"), "wal");
    sqlite3_close(h);
}

// A program on the share's host that found no mark switches the file to write-ahead logging; a
// program through the share that marks the file meanwhile opens it only once that switch is
// done, and then meets the switched file (kept open here: refused), never the file before it.
TEST(FileSharing, AProgramThroughAShareMeetsTheSwitchALookOnTheHostBeganBeforeItsMark)
{
    QTemporaryDir dir;
    const QString f = dir.path() + "/data.db";
    makeDatabase(f, "delete");
    std::unique_ptr<QProcess> remote;
    bool openedDuringTheLook = true;
    db::SharedUseLookedHook = [&] {
        if (remote)
            return; // the child's own opens are not looked at here
        remote = startChild("share", f);
        // Its mark stands, and still it does not open the file while this look lasts.
        const int mark = ::open(QFile::encodeName(f + ".share").constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(mark, 0);
        for (int i = 0; i < 3000; ++i) {
            flock l = files::byteRangeLock(F_WRLCK, 0, 1);
            if (::fcntl(mark, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(mark);
        QByteArray said;
        for (int i = 0; i < 15 && !said.contains("journal: "); ++i)
            if (remote->waitForReadyRead(100))
                said += remote->peek(1 << 16);
        openedDuringTheLook = said.contains("journal: ");
    };
    sqlite3 *h = db::openSqliteFile(f);
    db::SharedUseLookedHook = nullptr;
    ASSERT_TRUE(remote);
    EXPECT_FALSE(openedDuringTheLook);
    EXPECT_EQ(pragma(h, "journal_mode"), "wal");
    const QString saw = childJournal(*remote);
    EXPECT_TRUE(saw.startsWith("failed: ")) << saw.toStdString();
    remote->kill();
    remote->waitForFinished(30000);
    sqlite3_close(h);
}

// A program on the share's host that opened the file first keeps write-ahead-log connections,
// idle ones holding no lock on it: a program through the share is refused rather than switching
// the file back under them (their next write would switch it again).
TEST(FileSharing, AProgramThroughAShareLeavesTheHostsWriteAheadLogAlone)
{
    QTemporaryDir dir;
    const QString f = dir.path() + "/data.db";
    makeDatabase(f, "delete");
    sqlite3 *h = db::openSqliteFile(f);
    ASSERT_EQ(pragma(h, "journal_mode"), "wal");
    auto remote = startChild("share", f);
    EXPECT_TRUE(childJournal(*remote).startsWith("failed: "));
    remote->waitForFinished(30000);
    EXPECT_EQ(sqlite3_exec(h, "insert into t values(3)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(storedMode(f), "wal");
    sqlite3_close(h);
}

// A hold is seen by another process and by this one, under any name of the file, and nests:
// it ends with the last hold; its side file stays, the data file is never touched.
TEST(FileSharing, AHoldIsSeenEverywhereAndNests)
{
    QTemporaryDir dir;
    const QString f = dir.path() + "/data.db", link = dir.path() + "/link.db";
    makeDatabase(f, "wal");
    ASSERT_TRUE(QFile::link(f, link));
    EXPECT_FALSE(db::heldForMaintenance(f));
    {
        db::MaintenanceHold outer(f);
        EXPECT_TRUE(outer.marked());
        EXPECT_TRUE(db::heldForMaintenance(link));
        EXPECT_TRUE(heldForAnotherProcess(link));
        {
            db::MaintenanceHold inner(link);
            EXPECT_TRUE(inner.marked());
        }
        EXPECT_TRUE(db::heldForMaintenance(f));
        EXPECT_TRUE(heldForAnotherProcess(f));
    }
    EXPECT_FALSE(db::heldForMaintenance(f));
    EXPECT_FALSE(heldForAnotherProcess(f));

    // Held by another process, also by two at once; a killed holder holds nothing.
    auto a = startChild("hold", link);
    auto b = startChild("hold", f);
    for (QProcess *c : {a.get(), b.get()}) {
        QByteArray out;
        while (!out.contains("holding") && c->waitForReadyRead(30000))
            out += c->readAllStandardOutput();
        ASSERT_TRUE(out.contains("holding")) << out.toStdString();
    }
    EXPECT_TRUE(db::heldForMaintenance(f));
    a->kill();
    a->waitForFinished(30000);
    EXPECT_TRUE(db::heldForMaintenance(f));
    b->kill();
    b->waitForFinished(30000);
    EXPECT_FALSE(db::heldForMaintenance(f));

    EXPECT_TRUE(QFile::exists(f + ".maint"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 3) // data, link, mark
        << QDir(dir.path()).entryList(QDir::Files | QDir::System).join(' ').toStdString();
    EXPECT_EQ(storedMode(f), "wal");
}

QMutex toldMutex;
QStringList told;
void noteHeldWait(const QString &file, db::BusyWait why)
{
    QMutexLocker lock(&toldMutex);
    if (why == db::BusyWait::Maintenance)
        told << file;
}

// Both journal modes: a writer waiting for the lock keeps waiting past the busy timeout while the
// file is held for maintenance (and says so once), and goes on once the hold and lock end; with no
// hold, or past the held limit, it gives up as ever.
TEST(FileSharing, AWaitForAHeldFileOutlastsTheBusyTimeout)
{
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network share" : "local disk");
        QTemporaryDir dir;
        if (network)
            db::declareNetworkFolder(dir.path());
        const QString f = dir.path() + "/data.db";
        makeDatabase(f, "delete");
        sqlite3 *blocker = db::openSqliteFile(f);
        const auto oldNotice = db::setBusyWaitNotice(noteHeldWait);
        told.clear();
        constexpr int kBusyMs = 200;
        db::setBusyLimits(kBusyMs, 120000);

        auto writer = [&](std::atomic<int> &rc, std::atomic<bool> &done, bool holdItself = false) {
            return std::thread([&, f, holdItself] {
                std::unique_ptr<db::MaintenanceHold> own;
                if (holdItself)
                    own = std::make_unique<db::MaintenanceHold>(f);
                sqlite3 *h = db::openSqliteFile(f);
                rc = sqlite3_exec(h, "begin immediate; insert into t values(3); commit;", nullptr, nullptr, nullptr);
                sqlite3_close(h);
                done = true;
            });
        };
        // Held: waits on while the hold stands, well past the usual limit.
        auto hold = std::make_unique<db::MaintenanceHold>(f);
        ASSERT_EQ(sqlite3_exec(blocker, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
        std::atomic<int> rc{-1};
        std::atomic<bool> done{false};
        std::thread t = writer(rc, done);
        for (int i = 0; i < 3000 && !done; ++i) {
            QMutexLocker lock(&toldMutex);
            if (!told.isEmpty())
                break;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * kBusyMs));
        EXPECT_FALSE(done);
        {
            QMutexLocker lock(&toldMutex);
            EXPECT_EQ(told.size(), 1);
            EXPECT_EQ(QFileInfo(told.value(0)).canonicalFilePath(), QFileInfo(f).canonicalFilePath());
        }
        EXPECT_EQ(sqlite3_exec(blocker, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
        hold.reset();
        t.join();
        EXPECT_EQ(rc, SQLITE_OK);

        // Not held, held past the held limit, or held by the waiting thread itself (its own
        // run's lock): refused as ever.
        const struct
        {
            const char *what;
            bool held, byItself;
            int heldLimitMs;
        } refusals[] = {{"not held", false, false, 120000},
                        {"past the held limit", true, false, 3 * kBusyMs},
                        {"held by the waiting thread", false, true, 120000}};
        for (const auto &c : refusals) {
            db::setBusyLimits(kBusyMs, c.heldLimitMs);
            if (c.held)
                hold = std::make_unique<db::MaintenanceHold>(f);
            ASSERT_EQ(sqlite3_exec(blocker, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
            rc = -1;
            done = false;
            writer(rc, done, c.byItself).join();
            EXPECT_EQ(rc & 0xff, SQLITE_BUSY) << c.what;
            EXPECT_EQ(sqlite3_exec(blocker, "rollback", nullptr, nullptr, nullptr), SQLITE_OK);
            hold.reset();
        }
        EXPECT_EQ(firstValue(blocker, "select count(*) from t"), "2");
        EXPECT_EQ(pragma(blocker, "journal_mode"), network ? "delete" : "wal");
        sqlite3_close(blocker);
        db::setBusyLimits(0, 0);
        db::setBusyWaitNotice(oldNotice);
        db::declareNetworkFolder(QString());
    }
}

// The child: holds the file until killed, tells whether it is held, or opens it (childJournal).
TEST(FileSharing, DISABLED_Child)
{
    const QString file = qEnvironmentVariable(kChildFileVar);
    if (file.isEmpty())
        GTEST_SKIP();
    const QString mode = qEnvironmentVariable(kChildModeVar);
    if (mode == "share" || mode == "local") {
        if (mode == "share")
            db::declareNetworkFolder(QFileInfo(file).path());
        sqlite3 *h = nullptr;
        try {
            h = db::openSqliteFile(file);
        } catch (const std::exception &e) {
            std::printf("journal: failed: %s\n", e.what());
            std::fflush(stdout);
            return;
        }
        std::printf("journal: %s\n", qPrintable(pragma(h, "journal_mode")));
        std::fflush(stdout);
        if (mode == "share")
            std::this_thread::sleep_for(std::chrono::minutes(5));
        sqlite3_close(h);
        return;
    }
    if (mode == "look") {
        std::printf("held: %s\n", db::heldForMaintenance(file) ? "yes" : "no");
        std::fflush(stdout);
        return;
    }
    db::MaintenanceHold hold(file);
    std::printf(hold.marked() ? "holding\n" : "not marked\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(5));
}

} // namespace
