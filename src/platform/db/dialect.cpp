/*
 * Implements Access-style scalar functions as SQLite callbacks: they unpack their sqlite3_value
 * arguments, compute with Qt types and hand a result or an error back through the context. Dates
 * travel as text, so now() writes a form that parseDbDateTime reads back. registerDialectFunctions
 * ties the callbacks to one connection and has to run there before a statement uses these names.
 * Calls share nothing but the compiled static patterns.
 */
#include "dialect.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace db {

namespace {

// SQL NULL becomes a null QString. The text is fetched before its byte count, because that fetch
// may convert the value and the count must belong to the converted UTF-8.
QString argText(sqlite3_value *v)
{
    const unsigned char *t = sqlite3_value_text(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes the engine take its own copy, which it needs because b is gone once
    // this returns.
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

void fnLen(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) { sqlite3_result_null(ctx); return; }
    // Counts UTF-16 units, not bytes: 'é' is 1, a character outside the basic plane 2.
    sqlite3_result_int64(ctx, argText(argv[0]).size());
}

void fnMid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) { sqlite3_result_null(ctx); return; }
    const QString s = argText(argv[0]);
    const qint64 start = sqlite3_value_int64(argv[1]);
    if (start < 1) { sqlite3_result_error(ctx, "Invalid procedure call", -1); return; }
    const qint64 n = argc > 2 ? sqlite3_value_int64(argv[2]) : s.size();
    // Both numbers are clamped to the text as 64-bit values before they narrow to int.
    // mid('abcdef', 3, 2) takes 2 units from index 2, 'cd'; a start past the end or a negative
    // length gives empty text.
    resultText(ctx, s.mid(int(qMin<qint64>(start - 1, s.size())), int(qMax<qint64>(0, qMin<qint64>(n, s.size())))));
}

// Only SQL NULL is replaced, so empty text stays. The chosen value is passed on as it is, keeping
// its storage type.
void fnNz(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
        sqlite3_result_value(ctx, argv[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, argv[1]);
    else
        sqlite3_result_int(ctx, 0);
}

// val(): the leading number of a text, 0 when there is none.
void fnVal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    // An exponent counts only with digits after it: '12.5kg' gives 12.5 and '3e' gives 3.
    static const QRegularExpression re(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    const auto m = re.match(argText(argv[0]));
    sqlite3_result_double(ctx, m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0);
}

void fnNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void datePart(sqlite3_context *ctx, sqlite3_value *v, int part)
{
    // Text that is no date yields NULL here, whereas datediff raises an error for it.
    const QDateTime d = parseDbDateTime(argText(v));
    if (sqlite3_value_type(v) == SQLITE_NULL || !d.isValid()) { sqlite3_result_null(ctx); return; }
    sqlite3_result_int(ctx, part == 0 ? d.date().year() : part == 1 ? d.date().month() : d.date().day());
}
void fnYear(sqlite3_context *c, int, sqlite3_value **a) { datePart(c, a[0], 0); }
void fnMonth(sqlite3_context *c, int, sqlite3_value **a) { datePart(c, a[0], 1); }
void fnDay(sqlite3_context *c, int, sqlite3_value **a) { datePart(c, a[0], 2); }

void fnDateDiff(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) { sqlite3_result_null(ctx); return; }
    const QDateTime a = parseDbDateTime(argText(argv[1]));
    const QDateTime b = parseDbDateTime(argText(argv[2]));
    if (!a.isValid() || !b.isValid()) { sqlite3_result_error(ctx, "Data type mismatch in criteria expression", -1); return; }
    sqlite3_result_int64(ctx, accessDateDiff(argText(argv[0]), a, b));
}

} // namespace

QDateTime parseDbDateTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.\\d+)?)?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Groups that did not take part in the match are empty and convert to 0, so a date alone means
    // midnight. Fractions of a second are matched but dropped.
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

// The result is negative when b lies before a.
qint64 accessDateDiff(const QString &unitIn, const QDateTime &a, const QDateTime &b)
{
    const QString unit = unitIn.toLower();
    const QDate da = a.date(), dbb = b.date();
    if (unit == QLatin1String("yyyy"))
        return dbb.year() - da.year();
    // Months map to quarters 0 to 3: December 2023 to January 2024 is 1 * 4 + (0 - 3) = 1.
    if (unit == QLatin1String("q"))
        return (dbb.year() - da.year()) * 4 + ((dbb.month() - 1) / 3 - (da.month() - 1) / 3);
    if (unit == QLatin1String("m"))
        return (dbb.year() - da.year()) * 12 + (dbb.month() - da.month());
    if (unit == QLatin1String("d") || unit == QLatin1String("y"))
        return da.daysTo(dbb);
    // Counts whole spans of seven days, unlike 'ww': 13 days give 1.
    if (unit == QLatin1String("w"))
        return da.daysTo(dbb) / 7;
    if (unit == QLatin1String("ww")) {
        // Sundays start the week: count week starts crossed.
        auto weekStart = [](const QDate &d) { return d.addDays(-(d.dayOfWeek() % 7)); };
        // Qt numbers Sunday 7, which the remainder turns into 0 days back. Both starts are
        // Sundays, so the division is exact: Saturday to the next day gives 1, Sunday to the
        // following Saturday 0.
        return weekStart(da).daysTo(weekStart(dbb)) / 7;
    }
    const qint64 secsA = a.toSecsSinceEpoch(), secsB = b.toSecsSinceEpoch();
    // Each side is divided before the subtraction, so that boundaries count rather than elapsed
    // time: seconds 3599 and 3600 give 0 and 1, one hour apart.
    if (unit == QLatin1String("h"))
        return (secsB / 3600) - (secsA / 3600);
    if (unit == QLatin1String("n"))
        return (secsB / 60) - (secsA / 60);
    if (unit == QLatin1String("s"))
        return secsB - secsA;
    // An unknown unit gives 0, not an error.
    return 0;
}

void registerDialectFunctions(sqlite3 *h)
{
    // The deterministic flag lets the engine reuse a result for equal arguments; now() must go
    // without it, since its result changes with the clock.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(h, "len", 1, det, nullptr, fnLen, nullptr, nullptr);
    sqlite3_create_function(h, "mid", 2, det, nullptr, fnMid, nullptr, nullptr);
    sqlite3_create_function(h, "mid", 3, det, nullptr, fnMid, nullptr, nullptr);
    sqlite3_create_function(h, "nz", 1, det, nullptr, fnNz, nullptr, nullptr);
    sqlite3_create_function(h, "nz", 2, det, nullptr, fnNz, nullptr, nullptr);
    sqlite3_create_function(h, "val", 1, det, nullptr, fnVal, nullptr, nullptr);
    sqlite3_create_function(h, "now", 0, SQLITE_UTF8, nullptr, fnNow, nullptr, nullptr);
    sqlite3_create_function(h, "year", 1, det, nullptr, fnYear, nullptr, nullptr);
    sqlite3_create_function(h, "month", 1, det, nullptr, fnMonth, nullptr, nullptr);
    sqlite3_create_function(h, "day", 1, det, nullptr, fnDay, nullptr, nullptr);
    sqlite3_create_function(h, "datediff", 3, SQLITE_UTF8, nullptr, fnDateDiff, nullptr, nullptr);
}

} // namespace db
