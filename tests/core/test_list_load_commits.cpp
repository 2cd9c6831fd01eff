// New searches of a large list with running totals while commits go on beside them, every
// couple of milliseconds: the load's read snapshot holds each commit back for a moment, and the
// load must not wait meanwhile for a count on a second connection, which waits for that commit in
// turn once its pending lock stands (in this process, SQLite lets no new read in past it).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/running_totals.h"
#include "log_reader.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/mem_table.h"
#include "test_env.h"

namespace {

constexpr const char *kFileVar = "KMX_COMMITTER_FILE";
constexpr const char *kStopVar = "KMX_COMMITTER_STOP";
constexpr int kUsualMs = 2000; // the usual wait for a lock, on every side
constexpr int kNotes = 200;
constexpr int kKeyStep = 2000; // keys spread over 400,000: a large table to the loader

struct Commits
{
    int done = 0, refused = 0;
    qint64 longestMs = 0;
};

// Commits a print count again and again, each in a write transaction, a moment after the last,
// until `stop`; `commit` answers whether its commit went in.
Commits commitUntil(const std::function<bool(int round)> &commit, const std::function<bool()> &stop,
                    const std::function<void()> &first = {})
{
    Commits c;
    for (int round = 0; !stop(); ++round) {
        QElapsedTimer t;
        t.start();
        (commit(round) ? c.done : c.refused)++;
        c.longestMs = std::max(c.longestMs, t.elapsed());
        if (round == 0 && first)
            first();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return c;
}

QByteArray countedKey(int round) { return QByteArray::number((round % kNotes + 1) * kKeyStep); }

// The other program, on the file with this program's own opening and waits, until the stop file
// exists: "ready" after its first commit, then "commits <n> refused <n> longest <ms>".
TEST(ListLoadCommits, DISABLED_OtherProgram)
{
    const QString file = qEnvironmentVariable(kFileVar);
    ASSERT_FALSE(file.isEmpty());
    const QString stop = qEnvironmentVariable(kStopVar);
    db::setBusyLimits(kUsualMs, 0);
    sqlite3 *h = db::openSqliteFile(file);
    const Commits c = commitUntil(
        [h](int round) {
            const QByteArray sql =
                "begin immediate; update ss_sale set printqty=printqty+1 where saleid=" + countedKey(round) + "; commit;";
            const bool in = sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
            if (!in)
                sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
            db::endBusyWait();
            return in;
        },
        [&stop] { return QFile::exists(stop); },
        [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    sqlite3_close(h);
    std::printf("commits %d refused %d longest %lld\n", c.done, c.refused, static_cast<long long>(c.longestMs));
    std::fflush(stdout);
}

// Whose commits go on beside the loads: a worker of this program (a save in another window, an
// import) or another program on the same file.
enum class Committer { ThisProgram, OtherProgram };

class ListLoadBesideCommits : public ::testing::TestWithParam<Committer>
{
};

TEST_P(ListLoadBesideCommits, NewSearchesWithRunningTotalsNeitherWaitNorRefuseACommit)
{
    TestAppDir app;
    PageSize = 30;
    // Two projects' notes taking turns, each of 3 m³.
    app.exec(QString("with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                     "insert into ss_sale(saleid,billcode,billdate,billstate,companyid,c_g_qty) "
                     "select i*%2,printf('SH-20261210-%04d',i),'2026-12-10',0,1+(i&1),3 from n")
                 .arg(kNotes)
                 .arg(kKeyStep));
    db::ConnectionPool::instance().closeAll();
    db::setBusyLimits(kUsualMs, 0);

    std::atomic<bool> stop{false}, ready{false};
    Commits commits;
    std::thread worker;
    QProcess child;
    const QString stopFile = app.file("stop-committing");
    if (GetParam() == Committer::ThisProgram) {
        worker = std::thread([&] {
            commits = commitUntil(
                [](int round) {
                    try {
                        db::Connection c(DbConnDefName);
                        db::Transaction tx(c);
                        c.exec("update ss_sale set printqty=printqty+1 where saleid=?1", {countedKey(round).toInt()});
                        tx.commit();
                        return true;
                    } catch (const db::DbError &) {
                        return false;
                    }
                },
                [&stop] { return stop.load(); }, [&ready] { ready = true; });
        });
        while (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kFileVar, DataFilePath());
        env.insert(kStopVar, stopFile);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ListLoadCommits.DISABLED_OtherProgram", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray out;
        while (!out.contains("ready\n") && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready\n")) << out.constData();
    }

    db::MemTable list;
    qint64 longest = 0;
    for (int load = 0; load < 8; ++load) {
        // Each a new search (counted again) after the idle connections were closed, as after a
        // while without work: a count on a second connection opens one first.
        db::ConnectionPool::instance().closeAll();
        ListPageCache search;
        LoadCounts counts;
        QElapsedTimer t;
        t.start();
        LoadDataSet(list, 1, SaleListFrom, SaleListStagedFields, "saleid desc", 1, "1=1", &counts, &search,
                    FillRunningTotals);
        longest = std::max(longest, t.elapsed());
        EXPECT_EQ(counts.recordCount, kNotes);
        EXPECT_EQ(counts.pageCount, (kNotes + 29) / 30);
        EXPECT_EQ(list.rowCount(), 30) << "load " << load;
        if (list.rowCount() == 0)
            continue;
        // The newest note is its project's last: every note of the project up to it.
        EXPECT_EQ(list.value(0, "saleid").toLongLong(), qint64(kNotes) * kKeyStep);
        EXPECT_EQ(list.value(0, "by_t_b_c_qty").toInt(), kNotes / 2);
        EXPECT_DOUBLE_EQ(list.value(0, "by_t_b_g_qty").toDouble(), 3.0 * kNotes / 2);
    }

    if (GetParam() == Committer::ThisProgram) {
        stop = true;
        worker.join();
    } else {
        QFile(stopFile).open(QIODevice::WriteOnly);
        ASSERT_TRUE(child.waitForFinished(30000));
        const auto m = QRegularExpression("commits (\\d+) refused (\\d+) longest (\\d+)")
                           .match(QString::fromUtf8(child.readAllStandardOutput()));
        ASSERT_TRUE(m.hasMatch());
        commits = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toLongLong()};
    }
    db::setBusyLimits(0, 0);
    EXPECT_LT(longest, kUsualMs) << "a load waited for a commit that waited for it";
    EXPECT_EQ(commits.refused, 0) << "longest commit " << commits.longestMs << " ms";
    EXPECT_GT(commits.done, 8);
    EXPECT_FALSE(readTodayErrorLog().contains("A_10000")) << readTodayErrorLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Committers, ListLoadBesideCommits,
                         ::testing::Values(Committer::ThisProgram, Committer::OtherProgram),
                         [](const auto &info) { return info.param == Committer::ThisProgram ? "ThisProgram" : "OtherProgram"; });

} // namespace
