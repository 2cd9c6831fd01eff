// A child copy of this test program saves delivery notes and stock-in bills in a loop and is
// killed at random moments; afterwards the data file must be intact and every save either complete or absent.
// The moments differ from run to run; the printed seed replays a run's choices
// (KMX_SAVE_CRASH_SEED=N).
#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <cstdio>
#include <random>

#include "core/conn_pool.h"
#include "platform/db/mem_table.h"
#include "save/bill_state.h"
#include "stockin/logic/purchase_save.h"
#include "save_fixture.h"
#include "test_env.h"

using namespace savetest;

namespace {

const char *const kChildDirVar = "KMX_SAVE_CRASH_DIR";
const char *const kSeedVar = "KMX_SAVE_CRASH_SEED";
const char *const kChildSeedVar = "KMX_SAVE_CRASH_CHILD_SEED";
constexpr int kMaterials = 8;
constexpr int kStockInLines = 5;

TEST(SaveCrash, KilledWhileSavingLeavesNothingHalfWritten)
{
    TestAppDir app;
    for (int g = 1; g <= kMaterials; ++g)
        app.exec(QString("insert into aa_goods(goodsid,tablecode,name,goodsflag) values(%1,'M%1','料%1',1)").arg(g));
    app.exec("insert into aa_company(companyid,tablecode,name) values(1,'GC0001','城北一期'),(2,'GC0002','城南二期')");
    app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_goods',20),('aa_company',20)");
    db::ConnectionPool::instance().closeAll();

    const quint64 seed = qEnvironmentVariableIsSet(kSeedVar)
                             ? qEnvironmentVariable(kSeedVar).toULongLong()
                             : quint64(std::chrono::system_clock::now().time_since_epoch().count());
    std::printf("kill points from seed %llu (replay: %s=%llu)\n", static_cast<unsigned long long>(seed), kSeedVar,
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    SCOPED_TRACE(QString("%1=%2").arg(kSeedVar).arg(seed).toStdString());
    std::mt19937_64 rng(seed);
    QSet<qint64> saved, deleted, stockIns;
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildDirVar, app.path());
        env.insert(kChildSeedVar, QString::number(rng()));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=SaveCrash.DISABLED_ChildSaveLoop", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForStarted(30000));
        // Kill it a random number of completed operations in, i.e. at a random point of a save.
        const int after = 10 + static_cast<int>(rng() % 150);
        QByteArray out;
        while (out.count('\n') < after && child.state() == QProcess::Running)
            if (child.waitForReadyRead(30000))
                out += child.readAllStandardOutput();
        ASSERT_EQ(child.state(), QProcess::Running) << out.toStdString();
        QThread::usleep(rng() % 20000);
        child.kill(); // SIGKILL
        child.waitForFinished(30000);
        out += child.readAllStandardOutput();
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("S "))
                saved.insert(line.mid(2).toLongLong());
            else if (line.startsWith("P "))
                stockIns.insert(line.mid(2).toLongLong());
            else if (line.startsWith("D ") || line.startsWith("d "))
                deleted.insert(line.mid(2).toLongLong()); // done, or maybe done when the kill came
        }
    }
    ASSERT_FALSE(saved.isEmpty());
    ASSERT_FALSE(stockIns.isEmpty());

    db::Connection c(DbConnDefName);
    EXPECT_EQ(c.scalar("pragma integrity_check").toString(), "ok");
    expectConsistent(c);
    // Every note has all its lines and its log row, and every save reported done is there.
    EXPECT_EQ(c.scalar("select count(*) from ss_sale s where (select count(*) from ss_goodsdetail d where "
                       "d.saleid=s.saleid)<>" + QString::number(kMaterials) + " or (select count(*) from ss_saledetail d "
                       "where d.saleid=s.saleid)<>1 or not exists(select 1 from xt_log l where l.billid=s.saleid and "
                       "l.logflag=0 and l.opcontent='【新增】单据')").toInt(), 0);
    // Every stock-in bill has all its lines and its log row, and every one reported saved is there.
    EXPECT_EQ(c.scalar("select count(*) from pp_purchase p where (select count(*) from pp_purchasedetail d where "
                       "d.purchaseid=p.purchaseid)<>" + QString::number(kStockInLines) + " or not exists(select 1 from "
                       "xt_log l where l.billid=p.purchaseid and l.logflag=1 and l.opcontent='【新增】单据')").toInt(), 0);
    for (qint64 k : stockIns)
        EXPECT_EQ(c.scalar("select count(*) from pp_purchase where purchaseid=" + QString::number(k)).toInt(), 1) << k;
    for (qint64 k : saved) {
        if (!deleted.contains(k)) {
            EXPECT_EQ(c.scalar("select count(*) from ss_sale where saleid=" + QString::number(k)).toInt(), 1) << k;
        }
    }
    EXPECT_GE(c.scalar("select maxkey from xt_tablekey where tablename='ss_sale'").toLongLong(),
              c.scalar("select max(saleid) from ss_sale").toLongLong());
    EXPECT_GE(c.scalar("select maxkey from xt_tablekey where tablename='ss_goodsdetail'").toLongLong(),
              c.scalar("select max(goodsdetailid) from ss_goodsdetail").toLongLong());
}

