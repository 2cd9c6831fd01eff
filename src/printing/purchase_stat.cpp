/*
 * Turns the operator's conditions into SQL text, runs it over the stock-in lines (alias c) joined
 * to their bills (alias b), and hands back a result set. The condition text is built first and
 * passed to QueryPurchaseStat, which picks the detail or the summary statement. A summary is read
 * twice in one snapshot: the grouped select gives the rows, then a second pass over the lines
 * replaces their sums with exact ones. One table of grouping items serves both modes, so an item's
 * index, caption, grid field and SQL expression have to stay in step.
 */
#include "purchase_stat.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "core/error_log.h"
#include "core/globals.h"
#include "core/sql_like.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"
#include "platform/format/decimal_sum.h"
#include "printing/bill_code_order.h"
#include "printing/stat_figures.h"

namespace {

// Days written this way sort as text in date order, which the range conditions rely on.
QString dayText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The year-month item has no grid field and stands last, so detail mode can leave it out by taking
// one item fewer.
struct GroupItem
{
    const char *caption, *field, *expr;
};
// Months by their text: SQLite's format() is printf and would return the whole date.
const GroupItem kItems[] = {
    {"产品编号统计", "tablecode", "c.tablecode"},        {"产品名称统计", "name", "c.name"},
    {"厂商名称统计", "cs_name", "b.cs_name"},             {"业务员统计", "ywy_name", "b.ywy_name"},
    {"业务部门统计", "department_name", "b.department_name"}, {"年月统计", "", "substr(b.billdate,1,7)"},
};
// Cuts "2024-03-15" to "2024-03"; the text equals the last item's expression.
const QString kMonthExpr = QStringLiteral("substr(b.billdate,1,7)");

// An index outside the table gives nullptr, which the functions below turn into an empty text.
const GroupItem *itemOf(int item)
{
    return item >= 0 && item < int(std::size(kItems)) ? &kItems[item] : nullptr;
}

// A blank condition becomes "1=1", so the "where" in front of it is still followed by an
// expression.
QString condOf(const QString &where) { return where.trimmed().isEmpty() ? QStringLiteral("1=1") : where; }

// Puts the exact totals of the lines (DecimalSum) in place of the summary's double sums: each
// line is added under its group's place in the summary's order, the same expressions ordered
// the same way, so the n-th place is the n-th row. Read in the summary's snapshot.
void exactGroupTotals(db::Connection &conn, int item, bool monthSwitch, const QString &where, db::ResultSet &rs)
{
    // Has to mirror the summary's "order by": month descending, then the grouping value ascending.
    // With the month on, groups 2024-02 A, 2024-02 B and 2024-01 A take places 1, 2 and 3; a
    // different order here would give totals to the wrong rows.
    const QString order = (monthSwitch ? kMonthExpr + QStringLiteral(" desc,") : QString()) + PurchaseStatGroupExpr(item);
    const QString sql = QStringLiteral("select dense_rank() over (order by ") + order
                        + QStringLiteral("),c.qty,c.amt from pp_purchasedetail c left join pp_purchase b on "
                                         "c.purchaseid=b.purchaseid where ")
                        + condOf(where);
    std::vector<std::array<DecimalSum, 2>> sums(size_t(rs.rows.size()));
    // dense_rank leaves no gaps, so the highest place seen is the number of groups.
    qint64 places = 0;
    conn.forEachRow(sql, {}, [&](const db::RowCursor &r) {
        const qint64 place = r.integer(0);
        places = qMax(places, place);
        // A place beyond the rows read is not added, but it has already raised `places`, so the
        // check below still notices it.
        if (place >= 1 && place <= qint64(sums.size()))
            for (int i = 0; i < 2; ++i)
                sums[size_t(place - 1)][size_t(i)].add(r.number(1 + i)); // null as 0, as ifnull(sum(),0)
    });
    const int cols[2] = {rs.fieldIndex(QStringLiteral("by_t_qty")), rs.fieldIndex(QStringLiteral("by_t_amt"))};
    // Stops rather than show totals under the wrong group; QueryPurchaseStat catches this, empties
    // the result and logs it.
    if (places != rs.rows.size() || cols[0] < 0 || cols[1] < 0)
        throw std::runtime_error("the totals of the groups do not match the groups read");
    for (qsizetype row = 0; row < rs.rows.size(); ++row)
        for (int i = 0; i < 2; ++i)
            rs.rows[row][cols[i]] = sums[size_t(row)][size_t(i)].value();
}

} // namespace

