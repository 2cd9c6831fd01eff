// The delivery and outbound statistics without their window: grouped figures of every mode
// against sums made here from the generated notes, month grouping, day-based date ranges,
// quotes in every condition, staged running totals and the capital-words refresh.
#include <QSet>
#include <cmath>

#include "core/load_dataset.h"
#include "core/money.h"
#include "core/text_routines.h"
#include "platform/db/mem_table.h"
#include "platform/format/delphi_format.h"
#include "printing/purchase_stat.h"
#include "printing/sale_stat.h"
#include "sale_stat_fixture.h"

using namespace statfx;

namespace {

struct Sums
{
    double v[9] = {};
    QString month;
};

QString key(const QString &month, const QString &name) { return month + QChar(0x1F) + name; }

} // namespace

TEST_F(StatTest, SummaryModesMatchSumsOfTheNotesForEveryGroupingWithAndWithoutMonths)
{
    for (int mode : {int(StatOutSummary), int(StatSaleSummary)}) {
        const int items = int(SaleStatGroupCaptions(mode).size());
        for (int item = 0; item < items; ++item) {
            for (bool months : {false, true}) {
                SCOPED_TRACE(QString("mode %1 item %2 months %3").arg(mode).arg(item).arg(months).toStdString());
                const QString expr = SaleStatGroupExpr(mode, item);
                // Every note, voided ones too: the condition of cleared tick boxes.
                QMap<QString, Sums> want;
                for (const Note &n : notes) {
                    if (mode == StatSaleSummary) {
                        Sums &s = want[key(months ? n.billdate.left(7) : "", attribute(n, nullptr, expr))];
                        const double f[9] = {1, n.volume, n.amount, n.cost, n.profit, n.fvolume, n.famount, n.cost, n.profit};
                        for (int i = 0; i < 9; ++i)
                            s.v[i] += f[i];
                    } else {
                        for (const Line &l : n.lines) {
                            Sums &s = want[key(months ? n.billdate.left(7) : "", attribute(n, &l, expr))];
                            const double f[4] = {l.qty, l.amt, l.fqty, l.famt};
                            for (int i = 0; i < 4; ++i)
                                s.v[i] += f[i];
                        }
                    }
                }
                db::ResultSet rs;
                ASSERT_EQ(QuerySaleStat(mode, item, months, "1=1", {}, &rs), "");
                ASSERT_EQ(rs.rows.size(), want.size());
                const QStringList cols = mode == StatSaleSummary
                                             ? QStringList{"by_t_c_qty", "by_t_g_qty", "by_t_amt", "by_t_costamt",
                                                           "by_t_profit", "by_t_f_g_qty", "by_t_f_amt", "by_t_f_costamt",
                                                           "by_t_f_profit"}
                                             : QStringList{"by_t_qty", "by_t_amt", "by_t_f_qty", "by_t_f_amt"};
                QString lastMonth;
                for (int r = 0; r < rs.rows.size(); ++r) {
                    const QString month = months ? rs.value(r, "by_date").toString() : QString();
                    if (months && r > 0) {
                        EXPECT_LE(month, lastMonth) << "newest month first";
                    }
                    lastMonth = month;
                    const QString k = key(month, rs.value(r, "by_name").toString());
                    ASSERT_TRUE(want.contains(k)) << k.toStdString();
                    for (int i = 0; i < cols.size(); ++i)
                        EXPECT_NEAR(rs.value(r, cols[i]).toDouble(), want[k].v[i], 1e-6) << cols[i].toStdString();
                }
            }
        }
    }
}

