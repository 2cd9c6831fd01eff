#pragma once
// Child copies of the save test program that save bills into one data file while the test
// watches them, kills them and then checks the file: their start, their side of it, and the
// checks every such test makes.
#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "core/conn_pool.h"
#include "save_fixture.h"
#include "test_env.h"

namespace savetest {

// Materials 1..materials and the projects 1 and 2, their counters above them; no pooled
// connection stays open for the children.
inline void addBillMasters(const TestAppDir &app, int materials)
{
    for (int g = 1; g <= materials; ++g)
        app.exec(QString("insert into aa_goods(goodsid,tablecode,name,goodsflag) values(%1,'M%1','料%1',1)").arg(g));
    app.exec("insert into aa_company(companyid,tablecode,name) values(1,'GC0001','城北一期'),(2,'GC0002','城南二期')");
    app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_goods',20),('aa_company',20)");
    db::ConnectionPool::instance().closeAll();
}

// The seed of a test's random choices: the variable's value when set (a replay), otherwise the
// clock; printed with the way to replay it.
inline quint64 announcedSeed(const char *seedVar)
{
    const quint64 seed = qEnvironmentVariableIsSet(seedVar)
                             ? qEnvironmentVariable(seedVar).toULongLong()
                             : quint64(std::chrono::system_clock::now().time_since_epoch().count());
    std::printf("random choices from seed %llu (replay: %s=%llu)\n", static_cast<unsigned long long>(seed), seedVar,
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    return seed;
}

// This program, running only the (disabled) test `test`, with the variables `env` added.
inline std::unique_ptr<QProcess> startChild(const QString &test, const QList<std::pair<const char *, QString>> &env)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : env)
        e.insert(QString::fromLatin1(name), value);
    child->setProcessEnvironment(e);
    child->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=" + test, "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(child->waitForStarted(30000));
    return child;
}

// In a child: false when this program was not started as one (dirVar unset); otherwise the
// pool on that folder, the delta lists, the operator, and `rng` seeded from seedVar.
inline bool enterChild(const char *dirVar, const char *seedVar, std::mt19937_64 &rng)
{
    const QString dir = qEnvironmentVariable(dirVar);
    if (dir.isEmpty())
        return false;
    AppPath = dir;
    InitConnectionPool();
    EnsureDeltaLists();
    CurUserName = QStringLiteral("王五");
    rng.seed(qEnvironmentVariable(seedVar).toULongLong());
    return true;
}

// Every note has its `materials` material lines, one product line and the log row of its
// creation; every stock-in bill its `stockInLines` lines and that log row.
inline void expectWholeBills(db::Connection &c, int materials, int stockInLines)
{
    EXPECT_EQ(c.scalar("select count(*) from ss_sale s where (select count(*) from ss_goodsdetail d where "
                       "d.saleid=s.saleid)<>" + QString::number(materials) + " or (select count(*) from ss_saledetail d "
                       "where d.saleid=s.saleid)<>1 or not exists(select 1 from xt_log l where l.billid=s.saleid and "
                       "l.logflag=0 and l.opcontent='【新增】单据')").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from pp_purchase p where (select count(*) from pp_purchasedetail d where "
                       "d.purchaseid=p.purchaseid)<>" + QString::number(stockInLines) + " or not exists(select 1 from "
                       "xt_log l where l.billid=p.purchaseid and l.logflag=1 and l.opcontent='【新增】单据')").toInt(), 0);
}

// Savers of several processes leave the file with the rollback journal every file keeps.
inline void expectRollbackJournal(db::Connection &c)
{
    EXPECT_EQ(c.scalar("pragma journal_mode").toString(), "delete");
}

// After children were killed mid-save: the file is whole and consistent, keeps the rollback
// journal, every bill is whole, and every save a child reported done is there (a note also
// reported deleted may be gone: the kill may have come after its delete).
inline void expectReportedSavesKept(db::Connection &c, int materials, int stockInLines, const QSet<qint64> &stockIns,
                                    const QSet<qint64> &saved, const QSet<qint64> &deleted)
{
    EXPECT_EQ(c.scalar("pragma integrity_check").toString(), "ok");
    expectRollbackJournal(c);
    expectConsistent(c);
    expectWholeBills(c, materials, stockInLines);
    for (qint64 k : stockIns)
        EXPECT_EQ(c.scalar("select count(*) from pp_purchase where purchaseid=" + QString::number(k)).toInt(), 1) << k;
    for (qint64 k : saved) {
        if (!deleted.contains(k)) {
            EXPECT_EQ(c.scalar("select count(*) from ss_sale where saleid=" + QString::number(k)).toInt(), 1) << k;
        }
    }
}

} // namespace savetest
