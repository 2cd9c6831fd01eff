#include "sale_stat.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_log.h"
#include "core/globals.h"
#include "core/money.h"
#include "core/running_totals.h"
#include "core/sql_like.h"
#include "core/text_routines.h"
#include "printing/bill_code_order.h"
#include "platform/db/connection.h"
#include "platform/db/text_numbers.h"
#include "platform/format/decimal_sum.h"

namespace {

QString dayText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Light sources of the summaries and counts: the project and vehicle look-ups are not needed
// there, and a vehicle name held by two vehicles would count a note twice.
const QString kLineSource = QStringLiteral("ss_goodsdetail c left join ss_sale b on c.saleid=b.saleid");
const QString kNoteSource = QStringLiteral("ss_sale b");

// The lines of the notes `cond` finds. When the condition needs a note for every line (SQLite
// then makes the outer join an inner one) the notes are read first: without statistics the
// planner cannot tell that lines outnumber notes eightfold, and read every line of the file and
// then its note (a driver's lines over all dates at 1,000,000 notes: 1.1 s instead of 0.13 s).
// The rows are those of the inner join SQLite found; only the order of reading is fixed.
QString lineSourceFor(db::Connection &conn, const QString &cond)
{
    // The probe names a note column: a join nothing reads (the condition "1=1") is left out of
    // the plan, which would then show no outer join and lose the lines without a note.
    for (const db::Row &r : conn.query("explain query plan select b.saleid from " + kLineSource + " where " + cond).rows)
        if (r.value(r.size() - 1).toString().contains(QLatin1String("LEFT-JOIN")))
            return kLineSource;
    return QStringLiteral("ss_sale b cross join ss_goodsdetail c on c.saleid=b.saleid");
}

struct GroupItem
{
    const char *caption;
    const char *field; // detail modes: grid field
    const char *expr;  // summary modes: SQL expression
};

const QString kMonthExpr = QStringLiteral("substr(b.billdate,1,7)");

const GroupItem kOutItems[] = {
    {"工程项目统计", "kh_name", "b.kh_name"},         {"施工单位统计", "sgdw_name", "b.sgdw_name"},
    {"配比编号统计", "matchno_name", "b.matchno_name"}, {"车号统计", "carno_name", "b.carno_name"},
    {"驾驶员统计", "driver_name", "b.driver_name"},     {"生产线统计", "scx_name", "b.scx_name"},
    {"产品编号统计", "tablecode", "c.tablecode"},       {"产品名称统计", "name", "c.name"},
    {"业务部门统计", "", "b.department_name"},          {"年月统计", "", "substr(b.billdate,1,7)"},
};
const GroupItem kSaleItems[] = {
    {"工程项目统计", "kh_name", "b.kh_name"},         {"施工单位统计", "sgdw_name", "b.sgdw_name"},
    {"施工部位统计", "sgbw_name", "b.sgbw_name"},     {"施工方式统计", "sgfs_name", "b.sgfs_name"},
    {"产品名称统计", "goodsname", "b.goodsname"},     {"配比编号统计", "matchno_name", "b.matchno_name"},
    {"车号统计", "carno_name", "b.carno_name"},       {"驾驶员统计", "driver_name", "b.driver_name"},
    {"质检员统计", "zjy_name", "b.zjy_name"},         {"生产线统计", "scx_name", "b.scx_name"},
    {"业务部门统计", "department_name", "b.department_name"},
    {"收款方式统计", "skfs_name", "b.skfs_name"},     {"年月统计", "", "substr(b.billdate,1,7)"},
};

int itemCount(int mode)
{
    switch (mode) {
    case StatOutDetail: return 8;
    case StatOutSummary: return 10;
    case StatSaleDetail: return 12;
    default: return 13;
    }
}

const GroupItem *itemOf(int mode, int item)
{
    if (item < 0 || item >= itemCount(mode))
        return nullptr;
    return IsSaleStatOutbound(mode) ? &kOutItems[item] : &kSaleItems[item];
}

// Top-level comma-separated items of a select list.
QStringList splitSelectList(const QString &list)
{
    QStringList out;
    int depth = 0, start = 0;
    for (int i = 0; i < list.size(); ++i) {
        const QChar ch = list[i];
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        else if (ch == QLatin1Char(',') && depth == 0) {
            out << list.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    out << list.mid(start).trimmed();
    return out;
}

// Field name (lower case) -> select item, from a list of the program's shared fields.
QHash<QString, QString> fieldExprs(const QString &list)
{
    QHash<QString, QString> out;
    for (const QString &item : splitSelectList(list)) {
        const int as = int(item.lastIndexOf(QLatin1String(" as "), -1, Qt::CaseInsensitive));
        if (as > 0 && !item.mid(as + 4).contains(QLatin1Char(')'))) {
            out.insert(item.mid(as + 4).trimmed().toLower(), item);
        } else if (!item.endsWith(QLatin1String(".*"))) {
            const int dot = int(item.indexOf(QLatin1Char('.')));
            out.insert(item.mid(dot + 1).trimmed().toLower(), item);
        }
    }
    return out;
}

// Where a detail statement's select list holds the note's key and its bill code.
constexpr int kKeyColumn = 0, kCodeColumn = 3;

// The select list of a detail mode: the keys, the state and the code first, then the grid's
// fields that the mode's statement holds.
QString detailFields(db::Connection &conn, int mode, const QStringList &gridFields, bool *runningTotals)
{
    const bool lines = mode == StatOutDetail;
    const QHash<QString, QString> exprs = fieldExprs(lines ? SaleDetailListFields : SaleListFields);
    QSet<QString> noteColumns;
    for (const auto &r : conn.query(QStringLiteral("pragma table_info(ss_sale)")).rows)
        noteColumns.insert(r[1].toString().toLower());
    QStringList items{QStringLiteral("b.saleid"), QStringLiteral("b.companyid"), QStringLiteral("b.billstate"),
                      QStringLiteral("b.billcode")};
    QSet<QString> taken{QStringLiteral("saleid"), QStringLiteral("companyid"), QStringLiteral("billstate"),
                        QStringLiteral("billcode")};
    // The running totals, filled in after the read from the rows' keys, states and volumes:
    // beside them, where a row's cells read and written lie together.
    *runningTotals = false;
    for (const QString &f : gridFields) {
        const QString key = f.trimmed().toLower();
        if ((key != RunningVolumeField && key != RunningLoadsField) || taken.contains(key))
            continue;
        if (!*runningTotals)
            items << QStringLiteral("b.c_g_qty");
        *runningTotals = true;
        items << (key == RunningVolumeField ? QStringLiteral("0.0 as ") : QStringLiteral("0 as ")) + key;
        taken << key << QStringLiteral("c_g_qty");
    }
    for (const QString &f : gridFields) {
        const QString key = f.trimmed().toLower();
        if (key.isEmpty() || taken.contains(key))
            continue;
        if (exprs.contains(key)) {
            items << exprs.value(key);
        } else if (noteColumns.contains(key)) {
            items << QStringLiteral("b.") + key;
        } else {
            continue; // a configured field this statement does not have
        }
        taken.insert(key);
    }
    return items.join(QLatin1Char(','));
}

QString detailSql(db::Connection &conn, int mode, int item, const QString &cond, const QStringList &gridFields,
                  bool *runningTotals)
{
    QStringList fields = gridFields;
    fields << SaleStatGroupField(mode, item);
    if (mode == StatSaleDetail)
        fields << QStringLiteral("by_e_mail");
    const QString list = detailFields(conn, mode, fields, runningTotals);
    QString source = SaleListFrom;
    if (mode == StatOutDetail)
        source = lineSourceFor(conn, cond) == kLineSource
                     ? SaleDetailListFrom
                     : QStringLiteral("ss_sale b cross join ss_goodsdetail c on c.saleid=b.saleid left join aa_company a "
                                      "on b.companyid=a.companyid left join aa_carno d on b.carno_name=d.name");
    return QStringLiteral("select ") + list + QStringLiteral(" from ") + source + QStringLiteral(" where ") + cond;
}

} // namespace

QString SaleStatDetailSql(int mode, int item, const QString &where, const QStringList &gridFields,
                          bool *runningTotals)
{
    db::Connection conn(DbConnDefName);
    bool running = false;
    const QString sql = detailSql(conn, mode, item, where.trimmed().isEmpty() ? QStringLiteral("1=1") : where,
                                  gridFields, &running);
    if (runningTotals)
        *runningTotals = running;
    return sql;
}

QString SaleStatOpeningWhere(const QDate &from, const QDate &to)
{
    return QStringLiteral(" b.billdate>='%1' and b.billdate<'%2' and b.billstate=0")
        .arg(dayText(from), dayText(to.addDays(1)));
}

QString SaleStatWhere(int mode, const SaleStatInput &in)
{
    QString w = QStringLiteral("1=1");
    // The operator's text is quoted last and never passes through arg(): a later arg() would
    // take a "%1" inside it for a place of its own.
    auto on = [&in](SaleStatItem i) { return in.ticked[i] && !in.text[i].isEmpty(); };
    auto equal = [&](SaleStatItem i, const char *column) {
        if (on(i))
            w += QStringLiteral(" and b.") + QLatin1String(column) + QStringLiteral("='") + SqlQuote(in.text[i])
                 + QLatin1Char('\'');
    };
    // A part of the text, its %, _ and backslash taken literally.
    auto like = [&](SaleStatItem i, const char *column) {
        if (on(i))
            w += QStringLiteral(" and ") + SqlLikeContains(QStringLiteral("b.") + QLatin1String(column), in.text[i]);
    };
    // A bill date is a day, maybe with a time: up to the start of the day after.
    if (in.ticked[StatBillDate])
        w += QStringLiteral(" and b.billdate>='%1' and b.billdate<'%2'")
                 .arg(dayText(in.billFrom), dayText(in.billTo.addDays(1)));
    // Void dates carry a time: compare their day.
    if (in.ticked[StatVoidDate])
        w += QStringLiteral(" and substr(b.zfdate,1,10)>='%1' and substr(b.zfdate,1,10)<='%2'")
                 .arg(dayText(in.voidFrom), dayText(in.voidTo));
    like(StatBillCode, "billcode");
    equal(StatOperator, "op_name");
    equal(StatProject, "kh_name");
    like(StatBuilder, "sgdw_name");
    like(StatPlace, "sgbw_name");
    like(StatStyle, "sgfs_name");
    if (in.ticked[StatBillState]) {
        if (in.text[StatBillState] == QStringLiteral("未作废"))
            w += QStringLiteral(" and b.billstate=0");
        else if (in.text[StatBillState] == QStringLiteral("已作废"))
            w += QStringLiteral(" and b.billstate=2");
    }
    equal(StatVehicle, "carno_name");
    equal(StatDriver, "driver_name");
    equal(StatLine, "scx_name");
    equal(StatManager, "zg_name");
    equal(StatAccountant, "kj_name");
    equal(StatCashier, "skr_name");
    equal(StatInspector, "zjy_name");
    equal(StatDepartment, "department_name");
    equal(StatChargeType, "skfs_name");
    like(StatRemark, "m_remark");
    if (on(StatProduct)) {
        const QStringList columns = IsSaleStatOutbound(mode)
                                        ? QStringList{"c.tablecode", "c.name", "c.goodsmodal"}
                                        : QStringList{"b.goodsno", "b.goodsname"};
        QStringList terms;
        for (const QString &c : columns)
            terms << SqlLikeContains(c, in.text[StatProduct]);
        w += QStringLiteral(" and (") + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    return w;
}

QStringList SaleStatGroupCaptions(int mode)
{
    QStringList out;
    for (int i = 0; i < itemCount(mode); ++i)
        out << QString::fromUtf8(itemOf(mode, i)->caption);
    return out;
}

QString SaleStatGroupField(int mode, int item)
{
    const GroupItem *g = itemOf(mode, item);
    return g ? QString::fromLatin1(g->field) : QString();
}

QString SaleStatGroupExpr(int mode, int item)
{
    const GroupItem *g = itemOf(mode, item);
    return g ? QString::fromLatin1(g->expr) : QString();
}

QString SaleStatSwitchCaption(int mode)
{
    return IsSaleStatDetail(mode) ? QStringLiteral("分组小计") : QStringLiteral("按年月分组小计");
}

QString SaleStatHeading(int mode, int item, bool monthSwitch)
{
    const GroupItem *g = itemOf(mode, item);
    QString h = g ? QString::fromUtf8(g->caption) : QString();
    if (!IsSaleStatDetail(mode) && monthSwitch)
        h += QStringLiteral("【") + SaleStatSwitchCaption(mode) + QStringLiteral("】");
    return h;
}

QString SaleStatGridName(int mode)
{
    switch (mode) {
    case StatOutDetail: return QStringLiteral("出库统计明细");
    case StatOutSummary: return QStringLiteral("出库汇总统计");
    case StatSaleDetail: return QStringLiteral("单据统计明细");
    default: return QStringLiteral("单据统计汇总0");
    }
}

QString SaleStatCaption(int mode)
{
    switch (mode) {
    case StatOutDetail: return QStringLiteral("出库明细统计");
    case StatOutSummary: return QStringLiteral("出库汇总统计");
    case StatSaleDetail: return QStringLiteral("送货明细统计");
    default: return QStringLiteral("送货汇总统计");
    }
}

QString SaleStatSummarySql(int mode, int item, bool monthSwitch, const QString &where)
{
    const QString group = SaleStatGroupExpr(mode, item);
    const QString month = monthSwitch ? kMonthExpr + QStringLiteral(" as by_date,") : QString();
    const QString monthBy = monthSwitch ? kMonthExpr + QStringLiteral(",") : QString();
    QString sums, source;
    if (mode == StatOutSummary) {
        sums = QStringLiteral("ifnull(sum(c.qty),0) as by_t_qty,ifnull(sum(c.amt),0) as by_t_amt,"
                              "ifnull(sum(c.f_qty),0) as by_t_f_qty,ifnull(sum(c.f_amt),0) as by_t_f_amt,");
        db::Connection conn(DbConnDefName);
        source = lineSourceFor(conn, where.trimmed().isEmpty() ? QStringLiteral("1=1") : where);
    } else {
        sums = QStringLiteral(
            "count(1) as by_t_c_qty,ifnull(sum(b.c_g_qty),0) as by_t_g_qty,ifnull(sum(b.totalamt),0) as by_t_amt,"
            "ifnull(sum(b.totalcostamt),0) as by_t_costamt,ifnull(sum(b.totalprofit),0) as by_t_profit,"
            "ifnull(sum(b.f_g_qty),0) as by_t_f_g_qty,ifnull(sum(b.f_totalamt),0) as by_t_f_amt,"
            "ifnull(sum(b.f_totalcostamt),0) as by_t_f_costamt,ifnull(sum(b.f_totalprofit),0) as by_t_f_profit,");
        source = kNoteSource;
    }
    const QString cond = where.trimmed().isEmpty() ? QStringLiteral("1=1") : where;
    // Lines grouped by a note column with an index (project, vehicle) were read in that index's
    // order to spare the sort, through every note of the file whatever the period: "+" leaves the
    // period's date range to find the notes (a month 1.5 s -> 0.1 s at 1,000,000 notes).
    const QString groupBy = mode == StatOutSummary ? QStringLiteral("+") + group : group;
    return QStringLiteral("select ") + sums + month + group + QStringLiteral(" as by_name from ") + source
           + QStringLiteral(" where ") + cond + QStringLiteral(" group by ") + monthBy + groupBy
           + (monthSwitch ? QStringLiteral(" order by by_date desc,by_name asc") : QStringLiteral(" order by by_name asc"));
}

namespace {

// The summed columns of a summary mode and their result names; the delivery summary counts its
// notes first.
struct SummedColumn
{
    const char *expr, *name;
};
const SummedColumn kLineSums[] = {
    {"c.qty", "by_t_qty"}, {"c.amt", "by_t_amt"}, {"c.f_qty", "by_t_f_qty"}, {"c.f_amt", "by_t_f_amt"}};
const SummedColumn kNoteSums[] = {
    {"b.c_g_qty", "by_t_g_qty"},         {"b.totalamt", "by_t_amt"},       {"b.totalcostamt", "by_t_costamt"},
    {"b.totalprofit", "by_t_profit"},    {"b.f_g_qty", "by_t_f_g_qty"},   {"b.f_totalamt", "by_t_f_amt"},
    {"b.f_totalcostamt", "by_t_f_costamt"}, {"b.f_totalprofit", "by_t_f_profit"}};
constexpr int kMaxSums = 8;

std::span<const SummedColumn> summedColumns(int mode)
{
    return mode == StatOutSummary ? std::span<const SummedColumn>(kLineSums) : std::span<const SummedColumn>(kNoteSums);
}

// The read of a summary mode's rows: the month (or null), the grouping value, the summed columns.
// The month (substr(b.billdate,1,7)) is read as the bill date and cut here, once a note instead
// of an SQL function per row; the lines of a note grouped by note columns share the note's key,
// read last, and its group.
QString passSql(db::Connection &conn, int mode, const QString &group, bool monthSwitch, const QString &cond)
{
    const bool lines = mode == StatOutSummary;
    const QString date = QStringLiteral("b.billdate");
    QString sql = QStringLiteral("select ") + (monthSwitch ? date : QStringLiteral("null")) + QLatin1Char(',')
                  + (group == kMonthExpr ? date : group);
    for (const SummedColumn &c : summedColumns(mode))
        sql += QLatin1Char(',') + QLatin1String(c.expr);
    if (lines)
        sql += QStringLiteral(",b.saleid");
    return sql + QStringLiteral(" from ") + (lines ? lineSourceFor(conn, cond) : kNoteSource) + QStringLiteral(" where ")
           + cond;
}

// substr(text,1,7) of a UTF-8 text: its first seven characters; null stays null.
QByteArrayView monthOf(QByteArrayView date)
{
    // Seven bytes none of which is a multi-byte character's are seven characters.
    if (date.size() >= 7) {
        uchar high = 0;
        for (int i = 0; i < 7; ++i)
            high |= uchar(date[i]);
        if (high < 0x80)
            return date.first(7);
    }
    qsizetype end = 0;
    for (int chars = 0; end < date.size(); ++end)
        if ((uchar(date[end]) & 0xC0) != 0x80 && ++chars > 7)
            break;
    return date.isNull() ? date : date.first(end);
}

// A summary mode summed as its rows are read: the grouped select sorts every row of the period
// (1.6 million lines or 200,000 notes in a year at 1,000,000 notes) before it sums. Same rows,
// columns and order as SaleStatSummarySql gives: groups by month (when on) and the item's value,
// nulls as one group; the grouped columns compare by their NOCASE collation (A-Z folded, then
// byte order, so "皖a1" and "皖A1" are one group as in the grouped select), the month, an
// expression, by its bytes.
// Each distinct month and each distinct spelling of a name gets a number once; a row finds its
// group by the two numbers in a table of the month's names, without a key made or a text
// compared beyond the name's own look-up.
db::ResultSet sumRows(db::Connection &conn, int mode, const QString &group, bool monthSwitch, const QString &cond,
                      QString &statement)
{
    const bool lines = mode == StatOutSummary;
    const std::span<const SummedColumn> sums = summedColumns(mode);
    const int n = int(sums.size());
    statement = passSql(conn, mode, group, monthSwitch, cond);
    const bool nameFolds = group != kMonthExpr;
    db::TextNumbers months, spellings, names; // names: the spellings folded when they compare so
    std::vector<int> nameOf;               // by spelling
    std::vector<std::vector<int>> groupOf; // by month, then name: the group, -1 for none yet
    struct Group
    {
        int month, name;
        int spelling; // the name's spelling in the group's first row, the one the result shows
    };
    std::vector<Group> groups;
    struct Totals
    {
        qint64 count = 0;
        DecimalSum sums[kMaxSums]; // exact: a group of many lines adds up to the cent
    };
    std::vector<Totals> totals; // by group, apart from the groups' texts: the rows touch only these
    auto add = [&](const db::RowCursor &r, int at) {
        Totals &t = totals[size_t(at)];
        ++t.count;
        double figures[kMaxSums] = {}; // the row's figures, null as 0, in one call
        r.addNumbers(2, n, figures);
        for (int i = 0; i < n; ++i)
            t.sums[i].add(figures[i]);
    };
    std::string folded;
    // Rows come by date, the lines of a note together: the month and the spelling of the row
    // before are compared first.
    int month = -1, name = -1, spellingNumber = -1;
    std::vector<int> *ofMonth = nullptr;
    // The cells of the result: one per month and one per spelling, shared by their groups.
    std::vector<QVariant> monthCells, spellingCells;
    // The row before's month and spelling, their bytes where their numbering keeps them (in
    // place until it numbers its next new text, when they are taken again).
    struct Last
    {
        bool known = false, null = false;
        std::string_view bytes;
    } lastMonth, lastSpelling;
    auto same = [](const Last &l, QByteArrayView v) {
        return l.known && l.null == v.isNull() && l.bytes.size() == size_t(v.size())
               && (l.bytes.empty() || memcmp(l.bytes.data(), v.data(), l.bytes.size()) == 0);
    };
    auto keep = [](Last &l, const db::TextNumbers &texts, int n) { l = {true, texts.isNull(n), texts.text(n)}; };
    // A line of the note of the line before, grouped by the note's columns, is in its group.
    const bool byNote = lines && (group == kMonthExpr || group.startsWith(QLatin1String("b.")));
    const int keyCol = 2 + n;
    qint64 lastNote = 0;
    bool lastNoteKnown = false;
    int g = -1;
    auto cell = [](QByteArrayView v) { return v.isNull() ? QVariant() : QVariant(QString::fromUtf8(v)); };
    conn.forEachRow(statement, {}, [&](const db::RowCursor &r) {
        if (byNote) {
            const bool known = !r.isNull(keyCol);
            const qint64 note = r.integer(keyCol);
            if (g >= 0 && known && lastNoteKnown && note == lastNote) {
                add(r, g);
                return;
            }
            lastNote = note;
            lastNoteKnown = known;
        }
        // Without months the month is null on every row: not read.
        const QByteArrayView m = monthSwitch ? monthOf(r.text(0)) : QByteArrayView();
        const QByteArrayView spelling = group == kMonthExpr ? monthOf(r.text(1)) : r.text(1);
        if (!same(lastMonth, m)) {
            month = months.number(m);
            keep(lastMonth, months, month);
            if (size_t(month) >= groupOf.size()) {
                groupOf.resize(size_t(month) + 1);
                monthCells.push_back(cell(m));
            }
            ofMonth = &groupOf[size_t(month)];
        }
        if (!same(lastSpelling, spelling)) {
            spellingNumber = spellings.number(spelling);
            keep(lastSpelling, spellings, spellingNumber);
            if (size_t(spellingNumber) >= nameOf.size()) {
                folded.assign(spelling.data() ? spelling.data() : "", size_t(spelling.size()));
                if (nameFolds)
                    FoldAsNoCase(folded.data(), qsizetype(folded.size()));
                nameOf.push_back(names.number(spelling.isNull() ? QByteArrayView() : QByteArrayView(folded)));
                spellingCells.push_back(group == kMonthExpr ? cell(spelling) : r.value(1));
            }
            name = nameOf[size_t(spellingNumber)];
        }
        if (size_t(name) >= ofMonth->size())
            ofMonth->resize(size_t(name) + 1, -1);
        int &found = (*ofMonth)[size_t(name)];
        if (found < 0) {
            found = int(groups.size());
            groups.push_back({month, name, spellingNumber});
            totals.emplace_back();
        }
        g = found;
        add(r, g);
    });
    // by_date descending (null last), by_name ascending (null first): the few distinct months
    // and names are placed by their texts, the groups by their two places.
    auto places = [](const db::TextNumbers &texts, bool descending) {
        // The texts sorted beside their numbers, the null one (if any) put first or last after.
        std::vector<std::pair<std::string_view, int>> byText;
        byText.reserve(size_t(texts.size()));
        int null = -1;
        for (int i = 0; i < texts.size(); ++i) {
            if (texts.isNull(i))
                null = i;
            else
                byText.push_back({texts.text(i), i});
        }
        if (descending)
            std::sort(byText.begin(), byText.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
        else
            std::sort(byText.begin(), byText.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<int> place(size_t(texts.size()));
        const int nullPlace = null < 0 ? 0 : descending ? int(byText.size()) : 0;
        if (null >= 0)
            place[size_t(null)] = nullPlace;
        const int shift = null >= 0 && !descending ? 1 : 0;
        for (size_t i = 0; i < byText.size(); ++i)
            place[size_t(byText[i].second)] = int(i) + shift;
        return place;
    };
    const std::vector<int> monthPlace = places(months, true), namePlace = places(names, false);
    // The groups put in order by their name's place, then stably by their month's: two counting
    // passes, linear in the groups, months and names.
    std::vector<int> byName(groups.size()), order(groups.size());
    auto countingPass = [&](const std::vector<int> &from, std::vector<int> &to, const std::vector<int> &place,
                            int Group::*text) {
        std::vector<int> start(place.size() + 1, 0);
        for (const Group &gr : groups)
            ++start[size_t(place[size_t(gr.*text)]) + 1];
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        for (int at : from)
            to[size_t(start[size_t(place[size_t(groups[size_t(at)].*text)])]++)] = at;
    };
    for (size_t i = 0; i < byName.size(); ++i)
        order[i] = int(i);
    countingPass(order, byName, namePlace, &Group::name);
    countingPass(byName, order, monthPlace, &Group::month);
    db::ResultSet rs;
    if (!lines)
        rs.fields.push_back({QStringLiteral("by_t_c_qty"), QMetaType::LongLong});
    for (int i = 0; i < n; ++i)
        rs.fields.push_back({QString::fromLatin1(sums[i].name), QMetaType::Double});
    if (monthSwitch)
        rs.fields.push_back({QStringLiteral("by_date"), QMetaType::QString});
    rs.fields.push_back({QStringLiteral("by_name"), QMetaType::QString});
    // Each cell made in its place over a null one (which holds nothing to release); a shared
    // text goes in as a string, copied inline, where a QVariant copied would go through its
    // type's table.
    auto shared = [](QVariant *cell, const QVariant &v) {
        if (v.typeId() == QMetaType::QString)
            new (cell) QVariant(*static_cast<const QString *>(v.constData()));
        else
            new (cell) QVariant(v);
    };
    rs.rows.reserve(qsizetype(groups.size()));
    for (const int at : order) {
        const Group &g = groups[size_t(at)];
        const Totals &t = totals[size_t(at)];
        db::Row row(rs.fields.size());
        QVariant *cell = row.data();
        if (!lines)
            new (cell++) QVariant(qlonglong(t.count));
        for (int i = 0; i < n; ++i)
            new (cell++) QVariant(t.sums[i].value());
        if (monthSwitch)
            shared(cell++, monthCells[size_t(g.month)]);
        shared(cell, spellingCells[size_t(g.spelling)]);
        rs.rows.push_back(std::move(row));
    }
    return rs;
}

// One read of a detail statement: the bill-code order gathered as the rows are read, their keys
// read where they lie, and the running totals worked out in the snapshot the rows were read in.
// With a limit, reading its next row ends the read: `passed` is set and no rows are given.
db::ResultSet readDetail(db::Connection &conn, const QString &statement, bool running, int limit, bool byColumns,
                         bool *passed)
{
    *passed = false;
    BillCodeOrder order;
    std::optional<db::ReadSnapshot> snapshot;
    if (running)
        snapshot.emplace(conn);
    const db::RowSeen seen = [&](const db::RowCursor &r, int row) {
        if (limit > 0 && row == limit) {
            *passed = true;
            return false;
        }
        const bool idNull = r.isNull(kKeyColumn);
        const qint64 id = r.integer(kKeyColumn);
        if (order.continues(idNull, id))
            order.extend(row);
        else
            order.start(row, idNull, id, r.isNull(kCodeColumn), r.text(kCodeColumn));
        return true;
    };
    db::ResultSet rs = byColumns ? conn.queryColumns(statement, {}, seen) : conn.query(statement, {}, seen);
    if (*passed)
        return {};
    order.apply(rs);
    if (running)
        FillRunningTotalsOfRead(conn, rs);
    return rs;
}

} // namespace

QString SaleStatSummaryPassSql(int mode, int item, bool monthSwitch, const QString &where)
{
    db::Connection conn(DbConnDefName);
    return passSql(conn, mode, SaleStatGroupExpr(mode, item), monthSwitch,
                   where.trimmed().isEmpty() ? QStringLiteral("1=1") : where);
}

QString QuerySaleStat(int mode, int item, bool monthSwitch, const QString &where, const QStringList &gridFields,
                      db::ResultSet *out, int limit, const SaleStatLargeLoad &large, bool byColumns)
{
    *out = db::ResultSet();
    QString statement;
    try {
        db::Connection conn(DbConnDefName);
        const QString cond = where.trimmed().isEmpty() ? QStringLiteral("1=1") : where;
        if (IsSaleStatDetail(mode)) {
            bool running = false;
            statement = detailSql(conn, mode, item, cond, gridFields, &running);
            // Past the limit the read is ended before the question: nothing stays open on the file
            // (no statement, no snapshot) while the operator answers, and a yes reads again from
            // the start with no limit.
            bool passed = false;
            db::ResultSet rs = readDetail(conn, statement, running, large ? limit : 0, byColumns, &passed);
            if (passed) {
                if (!large(limit + 1))
                    return {};
                rs = readDetail(conn, statement, running, 0, byColumns, &passed);
            }
            *out = std::move(rs);
        } else if (const QString group = SaleStatGroupExpr(mode, item); !group.isEmpty()) {
            *out = sumRows(conn, mode, group, monthSwitch, cond, statement);
        } else {
            statement = SaleStatSummarySql(mode, item, monthSwitch, cond);
            *out = conn.query(statement);
        }
        return {};
    } catch (const std::exception &e) {
        *out = db::ResultSet();
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"), QString::fromUtf8(e.what()) + "(" + statement + ")");
        return QString::fromUtf8(e.what());
    }
}

QString RefreshCapitalAmounts()
{
    try {
        db::Connection conn(DbConnDefName);
        // Read and worked out before the write, which then holds only the notes whose words are
        // wrong: a file of a million notes is not held for all of them. Each update is guarded by
        // the amount read, so a note saved meanwhile keeps the words its save gave it.
        struct Change
        {
            QVariant id, amount;
            QString words;
        };
        std::vector<Change> changes;
        conn.forEachRow(QStringLiteral("select saleid,f_totalamt,f_cnamt from ss_sale"), {},
                        [&](const db::RowCursor &r) {
                            const double amount = r.isNull(1) ? 0.0 : r.number(1);
                            QString words = amount == 0.0 ? QString() : AmtToCN(amount);
                            if (r.text(2) != QByteArrayView(words.toUtf8()))
                                changes.push_back({r.value(0), r.value(1), std::move(words)});
                        });
        if (changes.empty())
            return {};
        db::Transaction tx(conn);
        for (const Change &c : changes)
            conn.exec(QStringLiteral("update ss_sale set f_cnamt=?1 where saleid=?2 and f_totalamt is ?3"),
                      {c.words, c.id, c.amount});
        tx.commit();
        return {};
    } catch (const std::exception &e) {
        // Rolled back: no note is changed. The reason is told and logged, not swallowed.
        const QString detail = QString::fromUtf8(e.what());
        WriteErrorLog(0, -1, -1, QStringLiteral("B_10000"), QStringLiteral("刷新大写金额：") + detail);
        return QStringLiteral("刷新失败！\r\n原因：送货单的大写金额未能刷新，数据未作任何更改。\r\n详细信息：") + detail;
    }
}