TEST_F(StatTest, SummaryModesGiveTheGroupedStatementsRowsInItsOrder)
{
    // Beside the generated notes: lines of a note with no names at all and of one with empty
    // names, a note without a date, a line without a note, and names whose order in UTF-16
    // differs from SQLite's byte order (a fullwidth letter against a character beyond the
    // basic plane).
    app.exec("insert into ss_sale(saleid,billcode,billdate,billstate) values(2001,'N1','2024-03-05',0),"
             "(2002,'N2',null,0),(2003,'N3','2024-03-06',0),(2004,'N4','2024-04-01 08:00:00',2),(2005,'N5','2024-03-05',0)");
    app.exec("update ss_sale set kh_name='',carno_name='',driver_name='' where saleid=2005");
    app.exec(QString("update ss_sale set kh_name='%1',carno_name='%1' where saleid=2003").arg(QString::fromUtf8("\xEF\xBC\xA1")));
    app.exec(QString("update ss_sale set kh_name='%1',carno_name='%2' where saleid=2004")
                 .arg(QString::fromUtf8("\xF0\xA0\x80\x80"), QString::fromUtf8("\xEF\xBC\xA1")));
    // Names that differ only in the case of their letters are one group, as the columns' NOCASE
    // collation makes them in the grouped select.
    app.exec("insert into ss_sale(saleid,billcode,billdate,billstate,kh_name,carno_name) values"
             "(2006,'N6','2024-03-05',0,'工地b','皖a1'),(2007,'N7','2024-03-07',0,'工地B','皖A1')");
    app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,qty,amt,f_qty,f_amt) values"
             "(9001,2001,null,null,2.5,10,null,3),(9002,2002,'M9',null,1,1,1,1),(9003,2999,'M8','孤',4,4,4,4),"
             "(9004,2003,'M1','水泥',1.25,5,1,4),(9005,2004,'M1','水泥',2,8,2,8),(9006,2005,'','',1,2,3,4),"
             "(9007,2006,'m7','Sand',1,1,1,1),(9008,2007,'M7','sand',2,2,2,2)");
    // A month written in small letters apart from one in capitals: months compare by their bytes.
    app.exec("insert into ss_sale(saleid,billcode,billdate,billstate,kh_name) values(2008,'N8','2024-0x-01',0,'工地B'),"
             "(2009,'N9','2024-0X-01',0,'工地b')");
    app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,qty) values(9009,2008,1),(9010,2009,2)");
    // A month of characters of several bytes (its seven characters are not seven bytes), and a
    // line of a note read apart from the note's other lines.
    app.exec(QString("insert into ss_sale(saleid,billcode,billdate,billstate,kh_name) values(2010,'N10','%1',0,'工地b')")
                 .arg(QString::fromUtf8("２０24-03-05")));
    app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,qty,amt) values(9011,2010,3,3),(9012,2001,5,5)");
    db::Connection c(DbConnDefName);
    struct Case
    {
        int mode;
        QString where;
    };
    for (const Case &k : {Case{StatOutSummary, "1=1"}, Case{StatOutSummary, "b.billstate=0"},
                          Case{StatOutSummary, "c.qty>100"}, Case{StatSaleSummary, "1=1"},
                          Case{StatSaleSummary, "b.billstate=0 and b.c_g_qty>3"}})
        for (int item = 0; item < int(SaleStatGroupCaptions(k.mode).size()); ++item)
            for (bool months : {false, true}) {
                SCOPED_TRACE(QString("mode %1 %2 item %3 months %4").arg(k.mode).arg(k.where).arg(item).arg(months).toStdString());
                const db::ResultSet want = c.query(SaleStatSummarySql(k.mode, item, months, k.where));
                db::ResultSet got;
                ASSERT_EQ(QuerySaleStat(k.mode, item, months, k.where, {}, &got), "");
                ASSERT_EQ(got.fields.size(), want.fields.size());
                for (int f = 0; f < want.fields.size(); ++f)
                    EXPECT_EQ(got.fields[f].name, want.fields[f].name);
                ASSERT_EQ(got.rows.size(), want.rows.size());
                for (int r = 0; r < want.rows.size(); ++r)
                    for (int f = 0; f < want.fields.size(); ++f) {
                        const QVariant g = got.rows[r][f], w = want.rows[r][f];
                        ASSERT_EQ(g.isNull(), w.isNull()) << "row " << r << " " << want.fields[f].name.toStdString();
                        if (want.fields[f].name.startsWith("by_t_"))
                            EXPECT_NEAR(g.toDouble(), w.toDouble(), 1e-6) << "row " << r;
                        else if (want.fields[f].name == "by_date" || SaleStatGroupExpr(k.mode, item).startsWith("substr"))
                            EXPECT_EQ(g, w) << "row " << r;
                        else // which spelling of a group the grouped select shows is its own choice
                            EXPECT_EQ(g.toString().toLower(), w.toString().toLower()) << "row " << r;
                    }
            }
}