// The child: runs only when started by the test above.
TEST(SaveCrash, DISABLED_ChildSaveLoop)
{
    const QString dir = qEnvironmentVariable(kChildDirVar);
    if (dir.isEmpty())
        GTEST_SKIP();
    AppPath = dir;
    InitConnectionPool();
    ensureDeltaLists();
    CurUserName = QStringLiteral("王五");
    std::mt19937_64 rng(qEnvironmentVariable(kChildSeedVar).toULongLong());
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<qint64> mine;
    db::MemTable none("FDM_Master1");
    for (int i = 0; i < 100000; ++i) {
        const int what = pick(7);
        if (what == 6) { // a stock-in bill, its lines bound beside the request
            db::MemTable lines("FDM_Detail1");
            {
                db::Connection c(DbConnDefName);
                lines.load(c.query("select * from pp_purchasedetail where purchaseid=0"));
            }
            lines.setBeforePost(PurchaseLineBeforePost);
            for (int k = 0; k < kStockInLines; ++k) {
                lines.append();
                lines.setFieldValue("goodsid", 1 + pick(kMaterials));
                lines.setFieldValue("qty", (1 + pick(500)) / 100.0);
                lines.setFieldValue("price", (1 + pick(500)) / 10.0);
                lines.post();
            }
            PurchaseSaveInput in;
            in.bill.billDate = QDate::currentDate();
            in.bill.csName = pick(2) ? QStringLiteral("华通建材") : QStringLiteral("新材料厂");
            const PurchaseTotals t = PurchaseLineTotals(lines);
            in.totalQty = t.qty;
            in.totalAmt = t.amt;
            int id = 0;
            if (BuildPurchaseSaveRequest(in, none, lines, &id).isEmpty())
                std::printf("P %d\n", id);
            std::fflush(stdout);
            continue;
        }
        if (what < 4 || mine.empty()) {
            Note n;
            appendLine(n.products, 0, 1);
            for (int g = 1; g <= kMaterials; ++g)
                appendLine(n.materials, g, (1 + pick(500)) / 100.0, (1 + pick(500)) / 100.0);
            const int p = pick(3);
            // Half the notes send their lines bound, as the entry frame and the import do.
            const QJsonObject reply = n.save(1, noteHeader(p, p ? "" : "新区三期", (1 + pick(120)) / 10.0), QString(), pick(2));
            if (!reply.value("msg").toString().isEmpty())
                continue;
            mine.push_back(n.key);
            std::printf("S %lld\n", static_cast<long long>(n.key));
        } else {
            const qint64 k = mine[pick(static_cast<int>(mine.size()))];
            const int op = pick(3);
            if (op == BillDelete) { // a kill after the delete's commit leaves it unreported
                std::printf("d %lld\n", static_cast<long long>(k));
                std::fflush(stdout);
            }
            if (ChangeBillState(0, op, k).isEmpty() && op == BillDelete)
                std::printf("D %lld\n", static_cast<long long>(k));
            else
                std::printf("C %lld\n", static_cast<long long>(k));
        }
        std::fflush(stdout);
    }
}

} // namespace
