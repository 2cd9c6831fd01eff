// Every file keeps the rollback journal wherever it lies: one an earlier version left in
// write-ahead-log mode is switched back, or refused while another program keeps it so, without
// its log or index being opened; and a maintenance hold is seen by every process and keeps other
// connections waiting while it stands.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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
#include <sys/inotify.h>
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

// Waits for a line holding `word` from the child.
bool childSaid(QProcess &child, const char *word)
{
    QByteArray out;
    while (!out.contains(word) && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    return out.contains(word);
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

// The journal-mode bytes of the file's header (18 and 19): 1 and 1 for the rollback journal.
QByteArray headerModeBytes(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(18))
        return {};
    return f.read(2);
}

// Names of the files in `folder` that were opened while it watched (any process).
class OpenWatch
{
public:
    explicit OpenWatch(const QString &folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN), 0);
    }
    ~OpenWatch() { ::close(fd_); }
    QStringList opened()
    {
        QStringList names;
        alignas(inotify_event) char buf[65536];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0)
            for (char *p = buf; p < buf + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                if (e->len > 0)
                    names << QString::fromUtf8(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        return names;
    }

private:
    int fd_;
};

// Every connection keeps the rollback journal and syncs fully, read-write or read-only. A file an
// earlier version left in write-ahead-log mode, with committed rows still in its log (its writer
// killed), is switched back with them, also by several opens at once; its header says so after.
TEST(FileSharing, EveryFileKeepsTheRollbackJournal)
{
    QTemporaryDir dir;
    for (const char *start : {"delete", "wal", "wal with a log"}) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(start) + (readOnly ? ", read-only" : ", read-write"));
            const QString f = dir.path() + "/" + QString::fromLatin1(start).replace(' ', '_') + (readOnly ? "_ro.db" : "_rw.db");
            makeDatabase(f, QByteArray(start).startsWith("wal") ? "wal" : "delete");
            int rows = 1;
            if (QByteArray(start) == "wal with a log") {
                auto writer = startChild("wal-writer", f);
                ASSERT_TRUE(childSaid(*writer, "written"));
                writer->kill();
                writer->waitForFinished(30000);
                ASSERT_GT(QFileInfo(f + "-wal").size(), 0);
                rows = 101;
            }
            sqlite3 *h = db::openSqliteFile(f, readOnly);
            EXPECT_EQ(pragma(h, "journal_mode"), "delete");
            EXPECT_EQ(pragma(h, "synchronous"), "2");
            EXPECT_EQ(firstValue(h, "select count(*) from t"), QString::number(rows));
            EXPECT_EQ(sqlite3_exec(h, "insert into t values(2)", nullptr, nullptr, nullptr) == SQLITE_OK, !readOnly);
            sqlite3_close(h);
            EXPECT_EQ(storedMode(f), "delete");
            EXPECT_EQ(headerModeBytes(f), QByteArray("\x01\x01", 2));
            EXPECT_FALSE(QFile::exists(f + "-wal"));
            EXPECT_FALSE(QFile::exists(f + "-journal"));
        }
    }

    // Opens that meet on such a file retry each other out: each one gets the file switched.
    const QString shared = dir.path() + "/together.db";
    makeDatabase(shared, "wal");
    std::atomic<int> opened{0};
    std::vector<std::thread> openers;
    for (int i = 0; i < 4; ++i)
        openers.emplace_back([&] {
            try {
                sqlite3 *h = db::openSqliteFile(shared);
                if (pragma(h, "journal_mode") == "delete")
                    ++opened;
                sqlite3_close(h);
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
        });
    for (std::thread &t : openers)
        t.join();
    EXPECT_EQ(opened, 4);
    EXPECT_EQ(storedMode(shared), "delete");
}

