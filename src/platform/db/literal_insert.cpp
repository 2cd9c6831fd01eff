#include "literal_insert.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include "connection.h"

namespace db {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Reads -?digits(.digits)?([eE][+-]?digits)? at i; false when there is no such number.
bool readNumber(const QString &v, int &i, Literal &lit)
{
    const int start = i;
    bool integral = true;
    if (i < v.size() && v[i] == QLatin1Char('-'))
        ++i;
    auto digits = [&] {
        const int from = i;
        while (i < v.size() && isDigit(v[i]))
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    if (i < v.size() && v[i] == QLatin1Char('.')) {
        ++i;
        integral = false;
        if (!digits())
            return false;
    }
    if (i < v.size() && (v[i] == QLatin1Char('e') || v[i] == QLatin1Char('E'))) {
        ++i;
        integral = false;
        if (i < v.size() && (v[i] == QLatin1Char('+') || v[i] == QLatin1Char('-')))
            ++i;
        if (!digits())
            return false;
    }
    if (i < v.size() && isWordChar(v[i]))
        return false; // 12abc, 0x1F
    lit.text = v.mid(start, i - start);
    bool fits = false;
    lit.integer = integral ? QStringView(lit.text).toLongLong(&fits) : 0;
    lit.kind = fits ? 'i' : 'n';
    return true;
}

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// The engine's rules for a declared column type.
Affinity affinityOf(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.contains(QLatin1String("BLOB")) || t.trimmed().isEmpty())
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

bool isIdentifier(QStringView t)
{
    if (t.isEmpty() || !(t[0].isLetter() || t[0] == QLatin1Char('_')) || t[0].unicode() > 127)
        return false;
    for (QChar c : t)
        if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    return true;
}

// What one column list of one table needs: the statement with placeholders and, per column,
// whether the column converts a number text itself (numeric affinity). Built once per data
// file, table and column list; a declared type does not change while a file is open.
struct Plan
{
    bool plain = false;
    QString sql;
    QVector<bool> numeric;
};

Plan planFor(Connection &conn, const QString &table, const QString &columns)
{
    static QMutex mutex;
    static QHash<QString, Plan> plans;
    const QString key = conn.fileName() + QChar(1) + table + QChar(1) + columns;
    {
        QMutexLocker lock(&mutex);
        auto it = plans.constFind(key);
        if (it != plans.cend())
            return *it;
    }
    Plan plan;
    QStringList cols = columns.split(QLatin1Char(','));
    plan.plain = isIdentifier(table);
    QHash<QString, QString> types; // lower-case column -> declared type
    for (const Row &r : conn.query(QStringLiteral("select name,type from pragma_table_info(?1)"), {table}).rows)
        types.insert(r[0].toString().toLower(), r[1].toString());
    QString marks;
    for (int k = 0; k < cols.size() && plan.plain; ++k) {
        cols[k] = cols[k].trimmed();
        const auto type = types.constFind(cols[k].toLower());
        plan.plain = isIdentifier(cols[k]) && type != types.cend();
        if (plan.plain) {
            const Affinity a = affinityOf(*type);
            plan.numeric << (a != Affinity::Text && a != Affinity::Blob);
            marks += (k > 0 ? ",?" : "?") + QString::number(k + 1);
        }
    }
    if (plan.plain)
        plan.sql = "insert into " + table + "(" + cols.join(QLatin1Char(',')) + ")values(" + marks + ")";
    // A table that is missing now may be created later: only plans that bind are kept.
    QMutexLocker lock(&mutex);
    if (plan.plain)
        plans.insert(key, plan);
    return plan;
}

} // namespace

bool SplitLiterals(const QString &v, QList<Literal> &out)
{
    out.clear();
    int i = 0;
    const int n = v.size();
    auto skipSpace = [&] {
        while (i < n && v[i].isSpace())
            ++i;
    };
    for (;;) {
        skipSpace();
        Literal lit{'t', QString(), 0};
        if (i < n && v[i] == QLatin1Char('\'')) {
            ++i;
            for (;;) {
                const int close = v.indexOf(QLatin1Char('\''), i);
                if (close < 0)
                    return false;
                lit.text += QStringView(v).mid(i, close - i);
                i = close + 1;
                if (i < n && v[i] == QLatin1Char('\'')) { // '' stands for one quote
                    lit.text += QLatin1Char('\'');
                    ++i;
                    continue;
                }
                break;
            }
        } else if (QStringView(v).mid(i, 4).compare(QLatin1String("null"), Qt::CaseInsensitive) == 0
                   && (i + 4 >= n || !isWordChar(v[i + 4]))) {
            lit.kind = '0';
            i += 4;
        } else if (!readNumber(v, i, lit)) {
            return false;
        }
        out << lit;
        skipSpace();
        if (i == n)
            return true;
        if (v[i] != QLatin1Char(','))
            return false;
        ++i;
    }
}

bool InsertLiteralRow(Connection &conn, const QString &table, const QString &columns, const QString &values)
{
    const Plan plan = planFor(conn, table, columns);
    QList<Literal> lits;
    if (plan.plain && SplitLiterals(values, lits) && lits.size() == plan.numeric.size()) {
        QVariantList params;
        params.reserve(lits.size());
        bool bindable = true;
        for (int k = 0; k < lits.size() && bindable; ++k) {
            const Literal &l = lits[k];
            if (l.kind == '0')
                params << QVariant();
            else if (l.kind == 't')
                params << l.text;
            else if (l.kind == 'i')
                params << l.integer; // an integer is the same value in every column
            else if (plan.numeric[k])
                params << l.text; // converted by the engine with the routine that reads a literal
            else
                bindable = false; // a text or untyped column keeps or renders the number itself
        }
        if (bindable) {
            conn.exec(plan.sql, params);
            return true;
        }
    }
    conn.exec("insert into " + table + "(" + columns + ")values(" + values + ")");
    return false;
}

} // namespace db
