/*
 * Fills the sales tables with repeatable test data and keeps the same figures in memory, so that a
 * test can add them up itself and compare the result with a query's. Before each test SetUp
 * creates the data module, sets the user and message handler, and then has generate() write each
 * note both to the database and to the notes vector. Tests walk that vector and use attribute() to
 * find the name under which a summary should group a note or line. addLiteralNotes() is called by
 * the tests that need it and writes to the database only, so sums over the vector leave its rows
 * out.
 */
#pragma once
// A program folder with a few hundred generated delivery notes and their material lines over
// three months, kept also in memory so that the tests sum them independently of SQL.
#include <QDate>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

#include "core/data_module.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/ui/message_box.h"
#include "test_env.h"

namespace statfx {

struct Line
{
    QString code, name;
    double qty, fqty, amt, famt;
};

// The note with id i stands at notes[i - 1], so notes[6] is saleid 7; tests rely on this. zfdate
// is empty unless state is 2.
struct Note
{
    int id;
    QString billcode, billdate, zfdate;
    int state;
    int companyid;
    QString project, builder, vehicle, driver, product, line, department;
    double volume, fvolume, amount, famount, cost, profit;
    std::vector<Line> lines;
};

// Names with a single quote in every kind of value a condition compares.
inline const QStringList &projects()
{
    // The position of a name plus one is its companyid, both in aa_company and on the notes.
    static const QStringList p{"城南花园", "滨江大厦", "O'Neil 工地", "北环路桥"};
    return p;
}

// gtest builds a new fixture object for each test, so notes starts empty and is generated again
// every time.
class StatTest : public ::testing::Test
{
protected:
    TestAppDir app;
    std::vector<Note> notes;
    QString savedRole_;

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedRole_ = CurUserRole;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        // Answers yes to every message, so that no test stops at a box waiting for a click.
        ui::setMessageBoxHandler([](ui::MessageKind, QWidget *, const QString &, const QString &) { return true; });
        generate();
    }
    void TearDown() override
    {
        ui::setMessageBoxHandler({});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole_;
    }