TEST_F(StatTest, DetailModesGiveTheListStatementsRowsInBillCodeOrder)
{
    // Codes equal but for the case of their letters (one group to the code's NOCASE collation,
    // its notes then by key), a note without a code, one without lines, and a line without a note.
    app.exec("insert into ss_sale(saleid,billcode,billdate,billstate,kh_name,c_g_qty) values"
             "(2001,'sh000010',date('now'),0,'工地',2),(2002,null,date('now'),0,'工地',1),"
             "(2003,'SH000010',date('now'),2,null,null),(2004,'sh0000105',date('now'),0,'工地',3)");
    app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,qty) values(9001,2001,'M1','水泥',200),"
             "(9002,2002,'M2','碎石',150),(9003,2999,'M3','孤',300),(9004,2001,'M0','砂',120),(9005,10,'M9','后',500)");
    const QStringList fields{"billcode", "billdate", "kh_name", "carno_name", "c_g_qty", "tablecode",
                             "name",     "qty",      "by_price", "by_e_mail",  "by_companyname"};
    // A product: a material line's code in the outbound detail, a note's product otherwise.
    auto product = [](int mode) {
        SaleStatInput in;
        in.ticked[StatProduct] = true;
        in.text[StatProduct] = mode == StatOutDetail ? "M1" : "C35";
        return SaleStatWhere(mode, in);
    };
    db::Connection c(DbConnDefName);
    for (int mode : {int(StatOutDetail), int(StatSaleDetail)})
        for (const QString &where : {QString("1=1"), QString("b.billstate=0"), QString("c.qty>100"),
                                     SaleStatOpeningWhere(QDate::currentDate().addDays(-40), QDate::currentDate()),
                                     product(mode)}) {
            if (mode == StatSaleDetail && where.contains("c.qty"))
                continue;
            SCOPED_TRACE(QString("mode %1 %2").arg(mode).arg(where).toStdString());
            // The list's own statement, its ties as its code index gives them.
            const QString own = SaleStatDetailSql(mode, 0, where, fields);
            const db::ResultSet want = c.query(
                own.left(own.indexOf(" from ")) + " from " + (mode == StatOutDetail ? SaleDetailListFrom : SaleListFrom)
                + " where " + where + " order by b.billcode,b.saleid" + (mode == StatOutDetail ? ",c.goodsdetailid" : ""));
            db::ResultSet got;
            ASSERT_EQ(QuerySaleStat(mode, 0, false, where, fields, &got), "");
            ASSERT_GT(want.rows.size(), 3);
            ASSERT_EQ(got.fields.size(), want.fields.size());
            ASSERT_EQ(got.rows.size(), want.rows.size());
            for (int r = 0; r < want.rows.size(); ++r)
                for (int f = 0; f < want.fields.size(); ++f)
                    ASSERT_EQ(got.rows[r][f], want.rows[r][f]) << "row " << r << " " << want.fields[f].name.toStdString();
            // Read on past a limit, after asking once: the same rows in the same order.
            QList<int> asked;
            db::ResultSet onPast;
            ASSERT_EQ(QuerySaleStat(mode, 0, false, where, fields, &onPast, 2, [&](int rows) {
                          asked << rows;
                          return true;
                      }),
                      "");
            EXPECT_EQ(asked, QList<int>{3});
            EXPECT_EQ(onPast.rows, got.rows);
        }
    // Without a condition every material line is summed, the one without a note too.
    db::ResultSet all;
    ASSERT_EQ(QuerySaleStat(StatOutSummary, 0, false, "1=1", {}, &all), "");
    double qty = 0;
    for (const db::Row &r : all.rows)
        qty += r[0].toDouble();
    EXPECT_NEAR(qty, c.scalar("select total(qty) from ss_goodsdetail").toDouble(), 1e-6);
}

