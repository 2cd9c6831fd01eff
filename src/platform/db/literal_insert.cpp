#include "literal_insert.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QVarLengthArray>
#include <QLocale>
#include <charconv>
#include <cmath>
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

// Whether a row of `n` items of these kinds goes in bound under `plan`: a text or untyped
// column keeps or renders a number itself, so only an integer, the same value in every
// column, goes into it bound.
template<typename KindAt>
bool bindsUnder(const Plan &plan, int n, KindAt kindAt)
{
    if (!plan.plain || n != plan.numeric.size())
        return false;
    for (int k = 0; k < n; ++k)
        if ((kindAt(k) == 'n' || kindAt(k) == 'd') && !plan.numeric[k])
            return false;
    return true;
}

// Binds item k: null, an integer, a double, or its bytes (a text, or a number the engine converts
// with the routine that reads a literal), which outlive the run.
int bindItem(sqlite3_stmt *st, int k, char kind, const char *bytes, int length, qint64 integer, double real = 0)
{
    if (kind == '0')
        return sqlite3_bind_null(st, k + 1);
    if (kind == 'i')
        return sqlite3_bind_int64(st, k + 1, integer);
    if (kind == 'd')
        return sqlite3_bind_double(st, k + 1, real);
    return sqlite3_bind_text(st, k + 1, bytes, length, SQLITE_STATIC);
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
        if (splitSpans(utf8, spans)
            && bindsUnder(plan, int(spans.size()), [&spans](int k) { return spans[k].kind; })) {
            conn.execBound(plan.sql, [&](sqlite3_stmt *st) {
                for (int k = 0; k < spans.size(); ++k) {
                    const Span &s = spans[k];
                    int rc;
                    if (s.kind == 't' && s.escaped) {
                        const QByteArray t = unescaped(utf8, s);
                        rc = sqlite3_bind_text(st, k + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                    } else {
                        // Texts and numbers stay in `utf8`, which outlives the run.
                        rc = bindItem(st, k, s.kind, utf8.constData() + s.from, s.length, s.integer);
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

void LiteralList::clear()
{
    utf8_.resize(0);
    items_.resize(0);
    plain_ = true;
}

void LiteralList::reserve(int items, int bytes)
{
    items_.reserve(items);
    utf8_.reserve(bytes);
}

// Appends s as UTF-8 without a text of its own; a surrogate (a pair or a lone one) leaves it to
// the library's conversion, which the literal text would have gone through.
void LiteralList::appendUtf8(QStringView s)
{
    if (s.isEmpty())
        return;
    const qsizetype at = utf8_.size();
    utf8_.resize(at + 3 * s.size());
    char *out = utf8_.data() + at;
    for (QChar qc : s) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            utf8_.resize(at);
            utf8_.append(s.toUtf8());
            return;
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    utf8_.resize(out - utf8_.constData());
}

void LiteralList::appendNull() { items_.append({'0', int(utf8_.size()), 0, 0}); }

void LiteralList::appendInteger(qint64 n)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    items_.append({'i', int(utf8_.size()), int(end - buf), n});
    utf8_.append(buf, end - buf);
}

void LiteralList::appendNumber(QStringView written)
{
    const int from = int(utf8_.size());
    appendUtf8(written);
    Span lit{'x', from, 0, false, 0};
    int i = from;
    // The whole text must be the one number that the list's splitting would read.
    if (!readNumber(utf8_.constData(), int(utf8_.size()), i, lit) || i != utf8_.size()) {
        lit.kind = 'x';
        plain_ = false;
    }
    items_.append({lit.kind, from, int(utf8_.size()) - from, lit.integer});
}

void LiteralList::appendDouble(double d)
{
    constexpr double kExact = 9007199254740992.0; // 2^53: every integer up to it is a double
    if (!std::isfinite(d))
        return appendNumber(QString::number(d, 'g', QLocale::FloatingPointShortest));
    if (d == std::trunc(d) && std::abs(d) <= kExact) {
        // Written as its digits unless the shortest text is in exponent form (1e+05, 1.2e+07):
        // that one reads as the same number but is no integer to the list's splitting.
        const qint64 n = static_cast<qint64>(d);
        qint64 m = n < 0 ? -n : n;
        int zeros = 0, digits = 0;
        for (; m != 0 && m % 10 == 0; m /= 10)
            ++zeros;
        for (; m != 0; m /= 10)
            ++digits;
        if (zeros <= (digits > 1 ? 5 : 4))
            return appendInteger(n);
        return appendNumber(QString::number(d, 'g', QLocale::FloatingPointShortest));
    }
    items_.append({'d', int(utf8_.size()), 0, 0, d});
}

void LiteralList::appendText(QStringView text)
{
    const int from = int(utf8_.size());
    appendUtf8(text);
    items_.append({'t', from, int(utf8_.size()) - from, 0});
}

QString LiteralList::text() const
{
    QString out;
    for (qsizetype k = 0; k < items_.size(); ++k) {
        const Item &item = items_[k];
        if (k > 0)
            out += QLatin1Char(',');
        if (item.kind == 'd') {
            out += QString::number(item.real, 'g', QLocale::FloatingPointShortest);
            continue;
        }
        const QString bytes = QString::fromUtf8(utf8_.constData() + item.from, item.length);
        if (item.kind == '0') {
            out += QLatin1String("null");
        } else if (item.kind == 't') {
            out += QLatin1Char('\'');
            out += QString(bytes).replace(QLatin1Char('\''), QLatin1String("''"));
            out += QLatin1Char('\'');
        } else {
            out += bytes;
        }
    }
    return out;
}

bool InsertLiteralList(Connection &conn, const QString &table, const QString &columns, const LiteralList &values,
                       std::initializer_list<qint64> tail)
{
    const LiteralList *row = &values;
    return InsertLiteralLists(conn, table, columns, {&row, 1}, {tail.begin(), tail.size()}) == 1;
}

int InsertLiteralLists(Connection &conn, const QString &table, const QString &columns,
                       std::span<const LiteralList *const> rows, std::span<const qint64> tails)
{
    const int count = int(rows.size());
    if (count == 0)
        return 0;
    const int width = int(tails.size()) / count;
    const Plan plan = planFor(conn, table, columns);
    auto tailOf = [&](int r) { return tails.subspan(qsizetype(r) * width, width); };
    auto binds = [&](int r) {
        const LiteralList &v = *rows[r];
        const int n = v.size();
        return v.plain_ && bindsUnder(plan, n + width, [&v, n](int k) { return k < n ? v.items_[k].kind : 'i'; });
    };
    // Row r's items and keys from placeholder `first` + 1 on.
    auto bindRow = [&](sqlite3_stmt *st, int first, int r) {
        const LiteralList &v = *rows[r];
        const char *bytes = v.utf8_.constData();
        int k = first;
        for (const LiteralList::Item &item : v.items_)
            if (const int rc = bindItem(st, k++, item.kind, bytes + item.from, item.length, item.integer, item.real);
                rc != SQLITE_OK)
                return rc;
        for (qint64 key : tailOf(r))
            if (const int rc = bindItem(st, k++, 'i', nullptr, 0, key); rc != SQLITE_OK)
                return rc;
        return SQLITE_OK;
    };
    // Rows per statement: powers of two up to a few, so that a few kept statements serve any count.
    constexpr int kMostRows = 8;
    const int columnCount = int(plan.numeric.size());
    const int mostRows = columnCount > 0 ? qBound(1, 999 / columnCount, kMostRows) : 1;
    int bound = 0;
    for (int r = 0; r < count;) {
        if (!binds(r)) {
            QString text = rows[r]->text();
            for (qint64 key : tailOf(r))
                text += (text.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(key);
            conn.exec("insert into " + table + "(" + columns + ")values(" + text + ")");
            ++r;
            continue;
        }
        int run = 1;
        while (r + run < count && run < mostRows && binds(r + run))
            ++run;
        int chunk = 1;
        while (chunk * 2 <= run)
            chunk *= 2;
        if (chunk == 1) {
            conn.execBound(plan.sql, [&](sqlite3_stmt *st) { return bindRow(st, 0, r); });
        } else {
            // The value lists after the first: plain "?" numbers on from the last placeholder.
            const QString group = QLatin1String(",(") + QString(QLatin1String("?,")).repeated(columnCount - 1)
                + QLatin1String("?)");
            QString sql;
            sql.reserve(plan.sql.size() + (chunk - 1) * group.size());
            sql += plan.sql;
            for (int k = 1; k < chunk; ++k)
                sql += group;
            conn.execBound(sql, [&](sqlite3_stmt *st) {
                for (int k = 0; k < chunk; ++k)
                    if (const int rc = bindRow(st, k * columnCount, r + k); rc != SQLITE_OK)
                        return rc;
                return SQLITE_OK;
            });
        }
        r += chunk;
        bound += chunk;
    }
    return bound;
}

} // namespace db
