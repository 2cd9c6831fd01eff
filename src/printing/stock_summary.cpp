#include "stock_summary.h"

#include <QHash>
#include <functional>
#include <vector>

#include "core/error_log.h"
#include "core/globals.h"
#include "core/money.h"
#include "core/sql_like.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "printing/stat_figures.h"

namespace {

QString dayText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Sums in whole millionths of one material over the valid bills dated before a day: stock-in
// qty and amount, stock-out qty, amount, actual qty and actual amount.
struct Micros
{
    qint64 v[6] = {};
};
using MicroSums = QHash<qint64, Micros>;
enum { InQty, InAmt, OutQty, OutAmt, OutFQty, OutFAmt };

// Sums of one material before the range (0) and within it (1), in whole millionths: integers
// add without drift, the doubles of a material's lines over the years do not.
struct Moves
{
    Micros m[2];
};

// Adds the kept months before `fromMonth` to `opening` and those before `limitMonth` to
// `closing`, in one read (fromMonth is not after limitMonth).
void addKeptMonths(db::Connection &conn, const QString &fromMonth, const QString &limitMonth, MicroSums &opening,
                   MicroSums &closing, QString &statement)
{
    const QByteArray from = fromMonth.toUtf8();
    statement = QStringLiteral("select goodsid,month,in_qty,in_amt,out_qty,out_amt,out_fqty,out_famt from ss_stockmonths "
                               "where month<?1");
    conn.forEachRow(statement, {limitMonth}, [&](const db::RowCursor &r) {
        const qint64 id = r.integer(0);
        Micros &c = closing[id];
        Micros *o = r.text(1) < QByteArrayView(from) ? &opening[id] : nullptr;
        for (int i = 0; i < 6; ++i) {
            const qint64 v = r.integer(i + 2);
            c.v[i] += v;
            if (o)
                o->v[i] += v;
        }
    });
}

#define STOCK_MICRO(x) "cast(round(ifnull(" x ",0)*1000000) as integer)"

// Adds the lines of the valid bills dated in `upTo`'s month before it (compared as text, as the
// full read does): every date of that month sorts from the month's text on. The lines are found
// by their bills' dates ("+" keeps the index on the material out, which would read every line
// of it).
void addMonthLinesBefore(db::Connection &conn, const QString &upTo, MicroSums &sums, QString &statement)
{
    const QString month = upTo.left(7);
    statement = QStringLiteral("select a.goodsid," STOCK_MICRO("a.qty") "," STOCK_MICRO("a.amt")
                               " from pp_purchase b join pp_purchasedetail a on a.purchaseid=b.purchaseid "
                               "where b.billdate>=?1 and b.billdate<?2 and b.billstate=0 and +a.goodsid is not null");
    conn.forEachRow(statement, {month, upTo}, [&](const db::RowCursor &r) {
        Micros &m = sums[r.integer(0)];
        m.v[0] += r.integer(1);
        m.v[1] += r.integer(2);
    });
    statement = QStringLiteral("select a.goodsid," STOCK_MICRO("a.qty") "," STOCK_MICRO("a.amt") ","
                               STOCK_MICRO("a.f_qty") "," STOCK_MICRO("a.f_amt")
                               " from ss_sale b join ss_goodsdetail a on a.saleid=b.saleid "
                               "where b.billdate>=?1 and b.billdate<?2 and b.billstate=0 and +a.goodsid is not null");
    conn.forEachRow(statement, {month, upTo}, [&](const db::RowCursor &r) {
        Micros &m = sums[r.integer(0)];
        for (int i = 0; i < 4; ++i)
            m.v[2 + i] += r.integer(1 + i);
    });
}

#undef STOCK_MICRO

// The opening and the range from the kept monthly sums: as many rows as materials times months,
// plus the lines of each boundary's month dated before it, whatever the period.
void sumKept(db::Connection &conn, const QString &from, const QString &limit,
             const std::function<Moves &(qint64)> &movesOf, QString &statement)
{
    MicroSums opening, closing;
    addKeptMonths(conn, from.left(7), limit.left(7), opening, closing, statement);
    addMonthLinesBefore(conn, from, opening, statement);
    if (StockSummaryBetweenReadsHook)
        StockSummaryBetweenReadsHook();
    addMonthLinesBefore(conn, limit, closing, statement);
    auto fill = [&](qint64 id) {
        Moves &m = movesOf(id);
        const Micros start = opening.value(id), upTo = closing.value(id);
        for (int i = 0; i < 6; ++i) {
            m.m[0].v[i] = start.v[i];
            m.m[1].v[i] = upTo.v[i] - start.v[i];
        }
    };
    for (auto it = closing.cbegin(); it != closing.cend(); ++it)
        fill(it.key());
    for (auto it = opening.cbegin(); it != opening.cend(); ++it)
        if (!closing.contains(it.key()))
            fill(it.key());
}

// The opening and the range from every valid line dated before `limit`.
void sumAllLines(db::Connection &conn, const QString &from, const QString &upTo, const QString &limit,
                 const std::function<Moves &(qint64)> &movesOf, QString &statement)
{
    // The lines are summed here as they are read: a grouped select sorts every line of the
    // file (millions) before it sums, the one pass over the notes by date does not. Each figure
    // in whole millionths as STOCK_MICRO makes it in SQL (null reads as 0), converted here: a
    // function call per figure in SQL would tell over millions of lines.
    statement = QStringLiteral(
        "select a.goodsid,b.billdate>=?1 and b.billdate<?2,a.qty,a.amt from pp_purchase b join pp_purchasedetail a "
        "on a.purchaseid=b.purchaseid where b.billdate<?3 and b.billstate=0");
    conn.forEachRow(statement, {from, upTo, limit}, [&](const db::RowCursor &r) {
        Micros &m = movesOf(r.integer(0)).m[r.integer(1) ? 1 : 0];
        m.v[InQty] += Millionths(r.number(2));
        m.v[InAmt] += Millionths(r.number(3));
    });
    statement = QStringLiteral(
        "select a.goodsid,b.billdate>=?1 and b.billdate<?2,a.qty,a.amt,a.f_qty,a.f_amt from ss_sale b join "
        "ss_goodsdetail a on a.saleid=b.saleid where b.billdate<?3 and b.billstate=0");
    conn.forEachRow(statement, {from, upTo, limit}, [&](const db::RowCursor &r) {
        Micros &m = movesOf(r.integer(0)).m[r.integer(1) ? 1 : 0];
        for (int i = 0; i < 4; ++i)
            m.v[OutQty + i] += Millionths(r.number(2 + i));
    });
}

} // namespace