QString PurchaseStatOpeningWhere(const QDate &from, const QDate &to)
{
    // The upper bound is the day after `to`, exclusive: for 2024-03-31 it is '2024-04-01', so a
    // bill at "2024-03-31 15:20" counts.
    return QStringLiteral(" b.billdate>='%1' and b.billdate<'%2' and b.billstate=0")
        .arg(dayText(from), dayText(to.addDays(1)));
}

QString PurchaseStatWhere(const PurchaseStatInput &in)
{
    // The neutral first term lets each condition below begin with " and ", whichever of them are
    // ticked.
    QString w = QStringLiteral("1=1");
    // A ticked condition with an empty text is ignored; the dates and the bill state test their
    // tick themselves.
    auto on = [&in](PurchaseStatItem i) { return in.ticked[i] && !in.text[i].isEmpty(); };
    auto equal = [&](PurchaseStatItem i, const char *column) {
        // Column and text go in through a single arg() call, so a "%1" typed by the operator is
        // not taken for a place to fill.
        if (on(i))
            w += QStringLiteral(" and b.%1='%2'").arg(QLatin1String(column), SqlQuote(in.text[i]));
    };
    auto like = [&](PurchaseStatItem i, const char *column) {
        if (on(i))
            w += QStringLiteral(" and ") + SqlLikeContains(QStringLiteral("b.") + QLatin1String(column), in.text[i]);
    };
    // A bill date is a day, maybe with a time: up to the start of the day after.
    if (in.ticked[PStatBillDate])
        w += QStringLiteral(" and b.billdate>='%1' and b.billdate<'%2'")
                 .arg(dayText(in.billFrom), dayText(in.billTo.addDays(1)));
    // Void dates carry a time: compare their day.
    if (in.ticked[PStatVoidDate])
        w += QStringLiteral(" and substr(b.zfdate,1,10)>='%1' and substr(b.zfdate,1,10)<='%2'")
                 .arg(dayText(in.voidFrom), dayText(in.voidTo));
    like(PStatBillCode, "billcode");
    equal(PStatOperator, "op_name");
    equal(PStatSupplier, "cs_name");
    like(PStatLinkman, "linkman");
    like(PStatPhone, "phone");
    like(PStatAdr, "adr");
    // A text other than these two, such as "全部", adds no condition.
    if (in.ticked[PStatBillState]) {
        if (in.text[PStatBillState] == QStringLiteral("未作废"))
            w += QStringLiteral(" and b.billstate=0");
        else if (in.text[PStatBillState] == QStringLiteral("已作废"))
            w += QStringLiteral(" and b.billstate=2");
    }
    equal(PStatManager, "zg_name");
    equal(PStatAccountant, "kj_name");
    equal(PStatPayer, "fkr_name");
    equal(PStatSalesman, "ywy_name");
    equal(PStatDepartment, "department_name");
    equal(PStatPayType, "fkfs_name");
    like(PStatRemark, "m_remark");
    // The brackets keep the two searches together: "and" binds tighter than "or", so without them
    // a match on the name alone would bypass the conditions before it.
    if (on(PStatProduct))
        w += QStringLiteral(" and (") + SqlLikeContains(QStringLiteral("c.tablecode"), in.text[PStatProduct])
             + QStringLiteral(" or ") + SqlLikeContains(QStringLiteral("c.name"), in.text[PStatProduct])
             + QStringLiteral(")");
    return w;
}

QStringList PurchaseStatGroupCaptions(int mode)
{
    QStringList out;
    // Detail mode stops before the year-month item, which has no grid field to group by.
    const int n = mode == PurchaseStatSummary ? 6 : 5;
    for (int i = 0; i < n; ++i)
        out << QString::fromUtf8(kItems[i].caption);
    return out;
}

