#include "literal_insert.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QVarLengthArray>
#include <cstring>
#include <sqlite3.h>

#include "connection.h"

namespace db {

namespace {

// One item of a literal list, as a span of the list's UTF-8 text.
struct Span
{
    char kind;        // as Literal::kind
    int from, length; // the number as written, or the text between its quotes
    bool escaped;     // a text holding '' for a quote
    qint64 integer;   // the value of an 'i' number
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The engine's own white space; anything else between items (its comments included) is refused.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// A byte that would continue a word: letters, digits, _, $ and every byte of a non-ASCII character.
bool isWordByte(char c)
{
    const uchar u = uchar(c);
    return u >= 0x80 || isDigit(c) || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' || c == '$';
}

// Reads -?digits(.digits)?([eE][+-]?digits)? at i; false when there is no such number.
bool readNumber(const char *v, int n, int &i, Span &lit)
{
    const int start = i;
    bool integral = true;
    if (i < n && v[i] == '-')
        ++i;
    auto digits = [&] {
        const int from = i;
        while (i < n && isDigit(v[i]))
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    if (i < n && v[i] == '.') {
        ++i;
        integral = false;
        if (!digits())
            return false;
    }
    if (i < n && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        integral = false;
        if (i < n && (v[i] == '+' || v[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    if (i < n && isWordByte(v[i]))
        return false; // 12abc, 0x1F
    lit.from = start;
    lit.length = i - start;
    bool fits = false;
    lit.integer = 0;
    if (integral) {
        const bool negative = v[start] == '-';
        if (lit.length - (negative ? 1 : 0) <= 18) { // surely within 64 bits
            qint64 n = 0;
            for (int k = start + (negative ? 1 : 0); k < i; ++k)
                n = n * 10 + (v[k] - '0');
            lit.integer = negative ? -n : n;
            fits = true;
        } else {
            lit.integer = QByteArrayView(v + start, i - start).toLongLong(&fits);
        }
    }
    lit.kind = fits ? 'i' : 'n';
    return true;
}

// Splits the UTF-8 text of a literal list into spans; false when an item is not a literal.
// Only ASCII bytes separate and quote items, and no byte of a multi-byte character is ASCII.
template<typename Out>
bool splitSpans(const QByteArray &text, Out &out)
{
    const char *v = text.constData();
    const int n = int(text.size());
    int i = 0;
    auto skipSpace = [&] {
        while (i < n && isSpace(v[i]))
            ++i;
    };
    for (;;) {
        skipSpace();
        Span lit{'t', i, 0, false, 0};
        if (i < n && v[i] == '\'') {
            lit.from = ++i;
            for (;;) {
                const char *close = static_cast<const char *>(memchr(v + i, '\'', size_t(n - i)));
                if (!close)
                    return false;
                i = int(close - v) + 1;
                if (i < n && v[i] == '\'') { // '' stands for one quote
                    lit.escaped = true;
                    ++i;
                    continue;
                }
                break;
            }
            lit.length = i - 1 - lit.from;
        } else if (i < n && (v[i] == 'n' || v[i] == 'N')) {
            if (n - i < 4 || qstrnicmp(v + i, "null", 4) != 0 || (i + 4 < n && isWordByte(v[i + 4])))
                return false;
            lit.kind = '0';
            i += 4;
        } else if (!readNumber(v, n, i, lit)) {
            return false;
        }
        out.push_back(lit);
        skipSpace();
        if (i == n)
            return true;
        if (v[i] != ',')
            return false;
        ++i;
    }
}

// The text of a span with its '' turned into single quotes.
QByteArray unescaped(const QByteArray &text, const Span &s)
{
    QByteArray t(text.constData() + s.from, s.length);
    if (s.escaped)
        t.replace("''", "'");
    return t;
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

// The plans a thread used last: a save inserts rows of a few tables again and again, and
// comparing the texts is cheaper than building and hashing the key of the shared cache.
struct RecentPlan
{
    QString file, table, columns;
    Plan plan;
};
constexpr int kRecentPlans = 4;

Plan sharedPlanFor(Connection &conn, const QString &table, const QString &columns);

Plan planFor(Connection &conn, const QString &table, const QString &columns)
{
    thread_local RecentPlan recent[kRecentPlans];
    thread_local int nextSlot = 0;
    const QString file = conn.fileName();
    for (const RecentPlan &r : recent)
        if (r.plan.plain && r.columns == columns && r.table == table && r.file == file)
            return r.plan;
    Plan plan = sharedPlanFor(conn, table, columns);
    if (plan.plain) {
        recent[nextSlot] = {file, table, columns, plan};
        nextSlot = (nextSlot + 1) % kRecentPlans;
    }
    return plan;
}

Plan sharedPlanFor(Connection &conn, const QString &table, const QString &columns)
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
    const QByteArray utf8 = v.toUtf8();
    QVarLengthArray<Span, 64> spans;
    if (!splitSpans(utf8, spans))
        return false;
    for (const Span &s : spans)
        out << Literal{s.kind, s.kind == '0' ? QString() : QString::fromUtf8(unescaped(utf8, s)), s.integer};
    return true;
}

bool InsertLiteralRow(Connection &conn, const QString &table, const QString &columns, const QString &values)
{
    const Plan plan = planFor(conn, table, columns);
    if (plan.plain) {
        const QByteArray utf8 = values.toUtf8();
        QVarLengthArray<Span, 64> spans;
        bool bindable = splitSpans(utf8, spans) && spans.size() == plan.numeric.size();
        // A text or untyped column keeps or renders a number itself: only an integer, the same
        // value in every column, goes into it bound.
        for (int k = 0; k < spans.size() && bindable; ++k)
            bindable = spans[k].kind != 'n' || plan.numeric[k];
        if (bindable) {
            conn.execBound(plan.sql, [&](sqlite3_stmt *st) {
                for (int k = 0; k < spans.size(); ++k) {
                    const Span &s = spans[k];
                    int rc;
                    if (s.kind == '0') {
                        rc = sqlite3_bind_null(st, k + 1);
                    } else if (s.kind == 'i') {
                        rc = sqlite3_bind_int64(st, k + 1, s.integer);
                    } else if (s.escaped) {
                        const QByteArray t = unescaped(utf8, s);
                        rc = sqlite3_bind_text(st, k + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                    } else {
                        // Texts and numbers (converted by the engine with the routine that reads a
                        // literal) stay in `utf8`, which outlives the run.
                        rc = sqlite3_bind_text(st, k + 1, utf8.constData() + s.from, s.length, SQLITE_STATIC);
                    }
                    if (rc != SQLITE_OK)
                        return rc;
                }
                return SQLITE_OK;
            });
            return true;
        }
    }
    conn.exec("insert into " + table + "(" + columns + ")values(" + values + ")");
    return false;
}

} // namespace db