TEST_F(StatTest, MonthGroupingHasOneRowPerMonthAndTheHeadingNamesTheSwitch)
{
    const int monthItem = 12;
    ASSERT_EQ(SaleStatGroupCaptions(StatSaleSummary)[monthItem], "年月统计");
    db::ResultSet rs;
    ASSERT_EQ(QuerySaleStat(StatSaleSummary, monthItem, true, "1=1", {}, &rs), "");
    QSet<QString> months;
    for (const Note &n : notes)
        months.insert(n.billdate.left(7));
    ASSERT_EQ(rs.rows.size(), months.size());
    for (int r = 0; r < rs.rows.size(); ++r) {
        EXPECT_EQ(rs.value(r, "by_date"), rs.value(r, "by_name"));
        EXPECT_EQ(rs.value(r, "by_date").toString().size(), 7);
    }
    EXPECT_EQ(SaleStatHeading(StatSaleSummary, 0, true), "工程项目统计【按年月分组小计】");
    EXPECT_EQ(SaleStatHeading(StatOutSummary, 9, false), "年月统计");
    EXPECT_EQ(SaleStatHeading(StatSaleDetail, 4, true), "产品名称统计");
}

TEST_F(StatTest, DateRangesIncludeTheirLastDayWhateverTheTime)
{
    // Bills voided on the last day at 23:59:59 and bills made at 17:45 on the last day count.
    const Note *voided = nullptr;
    const Note *timed = nullptr;
    for (const Note &n : notes) {
        if (n.state == 2 && !voided)
            voided = &n;
        if (n.billdate.size() > 10 && !timed)
            timed = &n;
    }
    ASSERT_TRUE(voided && timed);
    SaleStatInput in;
    in.ticked[StatVoidDate] = true;
    in.voidFrom = in.voidTo = QDate::fromString(voided->zfdate.left(10), "yyyy-MM-dd");
    db::ResultSet rs;
    ASSERT_EQ(QuerySaleStat(StatSaleDetail, 0, false, SaleStatWhere(StatSaleDetail, in), {"billcode"}, &rs), "");
    int want = 0;
    for (const Note &n : notes)
        want += n.zfdate.left(10) == voided->zfdate.left(10);
    EXPECT_EQ(rs.rows.size(), want);

    SaleStatInput bill;
    bill.ticked[StatBillDate] = true;
    bill.billFrom = bill.billTo = QDate::fromString(timed->billdate.left(10), "yyyy-MM-dd");
    ASSERT_EQ(QuerySaleStat(StatSaleDetail, 0, false, SaleStatWhere(StatSaleDetail, bill), {"billcode"}, &rs), "");
    want = 0;
    for (const Note &n : notes)
        want += n.billdate.left(10) == timed->billdate.left(10);
    EXPECT_EQ(rs.rows.size(), want);
}