std::function<void()> StockSummaryBetweenReadsHook;

const QStringList &StockFigureFields()
{
    static const QStringList f{
        "by_start_qty",  "by_start_amt",  "by_start_f_qty",  "by_start_f_amt",  "by_curin_qty",   "by_curin_amt",
        "by_curin_f_qty", "by_curin_f_amt", "by_curout_qty", "by_curout_amt",   "by_curout_f_qty", "by_curout_f_amt",
        "by_end_qty",    "by_end_amt",    "by_end_f_qty",    "by_end_f_amt"};
    return f;
}

QString StockGoodsWhere(bool searchOn, const QString &text)
{
    QString w = QStringLiteral(" goodsflag=1");
    if (searchOn && !text.isEmpty()) {
        QStringList parts;
        for (const char *c : {"a.tablecode", "a.name", "a.namecode", "a.goodsmodal", "a.remark"})
            parts << SqlLikeContains(QString::fromLatin1(c), text);
        w += QStringLiteral(" and (") + parts.join(QStringLiteral(" or ")) + QStringLiteral(")");
    }
    return w;
}

QString QueryStockSummary(const QString &goodsWhere, const QDate &begin, const QDate &end, db::ResultSet *out)
{
    *out = db::ResultSet();
    QString statement;
    try {
        db::Connection conn(DbConnDefName);
        // The opening and the closing are read in separate statements: a bill saved between
        // them must count in both or in neither.
        const db::ReadSnapshot snapshot(conn);
        // The range is [begin, the day after end); bills from the day after end on count
        // nowhere, and neither do any when the start comes after the end.
        const QString from = dayText(begin), upTo = dayText(end.addDays(1));
        const QString limit = qMax(from, upTo);
        // Sums by material key: a plain array up to the largest key of the materials (the usual
        // case), a hash for lines of keys beyond it (materials deleted since).
        const qint64 maxKey = qBound(qint64(0), qint64(conn.scalar(QStringLiteral("select max(goodsid) from aa_goods")).toLongLong()),
                                             qint64(1000000));
        std::vector<Moves> byKey(size_t(maxKey) + 1);
        QHash<qint64, Moves> beyond;
        auto movesOf = [&](qint64 id) -> Moves & {
            return id >= 0 && id <= maxKey ? byKey[size_t(id)] : beyond[id];
        };
        // A file made before the months were kept reads every line.
        if (conn.hasTable(QStringLiteral("ss_stockmonths")))
            sumKept(conn, from, limit, movesOf, statement);
        else
            sumAllLines(conn, from, upTo, limit, movesOf, statement);
        statement = QStringLiteral("select a.goodsid as by_id,a.tablecode,a.name,a.goodsmodal,a.goodsflag,a.unit_name,"
                                   "bb.name as by_goodstype from aa_goods a left join aa_goodstype bb on "
                                   "a.goodstypeid=bb.goodstypeid where ")
                    + goodsWhere + QStringLiteral(" order by a.tablecode");
        db::ResultSet rs = conn.query(statement);
        for (const QString &f : StockFigureFields())
            rs.fields.push_back({f, QMetaType::Double});
        for (db::Row &row : rs.rows) {
            const Moves &m = movesOf(row[0].toLongLong());
            const qint64 *o = m.m[0].v, *c = m.m[1].v;
            const qint64 startQty = o[InQty] - o[OutQty], startAmt = o[InAmt] - o[OutAmt];
            const qint64 startFQty = o[InQty] - o[OutFQty], startFAmt = o[InAmt] - o[OutFAmt];
            const qint64 figures[16] = {startQty,
                                        startAmt,
                                        startFQty,
                                        startFAmt,
                                        c[InQty],
                                        c[InAmt],
                                        c[InQty],
                                        c[InAmt],
                                        c[OutQty],
                                        c[OutAmt],
                                        c[OutFQty],
                                        c[OutFAmt],
                                        startQty + c[InQty] - c[OutQty],
                                        startAmt + c[InAmt] - c[OutAmt],
                                        startFQty + c[InQty] - c[OutFQty],
                                        startFAmt + c[InAmt] - c[OutFAmt]};
            for (qint64 f : figures)
                row.push_back(RoundStatFigure(double(f) / 1e6));
        }
        *out = std::move(rs);
        return {};
    } catch (const std::exception &e) {
        *out = db::ResultSet();
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"), QString::fromUtf8(e.what()) + "(" + statement + ")");
        return QString::fromUtf8(e.what());
    }
}

