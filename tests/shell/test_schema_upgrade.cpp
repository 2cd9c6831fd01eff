/*
 * Feeds UpgradeSchema() a small set of scripts and reads back the t_up rows, the dbver mark and
 * the day's error log. Scripts and mark are reached separately: detaildb through
 * UpdateCfgConnDefName, the mark in xt_accountset through the test's application folder, which
 * must exist before writeScripts() is called. The tests pin down that the first passes of all
 * pending versions stand or fall together, that the second passes follow, and that the mark moves
 * only when both succeed.
 */
#include <gtest/gtest.h>

#include "log_reader.h"
#include "core/globals.h"
#include "maintenance/schema_upgrade.h"
#include "platform/db/connection.h"
#include "test_env.h"

namespace {

// Upgrade fixture: versions 13 and 14, each with first-pass (flag 1) and second-pass rows.
// The statements log into a table so the order they ran in can be read back.
void writeScripts(const QString &failingStatement = QString())
{
    db::Connection c(UpdateCfgConnDefName);
    c.exec("delete from detaildb");
    // Plain recid order would give 13 first, 13 second, 14 first, 14 second, so the expected log
    // can only come from running the passes separately. Row 5 is empty and must be skipped without
    // an error.
    c.exec("insert into detaildb (recid,versionno,flag,content) values "
           "(1,13,1,'create table t_up (n integer, what text)'),"
           "(2,13,1,'insert into t_up values (1,''13 first'')'),"
           "(3,13,0,'insert into t_up values (3,''13 second'')'),"
           "(4,14,1,'insert into t_up values (2,''14 first'')'),"
           "(5,14,1,''),"
           "(6,14,0,'insert into t_up values (4,''14 second'')')");
    // The argument is the inside of a values list: recid, version, flag and quoted statement.
    if (!failingStatement.isEmpty())
        c.exec("insert into detaildb (recid,versionno,flag,content) values (" + failingStatement + ")");
}

QString upgradeLog(const TestAppDir &app)
{
    // Rows are only ever added to t_up, so rowid order is the order in which the statements ran.
    return app.scalar("select group_concat(what,'|') from (select what from t_up order by rowid)");
}

} // namespace

TEST(SchemaUpgrade, RunsFirstPassesThenSecondPassesInOrderAndMarksVersion)
{
    TestAppDir app;
    // A mark of 12 leaves both 13 and 14 pending.
    app.exec("update xt_accountset set cfgvalues='12' where cfgkey='dbver'");
    writeScripts();
    UpgradeSchema();
    EXPECT_EQ(upgradeLog(app), "13 first|14 first|13 second|14 second");
    EXPECT_EQ(app.scalar("select cfgvalues from xt_accountset where cfgkey='dbver'"), "14");
    EXPECT_TRUE(readTodayErrorLog().isEmpty());
}

TEST(SchemaUpgrade, CurrentOrNewerOrUnmarkedFileIsLeftAlone)
{
    for (const QString &setup : {QStringLiteral("update xt_accountset set cfgvalues='14' where cfgkey='dbver'"),
                                 QStringLiteral("update xt_accountset set cfgvalues='15' where cfgkey='dbver'"),
                                 QStringLiteral("delete from xt_accountset where cfgkey='dbver'")}) {
        TestAppDir app;
        app.exec(setup);
        writeScripts();
        UpgradeSchema();
        // The first script creates t_up, so its absence shows that nothing ran.
        EXPECT_EQ(app.scalar("select count(1) from sqlite_master where name='t_up'"), "0") << setup.toStdString();
        EXPECT_TRUE(readTodayErrorLog().isEmpty()) << setup.toStdString();
    }
}

TEST(SchemaUpgrade, FailingFirstPassRollsBackBothVersionsAndSkipsSecondPass)
{
    TestAppDir app;
    app.exec("update xt_accountset set cfgvalues='12' where cfgkey='dbver'");
    // By recid this row comes after the working first-pass rows, so the missing t_up below means
    // that their work was undone too.
    writeScripts("7,14,1,'insert into no_such_table values (1)'");
    UpgradeSchema();
    EXPECT_EQ(app.scalar("select count(1) from sqlite_master where name='t_up'"), "0");
    EXPECT_EQ(app.scalar("select cfgvalues from xt_accountset where cfgkey='dbver'"), "12");
    const QString log = readTodayErrorLog();
    // The middle number is the recid of the failing row: 7 here, 8 in the next test.
    EXPECT_TRUE(log.contains("[U_10000] [0_7_-1]")) << log.toStdString();
}

TEST(SchemaUpgrade, FailingSecondPassKeepsFirstPassAndVersion)
{
    TestAppDir app;
    app.exec("update xt_accountset set cfgvalues='12' where cfgkey='dbver'");
    writeScripts("8,13,0,'this is not sql'");
    UpgradeSchema();
    // Row 3 belongs to the same pass and has a smaller recid than the failing row 8, yet "13
    // second" is absent: the second pass is undone as a whole.
    EXPECT_EQ(upgradeLog(app), "13 first|14 first");
    EXPECT_EQ(app.scalar("select cfgvalues from xt_accountset where cfgkey='dbver'"), "12");
    const QString log = readTodayErrorLog();
    EXPECT_TRUE(log.contains("[U_10001] [0_8_-1]")) << log.toStdString();
}

TEST(SchemaUpgrade, VersionMarkThatIsNoNumberIsLogged)
{
    TestAppDir app;
    app.exec("update xt_accountset set cfgvalues='abc' where cfgkey='dbver'");
    writeScripts();
    UpgradeSchema();
    EXPECT_EQ(app.scalar("select count(1) from sqlite_master where name='t_up'"), "0");
    // A missing mark is passed over silently, while an unreadable one is logged; no script runs in
    // either case.
    EXPECT_TRUE(readTodayErrorLog().contains("[U_10002] [0_0_-1]"));
}
