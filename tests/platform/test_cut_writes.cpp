// What a killed program leaves beside a file is dealt with by the next open: a cut write's journal
// is played back even by a read-only open (a read-write one does it first), or the open says which
// right it lacks; a file left in write-ahead-log mode comes back without its log or index.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <thread>

#include "platform/db/connection.h"
#include "platform/db/connection_faults.h"
#include "platform/db/file_faults.h"
#include "read_only_path.h"

namespace {

constexpr const char *kFileVar = "KMX_CUT_WRITE_FILE";
constexpr const char *kModeVar = "KMX_CUT_WRITE_MODE";
constexpr int kRows = 100;

QString firstValue(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

void makeFile(const QString &file, const char *mode)
{
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
    const QByteArray sql = QByteArray("pragma journal_mode=") + mode
                           + "; create table t(id integer primary key, v text);"
                             "with recursive n(i) as (select 1 union all select i+1 from n where i<"
                           + QByteArray::number(kRows) + ") insert into t(v) select 'row '||i from n;";
    ASSERT_EQ(sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

// This program as a child that writes `file` through SQLite alone, as `mode` says, and is killed
// once it says so.
void killChildAfterItsWrite(const QString &mode, const QString &file)
{
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(kFileVar, file);
    e.insert(kModeVar, mode);
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=CutWrites.DISABLED_Child", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray out;
    while (!out.contains("written") && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("written")) << out.toStdString();
    child.kill();
    child.waitForFinished(30000);
}

// The file as a read-only open sees it: its rows, its journal mode, its integrity.
struct Seen
{
    QString rows, mode, integrity;
};
Seen lookReadOnly(const QString &file)
{
    sqlite3 *h = db::openSqliteFile(file, true);
    Seen s{firstValue(h, "select count(*) from t"), firstValue(h, "pragma journal_mode"),
           firstValue(h, "pragma integrity_check")};
    sqlite3_close(h);
    return s;
}

// A child killed inside a large write whose pages reached the file (a small page cache) leaves a
// journal that must be played back before anything reads the file. The first open after it is
// the start's read-only look: a read-write open plays the journal back first.
TEST(CutWrites, AReadOnlyOpenHasACutWritePlayedBackFirst)
{
    QTemporaryDir dir;
    const QString f = dir.path() + "/data.db";
    makeFile(f, "delete");
    const qint64 sizeBefore = QFileInfo(f).size();
    killChildAfterItsWrite("spill", f);
    ASSERT_GT(QFileInfo(f + "-journal").size(), 0);
    ASSERT_GT(QFileInfo(f).size(), sizeBefore); // the cut write's pages are in the file

    EXPECT_EQ(db::scalarReadOnly(f, "select count(*) from t"), QVariant(QString::number(kRows)));
    EXPECT_FALSE(QFile::exists(f + "-journal"));
    const Seen s = lookReadOnly(f);
    EXPECT_EQ(s.rows, QString::number(kRows));
    EXPECT_EQ(s.integrity, "ok");
    EXPECT_EQ(QFileInfo(f).size(), sizeBefore);
}

// Where the user may not write the file, the journal cannot be played back: the open says so, and
// which right is missing, instead of the engine's "readonly database". Where only the folder is
// read-only the playback still runs (it writes the file; the journal it leaves is no longer
// hot). Nothing is lost either way: once the right is there, the next open plays it back.
TEST(CutWrites, ACutWriteThatCannotBePlayedBackSaysWhichRightIsMissing)
{
    using Missing = db::CutWriteNotPlayedBack::Missing;
    const struct
    {
        const char *name;
        bool folder;
        bool refused;
    } cases[] = {{"the file is read-only", false, true}, {"its folder is read-only", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/share";
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString f = folder + "/data.db";
        makeFile(f, "delete");
        killChildAfterItsWrite("spill", f);
        ASSERT_TRUE(QFile::exists(f + "-journal"));
        {
            const ReadOnlyPath readOnly(c.folder ? folder : f);
            if (!readOnly.ok())
                GTEST_SKIP() << "cannot make a path read-only here";
            for (const bool readOnlyOpen : {true, false}) {
                SCOPED_TRACE(readOnlyOpen ? "read-only open" : "read-write open");
                try {
                    sqlite3 *h = db::openSqliteFile(f, readOnlyOpen);
                    EXPECT_EQ(firstValue(h, "select count(*) from t"), QString::number(kRows));
                    sqlite3_close_v2(h);
                    EXPECT_FALSE(c.refused) << "opened";
                } catch (const db::CutWriteNotPlayedBack &e) {
                    EXPECT_TRUE(c.refused) << e.what();
                    EXPECT_EQ(e.missing(), Missing::FileWrite) << e.what();
                }
            }
        }
        const Seen s = lookReadOnly(f);
        EXPECT_EQ(s.rows, QString::number(kRows));
        EXPECT_EQ(s.integrity, "ok");
        sqlite3 *h = db::openSqliteFile(f, false);
        EXPECT_EQ(sqlite3_exec(h, "insert into t(v) values('after')", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(h);
        EXPECT_FALSE(QFile::exists(f + "-journal"));
    }
}

// A file an earlier version kept in write-ahead-log mode, its program killed: the log is folded
// back and the index it left goes too, by either kind of open; neither was opened (the open's own
// tests show that), and neither stays to stop a user who may not write them.
TEST(CutWrites, AFileSwitchedBackFromTheLogKeepsNoStaleLogOrIndex)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only open" : "read-write open");
        QTemporaryDir dir;
        const QString f = dir.path() + "/data.db";
        makeFile(f, "wal");
        killChildAfterItsWrite("wal", f);
        ASSERT_TRUE(QFile::exists(f + "-shm"));
        ASSERT_GT(QFileInfo(f + "-wal").size(), 0);

        sqlite3 *h = db::openSqliteFile(f, readOnly);
        EXPECT_EQ(firstValue(h, "select count(*) from t"), QString::number(kRows + 10));
        sqlite3_close(h);
        EXPECT_FALSE(QFile::exists(f + "-shm"));
        EXPECT_FALSE(QFile::exists(f + "-wal"));
        const Seen s = lookReadOnly(f);
        EXPECT_EQ(s.mode, "delete");
        EXPECT_EQ(s.integrity, "ok");
    }
}

TEST(CutWrites, DISABLED_Child)
{
    const QString file = qEnvironmentVariable(kFileVar);
    if (file.isEmpty())
        GTEST_SKIP() << "run as a child only";
    const QByteArray mode = qgetenv(kModeVar);
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
    const char *sql = mode == "spill"
                          // A write larger than its page cache: its pages go into the file before
                          // the commit, the journal holding what they replaced.
                          ? "pragma cache_size=10; begin; update t set v=v||'+'; "
                            "with recursive n(i) as (select 1 union all select i+1 from n where i<5000) "
                            "insert into t(v) select printf('%0300d', i) from n;"
                          // An earlier version's program: the log never folded back.
                          : "pragma journal_mode=wal; pragma wal_autocheckpoint=0; "
                            "with recursive n(i) as (select 1 union all select i+1 from n where i<10) "
                            "insert into t(v) select 'later '||i from n;";
    ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    std::printf("written\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(5)); // killed
}

} // namespace
