// Two child copies of this test program import at once - one delivery notes that create their
// projects and products, one products - and are killed at random moments; afterwards the data
// file must be intact and hold only whole rows: every note with its lines, stock and totals,
// no project or product without the note that made it, every product with its code and name.
// The printed seed replays a run's choices (KMX_IMPORT_CRASH_SEED=N).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <random>

#include "../save/save_fixture.h"
#include "core/conn_pool.h"
#include "import_fixture.h"
#include "program_start.h"
#include "test_env.h"

namespace {

const char *const kDirVar = "KMX_IMPORT_CRASH_DIR";
const char *const kKindVar = "KMX_IMPORT_CRASH_KIND";
const char *const kSeedVar = "KMX_IMPORT_CRASH_SEED";
const char *const kChildSeedVar = "KMX_IMPORT_CRASH_CHILD_SEED";
constexpr int kMaterials = 8;

const QStringList kNoteHeader = {"单据编号", "工程名称", "产品名称", "配比编号", "本车方量", "单价"};
const QStringList kGoodsHeader = {"产品编号", "产品名称", "产品属性", "单价1"};

std::unique_ptr<QProcess> startChild(const QString &dir, int kind, quint64 seed)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kDirVar, dir);
    env.insert(kKindVar, QString::number(kind));
    env.insert(kChildSeedVar, QString::number(seed));
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=ImportCrash.DISABLED_ChildImportLoop", "--gtest_also_run_disabled_tests"});
    return child;
}