QString StockSummaryOneStatement(const QString &goodsWhere, const QDate &begin, const QDate &end)
{
    const QString b = dayText(begin), e = dayText(end);
    const QString opening = QStringLiteral("where b.billstate=0 and substr(b.billdate,1,10)<'%1' and 1=1 ").arg(b);
    const QString range =
        QStringLiteral("where b.billstate=0 and substr(b.billdate,1,10)>='%1' and substr(b.billdate,1,10)<='%2' and 1=1 ")
            .arg(b, e);
    const QString inFrom = QStringLiteral("from (pp_purchasedetail a left join pp_purchase b on a.purchaseid=b.purchaseid) ");
    const QString outFrom = QStringLiteral("from (ss_goodsdetail a left join ss_sale b on a.saleid=b.saleid) ");
    auto n = [](const char *t) { return QStringLiteral("IIF(%1 is null,0,%1)").arg(QLatin1String(t)); };
    const QString source =
        QStringLiteral("(((((aa_goods a left join aa_goodstype bb on a.goodstypeid=bb.goodstypeid) left join ")
        + QStringLiteral("(select a.goodsid,sum(a.qty) as startin_qty,sum(a.amt) as startin_amt ") + inFrom + opening
        + QStringLiteral("group by a.goodsid)b on a.goodsid=b.goodsid) left join ")
        + QStringLiteral("(select a.goodsid,sum(a.qty) as startout_qty,sum(a.amt) as startout_amt,sum(a.f_qty) as "
                         "startout_f_qty,sum(a.f_amt) as startout_f_amt ")
        + outFrom + opening + QStringLiteral("group by a.goodsid)c on a.goodsid=c.goodsid) left join ")
        + QStringLiteral("(select a.goodsid,sum(a.qty) as curin_qty,sum(a.amt) as curin_amt ") + inFrom + range
        + QStringLiteral("group by a.goodsid)d on a.goodsid=d.goodsid) left join ")
        + QStringLiteral("(select a.goodsid,sum(a.qty) as curout_qty,sum(a.amt) as curout_amt,sum(a.f_qty) as "
                         "curout_f_qty,sum(a.f_amt) as curout_f_amt ")
        + outFrom + range + QStringLiteral("group by a.goodsid)e on a.goodsid=e.goodsid) ");
    const QString list =
        QStringLiteral("a.goodsid as by_id,a.tablecode,a.name,a.goodsmodal,a.goodsflag,a.unit_name,bb.name as "
                       "by_goodstype,")
        + QStringLiteral("(%1-%2) as by_start_qty,(%3-%4) as by_start_amt,(%1-%5) as by_start_f_qty,(%3-%6) as "
                         "by_start_f_amt,")
              .arg(n("b.startin_qty"), n("c.startout_qty"), n("b.startin_amt"), n("c.startout_amt"),
                   n("c.startout_f_qty"), n("c.startout_f_amt"))
        + QStringLiteral("%1 as by_curin_qty,%2 as by_curin_amt,%1 as by_curin_f_qty,%2 as by_curin_f_amt,%3 as "
                         "by_curout_qty,%4 as by_curout_amt,%5 as by_curout_f_qty,%6 as by_curout_f_amt,")
              .arg(n("d.curin_qty"), n("d.curin_amt"), n("e.curout_qty"), n("e.curout_amt"), n("e.curout_f_qty"),
                   n("e.curout_f_amt"))
        + QStringLiteral("(%1-%2+%3-%4) as by_end_qty,(%5-%6+%7-%8) as by_end_amt,(%1-%9+%3-%10) as by_end_f_qty,")
              .arg(n("b.startin_qty"), n("c.startout_qty"), n("d.curin_qty"), n("e.curout_qty"), n("b.startin_amt"),
                   n("c.startout_amt"), n("d.curin_amt"), n("e.curout_amt"), n("c.startout_f_qty"),
                   n("e.curout_f_qty"))
        + QStringLiteral("(%1-%2+%3-%4) as by_end_f_amt")
              .arg(n("b.startin_amt"), n("c.startout_f_amt"), n("d.curin_amt"), n("e.curout_f_amt"));
    return QStringLiteral("select ") + list + QStringLiteral(" from ") + source + QStringLiteral("where ") + goodsWhere
           + QStringLiteral(" order by a.tablecode");
}

bool StockRowMoves(const db::MemTable &table, int row)
{
    for (const QString &f : StockFigureFields()) {
        const QVariant v = table.value(row, f);
        if (!v.isNull() && RoundStatFigure(v.toDouble()) != 0.0)
            return true;
    }
    return false;
}

void StockIdleFilter(db::MemTable &table, bool on)
{
    table.setFilter(on ? std::function<bool(const db::MemTable &, int)>(StockRowMoves)
                       : std::function<bool(const db::MemTable &, int)>());
}

QString StockSummaryHeading(const QString &dateType) { return QStringLiteral("按") + dateType + QStringLiteral("统计"); }