TEST_F(StatTest, ANameWithASingleQuoteWorksInEveryCondition)
{
    SaleStatInput all;
    const QPair<SaleStatItem, QString> values[] = {
        {StatBillCode, "SH'"},      {StatOperator, "王'开单"},   {StatProject, "O'Neil 工地"},
        {StatBuilder, "华东'建工"}, {StatPlace, "一'层"},        {StatStyle, "泵'送"},
        {StatVehicle, "云A'10002"}, {StatDriver, "李'四"},       {StatLine, "2'#线"},
        {StatManager, "赵'主管"},   {StatAccountant, "钱'会计"}, {StatCashier, "孙'收款"},
        {StatInspector, "周'质检"}, {StatDepartment, "业务'二部"}, {StatChargeType, "现'金"},
        {StatRemark, "备'注"},      {StatProduct, "'"},
    };
    // Each condition alone: the statement runs and finds what a plain comparison finds.
    for (const auto &v : values) {
        SCOPED_TRACE(v.second.toStdString());
        SaleStatInput in;
        in.ticked[v.first] = true;
        in.text[v.first] = v.second;
        all.ticked[v.first] = true;
        all.text[v.first] = v.second;
        for (int mode = 0; mode < 4; ++mode) {
            db::ResultSet rs;
            EXPECT_EQ(QuerySaleStat(mode, 0, mode % 2 == 1, SaleStatWhere(mode, in), {"billcode"}, &rs), "") << mode;
        }
        db::ResultSet rs;
        ASSERT_EQ(QuerySaleStat(StatSaleDetail, 0, false, SaleStatWhere(StatSaleDetail, in), {"billcode"}, &rs), "");
        int want = 0;
        for (const Note &n : notes) {
            switch (v.first) {
            case StatProject: want += n.project == v.second; break;
            case StatBuilder: want += n.builder.contains(v.second); break;
            case StatVehicle: want += n.vehicle == v.second; break;
            case StatDriver: want += n.driver == v.second; break;
            case StatLine: want += n.line == v.second; break;
            case StatDepartment: want += n.department == v.second; break;
            case StatProduct: want += n.product.contains(v.second); break;
            case StatBillCode: want += 0; break;
            default: want += 1; break; // the same text on every note
            }
        }
        EXPECT_EQ(rs.rows.size(), want);
    }
    // And every one at once.
    for (int mode = 0; mode < 4; ++mode) {
        db::ResultSet rs;
        EXPECT_EQ(QuerySaleStat(mode, 0, false, SaleStatWhere(mode, all), {"billcode"}, &rs), "") << mode;
    }
    EXPECT_TRUE(SaleStatWhere(StatOutDetail, all).contains("c.name like '%''%'"));
}

TEST_F(StatTest, DetailLoadsOnlyTheGridsFieldsAndItsRunningTotalsMatchThePerRowStatement)
{
    // The list's own statement (a correlated sum per row) against the staged one: notes late in
    // the file (from the kept project totals back), early ones (summed forward), every note;
    // voided notes included.
    db::ResultSet rs;
    for (const QString &where : QStringList{" b.saleid>=240", " b.saleid<=60", " b.billdate>='" + notes[150].billdate.left(10) + "'",
                                QString("1=1")}) {
        SCOPED_TRACE(where.toStdString());
        db::MemTable plain;
        LoadDataSet(plain, 0, SaleListFrom, SaleListFields, "b.billcode", 0, where);
        ASSERT_EQ(QuerySaleStat(StatSaleDetail, 0, false, where, {"billcode", "by_t_b_g_qty", "by_t_b_c_qty", "no_such"},
                                &rs),
                  "");
        ASSERT_EQ(rs.rows.size(), plain.rowCount());
        ASSERT_GT(rs.rows.size(), 50);
        for (int r = 0; r < rs.rows.size(); ++r) {
            EXPECT_EQ(rs.value(r, "billcode"), plain.value(r, "billcode"));
            EXPECT_NEAR(rs.value(r, "by_t_b_g_qty").toDouble(), plain.value(r, "by_t_b_g_qty").toDouble(), 1e-9) << r;
            EXPECT_EQ(rs.value(r, "by_t_b_c_qty").toInt(), plain.value(r, "by_t_b_c_qty").toInt()) << r;
        }
    }
    // Only the asked fields, the keys, the state and the grouping field (and the e-mail), and the
    // volume the running totals take.
    QStringList names;
    for (const auto &f : rs.fields)
        names << f.name;
    names.sort();
    EXPECT_EQ(names, QStringList({"billcode", "billstate", "by_e_mail", "by_t_b_c_qty", "by_t_b_g_qty", "c_g_qty",
                                  "companyid", "kh_name", "saleid"}));

    // Material lines: the line's own fields by their names.
    ASSERT_EQ(QuerySaleStat(StatOutDetail, 3, true, "1=1", {"name", "qty", "by_price", "kh_name"}, &rs), "");
    int lines = 0;
    for (const Note &n : notes)
        lines += int(n.lines.size());
    EXPECT_EQ(rs.rows.size(), lines);
    EXPECT_GE(rs.fieldIndex("carno_name"), 0); // the grouping field of item 3
    // Past the limit the question gets the rows read so far; a no loads nothing, a limit above
    // the rows asks nothing.
    struct Limit
    {
        int mode, limit;
        bool answer;
        QList<int> asked;
        int rows;
    };
    for (const Limit &l : {Limit{StatOutDetail, 100, false, {101}, 0}, Limit{StatSaleDetail, 299, false, {300}, 0},
                           Limit{StatSaleDetail, 300, false, {}, 300}, Limit{StatOutDetail, 100, true, {101}, lines}}) {
        QList<int> asked;
        rs.rows = {db::Row{1}};
        EXPECT_EQ(QuerySaleStat(l.mode, 0, false, "1=1", {"billcode"}, &rs, l.limit, [&](int rows) {
                      asked << rows;
                      return l.answer;
                  }),
                  "");
        EXPECT_EQ(asked, l.asked) << l.mode << " " << l.limit;
        EXPECT_EQ(rs.rows.size(), l.rows) << l.mode << " " << l.limit;
    }
}

