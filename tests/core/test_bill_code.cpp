#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <functional>
#include <sqlite3.h>

#include "core/bill_code.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "test_env.h"

namespace {

struct RuleCase
{
    const char *codetype;
    int dateSep;
    int deptLimit;
    const char *department; // operator's department
    const char *startno;
    const char *expectFirst;
};

class BillCodeTest : public ::testing::Test
{
protected:
    TestAppDir app;
    const QDate day{2024, 5, 15};
    void setRule(const QString &codetype, int dateSep, int notype, int deptLimit, const QString &startno,
                 const QString &mark = "XS", const QString &sep = "-")
    {
        app.exec(QString("update xt_billconfig set billmark='%1',separator='%2',codetype='%3',startno='%4',"
                         "dateseparator=%5,notype=%6,departmentlimit=%7 where billconfigid=4")
                     .arg(mark, sep, codetype, startno)
                     .arg(dateSep)
                     .arg(notype)
                     .arg(deptLimit));
    }
    void addNote(const QString &code)
    {
        static int id = 1000;
        app.exec(QString("insert into ss_sale(saleid,billcode,billdate) values(%1,'%2','2024-05-15')").arg(++id).arg(code));
    }
    void TearDown() override { CurDepartment.clear(); }
};

TEST_F(BillCodeTest, FirstCodeOverDateLayoutsDepartmentsAndWidths)
{
    app.exec("insert into aa_department(departmentid,name,billmark,useflag) values(901,'一车间','A',0),"
             "(902,'停用部门','B',1)");
    const RuleCase cases[] = {
        {"年", 1, 0, "", "0001", "XS-2024-0001"},
        {"年月", 1, 0, "", "0001", "XS-2024-05-0001"},
        {"年月", 0, 0, "", "0001", "XS-202405-0001"},
        {"月年", 1, 0, "", "001", "XS-05-2024-001"},
        {"年月日", 1, 0, "", "0001", "XS-2024-05-15-0001"},
        {"年月日", 0, 0, "", "0001", "XS-20240515-0001"},
        {"月日年", 1, 0, "", "00001", "XS-05-15-2024-00001"},
        {"自定义", 1, 0, "", "01", "XS-01"},
        {"", 0, 0, "", "00000001", "XS-00000001"},
        {"年月日", 1, 1, "一车间", "0001", "A-XS-2024-05-15-0001"},
        {"年月日", 0, 1, "一车间", "0001", "AXS-20240515-0001"},
        // Department without a row (or not in use): only the date joiner goes in front.
        {"年月日", 1, 1, "无此部门", "0001", "-XS-2024-05-15-0001"},
        {"年月日", 1, 1, "停用部门", "0001", "-XS-2024-05-15-0001"},
        // Department limit without a logged-in department changes nothing.
        {"年月日", 1, 1, "", "0001", "XS-2024-05-15-0001"},
    };
    for (const RuleCase &c : cases) {
        setRule(QString::fromUtf8(c.codetype), c.dateSep, 1, c.deptLimit, c.startno);
        CurDepartment = QString::fromUtf8(c.department);
        EXPECT_EQ(NewBillCode(4, day), QString::fromUtf8(c.expectFirst))
            << c.codetype << " sep=" << c.dateSep << " dept=" << c.department;
    }
}

TEST_F(BillCodeTest, SerialRestartsPerPrefixOrRunsOverTable)
{
    setRule("年月日", 1, 1, 0, "0001");
    addNote("XS-2024-05-15-0001");
    addNote("XS-2024-05-15-0002");
    EXPECT_EQ(NewBillCode(4, day), "XS-2024-05-15-0003");
    EXPECT_EQ(NewBillCode(4, QDate(2024, 5, 16)), "XS-2024-05-16-0001");

    setRule("年月日", 1, 0, 0, "0001");
    EXPECT_EQ(NewBillCode(4, QDate(2024, 5, 16)), "XS-2024-05-16-0003");
}

TEST_F(BillCodeTest, ShortMaximumIsPaddedAndSerialMayOutgrowWidth)
{
    setRule("自定义", 0, 0, 0, "0001", "", "");
    addNote("7");
    EXPECT_EQ(NewBillCode(4, day), "0008");

    setRule("自定义", 0, 1, 0, "01", "P", "");
    addNote("P99");
    EXPECT_EQ(NewBillCode(4, day), "P100");
    // A serial that outgrew its width still counts as the highest, so no code is handed out twice.
    addNote("P100");
    EXPECT_EQ(NewBillCode(4, day), "P101");
    // Without the full-width nines the highest full-width serial counts: the code after it is
    // free (it would be the highest otherwise).
    addNote("P98");
    app.exec("delete from ss_sale where billcode='P99'");
    EXPECT_EQ(NewBillCode(4, day), "P99");
}

TEST_F(BillCodeTest, NoCodeIsHandedOutTwiceWhenTheSerialOutgrowsItsWidth)
{
    app.exec("insert into aa_department(departmentid,name,billmark,useflag) values(901,'一车间','A',0)");
    struct Layout
    {
        int rule; // 4 delivery notes (billcode), 1 products (tablecode)
        const char *mark, *sep, *codetype;
        int dateSep, notype, deptLimit;
    };
    const Layout layouts[] = {
        {4, "P", "", "自定义", 0, 0, 0},  {4, "P", "", "自定义", 0, 1, 0},   {4, "", "", "自定义", 0, 0, 0},
        {4, "", "", "自定义", 0, 1, 0},   {4, "XS", "-", "年月日", 1, 0, 0}, {4, "XS", "-", "年月日", 1, 1, 0},
        {4, "XS", "-", "年", 0, 0, 1},    {4, "XS", "-", "自定义", 1, 1, 1}, {1, "CP", "", "自定义", 0, 0, 0},
        {1, "CP", "", "自定义", 0, 1, 0},
    };
    for (const Layout &l : layouts) {
        const QString what = QString("rule %1 mark '%2' %3 notype=%4 dept=%5")
                                 .arg(l.rule)
                                 .arg(QString::fromUtf8(l.mark), QString::fromUtf8(l.codetype))
                                 .arg(l.notype)
                                 .arg(l.deptLimit);
        app.exec(QString("update xt_billconfig set billmark='%1',separator='%2',codetype='%3',startno='01',"
                         "dateseparator=%4,notype=%5,departmentlimit=%6 where billconfigid=%7")
                     .arg(QString::fromUtf8(l.mark), QString::fromUtf8(l.sep), QString::fromUtf8(l.codetype))
                     .arg(l.dateSep)
                     .arg(l.notype)
                     .arg(l.deptLimit)
                     .arg(l.rule));
        CurDepartment = l.deptLimit ? QStringLiteral("一车间") : QString();
        // Each code is stored before the next is asked for, as a save does; two days, so
        // that a serial running over the whole table meets the codes of another prefix.
        db::Connection conn(DbConnDefName);
        db::Transaction tx(conn);
        QSet<QString> handedOut;
        QStringList order;
        for (const QDate &d : {day, day.addDays(1)}) {
            for (int i = 0; i < (d == day ? 103 : 4); ++i) {
                const QString code = MakeBillCode(l.rule, conn, d);
                ASSERT_FALSE(code.isEmpty()) << what.toStdString() << " after " << order.join(' ').right(60).toStdString();
                EXPECT_FALSE(handedOut.contains(code)) << what.toStdString() << ": " << code.toStdString() << " again";
                handedOut.insert(code);
                order << code;
                static int key = 5000;
                if (l.rule == 4)
                    conn.exec(QString("insert into ss_sale(saleid,billcode) values(%1,'%2')").arg(++key).arg(code));
                else
                    conn.exec(QString("insert into aa_goods(goodsid,tablecode) values(%1,'%2')").arg(++key).arg(code));
            }
        }
        EXPECT_EQ(handedOut.size(), 107) << what.toStdString();
        // The serial goes on by value past the width: ...-99, ...-100, ...-101.
        EXPECT_TRUE(order[98].endsWith("99") && order[99].endsWith("100") && order[100].endsWith("101"))
            << what.toStdString() << ": " << order.mid(97, 5).join(' ').toStdString();
    }
}

// Codes P0001 .. P<last> of the rule P, width 4, each serial in the form the rule gives it.
void storeSerials(TestAppDir &app, int last)
{
    app.exec(QString("with recursive s(i) as (select 1 union all select i+1 from s where i<%1) "
                     "insert into ss_sale(saleid,billcode,billdate) select 200000+i,'P'||printf('%04d',i),'2024-05-15' from s")
                 .arg(last));
}

TEST_F(BillCodeTest, SerialGoesOnByValuePastItsWidth)
{
    struct Case
    {
        const char *what;
        int stored;       // P0001 .. P<stored>
        const char *then; // changes to them
        QStringList next; // the codes asked for one after another, each stored before the next
    };
    const Case cases[] = {
        {"9,999 codes", 9999, "", {"P10000", "P10001", "P10002"}},
        {"outgrown serial with a gap", 10300, "delete from ss_sale where billcode='P10150'", {"P10301", "P10302"}},
        // A deleted note's code may come again, as the day's last one does after its delete;
        // the run then goes on after the highest.
        {"gap where the search looks", 10300, "delete from ss_sale where billcode='P10255'", {"P10255", "P10301"}},
        {"other lengths and non-digits beside the serials", 9999,
         "insert into ss_sale(saleid,billcode) values(301,'P1000X'),(302,'P10000A'),(303,'P9999-1'),(304,'P123'),"
         "(305,'AP10000'),(306,'Q10000')",
         {"P10000", "P10001"}},
    };
    setRule("自定义", 0, 1, 0, "0001", "P", "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        app.exec("delete from ss_sale");
        storeSerials(app, c.stored);
        if (*c.then)
            app.exec(c.then);
        for (const QString &want : c.next) {
            const QString code = NewBillCode(4, day);
            ASSERT_EQ(code.toStdString(), want.toStdString());
            ASSERT_EQ(app.scalar("select count(*) from ss_sale where billcode='" + code + "'"), "0");
            addNote(code);
        }
    }
}

TEST_F(BillCodeTest, NoCodeBeyondEighteenDigits)
{
    setRule("自定义", 0, 1, 0, "0001", "P", "");
    // Every serial the search looks at up to the bound is taken: no code rather than a 19-digit one.
    addNote("P9999");
    for (qint64 step = 1; 9999 + step < 999999999999999999LL; step *= 2)
        addNote("P" + QString::number(9999 + step));
    addNote("P999999999999999999");
    EXPECT_EQ(NewBillCode(4, day), "");
}

// The virtual-machine steps of every statement a call runs on the connection: a scan of the
// codes takes at least one per code visited.
qint64 stepsOf(db::Connection &conn, const std::function<void()> &call)
{
    qint64 steps = 0;
    sqlite3_trace_v2(
        conn.handle(), SQLITE_TRACE_PROFILE,
        [](unsigned, void *to, void *st, void *) {
            *static_cast<qint64 *>(to) += sqlite3_stmt_status(static_cast<sqlite3_stmt *>(st), SQLITE_STMTSTATUS_VM_STEP, 1);
            return 0;
        },
        &steps);
    call();
    sqlite3_trace_v2(conn.handle(), 0, nullptr, nullptr);
    return steps;
}

TEST_F(BillCodeTest, CodePastTheWidthCostsLookupsNotAScanOfTheDay)
{
    setRule("自定义", 0, 1, 0, "0001", "P", "");
    qint64 steps[2] = {};
    for (int i = 0; i < 2; ++i) {
        app.exec("delete from ss_sale");
        storeSerials(app, i ? 40000 : 20000);
        db::Connection conn(DbConnDefName);
        QString code;
        steps[i] = stepsOf(conn, [&] { code = MakeBillCode(4, conn, day); });
        EXPECT_EQ(code.toStdString(), i ? "P40001" : "P20001");
    }
    // Twice the codes cost a lookup or two more, and far fewer steps than there are codes.
    EXPECT_LT(steps[1], steps[0] * 5 / 4) << steps[0] << " then " << steps[1];
    EXPECT_LT(steps[1], 2000) << steps[0] << " then " << steps[1];
}

TEST_F(BillCodeTest, CodesOfAnotherPrefixDoNotDisturbTheSerial)
{
    setRule("年月日", 1, 1, 0, "0001");
    addNote("A-XS-2024-05-15-0007"); // a department's code contains the plain prefix
    addNote("XS-2024-05-15-0002");
    EXPECT_EQ(NewBillCode(4, day), "XS-2024-05-15-0003");
}

TEST_F(BillCodeTest, UnknownRuleOrBrokenTableGivesEmptyCode)
{
    EXPECT_EQ(NewBillCode(99, day), "");
    app.exec("update xt_billconfig set tablename='no_such_table' where billconfigid=4");
    EXPECT_EQ(NewBillCode(4, day), "");
}

TEST(BillCodeHelpers, TailAndPad)
{
    EXPECT_EQ(BillCodeTail("XS-0012", "4"), 12);
    EXPECT_EQ(BillCodeTail("12", "4"), 0);
    EXPECT_EQ(BillCodeTail("AB-12", "4"), 12);
    EXPECT_THROW(BillCodeTail("XS-A", "2"), std::invalid_argument);
    EXPECT_EQ(PadNumber("0000", 7), "0007");
    EXPECT_EQ(PadNumber("00", 100), "100");
    EXPECT_EQ(PadNumber("AB00", 5), "AB05");
}

} // namespace
