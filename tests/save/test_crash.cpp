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
#include "child_savers.h"
#include "program_start.h"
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
    addBillMasters(app, kMaterials);
    const quint64 seed = announcedSeed(kSeedVar);
    SCOPED_TRACE(QString("%1=%2").arg(kSeedVar).arg(seed).toStdString());
    std::mt19937_64 rng(seed);
    QSet<qint64> saved, deleted, stockIns;
    for (int round = 0; round < 6; ++round) {
        const std::unique_ptr<QProcess> started = startChild(QStringLiteral("SaveCrashChild.DISABLED_ChildSaveLoop"),
                                                             {{kChildDirVar, app.path()}, {kChildSeedVar, QString::number(rng())}});
        QProcess &child = *started;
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
        // The next start, as the program runs it, comes up on what the kill left.
        ExpectStartGoesOnQuietly(StartAsTheProgram());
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
    expectReportedSavesKept(c, kMaterials, kStockInLines, stockIns, saved, deleted);
    EXPECT_GE(c.scalar("select maxkey from xt_tablekey where tablename='ss_sale'").toLongLong(),
              c.scalar("select max(saleid) from ss_sale").toLongLong());
    EXPECT_GE(c.scalar("select maxkey from xt_tablekey where tablename='ss_goodsdetail'").toLongLong(),
              c.scalar("select max(goodsdetailid) from ss_goodsdetail").toLongLong());
}

// The child: runs only when started by the test above.
TEST(SaveCrashChild, DISABLED_ChildSaveLoop)
{
    std::mt19937_64 rng;
    if (!enterChild(kChildDirVar, kChildSeedVar, rng))
        GTEST_SKIP();
    SmallPageCacheForEveryConnection(); // a kill mid-save leaves a journal to play back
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
