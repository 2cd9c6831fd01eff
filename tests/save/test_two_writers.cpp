// Two programs (child copies of this test program) save delivery notes and stock-in bills into
// one data file at the same time, each with the code its entry window would propose: taken on
// a connection of its own before the save, then a pause while the operator types. Every bill
// must get a code of its own. Killed at random moments while both save, the file stays intact
// and every bill is whole or absent. The printed seed replays a run's choices
// (KMX_TWO_WRITERS_SEED=N).
#include <QHash>
#include <QThread>
#include <gtest/gtest.h>

#include "child_savers.h"
#include "program_start.h"
#include "core/bill_code.h"

using namespace savetest;

namespace {

const char *const kDirVar = "KMX_TWO_WRITERS_DIR";
const char *const kSeedVar = "KMX_TWO_WRITERS_SEED";
const char *const kChildSeedVar = "KMX_TWO_WRITERS_CHILD_SEED";
const char *const kCountVar = "KMX_TWO_WRITERS_COUNT";
const char *const kInStepVar = "KMX_TWO_WRITERS_IN_STEP";
constexpr int kMaterials = 4;

// The saving program: `count` bills, each line "S key code proposal" (note) or "P key code
// proposal" (stock-in bill) once saved, "F message" when refused. In step with another one, it
// saves bills of a fixed order of kinds and, once it holds its proposal for one, says "R" and
// waits for a line before it saves.
TEST(TwoWritersChild, DISABLED_Child)
{
    std::mt19937_64 rng;
    if (!enterChild(kDirVar, kChildSeedVar, rng))
        GTEST_SKIP();
    SmallPageCacheForEveryConnection(); // a kill mid-save leaves a journal to play back
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int count = qEnvironmentVariableIntValue(kCountVar);
    const bool inStep = qEnvironmentVariableIntValue(kInStepVar) != 0;
    for (int i = 0; i < count; ++i) {
        const bool stockIn = inStep ? i % 3 == 2 : pick(3) == 0;
        const QString proposal = NewBillCode(stockIn ? 6 : 4);
        if (inStep) {
            std::printf("R\n");
            std::fflush(stdout);
            char go[8];
            if (!std::fgets(go, sizeof go, stdin))
                return;
        }
        QThread::usleep(pick(4000));
        QJsonObject reply;
        qint64 key = 0;
        if (stockIn) {
            StockIn b;
            for (int g = 1; g <= kMaterials; ++g)
                appendLine(b.lines, g, (1 + pick(500)) / 100.0);
            reply = b.save(1, {"billdate,cs_name", "'2026-12-13','华通建材'"}, proposal, true);
            key = b.key;
        } else {
            Note n;
            appendLine(n.products, 0, 1);
            for (int g = 1; g <= kMaterials; ++g)
                appendLine(n.materials, g, (1 + pick(500)) / 100.0);
            const int p = 1 + pick(2);
            reply = n.save(1, noteHeader(p, "", (1 + pick(120)) / 10.0), proposal, pick(2), true);
            key = n.key;
        }
        const QString msg = reply.value("msg").toString();
        if (msg.isEmpty())
            std::printf("%c %lld %s %s\n", stockIn ? 'P' : 'S', static_cast<long long>(key),
                        reply.value("m_billcode").toString().toUtf8().constData(), proposal.toUtf8().constData());
        else
            std::printf("F %s\n", msg.toUtf8().constData());
        std::fflush(stdout);
    }
}

class TwoWriters : public ::testing::Test
{
protected:
    TestAppDir app;
    std::mt19937_64 rng;

    void SetUp() override
    {
        addBillMasters(app, kMaterials);
        rng.seed(announcedSeed(kSeedVar));
    }

    std::unique_ptr<QProcess> start(int count, bool inStep = false)
    {
        return startChild(QStringLiteral("TwoWritersChild.DISABLED_Child"), {{kDirVar, app.path()},
                                                                            {kChildSeedVar, QString::number(rng())},
                                                                            {kCountVar, QString::number(count)},
                                                                            {kInStepVar, inStep ? "1" : "0"}});
    }