TEST(ImportCrash, KilledWhileImportingLeavesOnlyWholeRows)
{
    TestAppDir app;
    QString tpl;
    for (int g = 1; g <= kMaterials; ++g) {
        app.exec(QString("insert into aa_goods(goodsid,tablecode,name,goodsflag) values(%1,'M%1','料%1',1)").arg(g));
        tpl += QString("%1(%2,1,%2,'M%2','料%2',%3,%4)").arg(g > 1 ? "," : "").arg(g).arg(g / 10.0).arg(100 + g);
    }
    app.exec("insert into aa_matchno(matchnoid,name) values(1,'C30配比')");
    app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,goodsid,tablecode,name,qty,price) values" + tpl);
    app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_goods',20),('aa_matchno',5),"
             "('aa_matchnodetail',20)");
    db::ConnectionPool::instance().closeAll();

    const quint64 seed = qEnvironmentVariableIsSet(kSeedVar)
                             ? qEnvironmentVariable(kSeedVar).toULongLong()
                             : quint64(std::chrono::system_clock::now().time_since_epoch().count());
    std::printf("kill points from seed %llu (replay: %s=%llu)\n", static_cast<unsigned long long>(seed), kSeedVar,
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    SCOPED_TRACE(QString("%1=%2").arg(kSeedVar).arg(seed).toStdString());
    std::mt19937_64 rng(seed);
    QSet<QString> savedNotes, savedGoods;
    for (int round = 0; round < 5; ++round) {
        std::unique_ptr<QProcess> children[2] = {startChild(app.path(), imp::Notes, rng()),
                                                 startChild(app.path(), imp::Products, rng())};
        QByteArray out[2];
        for (auto &c : children)
            ASSERT_TRUE(c->waitForStarted(30000));
        // Kill each a random number of imported rows in, i.e. at a random point of a row.
        for (int k = 0; k < 2; ++k) {
            const int after = 5 + static_cast<int>(rng() % 80);
            while (out[k].count('\n') < after && children[k]->state() == QProcess::Running)
                if (children[k]->waitForReadyRead(30000))
                    out[k] += children[k]->readAllStandardOutput();
            ASSERT_EQ(children[k]->state(), QProcess::Running) << out[k].toStdString();
            QThread::usleep(rng() % 20000);
            children[k]->kill(); // SIGKILL
            children[k]->waitForFinished(30000);
            out[k] += children[k]->readAllStandardOutput();
        }
        // The next start, as the program runs it, comes up on what the kills left.
        ExpectStartGoesOnQuietly(StartAsTheProgram());
        for (int k = 0; k < 2; ++k)
            for (const QByteArray &line : out[k].split('\n'))
                if (line.startsWith("S "))
                    (k == 0 ? savedNotes : savedGoods).insert(QString::fromUtf8(line.mid(2)));
                else if (line.startsWith("F "))
                    ADD_FAILURE() << "a row failed while the other import ran: " << line.toStdString();
    }
    ASSERT_FALSE(savedNotes.isEmpty());
    ASSERT_FALSE(savedGoods.isEmpty());

    db::Connection c(DbConnDefName);
    EXPECT_EQ(c.scalar("pragma integrity_check").toString(), "ok");
    savetest::expectConsistent(c);
    EXPECT_EQ(c.scalar("select count(*) from ss_sale s where (select count(*) from ss_goodsdetail d where "
                       "d.saleid=s.saleid)<>" + QString::number(kMaterials) + " or (select count(*) from ss_saledetail d "
                       "where d.saleid=s.saleid)<>1 or not exists(select 1 from xt_log l where l.billid=s.saleid and "
                       "l.logflag=0 and l.opcontent='【新增】单据')").toInt(), 0);
    // What a note creates exists only with the note.
    EXPECT_EQ(c.scalar("select count(*) from aa_company p where not exists(select 1 from ss_sale s where "
                       "s.companyid=p.companyid)").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from aa_goods g where name like '新品%' and not exists(select 1 from "
                       "ss_saledetail d where d.goodsid=g.goodsid)").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from aa_goods where goodsid>20 and (tablecode='' or name='' or namecode='')").toInt(), 0);
    for (const QString &code : std::as_const(savedNotes))
        EXPECT_EQ(c.scalar("select count(*) from ss_sale where billcode=?1", {code}).toInt(), 1) << code.toStdString();
    for (const QString &code : std::as_const(savedGoods))
        EXPECT_EQ(c.scalar("select count(*) from aa_goods where tablecode=?1", {code}).toInt(), 1) << code.toStdString();
}

// The child: imports sheet after sheet, printing each imported row's code once its sheet is in.
TEST(ImportCrash, DISABLED_ChildImportLoop)
{
    const QString dir = qEnvironmentVariable(kDirVar);
    if (dir.isEmpty())
        GTEST_SKIP();
    AppPath = dir;
    InitConnectionPool();
    SmallPageCacheForEveryConnection(); // a kill mid-group leaves a journal to play back
    EnsureDeltaLists();
    CurUserName = QStringLiteral("王五");
    const int kind = qEnvironmentVariable(kKindVar).toInt();
    const quint64 seed = qEnvironmentVariable(kChildSeedVar).toULongLong();
    std::mt19937_64 rng(seed);
    const QString tag = QString::number(seed % 1000000000ULL, 36);
    const imp::ImportMapping m = importtest::autoMapping(kind, kind == imp::Notes ? kNoteHeader : kGoodsHeader);
    // Sheets of a few dozen rows at most: each is committed as one group, which a kill cuts.
    for (int i = 0; i < 100000;) {
        QVector<QStringList> rows;
        QStringList codes;
        for (int k = 1 + int(rng() % 40); k > 0; --k, ++i) {
            const QString code = QString("%1-%2").arg(tag).arg(i);
            codes << code;
            if (kind == imp::Notes)
                rows << QStringList{code, QString("新工地%1").arg(rng() % 40), QString("新品%1").arg(rng() % 30), "C30配比",
                                    QString::number(1 + rng() % 120 / 10.0), "300"};
            else
                rows << QStringList{code, QString("料件%1").arg(i), rng() % 2 ? "材料" : "成品", QString::number(rng() % 500)};
        }
        QElapsedTimer took;
        took.start();
        const imp::ImportOutcome out = imp::ImportRows(m, rows);
        if (out.failed.isEmpty())
            for (const QString &code : std::as_const(codes))
                std::printf("S %s\n", code.toUtf8().constData());
        else // with the time the sheet took: a wait for the other import's lock shows
            std::printf("F %s (%lld ms)\n", out.failed.join(' ').toUtf8().constData(), took.elapsed());
        std::fflush(stdout);
    }
}

} // namespace