TEST_F(StatTest, TextConditionsFindExactlyTheirNotesWhateverPercentOrUnderscoreTheyHold)
{
    addLiteralNotes();
    struct Case
    {
        SaleStatItem item;
        QString text;
        QSet<qint64> notes;
    };
    const Case cases[] = {
        {StatBillCode, "1E5", {1001, 1002}},     {StatPlace, "1#楼", {1001, 1002}},
        {StatPlace, "2号楼", {1004}},            {StatRemark, "1", {1001, 1004}},
        {StatRemark, "%1", {1001}},              {StatRemark, "a%b_c\\d", {1002}},
        {StatProduct, "P_1", {1001}},            {StatProduct, "%1", {1002}},
    };
    for (const Case &c : cases) {
        SaleStatInput in;
        in.ticked[c.item] = true;
        in.text[c.item] = c.text;
        for (int mode : {int(StatOutDetail), int(StatOutSummary), int(StatSaleDetail), int(StatSaleSummary)}) {
            SCOPED_TRACE(QString("mode %1 text %2").arg(QString::number(mode), c.text).toStdString());
            const QString where = SaleStatWhere(mode, in);
            db::ResultSet rs;
            ASSERT_EQ(QuerySaleStat(mode, 0, false, where, {"billcode"}, &rs), "");
            if (IsSaleStatDetail(mode)) {
                QSet<qint64> found;
                for (int r = 0; r < rs.rows.size(); ++r)
                    found.insert(rs.value(r, "saleid").toLongLong());
                EXPECT_EQ(found, c.notes);
            } else {
                // Each of these notes is one load of one line of quantity 1.
                double total = 0;
                for (int r = 0; r < rs.rows.size(); ++r)
                    total += rs.value(r, mode == StatSaleSummary ? "by_t_c_qty" : "by_t_qty").toDouble();
                EXPECT_EQ(total, double(c.notes.size()));
            }
        }
    }
}