    // Bills the children reported saved: kind + key -> code; proposals they had to leave.
    QHash<QString, QString> saved;
    int moved = 0, refused = 0;
    void read(const QByteArray &out)
    {
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 4 && (f[0] == "S" || f[0] == "P")) {
                saved.insert(QString::fromUtf8(f[0] + f[1]), QString::fromUtf8(f[2]));
                moved += f[2] != f[3];
            } else if (line.startsWith("F ")) {
                ++refused;
                ADD_FAILURE() << line.toStdString();
            }
        }
    }

    // Every code once per kind, every reported bill stored under its reported code and whole.
    void expectDistinctAndWhole()
    {
        db::Connection c(DbConnDefName);
        EXPECT_EQ(c.scalar("pragma integrity_check").toString(), "ok");
        expectRollbackJournal(c);
        for (const char *table : {"ss_sale", "pp_purchase"})
            EXPECT_EQ(c.scalar(QString("select count(*)-count(distinct upper(billcode)) from %1").arg(table)).toInt(), 0)
                << table << ": " << c.scalar(QString("select group_concat(billcode) from (select billcode from %1 group by "
                                                     "upper(billcode) having count(*)>1)").arg(table)).toString().toStdString();
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            const bool note = it.key().startsWith('S');
            const QString sql = note ? "select billcode from ss_sale where saleid=?1" : "select billcode from pp_purchase where purchaseid=?1";
            EXPECT_EQ(c.scalar(sql, {it.key().mid(1).toLongLong()}).toString(), it.value()) << it.key().toStdString();
        }
        expectWholeBills(c, kMaterials, kMaterials);
        expectConsistent(c);
    }
};

TEST_F(TwoWriters, SavingAtOnceGivesEveryBillItsOwnCode)
{
    constexpr int perChild = 100;
    auto a = start(perChild, true), b = start(perChild, true);
    // Each bill is let go only once both programs hold their proposal for it: the first pair,
    // proposed on an empty file, is one code, so one save at least must find it taken; the
    // saves that follow a release run at once.
    QProcess *const children[] = {a.get(), b.get()};
    QByteArray out[2];
    auto proposals = [](const QByteArray &o) { return int(o.split('\n').count("R")); };
    for (int bill = 0; bill < perChild; ++bill) {
        for (int k = 0; k < 2; ++k)
            while (proposals(out[k]) <= bill) {
                ASSERT_TRUE(children[k]->waitForReadyRead(120000)) << children[k]->readAllStandardError().toStdString();
                out[k] += children[k]->readAllStandardOutput();
            }
        for (QProcess *p : children) {
            p->write("go\n");
            ASSERT_TRUE(p->waitForBytesWritten(30000));
        }
    }
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(children[k]->waitForFinished(120000));
        EXPECT_EQ(children[k]->exitCode(), 0) << children[k]->readAllStandardError().toStdString();
        read(out[k] + children[k]->readAllStandardOutput());
    }
    EXPECT_EQ(saved.size(), 2 * perChild);
    EXPECT_EQ(refused, 0);
    std::printf("%d of %d proposals taken by the other program first\n", moved, int(saved.size()));
    EXPECT_GT(moved, 0);
    expectDistinctAndWhole();
}

TEST_F(TwoWriters, KilledWhileBothSaveLeavesDistinctCodesAndWholeBills)
{
    for (int round = 0; round < 4; ++round) {
        auto a = start(100000), b = start(100000);
        // A kill a random number of saves in, at a random moment of a save; the other one goes
        // on for a while and is killed as well.
        QByteArray outA, outB;
        const int after = 5 + static_cast<int>(rng() % 40);
        while (outA.count('\n') < after && a->state() == QProcess::Running)
            if (a->waitForReadyRead(30000))
                outA += a->readAllStandardOutput();
        QThread::usleep(rng() % 8000);
        a->kill();
        const int more = outB.count('\n') + 3 + static_cast<int>(rng() % 20);
        while ((outB += b->readAllStandardOutput()).count('\n') < more && b->state() == QProcess::Running)
            b->waitForReadyRead(30000);
        QThread::usleep(rng() % 8000);
        b->kill();
        for (QProcess *p : {a.get(), b.get()})
            p->waitForFinished(30000);
        read(outA + a->readAllStandardOutput());
        read(outB + b->readAllStandardOutput());
        // The next start, as the program runs it, comes up on what the kills left.
        ExpectStartGoesOnQuietly(StartAsTheProgram());
    }
    ASSERT_FALSE(saved.isEmpty());
    expectDistinctAndWhole();
}

} // namespace
