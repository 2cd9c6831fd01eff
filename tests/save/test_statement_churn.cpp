// A connection keeps a bounded number of prepared statements. A save steps a bill's lines and
// moves the stock of each on the same connection, so the statements prepared meanwhile may push
// the kept ones out while the line read is still stepped. Whatever the connection held before,
// the save must move the stock exactly once per line and the process must live: each kind of
// save runs in a child copy of this program over every count of distinct statements from none
// to past twice the number kept, so that a crash is this test's failure.
#include <QProcess>
#include <gtest/gtest.h>
#include <cstdio>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "save/bill_state.h"
#include "child_savers.h"
#include "program_start.h"
#include "save_fixture.h"
#include "test_env.h"

using namespace savetest;

namespace {

const char *const kDirVar = "KMX_CHURN_DIR";
const char *const kKindVar = "KMX_CHURN_KIND";
constexpr int kMostStatements = 130;
constexpr double kQty = 2.5;

// Distinct parameterised statements run on one pooled connection, then handed back to the pool
// for the save to take.
void runDistinctStatements(int count)
{
    db::Connection c(DbConnDefName);
    for (int i = 0; i < count; ++i)
        c.scalar(QString("select ?1+%1 from aa_goods where goodsid=?1").arg(i), {1});
}

double stockOf(qint64 goodsid)
{
    db::Connection c(DbConnDefName);
    return c.query("select curstock from aa_goods where goodsid=" + QString::number(goodsid)).rows.value(0).value(0).toDouble();
}

// A note of one material line, as its entry frame holds it.
struct OneLineNote : Note
{
    OneLineNote()
    {
        appendLine(products, 0, 1);
        appendLine(materials, 1, kQty);
    }
    qint64 saved() { return save(1, noteHeader(1, "", 6)).value("msg").toString().isEmpty() ? key : 0; }
};

struct OneLineStockIn : StockIn
{
    OneLineStockIn() { appendLine(lines, 1, kQty); }
    QString saved() { return save(1, {"billdate,cs_name,totalqty", "'2024-05-15','华通建材',2.5"}).value("msg").toString(); }
};

struct Kind
{
    const char *name;
    double move; // the stock's change by the step under test
};
const Kind kKinds[] = {{"note", -kQty}, {"stockin", kQty}, {"void", kQty}};

TEST(StatementChurn, EverySaveMovesStockOnceWhateverTheConnectionKept)
{
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TestAppDir app;
        addBillMasters(app, 1);
        const std::unique_ptr<QProcess> child =
            startChild(QStringLiteral("StatementChurn.DISABLED_Child"), {{kDirVar, app.path()}, {kKindVar, kind.name}});
        const bool ended = child->waitForFinished(60000);
        if (!ended) {
            child->kill();
            child->waitForFinished(10000);
        }
        const QByteArray out = child->readAllStandardOutput();
        EXPECT_TRUE(ended) << "hung:\n" << out.right(2000).toStdString();
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << "crashed:\n" << out.right(2000).toStdString();
        EXPECT_EQ(child->exitCode(), 0) << out.right(2000).toStdString();
        // One line per count: "<count> <stock before> <stock after>".
        int reported = 0;
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 4 || f[0] != "N")
                continue;
            const int count = f[1].toInt();
            EXPECT_EQ(count, reported) << "no figure for " << reported << " statements";
            EXPECT_NEAR(f[3].toDouble() - f[2].toDouble(), kind.move, 1e-9) << count << " statements before";
            reported = count + 1;
        }
        EXPECT_EQ(reported, kMostStatements + 1) << "last count reported: " << reported - 1;
        // A child killed when it hung leaves a file the next start comes up on.
        ExpectStartGoesOnQuietly(StartAsTheProgram());
    }
    db::ConnectionPool::instance().closeAll();
}

TEST(StatementChurn, DISABLED_Child)
{
    const QString dir = qEnvironmentVariable(kDirVar);
    if (dir.isEmpty())
        GTEST_SKIP();
    AppPath = dir;
    InitConnectionPool();
    EnsureDeltaLists();
    CurUserName = QStringLiteral("王五");
    const QByteArray kind = qgetenv(kKindVar);
    auto &pool = db::ConnectionPool::instance();
    for (int count = 0; count <= kMostStatements; ++count) {
        qint64 note = 0;
        if (kind == "void") {
            note = OneLineNote().saved();
            ASSERT_NE(note, 0);
        }
        OneLineNote newNote;
        OneLineStockIn newStockIn;
        const double before = stockOf(1);
        // A fresh physical connection each time, so that the count is what it holds.
        pool.closeAll();
        runDistinctStatements(count);
        if (kind == "note") {
            ASSERT_NE(newNote.saved(), 0) << count;
        } else if (kind == "stockin") {
            ASSERT_EQ(newStockIn.saved(), QString()) << count;
        } else {
            ASSERT_EQ(ChangeBillState(0, BillVoid, note), QString()) << count;
        }
        std::printf("N %d %.6f %.6f\n", count, before, stockOf(1));
        std::fflush(stdout);
    }
}

} // namespace
