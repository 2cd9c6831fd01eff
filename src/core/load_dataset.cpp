#include "load_dataset.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <future>
#include <optional>

#include "error_log.h"
#include "globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/mem_table.h"

// One term of a list's order: a column of the main table (or its rowid) and its direction.
struct ListOrderTerm
{
    QString expr; // alias-qualified
    bool desc = false;
    bool notNull = false;
};

// How the keys of a list's pages are found, worked out once per search.
struct ListKeyPlan
{
    QString table, alias;
    bool onlyMain = false;       // the joins cannot change the rows: count and keys on the main table
    bool countSearches = false;  // an index narrows the count down; else it reads every row anyway
    bool keyed = false;          // pages are found by their keys in `terms`
    QVector<ListOrderTerm> terms; // the list's order made total: it ends with the main table's key
    QString coveringIndex;       // gives that order and holds every column the condition names
    qint64 minRow = 0, maxRow = 0; // lowest and highest rowid of the main table
    bool rowidOrder() const { return terms.size() == 1; }
    // The keys can be read in the list's order, stopping after the page: a scan of the
    // covering index, or of the table itself when the order is its key.
    bool orderedScan() const { return !coveringIndex.isEmpty() || rowidOrder(); }
};

namespace {

// The first table of a list source ("((ss_sale b left join ..." gives ss_sale / b).
struct MainTable
{
    QString table, alias;
    bool valid() const { return !table.isEmpty(); }
};

MainTable mainTableOf(const QString &source)
{
    static const QRegularExpression re(
        QStringLiteral("^[\\s(]*([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(?:as\\s+)?([A-Za-z_][A-Za-z0-9_]*))?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QSet<QString> keywords = {"left", "right", "inner", "outer", "cross", "join", "natural", "on",
                                           "where", "full", "using", "not", "indexed"};
    const auto m = re.match(source);
    if (!m.hasMatch())
        return {};
    MainTable t{m.captured(1), m.captured(2)};
    if (t.alias.isEmpty() || keywords.contains(t.alias.toLower()))
        t.alias = t.table;
    return t;
}

QString sqlWhere(const QString &condition)
{
    return condition.isEmpty() ? QStringLiteral("where 1=1") : "where " + condition;
}

QString countStatement(const QString &source, const QString &where)
{
    return "select count(*) as iCnt from (select 1 from " + source + " " + where + " limit -1)";
}

// Whether a plan runs on the main table alone: every SCAN/SEARCH line names its alias.
bool planOnlyOn(db::Connection &conn, const QString &statement, const QString &alias, bool *searches = nullptr)
{
    const db::ResultSet plan = conn.query("explain query plan " + statement);
    bool only = true;
    for (int i = 0; i < plan.rows.size(); ++i) {
        const QString detail = plan.value(i, "detail").toString();
        const QStringList words = detail.split(' ', Qt::SkipEmptyParts);
        if (words.size() < 2 || (words[0] != QLatin1String("SCAN") && words[0] != QLatin1String("SEARCH")))
            continue;
        if (words[1].startsWith('('))
            continue;
        if (words[1].compare(alias, Qt::CaseInsensitive) != 0)
            only = false;
        else if (searches && words[0] == QLatin1String("SEARCH"))
            *searches = true;
    }
    return only;
}

// Columns of the main table: name (lower case) -> declared NOT NULL; the integer key counts as
// not null.
struct TableColumns
{
    QHash<QString, bool> notNull;
    QString pk; // the INTEGER PRIMARY KEY column, which is the rowid
};

TableColumns tableColumns(db::Connection &conn, const QString &table)
{
    TableColumns t;
    const db::ResultSet info = conn.query("pragma table_info(" + table + ")");
    int pkCount = 0;
    QString pk;
    for (int i = 0; i < info.rows.size(); ++i) {
        const QString name = info.value(i, "name").toString().toLower();
        t.notNull.insert(name, info.value(i, "notnull").toInt() != 0);
        if (info.value(i, "pk").toInt() > 0) {
            ++pkCount;
            if (info.value(i, "type").toString().compare("INTEGER", Qt::CaseInsensitive) == 0)
                pk = name;
        }
    }
    if (pkCount == 1 && !pk.isEmpty()) {
        t.pk = pk;
        t.notNull.insert(pk, true);
    }
    return t;
}

// Main-table columns the condition names (text in quotes left out). Naming too many only
// makes an index less likely to be taken.
QSet<QString> conditionColumns(const QString &condition, const TableColumns &cols)
{
    QString c = condition;
    static const QRegularExpression literal(QStringLiteral("'(?:[^']|'')*'"));
    c.replace(literal, QStringLiteral("''"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    QSet<QString> out;
    for (auto it = word.globalMatch(c); it.hasNext();) {
        const QString w = it.next().captured(0).toLower();
        if (cols.notNull.contains(w) || w == QLatin1String("rowid"))
            out.insert(w);
    }
    return out;
}

// The narrowest index of the main table that yields the order and holds every column of the
// condition, so a page's keys come from that index alone. Partial indexes are left out:
// they need not hold every row.
QString findCoveringIndex(db::Connection &conn, const QString &table, const QStringList &orderColumns,
                          bool orderEndsWithKey, bool oneDirection, const QSet<QString> &needed,
                          const TableColumns &cols)
{
    if (!oneDirection)
        return {};
    QString best;
    int bestWidth = 0;
    const db::ResultSet list = conn.query("pragma index_list(" + table + ")");
    for (int i = 0; i < list.rows.size(); ++i) {
        if (list.value(i, "partial").toInt() != 0)
            continue;
        const QString name = list.value(i, "name").toString();
        const db::ResultSet info = conn.query("pragma index_info(" + name + ")");
        QStringList columns;
        bool plain = true;
        for (int k = 0; k < info.rows.size(); ++k) {
            if (info.value(k, "cid").toInt() < 0)
                plain = false; // an expression
            columns << info.value(k, "name").toString().toLower();
        }
        if (!plain || columns.size() < orderColumns.size() || columns.mid(0, orderColumns.size()) != orderColumns)
            continue;
        if (!orderEndsWithKey && columns.size() != orderColumns.size())
            continue; // further columns would come between the order and the key
        QSet<QString> held(columns.begin(), columns.end());
        held << QStringLiteral("rowid");
        if (!cols.pk.isEmpty())
            held << cols.pk;
        if (!held.contains(needed))
            continue;
        if (best.isEmpty() || columns.size() < bestWidth) {
            best = name;
            bestWidth = int(columns.size());
        }
    }
    return best;
}

std::shared_ptr<const ListKeyPlan> makePlan(db::Connection &conn, const QString &source, const QString &condition,
                                            const QString &order)
{
    auto p = std::make_shared<ListKeyPlan>();
    const MainTable main = mainTableOf(source);
    if (!main.valid())
        return p;
    p->table = main.table;
    p->alias = main.alias;
    const QString where = sqlWhere(condition);
    try {
        p->onlyMain = planOnlyOn(conn, countStatement(source, where), main.alias);
        if (!p->onlyMain)
            return p;
        planOnlyOn(conn, "select count(1) from " + main.table + " " + main.alias + " " + where, main.alias,
                   &p->countSearches);
        const TableColumns cols = tableColumns(conn, main.table);
        // The order: plain columns of the main table, made total by the key.
        static const QRegularExpression termRe(
            QStringLiteral("^\\s*(?:([A-Za-z_][A-Za-z0-9_]*)\\.)?([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(asc|desc))?\\s*$"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList orderColumns;
        bool endsWithKey = false, oneDirection = true;
        for (const QString &part : order.split(',')) {
            const auto m = termRe.match(part);
            if (!m.hasMatch())
                return p;
            if (!m.captured(1).isEmpty() && m.captured(1).compare(main.alias, Qt::CaseInsensitive) != 0)
                return p;
            const QString column = m.captured(2).toLower();
            const bool isKey = column == QLatin1String("rowid") || (!cols.pk.isEmpty() && column == cols.pk);
            if (!isKey && !cols.notNull.contains(column))
                return p;
            ListOrderTerm t;
            t.expr = main.alias + "." + column;
            t.desc = m.captured(3).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
            t.notNull = isKey || cols.notNull.value(column);
            if (!p->terms.isEmpty() && t.desc != p->terms.front().desc)
                oneDirection = false;
            p->terms << t;
            orderColumns << (column == QLatin1String("rowid") && !cols.pk.isEmpty() ? cols.pk : column);
            endsWithKey = isKey;
            if (isKey)
                break; // the key already orders every row; later terms change nothing
        }
        if (p->terms.isEmpty())
            return p;
        if (!endsWithKey) {
            // Ties keep the key's order, in the direction of the last term.
            ListOrderTerm t;
            t.expr = main.alias + ".rowid";
            t.desc = p->terms.back().desc;
            t.notNull = true;
            p->terms << t;
        }
        p->coveringIndex = findCoveringIndex(conn, main.table, orderColumns, endsWithKey, oneDirection,
                                             conditionColumns(condition, cols), cols);
        // Each in a sub-select of its own, so each is one look-up at an end of the table.
        const db::ResultSet range = conn.query("select (select min(rowid) from " + main.table + "),(select max(rowid) from "
                                               + main.table + ")");
        p->minRow = range.rows.value(0).value(0).toLongLong();
        p->maxRow = range.rows.value(0).value(1).toLongLong();
        p->keyed = true;
    } catch (const std::exception &) {
        p->keyed = false; // the plain statement reports the failure
    }
    return p;
}

// Number of rows of a list. Counted through a sub-select, in which the database leaves out
// joins that cannot change the number of rows (left joins to a unique key the condition does
// not use). When only the main table is left, the count runs on that table alone, where the
// smallest index can answer it. count(*) counts the rows without testing an argument in each
// (count(1) takes a third longer for the same number).
int countRows(db::Connection &conn, const ListKeyPlan &plan, const QString &source, const QString &where)
{
    if (plan.onlyMain)
        return conn.scalar("select count(*) as iCnt from " + plan.table + " " + plan.alias + " " + where).toInt();
    return conn.scalar(countStatement(source, where)).toInt();
}

// Rows that come after the row with order values `v` (before it when `back`). Nulls sort
// first, so after a value in descending order come the smaller values and then the nulls.
QString seekCondition(const QVector<ListOrderTerm> &terms, const QVariantList &v, bool back, QVariantList &params)
{
    bool rowValue = true; // one comparison of row values, which an index can seek to
    for (int i = 0; i < terms.size(); ++i)
        rowValue = rowValue && terms[i].notNull && terms[i].desc == terms.front().desc && !v[i].isNull();
    auto param = [&params](const QVariant &value) {
        params << value;
        return "?" + QString::number(params.size());
    };
    if (rowValue) {
        QStringList exprs, marks;
        for (int i = 0; i < terms.size(); ++i) {
            exprs << terms[i].expr;
            marks << param(v[i]);
        }
        const bool less = terms.front().desc != back;
        if (terms.size() == 1)
            return exprs[0] + (less ? " < " : " > ") + marks[0];
        return "(" + exprs.join(',') + ")" + (less ? " < " : " > ") + "(" + marks.join(',') + ")";
    }
    QStringList anyOf;
    for (int i = 0; i < terms.size(); ++i) {
        QStringList all;
        for (int j = 0; j < i; ++j)
            all << (v[j].isNull() ? terms[j].expr + " is null" : terms[j].expr + " = " + param(v[j]));
        const ListOrderTerm &t = terms[i];
        const bool desc = t.desc != back;
        if (!desc)
            all << (v[i].isNull() ? t.expr + " is not null" : t.expr + " > " + param(v[i]));
        else if (v[i].isNull())
            continue; // nothing follows a null in descending order
        else
            all << (t.notNull ? t.expr + " < " + param(v[i])
                              : "(" + t.expr + " < " + param(v[i]) + " or " + t.expr + " is null)");
        anyOf << "(" + all.join(QStringLiteral(" and ")) + ")";
    }
    return anyOf.isEmpty() ? QStringLiteral("0") : anyOf.join(QStringLiteral(" or "));
}

// Whether most rows of the table match.
bool denseList(const ListKeyPlan &plan, int count)
{
    return plan.maxRow > 0 && qint64(count) * 20 >= plan.maxRow - plan.minRow + 1;
}

// Where the keys are read from. An ordered scan (of the covering index, or of the table in key
// order) stops after the page; it is taken when most rows match, or when no index narrows the
// rows down anyway. Otherwise the database's own plan narrows them down through an index.
QString keySource(const ListKeyPlan &plan, bool dense)
{
    QString from = plan.table + (plan.alias.compare(plan.table, Qt::CaseInsensitive) ? " " + plan.alias : QString());
    if (dense || !plan.countSearches) {
        if (!plan.coveringIndex.isEmpty())
            from += " indexed by " + plan.coveringIndex;
        else if (plan.rowidOrder())
            from += " not indexed";
    }
    return from;
}

// The keys of the rows at positions [skip, skip+n) of the list, with their order values,
// found from the nearest known point: the list's start, its end (the count is known), or the
// edge of a page shown before. `extra` narrows the rows further.
db::ResultSet pageKeys(db::Connection &conn, const ListKeyPlan &plan, const ListPageCache &cache,
                       const QString &condition, int size, qint64 skip, qint64 n, bool countKnown, int count,
                       const QString &from, const QString &extra = QString())
{
    struct Start
    {
        qint64 offset;
        bool back;
        const QVariantList *edge;
    };
    Start best{skip, false, nullptr};
    if (countKnown && count - skip - n < best.offset)
        best = {qMax<qint64>(0, count - skip - n), true, nullptr};
    for (auto it = cache.edges.constBegin(); it != cache.edges.constEnd(); ++it) {
        const qint64 first = qint64(it.key() - 1) * size;
        const qint64 last = first + it->rows - 1;
        if (last < skip && skip - last - 1 < best.offset)
            best = {skip - last - 1, false, &it->last};
        else if (first >= skip + n && first - skip - n < best.offset)
            best = {first - skip - n, true, &it->first};
    }
    QStringList exprs, orderBy;
    for (const ListOrderTerm &t : plan.terms) {
        exprs << t.expr;
        orderBy << t.expr + ((t.desc != best.back) ? " desc" : " asc");
    }
    QString sql = "select " + exprs.join(',') + " from " + from + " where "
                  + (condition.isEmpty() ? QStringLiteral("1=1") : "(" + condition + ")");
    if (!extra.isEmpty())
        sql += " and " + extra;
    QVariantList params;
    if (best.edge)
        sql += " and (" + seekCondition(plan.terms, *best.edge, best.back, params) + ")";
    sql += " order by " + orderBy.join(',') + " limit " + QString::number(n) + " offset " + QString::number(best.offset);
    db::ResultSet keys = params.isEmpty() ? conn.query(sql) : conn.query(sql, params);
    if (best.back)
        std::reverse(keys.rows.begin(), keys.rows.end());
    return keys;
}

// One page through its keys: the keys first (only the condition and the order are evaluated
// for the rows passed over), then the page's rows with their select list, so computed columns
// such as running totals are worked out for the page's rows alone.
// A new search's first page is read before its count where that is cheap: when the count reads
// every row anyway (and a short first page is the whole list, which needs no count), or when
// the keys at the list's start of a covering index already hold a full page. On a large table
// the count then runs on a second connection while the page's rows are read.
constexpr qint64 kParallelCountRows = 300000; // rows of a large table

// The most keys a search keeps: a twentieth of the table (beyond that the list is dense and its
// pages are found by scans in key order that stop after the page), and never many megabytes.
constexpr qint64 kKeptKeysMax = 200000;

// Whether a condition is no condition: empty, or "1=1" terms joined by "and", as the lists'
// "全部" with the date node "全部" gives ("1=1 and 1=1").
bool matchesEveryRow(const QString &condition)
{
    QString c = condition.toLower();
    c.remove(QRegularExpression(QStringLiteral("[\\s()]")));
    for (const QString &term : c.split(QStringLiteral("and")))
        if (!term.isEmpty() && term != QLatin1String("1=1"))
            return false;
    return true;
}

// A new search that no index narrows down, on a list in key order: one scan reads the keys of
// every match, unless more than the bound match (then it stops there and keeps nothing). The
// scan is the count's own (the narrowest index holding the condition's columns, often not the
// table): the few keys are put in order here rather than read in the table's order.
std::shared_ptr<const std::vector<qint64>> keepMatchingKeys(db::Connection &conn, const ListKeyPlan &plan,
                                                            const QString &condition)
{
    const qint64 bound = qMin(kKeptKeysMax, (plan.maxRow - plan.minRow + 1) / 20);
    if (bound <= 0)
        return {};
    const ListOrderTerm &key = plan.terms.front();
    auto keys = std::make_shared<std::vector<qint64>>();
    conn.forEachRow("select " + key.expr + " from " + plan.table + " " + plan.alias + " where (" + condition + ") limit "
                        + QString::number(bound + 1),
                    {}, [&keys](const db::RowCursor &r) { keys->push_back(r.integer(0)); });
    if (qint64(keys->size()) > bound)
        return {};
    if (key.desc)
        std::sort(keys->begin(), keys->end(), std::greater<qint64>());
    else
        std::sort(keys->begin(), keys->end());
    return keys;
}

// The rows of `keys` with the list's select list, in the list's order.
db::ResultSet rowsOfKeys(db::Connection &conn, const ListKeyPlan &plan, const QString &source, const QString &fields,
                         const QStringList &keys)
{
    if (keys.isEmpty())
        return conn.query("select " + fields + " from " + source + " where 1=0");
    QStringList orderBy;
    for (const ListOrderTerm &t : plan.terms)
        orderBy << t.expr + (t.desc ? " desc" : " asc");
    return conn.query("select " + fields + " from " + source + " where " + plan.alias + ".rowid in (" + keys.join(',')
                      + ") order by " + orderBy.join(','));
}

// With `countAside`, a long count runs on a second connection on another thread and is left
// there, to be waited for by the caller once its read snapshot has ended; the cache is counted
// then. Without, the count runs on `conn`.
void loadKeyedPage(db::Connection &conn, const QString &definition, const ListKeyPlan &plan, ListPageCache &cache,
                   const QString &source, const QString &fields, const QString &condition, int size, int page,
                   db::ResultSet &out, std::future<int> *countAside)
{
    const QString where = sqlWhere(condition);
    const qint64 skip = qint64(page - 1) * size;
    // Without a condition every row matches, far past the bound: no scan is spent on it.
    if (!cache.counted && plan.rowidOrder() && !plan.countSearches && !matchesEveryRow(condition)) {
        cache.keys = keepMatchingKeys(conn, plan, condition);
        if (cache.keys) {
            cache.recordCount = int(cache.keys->size());
            cache.counted = true;
        }
    }
    if (cache.keys) {
        QStringList list;
        for (qint64 i = skip; i < qMin<qint64>(skip + size, qint64(cache.keys->size())); ++i)
            list << QString::number((*cache.keys)[size_t(i)]);
        out = rowsOfKeys(conn, plan, source, fields, list);
        return;
    }
    db::ResultSet keys;
    bool haveKeys = false;
    if (!cache.counted && skip == 0 && plan.orderedScan()) {
        if (!plan.countSearches) {
            keys = pageKeys(conn, plan, cache, condition, size, 0, size, false, 0, keySource(plan, true));
            haveKeys = true;
            if (keys.rows.size() < size) {
                cache.recordCount = int(keys.rows.size());
                cache.counted = true;
            }
        } else if (plan.rowidOrder() && !plan.coveringIndex.isEmpty()) {
            const bool desc = plan.terms.front().desc;
            const qint64 window = qint64(size) * 20;
            const QString key = plan.terms.front().expr;
            const QString near = desc ? key + ">" + QString::number(plan.maxRow - window)
                                      : key + "<" + QString::number(plan.minRow + window);
            keys = pageKeys(conn, plan, cache, condition, size, 0, size, false, 0, keySource(plan, true), near);
            haveKeys = keys.rows.size() == size; // a full page there is the list's first page
            if (!haveKeys)
                keys = db::ResultSet();
        }
    }
    if (!cache.counted) {
        if (haveKeys) {
            // A second connection costs its opening, the schema and a cold page cache, about a
            // millisecond: worth it where the count itself is long. A smaller table is counted
            // after the page's rows, on this connection and its warm cache.
            if (countAside && plan.maxRow - plan.minRow + 1 >= kParallelCountRows)
                *countAside = std::async(std::launch::async, [definition, kept = cache.plan, source, where] {
                    db::Connection other(definition);
                    return countRows(other, *kept, source, where);
                });
        } else {
            cache.recordCount = countRows(conn, plan, source, where);
            cache.counted = true;
        }
    }
    if (!haveKeys) {
        const qint64 n = qMin<qint64>(size, cache.recordCount - skip);
        if (n > 0)
            keys = pageKeys(conn, plan, cache, condition, size, skip, n, true, cache.recordCount,
                            keySource(plan, denseList(plan, cache.recordCount)));
    }
    const int last = int(plan.terms.size()) - 1;
    QStringList list;
    for (const db::Row &r : keys.rows)
        list << QString::number(r.value(last).toLongLong());
    out = rowsOfKeys(conn, plan, source, fields, list);
    if (!keys.rows.isEmpty())
        cache.edges.insert(page, {keys.rows.front(), keys.rows.back(), int(keys.rows.size())});
    if (!cache.counted && !(countAside && countAside->valid())) {
        cache.recordCount = countRows(conn, plan, source, where);
        cache.counted = true;
    }
}

// Lists whose pages cannot be sought (joins that may repeat main rows, an order other than plain
// columns of the main table): the keys of the page by offset over the whole source. When most
// rows match and the list is ordered by the main table's own key, the keys
// come from a scan in key order that stops after the page, rather than from sorting every
// match. Returns false when the source does not lend itself to this (the caller then runs the
// plain statement).
bool loadPageByOffsetKeys(db::Connection &conn, const MainTable &main, const QString &source, const QString &fields,
                          const QString &where, const QString &order, int size, qint64 skip, int count,
                          db::ResultSet &out)
{
    if (!main.valid())
        return false;
    QString keyFrom = source;
    try {
        const TableColumns cols = tableColumns(conn, main.table);
        static const QRegularExpression orderRe(QStringLiteral("^\\s*(?:([A-Za-z_][A-Za-z0-9_]*)\\.)?([A-Za-z_][A-Za-z0-9_]*)(\\s+(asc|desc))?\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto om = orderRe.match(order);
        const bool byKey = !cols.pk.isEmpty() && om.hasMatch() && om.captured(2).compare(cols.pk, Qt::CaseInsensitive) == 0
                           && (om.captured(1).isEmpty() || om.captured(1).compare(main.alias, Qt::CaseInsensitive) == 0);
        if (byKey) {
            const qint64 rows = conn.scalar("select max(rowid) from " + main.table).toLongLong();
            if (rows > 0 && qint64(count) * 20 >= rows) {
                const QRegularExpression head(
                    "^([\\s(]*" + QRegularExpression::escape(main.table)
                        + (main.alias != main.table ? "\\s+(?:as\\s+)?" + QRegularExpression::escape(main.alias) : QString())
                        + ")\\b",
                    QRegularExpression::CaseInsensitiveOption);
                keyFrom.replace(head, "\\1 not indexed");
            }
        }
        const db::ResultSet keys = conn.query("select " + main.alias + ".rowid from " + keyFrom + " " + where
                                              + " order by " + order + " limit " + QString::number(size) + " offset "
                                              + QString::number(skip));
        QStringList list;
        QSet<qint64> seen;
        for (const db::Row &r : keys.rows) {
            const qint64 k = r.value(0).toLongLong();
            if (seen.contains(k))
                return false; // a join repeats main rows: keys cannot tell the page apart
            seen.insert(k);
            list << QString::number(k);
        }
        if (list.isEmpty()) {
            out = conn.query("select " + fields + " from " + source + " where 1=0");
            return true;
        }
        out = conn.query("select " + fields + " from " + source + " where " + main.alias + ".rowid in ("
                         + list.join(',') + ") order by " + order);
        return out.rows.size() == keys.rows.size();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

void LoadDataSetOn(const QString &definition, db::MemTable &target, int mode, const QString &source,
                   const QString &fields, const QString &order, int page, const QString &condition,
                   LoadCounts *counts, ListPageCache *cache, const LoadedRowsStep &finish)
{
    target.close();
    PageCount = 0;
    RecordCount = 0;
    LoadCounts local;
    LoadCounts &c = counts ? *counts : local;
    c = LoadCounts();
    const QString where = sqlWhere(condition);
    QString statement;
    if (mode == 0 || mode == 1)
        statement = "select " + fields + " from " + source + " " + where + " order by " + order;
    else if (mode == 2)
        statement = "select " + fields + " from " + source + " " + where;
    try {
        // A count on another thread, declared before the connection and its snapshot: it is
        // waited for once they have ended, on every path (connection.h, holding a snapshot).
        std::future<int> countAside;
        db::Connection conn(definition);
        // A caller's own transaction would hold its lock while this thread waited for the count.
        const bool mayCountAside = !db::holdsTransaction();
        std::optional<db::ReadSnapshot> snapshot;
        if (finish)
            snapshot.emplace(conn);
        db::ResultSet rs;
        ListPageCache own;
        ListPageCache *kept = nullptr;
        const int size = qMax(1, PageSize);
        const auto setCounts = [&](int count) {
            c.recordCount = count;
            c.pageCount = count % size == 0 ? count / size : count / size + 1;
            RecordCount = c.recordCount;
            PageCount = c.pageCount;
        };
        if (mode == 1) {
            kept = cache ? cache : &own;
            const QString search = source + QChar(0x1F) + condition + QChar(0x1F) + order + QChar(0x1F)
                                   + QString::number(size);
            if (kept->search != search) {
                kept->reset();
                kept->search = search;
            }
            if (!kept->plan)
                kept->plan = makePlan(conn, source, condition, order);
            const ListKeyPlan &plan = *kept->plan;
            const int pageNo = qMax(1, page);
            bool loaded = false;
            if (plan.keyed) {
                try {
                    loadKeyedPage(conn, definition, plan, *kept, source, fields, condition, size, pageNo, rs,
                                  mayCountAside ? &countAside : nullptr);
                    loaded = true;
                } catch (const std::exception &) {
                    // the plain statement below reports the failure
                }
            }
            // The plain statement's offset needs the count now; a count left running is then not used.
            if (!kept->counted && (!loaded || !countAside.valid())) {
                kept->recordCount = countRows(conn, plan, source, where);
                kept->counted = true;
            }
            if (kept->counted)
                setCounts(kept->recordCount);
            const qint64 skip = qint64(pageNo - 1) * size;
            if (!loaded && !loadPageByOffsetKeys(conn, {plan.table, plan.alias}, source, fields, where, order, size,
                                                 skip, kept->recordCount, rs))
                rs = conn.query(statement + " limit " + QString::number(size) + " offset " + QString::number(skip));
        } else {
            if (statement.isEmpty())
                throw db::DbError("unknown load mode " + std::to_string(mode));
            // Every row of a list may be a year's: held column by column from the read on.
            rs = conn.queryColumns(statement);
            if (mode == 0) {
                c.recordCount = rs.rowCount();
                c.pageCount = rs.isEmpty() ? 0 : 1;
                RecordCount = c.recordCount;
                PageCount = c.pageCount;
            }
        }
        if (finish)
            finish(conn, rs);
        snapshot.reset();
        if (countAside.valid()) {
            db::beforeWaitingForOthers("the count of a list's search on another thread");
            int count = 0;
            try {
                count = countAside.get();
            } catch (const std::exception &) {
                count = countRows(conn, *kept->plan, source, where); // what failed there is told here
            }
            if (!kept->counted) {
                kept->recordCount = count;
                kept->counted = true;
                setCounts(count);
            }
        }
        target.load(std::move(rs));
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, "A_10000", QString::fromUtf8(e.what()) + "(" + statement + ")");
    }
}

void LoadDataSet(db::MemTable &target, int mode, const QString &source, const QString &fields,
                 const QString &order, int page, const QString &condition, LoadCounts *counts, ListPageCache *cache,
                 const LoadedRowsStep &finish)
{
    LoadDataSetOn(DbConnDefName, target, mode, source, fields, order, page, condition, counts, cache, finish);
}