// Empty both for an unknown item and for the year-month item.
QString PurchaseStatGroupField(int item)
{
    const GroupItem *g = itemOf(item);
    return g ? QString::fromLatin1(g->field) : QString();
}

QString PurchaseStatGroupExpr(int item)
{
    const GroupItem *g = itemOf(item);
    return g ? QString::fromLatin1(g->expr) : QString();
}

QString PurchaseStatSwitchCaption(int mode)
{
    return mode == PurchaseStatSummary ? QStringLiteral("按年月分组小计") : QStringLiteral("分组小计");
}

// Item 2 of the summary with the switch on gives "厂商名称统计【按年月分组小计】"; detail mode ignores the
// switch.
QString PurchaseStatHeading(int mode, int item, bool monthSwitch)
{
    const GroupItem *g = itemOf(item);
    QString h = g ? QString::fromUtf8(g->caption) : QString();
    if (mode == PurchaseStatSummary && monthSwitch)
        h += QStringLiteral("【") + PurchaseStatSwitchCaption(mode) + QStringLiteral("】");
    return h;
}

QString PurchaseStatGridName(int mode)
{
    return mode == PurchaseStatSummary ? QStringLiteral("入库汇总统计") : QStringLiteral("入库统计明细");
}

// In detail mode this differs from the grid name in word order (明细统计 against 统计明细), so one cannot
// stand in for the other.
QString PurchaseStatCaption(int mode)
{
    return mode == PurchaseStatSummary ? QStringLiteral("入库汇总统计") : QStringLiteral("入库明细统计");
}

QString PurchaseStatDetailSql(const QString &where)
{
    return QStringLiteral("select ") + PurchaseDetailListFields + QStringLiteral(" from ") + PurchaseDetailListFrom
           + QStringLiteral(" where ") + condOf(where);
}

// The by_date column exists only with the month switch on. A group whose quantities are all null
// shows 0, and a line without a bill has null bill columns, so a condition on the bill drops it.
QString PurchaseStatSummarySql(int item, bool monthSwitch, const QString &where)
{
    const QString group = PurchaseStatGroupExpr(item);
    const QString month = monthSwitch ? kMonthExpr + QStringLiteral(" as by_date,") : QString();
    const QString monthBy = monthSwitch ? kMonthExpr + QStringLiteral(",") : QString();
    // The supplier is not needed for the sums: the lines and their bills only.
    return QStringLiteral("select ") + month + group
           + QStringLiteral(" as by_name,ifnull(sum(c.qty),0) as by_t_qty,ifnull(sum(c.amt),0) as by_t_amt from "
                            "pp_purchasedetail c left join pp_purchase b on c.purchaseid=b.purchaseid where ")
           + condOf(where) + QStringLiteral(" group by ") + monthBy + group
           + (monthSwitch ? QStringLiteral(" order by by_date desc,by_name asc") : QStringLiteral(" order by by_name asc"));
}

// Detail mode uses neither `item` nor `monthSwitch`.
QString QueryPurchaseStat(int mode, int item, bool monthSwitch, const QString &where, db::ResultSet *out)
{
    *out = db::ResultSet();
    // Declared outside the try so that the log entry can quote the statement that failed.
    QString statement;
    try {
        db::Connection conn(DbConnDefName);
        if (mode == PurchaseStatSummary) {
            statement = PurchaseStatSummarySql(item, monthSwitch, where);
            // Both reads must see the same data: a line saved between them could add a group or
            // shift the places.
            const db::ReadSnapshot snapshot(conn);
            *out = conn.query(statement);
            // Comes before the rounding, since it overwrites the sums that are then rounded.
            exactGroupTotals(conn, item, monthSwitch, where, *out);
            RoundStatFigures(*out, {QStringLiteral("by_t_qty"), QStringLiteral("by_t_amt")});
        } else {
            statement = PurchaseStatDetailSql(where);
            *out = conn.query(statement);
            SortByBillCode(*out, QStringLiteral("purchaseid"));
        }
        return {};
    } catch (const std::exception &e) {
        *out = db::ResultSet();
        // The log gets the reason with the statement, the caller the reason alone.
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"), QString::fromUtf8(e.what()) + "(" + statement + ")");
        return QString::fromUtf8(e.what());
    }
}
