// A power cut across the plant's PCs: three programs (child copies of this test program) save
// notes and stock-in bills into one shared data file and are all killed at once, round after
// round. The next start of each, run at once as the program runs it, comes up without a word, and
// no save reported done is lost. The printed seed replays a run's choices (KMX_POWER_CUT_SEED=N).
#include <QProcess>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <cstdio>
#include <random>

#include "child_savers.h"
#include "core/globals.h"
#include "program_start.h"

using namespace savetest;

namespace {

// The saving children are those of the crash test (SaveCrashChild.DISABLED_ChildSaveLoop).
const char *const kSaverDirVar = "KMX_SAVE_CRASH_DIR";
const char *const kSaverSeedVar = "KMX_SAVE_CRASH_CHILD_SEED";
const char *const kStartDirVar = "KMX_POWER_CUT_START_DIR";
const char *const kSeedVar = "KMX_POWER_CUT_SEED";
constexpr int kPrograms = 3;
constexpr int kMaterials = 8;
constexpr int kStockInLines = 5;
// Rounds of cuts; KMX_POWER_CUT_ROUNDS=N for more by hand.
const int kRounds = qEnvironmentVariableIntValue("KMX_POWER_CUT_ROUNDS") > 0 ? qEnvironmentVariableIntValue("KMX_POWER_CUT_ROUNDS") : 10;

// The start of one program after the cut: "UP" when it went on without a word, else what it said.
TEST(PowerCutChild, DISABLED_Start)
{
    const QString dir = qEnvironmentVariable(kStartDirVar);
    if (dir.isEmpty())
        GTEST_SKIP();
    AppPath = dir;
    const ProgramStart start = StartAsTheProgram();
    if (start.wentOn && start.shown.isEmpty() && start.journalsLeft.isEmpty())
        std::printf("UP\n");
    else
        std::printf("DOWN %s | %s\n", qPrintable(start.shown.join(" / ")), qPrintable(start.journalsLeft.join(", ")));
    std::fflush(stdout);
}

TEST(PowerCut, EveryProgramComesUpAfterAllWereKilledAtOnceAndNoReportedSaveIsLost)
{
    TestAppDir app;
    addBillMasters(app, kMaterials);
    const quint64 seed = announcedSeed(kSeedVar);
    SCOPED_TRACE(QString("%1=%2").arg(kSeedVar).arg(seed).toStdString());
    std::mt19937_64 rng(seed);
    QSet<qint64> saved, deleted, stockIns;
    int journalsLeft = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<QProcess> savers[kPrograms];
        QByteArray out[kPrograms];
        for (int k = 0; k < kPrograms; ++k)
            savers[k] = startChild(QStringLiteral("SaveCrashChild.DISABLED_ChildSaveLoop"),
                                   {{kSaverDirVar, app.path()}, {kSaverSeedVar, QString::number(rng())}});
        // The cut comes once the first of them has done a random number of operations.
        const int after = 5 + static_cast<int>(rng() % 60);
        while (savers[0]->state() == QProcess::Running && out[0].count('\n') < after)
            if (savers[0]->waitForReadyRead(30000))
                out[0] += savers[0]->readAllStandardOutput();
        QThread::usleep(rng() % 20000);
        for (auto &p : savers)
            p->kill(); // SIGKILL, all at once
        for (int k = 0; k < kPrograms; ++k) {
            savers[k]->waitForFinished(30000);
            out[k] += savers[k]->readAllStandardOutput();
            for (const QByteArray &line : out[k].split('\n')) {
                if (line.startsWith("S "))
                    saved.insert(line.mid(2).toLongLong());
                else if (line.startsWith("P "))
                    stockIns.insert(line.mid(2).toLongLong());
                else if (line.startsWith("D ") || line.startsWith("d "))
                    deleted.insert(line.mid(2).toLongLong()); // done, or maybe done when the cut came
            }
        }
        journalsLeft += db::hasRollbackJournal(DataFilePath());
        // Power back: every program starts again, at the same time.
        std::unique_ptr<QProcess> starts[kPrograms];
        for (auto &p : starts)
            p = startChild(QStringLiteral("PowerCutChild.DISABLED_Start"), {{kStartDirVar, app.path()}});
        for (auto &p : starts) {
            ASSERT_TRUE(p->waitForFinished(120000));
            const QByteArray said = p->readAllStandardOutput();
            EXPECT_TRUE(said.contains("UP\n")) << said.toStdString() << p->readAllStandardError().toStdString();
        }
    }
    std::printf("%d of %d cuts left a write to play back\n", journalsLeft, kRounds);
    ASSERT_FALSE(saved.isEmpty());

    db::Connection c(DbConnDefName);
    expectReportedSavesKept(c, kMaterials, kStockInLines, stockIns, saved, deleted);
}

} // namespace