    // Three months ending this month; every note has one to three material lines.
    void generate()
    {
        // The fixed seed repeats the same draws on every run, but the dates still move with
        // today's date.
        QRandomGenerator rng(20240515);
        const QStringList vehicles{"云A10001", "云A'10002", "云A10003"};
        const QStringList drivers{"张三", "李'四", "王五"};
        const QStringList builders{"中建八局", "华东'建工"};
        const QStringList products{"C30", "C35'"};
        const QStringList linesNames{"1#线", "2'#线"};
        const QStringList departments{"业务一部", "业务'二部"};
        const QStringList materials{"水泥", "碎石", "砂'子"};
        // On 15 May this is 1 March. The day offsets drawn below then run from 0 to 75, so no note
        // is dated after today.
        const QDate first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-2);
        db::Connection c(DbConnDefName);
        db::Transaction tx(c);
        for (int p = 0; p < projects().size(); ++p)
            c.exec("insert into aa_company(companyid,name) values(?1,?2)", {p + 1, projects()[p]});
        // Counts on across the notes, since the line key must be unique in the whole table; it
        // stays at 900 or below.
        int lineId = 1;
        for (int i = 1; i <= 300; ++i) {
            Note n;
            n.id = i;
            n.billcode = QString("SH%1").arg(i, 6, 10, QChar('0'));
            const QDate d = first.addDays(int(rng.bounded(qMax(1, int(first.daysTo(QDate::currentDate())) + 1))));
            // Some dates carry a time, as imported notes do.
            n.billdate = d.toString("yyyy-MM-dd") + (i % 7 == 0 ? " 17:45:00" : "");
            // Every ninth note is voided, on its own bill date in the last second of the day,
            // which tests that a range includes its last day.
            n.state = i % 9 == 0 ? 2 : 0;
            n.zfdate = n.state == 2 ? d.toString("yyyy-MM-dd") + " 23:59:59" : QString();
            n.companyid = 1 + int(rng.bounded(projects().size()));
            n.project = projects()[n.companyid - 1];
            n.builder = builders[i % 2];
            n.vehicle = vehicles[int(rng.bounded(3))];
            n.driver = drivers[int(rng.bounded(3))];
            n.product = products[int(rng.bounded(2))];
            n.line = linesNames[i % 2];
            // Changes every second note while builder and line change every note, so each
            // department occurs with both builders.
            n.department = departments[(i / 2) % 2];
            n.volume = 1 + int(rng.bounded(12));
            // Every fourth note has half a unit less here, so a query that mixes up the two
            // volumes gives a different sum.
            n.fvolume = n.volume - (i % 4 == 0 ? 0.5 : 0);
            n.amount = n.volume * 300;
            n.famount = n.fvolume * 300;
            n.cost = n.volume * 210;
            n.profit = n.amount - n.cost;
            // The doubled quotes store a single one, and attribute() must return these fixed texts
            // exactly. ?11, ?18 and ?19 each fill two columns, so both cost columns are equal, as
            // are both profit columns.
            c.exec("insert into ss_sale(saleid,billcode,billdate,billstate,zfdate,op_name,companyid,kh_name,sgdw_name,"
                   "carno_name,driver_name,goodsno,goodsname,scx_name,department_name,zg_name,kj_name,skr_name,"
                   "zjy_name,skfs_name,sgbw_name,sgfs_name,m_remark,c_g_qty,f_g_qty,totalamt,f_totalamt,totalcostamt,"
                   "totalprofit,f_totalcostamt,f_totalprofit,f_cnamt) values(?1,?2,?3,?4,?5,'王''开单',?6,?7,?8,?9,?10,"
                   "?11,?11,?12,?13,'赵''主管','钱''会计','孙''收款','周''质检','现''金','一''层','泵''送',"
                   "'备''注',?14,?15,?16,?17,?18,?19,?18,?19,'旧')",
                   {n.id, n.billcode, n.billdate, n.state, n.zfdate.isEmpty() ? QVariant() : QVariant(n.zfdate),
                    n.companyid, n.project, n.builder, n.vehicle, n.driver, n.product, n.line, n.department, n.volume,
                    n.fvolume, n.amount, n.famount, n.cost, n.profit});
            const int nl = 1 + int(rng.bounded(3));
            for (int k = 0; k < nl; ++k) {
                Line l;
                // With at most three lines, i + k gives a different remainder each time, so no
                // note has the same material twice.
                l.name = materials[(i + k) % 3];
                l.code = QString("M%1").arg((i + k) % 3);
                // A volume of 10 gives lines of 1000, 1500 and 2000; the first then has fqty 980,
                // amt 400 and famt 392.
                l.qty = n.volume * (100 + 50 * k);
                l.fqty = l.qty * 0.98;
                l.amt = l.qty * 0.4;
                l.famt = l.fqty * 0.4;
                c.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,goodsmodal,unit_name,qty,f_qty,"
                       "price,amt,f_amt) values(?1,?2,?3,?4,'P.O','kg',?5,?6,0.4,?7,?8)",
                       {lineId++, n.id, l.code, l.name, l.qty, l.fqty, l.amt, l.famt});
                n.lines.push_back(l);
            }
            notes.push_back(n);
        }
        // The tests read through connections of their own, which see these rows only once they are
        // committed.
        tx.commit();
    }

    // Four notes of today (ids 1001-1004, one material line each, named as the product) whose
    // texts hold what a LIKE pattern or a later arg() would read as their own: "%1", "%2", "_"
    // and a backslash, and look-alikes that only a wildcard would match.
    static void addLiteralNotes()
    {
        struct Row
        {
            int id;
            const char *code, *place, *remark, *product;
        };
        // "P_1" as an unescaped pattern would also find "PX1", and "a%b_c\d" would also find
        // "aXbYc\d".
        const Row rows[] = {
            {1001, "XS1E5", "1#楼", "%1 加急", "P_1"},
            {1002, "XS1E50", "11#楼", "a%b_c\\d", "P%1"},
            {1003, "XS2E5", "1楼", "aXbYc\\d", "PX1"},
            {1004, "XS9", "2号楼", "1", "C30"},
        };
        db::Connection c(DbConnDefName);
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        for (const Row &r : rows) {
            c.exec("insert into ss_sale(saleid,billcode,billdate,billstate,companyid,kh_name,sgbw_name,m_remark,"
                   "goodsno,goodsname,c_g_qty) values(?1,?2,?3,0,1,?4,?5,?6,?7,?7,1)",
                   {r.id, QString::fromUtf8(r.code), today, projects()[0], QString::fromUtf8(r.place),
                    QString::fromUtf8(r.remark), QString::fromUtf8(r.product)});
            // Adding 10000 keeps these keys clear of the generated lines' keys.
            c.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,qty) values(?1,?2,?3,?3,1)",
                   {10000 + r.id, r.id, QString::fromUtf8(r.product)});
        }
    }

    // Attribute of a note by grouping expression of the summary modes.
    static QString attribute(const Note &n, const Line *l, const QString &expr)
    {
        if (expr == "b.kh_name") return n.project;
        if (expr == "b.sgdw_name") return n.builder;
        if (expr == "b.carno_name") return n.vehicle;
        if (expr == "b.driver_name") return n.driver;
        if (expr == "b.goodsname") return n.product;
        if (expr == "b.scx_name") return n.line;
        if (expr == "b.department_name") return n.department;
        if (expr == "b.zjy_name") return "周'质检";
        if (expr == "b.skfs_name") return "现'金";
        if (expr == "b.sgbw_name") return "一'层";
        if (expr == "b.sgfs_name") return "泵'送";
        if (expr == "b.matchno_name") return "";
        // A caller without a line passes null and gets an empty name.
        if (expr == "c.tablecode") return l ? l->code : QString();
        if (expr == "c.name") return l ? l->name : QString();
        if (expr == "substr(b.billdate,1,7)") return n.billdate.left(7);
        // Fails the test but lets it run on, so a new grouping expression needs a branch here.
        ADD_FAILURE() << "unknown expression " << expr.toStdString();
        return {};
    }
};

} // namespace statfx