// A group's totals are the exact totals of its lines: 25 lines of 3,829,352,451.743 are
// 95,733,811,293.575, which the summed doubles hold as 95,733,811,293.57494 (a cent low).
TEST_F(StatTest, SummaryTotalsAreTheExactTotalsOfTheLines)
{
    app.exec("insert into ss_sale(saleid,billcode,billdate,billstate,kh_name,c_g_qty,totalamt) values"
             "(3001,'E1','2024-03-05',0,'精确工地',3829352451.743,-3829352451.743)");
    for (int i = 0; i < 25; ++i)
        app.exec(QString("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,qty,amt) "
                         "values(%1,3001,'M1','水泥',3829352451.743,-3829352451.743)").arg(9100 + i));
    for (int i = 1; i < 25; ++i) // the same figures over 25 notes for the notes' summary
        app.exec(QString("insert into ss_sale(saleid,billcode,billdate,billstate,kh_name,c_g_qty,totalamt) "
                         "values(%1,'E%1','2024-03-05',0,'精确工地',3829352451.743,-3829352451.743)").arg(3001 + i));
    for (int mode : {int(StatOutSummary), int(StatSaleSummary)}) {
        db::ResultSet rs;
        ASSERT_EQ(QuerySaleStat(mode, 0, false, "b.kh_name='精确工地'", {}, &rs), "");
        ASSERT_EQ(rs.rows.size(), 1);
        const char *qty = mode == StatOutSummary ? "by_t_qty" : "by_t_g_qty";
        EXPECT_EQ(formatFloat("#,##0.00", rs.value(0, qty).toDouble()), "95,733,811,293.58") << mode;
        EXPECT_EQ(formatFloat("#,##0.00", rs.value(0, "by_t_amt").toDouble()), "-95,733,811,293.58") << mode;
    }
}

TEST_F(StatTest, AFailedStatementAnswersItsFailureAndNoRows)
{
    db::ResultSet rs;
    EXPECT_NE(QuerySaleStat(StatSaleDetail, 0, false, "b.no_such_column=1", {"billcode"}, &rs), "");
    EXPECT_TRUE(rs.rows.isEmpty());
    EXPECT_NE(QuerySaleStat(StatSaleSummary, 0, true, "b.no_such_column=1", {}, &rs), "");
    EXPECT_TRUE(rs.rows.isEmpty());
}

TEST_F(StatTest, CapitalWordsRefreshIsEmptyForZeroAndAllOrNothing)
{
    app.exec("update ss_sale set f_totalamt=0 where saleid=5");
    app.exec("update ss_sale set f_totalamt=null where saleid=6");
    ASSERT_EQ(RefreshCapitalAmounts(), "");
    EXPECT_EQ(app.scalar("select f_cnamt from ss_sale where saleid=5"), "");
    EXPECT_EQ(app.scalar("select f_cnamt from ss_sale where saleid=6"), "");
    EXPECT_EQ(app.scalar("select f_cnamt from ss_sale where saleid=7"), AmtToCN(notes[6].famount));
    EXPECT_EQ(app.scalar("select count(1) from ss_sale where f_cnamt='旧'"), "0");

    // A note that cannot be written leaves every note as it was.
    app.exec("update ss_sale set f_cnamt='旧'");
    app.exec("create trigger stop_it before update of f_cnamt on ss_sale when new.saleid=250 "
             "begin select raise(abort,'refused'); end");
    EXPECT_EQ(RefreshCapitalAmounts(), "刷新失败！\r\n原因：送货单的大写金额未能刷新，数据未作任何更改。\r\n详细信息：refused");
    EXPECT_EQ(app.scalar("select count(1) from ss_sale where f_cnamt<>'旧'"), "0");
}