// A file another program keeps open in write-ahead-log mode (an earlier version's, on any PC) is
// refused at once, read-write or read-only, and neither its log nor its index is opened by the
// refused open: the index is one host's memory, which another PC must not use. The other
// program's work goes on; once it ends, the file is switched back.
TEST(FileSharing, AFileAnotherProgramKeepsInWalModeIsRefusedWithoutOpeningItsLogOrIndex)
{
    QTemporaryDir dir;
    const QString f = dir.path() + "/data.db";
    makeDatabase(f, "wal");
    auto other = startChild("wal-keeper", f);
    ASSERT_TRUE(childSaid(*other, "keeping"));
    OpenWatch watch(dir.path());
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        QElapsedTimer t;
        t.start();
        try {
            sqlite3_close(db::openSqliteFile(f, readOnly));
            ADD_FAILURE() << "opened";
        } catch (const db::SharedFileInWalMode &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(f)) << e.what();
        }
        EXPECT_LT(t.elapsed(), 5000); // not the busy limit of 8 s
    }
    const QStringList opened = watch.opened();
    EXPECT_FALSE(opened.contains("data.db-wal")) << opened.join(' ').toStdString();
    EXPECT_FALSE(opened.contains("data.db-shm")) << opened.join(' ').toStdString();
    EXPECT_TRUE(opened.contains("data.db")); // the watch saw the opens
    EXPECT_EQ(storedMode(f), "wal");

    other->write("insert\n");
    ASSERT_TRUE(childSaid(*other, "inserted"));
    other->closeWriteChannel();
    ASSERT_TRUE(other->waitForFinished(30000));
    sqlite3 *h = db::openSqliteFile(f);
    EXPECT_EQ(firstValue(h, "select count(*) from t"), "2");
    EXPECT_EQ(pragma(h, "journal_mode"), "delete");
    sqlite3_close(h);
    EXPECT_EQ(headerModeBytes(f), QByteArray("\x01\x01", 2));
}

// A hold is seen by another process and by this one, under any name of the file, and nests:
// it ends with the last hold; its side file stays, the data file is never touched.
TEST(FileSharing, AHoldIsSeenEverywhereAndNests)
{
    QTemporaryDir dir;
    const QString f = dir.path() + "/data.db", link = dir.path() + "/link.db";
    makeDatabase(f, "delete");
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
    EXPECT_EQ(storedMode(f), "delete");
}

QMutex toldMutex;
QStringList told;
void noteHeldWait(const QString &file, db::BusyWait why)
{
    QMutexLocker lock(&toldMutex);
    if (why == db::BusyWait::Maintenance)
        told << file;
}

// A writer waiting for the lock keeps waiting past the busy timeout while the
// file is held for maintenance (and says so once), and goes on once the hold and lock end; with no
// hold, or past the held limit, it gives up as ever.
TEST(FileSharing, AWaitForAHeldFileOutlastsTheBusyTimeout)
{
    {
        QTemporaryDir dir;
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
        EXPECT_EQ(pragma(blocker, "journal_mode"), "delete");
        sqlite3_close(blocker);
        db::setBusyLimits(0, 0);
        db::setBusyWaitNotice(oldNotice);
    }
}

// The child: holds the file until killed, tells whether it is held, or uses it as an earlier
// version did, in write-ahead-log mode.
TEST(FileSharing, DISABLED_Child)
{
    const QString file = qEnvironmentVariable(kChildFileVar);
    if (file.isEmpty())
        GTEST_SKIP();
    const QString mode = qEnvironmentVariable(kChildModeVar);
    if (mode == "wal-writer" || mode == "wal-keeper") {
        // An earlier version's program: write-ahead logging, the log never folded back by it.
        sqlite3 *h = nullptr;
        sqlite3_open(file.toUtf8().constData(), &h);
        sqlite3_exec(h, "pragma journal_mode=wal; pragma wal_autocheckpoint=0; select count(*) from t", nullptr, nullptr, nullptr);
        if (mode == "wal-writer") {
            for (int i = 0; i < 100; ++i)
                sqlite3_exec(h, "insert into t values(5)", nullptr, nullptr, nullptr);
            std::printf("written\n");
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::minutes(5)); // killed
        }
        std::printf("keeping\n");
        std::fflush(stdout);
        char line[64];
        if (std::fgets(line, sizeof line, stdin)) {
            const int rc = sqlite3_exec(h, "insert into t values(6)", nullptr, nullptr, nullptr);
            std::printf(rc == SQLITE_OK ? "inserted\n" : "failed\n");
            std::fflush(stdout);
        }
        std::fgets(line, sizeof line, stdin); // until the parent closes the channel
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
