#include "load_dataset.h"

#include <QRegularExpression>
#include <QSet>

#include "error_log.h"
#include "globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/mem_table.h"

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

// One page of a large list, in two steps: first the keys of the page's rows (only the
// condition and the order are evaluated for the skipped rows), then the page's rows with
// their select list. Computed columns such as running totals are thus worked out for 30
// rows instead of for every matching row. When most rows match and the list is ordered by
// the main table's own key, the keys come from a scan in key order that stops after the
// page, rather than from sorting every match. Returns false when the source does not lend
// itself to this (the caller then runs the plain statement).
bool loadPageByKeys(db::Connection &conn, const QString &source, const QString &fields, const QString &where,
                    const QString &order, int size, qint64 skip, int count, db::ResultSet &out)
{
    const MainTable main = mainTableOf(source);
    if (!main.valid())
        return false;
    QString keySource = source;
    try {
        // Integer primary key of the main table: its order is the table's own order.
        QString pk;
        const db::ResultSet info = conn.query("pragma table_info(" + main.table + ")");
        int pkCount = 0;
        for (int i = 0; i < info.rows.size(); ++i)
            if (info.value(i, "pk").toInt() > 0) {
                ++pkCount;
                if (info.value(i, "type").toString().compare("INTEGER", Qt::CaseInsensitive) == 0)
                    pk = info.value(i, "name").toString();
            }
        if (pkCount != 1)
            pk.clear();
        static const QRegularExpression orderRe(QStringLiteral("^\\s*(?:([A-Za-z_][A-Za-z0-9_]*)\\.)?([A-Za-z_][A-Za-z0-9_]*)(\\s+(asc|desc))?\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto om = orderRe.match(order);
        const bool byKey = !pk.isEmpty() && om.hasMatch() && om.captured(2).compare(pk, Qt::CaseInsensitive) == 0
                           && (om.captured(1).isEmpty() || om.captured(1).compare(main.alias, Qt::CaseInsensitive) == 0);
        if (byKey) {
            const qint64 rows = conn.scalar("select max(rowid) from " + main.table).toLongLong();
            if (rows > 0 && count * 20 >= rows) {
                const QRegularExpression head(
                    "^([\\s(]*" + QRegularExpression::escape(main.table)
                        + (main.alias != main.table ? "\\s+(?:as\\s+)?" + QRegularExpression::escape(main.alias) : QString())
                        + ")\\b",
                    QRegularExpression::CaseInsensitiveOption);
                keySource.replace(head, "\\1 not indexed");
            }
        }
        const db::ResultSet keys = conn.query("select " + main.alias + ".rowid from " + keySource + " " + where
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

// Number of rows of a list. Counted through a sub-select, in which the database leaves out
// joins that cannot change the number of rows (left joins to a unique key the condition does
// not use). When its plan shows that only the main table is left, the count runs on that
// table alone, where the smallest index can answer it.
int countRows(db::Connection &conn, const QString &source, const QString &where)
{
    const QString counted = "select count(1) as iCnt from (select 1 from " + source + " " + where + " limit -1)";
    const MainTable main = mainTableOf(source);
    if (main.valid()) {
        try {
            const db::ResultSet plan = conn.query("explain query plan " + counted);
            bool onlyMain = true;
            for (int i = 0; i < plan.rows.size() && onlyMain; ++i) {
                const QStringList words = plan.value(i, "detail").toString().split(' ', Qt::SkipEmptyParts);
                if (words.size() >= 2 && (words[0] == QLatin1String("SCAN") || words[0] == QLatin1String("SEARCH"))
                    && !words[1].startsWith('(')
                    && words[1].compare(main.alias, Qt::CaseInsensitive) != 0)
                    onlyMain = false;
            }
            if (onlyMain)
                return conn.scalar("select count(1) as iCnt from " + main.table + " " + main.alias + " " + where).toInt();
        } catch (const std::exception &) {
            // fall back to the sub-select, which reports its own failure
        }
    }
    return conn.scalar(counted).toInt();
}

} // namespace

void LoadDataSetOn(const QString &definition, db::MemTable &target, int mode, const QString &source,
                   const QString &fields, const QString &order, int page, const QString &condition,
                   LoadCounts *counts)
{
    target.close();
    PageCount = 0;
    RecordCount = 0;
    LoadCounts local;
    LoadCounts &c = counts ? *counts : local;
    c = LoadCounts();
    const QString where = condition.isEmpty() ? QStringLiteral("where 1=1") : "where " + condition;
    QString statement;
    if (mode == 0 || mode == 1)
        statement = "select " + fields + " from " + source + " " + where + " order by " + order;
    else if (mode == 2)
        statement = "select " + fields + " from " + source + " " + where;
    try {
        db::Connection conn(definition);
        db::ResultSet rs;
        if (mode == 1) {
            const int size = qMax(1, PageSize);
            const int count = countRows(conn, source, where);
            c.recordCount = count;
            c.pageCount = count % size == 0 ? count / size : count / size + 1;
            RecordCount = c.recordCount;
            PageCount = c.pageCount;
            const qint64 skip = qint64(qMax(1, page) - 1) * size;
            if (!loadPageByKeys(conn, source, fields, where, order, size, skip, count, rs))
                rs = conn.query(statement + " limit " + QString::number(size) + " offset " + QString::number(skip));
        } else {
            if (statement.isEmpty())
                throw db::DbError("unknown load mode " + std::to_string(mode));
            rs = conn.query(statement);
            if (mode == 0) {
                c.recordCount = rs.rows.size();
                c.pageCount = rs.rows.isEmpty() ? 0 : 1;
                RecordCount = c.recordCount;
                PageCount = c.pageCount;
            }
        }
        target.load(std::move(rs));
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, "A_10000", QString::fromUtf8(e.what()) + "(" + statement + ")");
    }
}

void LoadDataSet(db::MemTable &target, int mode, const QString &source, const QString &fields,
                 const QString &order, int page, const QString &condition, LoadCounts *counts)
{
    LoadDataSetOn(DbConnDefName, target, mode, source, fields, order, page, condition, counts);
}