// Only notes whose words are wrong or missing are written; a note saved between the refresh's
// read and its write (here by a trigger on the first write, as a save landing then would) keeps
// the words its save gave it.
TEST_F(StatTest, CapitalWordsRefreshWritesOnlyWrongWordsAndLeavesANoteSavedMeanwhile)
{
    app.exec("update ss_sale set f_totalamt=1234.5 where saleid in (5,6,9)");
    ASSERT_EQ(RefreshCapitalAmounts(), "");
    app.exec("update ss_sale set f_cnamt='旧' where saleid in (5,9)");
    app.exec("update ss_sale set f_cnamt=null where saleid=6");
    app.exec("create table touched(saleid)");
    app.exec("create trigger note_touched after update of f_cnamt on ss_sale begin insert into touched values(new.saleid); end");
    const QString saved = AmtToCN(999);
    app.exec("create trigger saved_meanwhile after update of f_cnamt on ss_sale when new.saleid=5 "
             "begin update ss_sale set f_totalamt=999,f_cnamt='" + SqlQuote(saved) + "' where saleid=9; end");
    ASSERT_EQ(RefreshCapitalAmounts(), "");
    // 9 once: by its save, not again by the refresh.
    EXPECT_EQ(app.scalar("select group_concat(saleid) from (select saleid from touched order by saleid)"), "5,6,9");
    EXPECT_EQ(app.scalar("select f_cnamt from ss_sale where saleid=5"), AmtToCN(1234.5));
    EXPECT_EQ(app.scalar("select f_cnamt from ss_sale where saleid=6"), AmtToCN(1234.5));
    EXPECT_EQ(app.scalar("select f_cnamt from ss_sale where saleid=9"), saved);
}

// The program never runs ANALYZE, so a plant's file plans without statistics: a period's
// statements must still read the date index rather than walk every valid bill by its state, and
// a count of every note the narrow date index rather than the wide project-name one.
TEST_F(StatTest, LargeStatementsReadTheDateIndexOnAFileWithoutStatistics)
{
    db::Connection conn(DbConnDefName);
    ASSERT_EQ(conn.scalar("select count(*) from sqlite_master where name like 'sqlite_stat%'").toInt(), 0);
    const QDate from(2024, 6, 1), to(2024, 6, 30);
    const QString sale = SaleStatOpeningWhere(from, to), purchase = PurchaseStatOpeningWhere(from, to);
    const struct
    {
        const char *what;
        QString sql;
        const char *index;
    } cases[] = {
        {"month count", "select count(1) from ss_sale b where" + sale, "idx_ss_sale_billdate"},
        {"count of all notes", "select count(*) from ss_sale b where 1=1", "idx_ss_sale_billdate"},
        {"delivery summary", SaleStatSummarySql(StatSaleSummary, 0, true, sale), "idx_ss_sale_billdate"},
        {"outbound summary by project", SaleStatSummarySql(StatOutSummary, 0, false, sale), "idx_ss_sale_billdate"},
        // Without a date, lines found through their note's column: the notes come first and
        // their lines by note key, rather than every line of the file and then its note.
        {"outbound summary, one driver at all dates", SaleStatSummarySql(StatOutSummary, 0, true, "1=1 and b.driver_name='李四'"),
         "idx_ss_goodsdetail_saleid"},
        // What the summaries and details read: the period's notes by date, never every note in
        // the order of a grouped or sorted column.
        {"delivery summary read", SaleStatSummaryPassSql(StatSaleSummary, 0, true, sale), "idx_ss_sale_billdate"},
        {"outbound summary read by material", SaleStatSummaryPassSql(StatOutSummary, 7, false, sale), "idx_ss_sale_billdate"},
        {"outbound summary read, one driver at all dates",
         SaleStatSummaryPassSql(StatOutSummary, 0, true, "1=1 and b.driver_name='李四'"), "idx_ss_goodsdetail_saleid"},
        {"delivery detail", SaleStatDetailSql(StatSaleDetail, 0, sale, {"billcode", "kh_name"}), "idx_ss_sale_billdate"},
        {"outbound detail", SaleStatDetailSql(StatOutDetail, 0, sale, {"billcode", "name", "qty"}), "idx_ss_sale_billdate"},
        {"stock-in summary", PurchaseStatSummarySql(0, true, purchase), "idx_pp_purchase_billdate"},
        {"stock-in detail", PurchaseStatDetailSql(purchase), "idx_pp_purchase_billdate"},
    };
    for (const auto &c : cases) {
        QString plan;
        for (const db::Row &r : conn.query("explain query plan " + c.sql).rows)
            plan += r.value(r.size() - 1).toString() + "\n";
        EXPECT_TRUE(plan.contains(QLatin1String(c.index))) << c.what << ":\n" << plan.toStdString();
    }
}
