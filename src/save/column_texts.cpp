/*
 * Builds the column texts of a bill header for a save request. InsertColumnTexts collects columns
 * and values side by side, while SetColumnTexts compares each input with the loaded row and
 * appends only what differs. Entries end in a comma, so finish() has to be called after the last
 * column and before the texts are used.
 */
#include "column_texts.h"

#include <cmath>

#include "core/text_routines.h"
#include "platform/db/mem_table.h"

namespace {
QString dateTimeText(const QDateTime &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}
} // namespace

QString QuotedSqlText(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('\'');
    // Only a shortcut: a text without a quote needs no doubling and is copied as it is.
    if (s.contains(QLatin1Char('\'')))
        out += SqlQuote(s);
    else
        out += s;
    out += QLatin1Char('\'');
    return out;
}

QString RequestNumberText(double v)
{
    // A whole number of up to 15 digits reads the same as its integer (and costs far less).
    if (v != 0 && v == std::trunc(v) && std::abs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    // Fifteen digits hide binary noise: 0.1 + 0.2 gives 0.3. An exponent form is written out with
    // ten decimals and trimmed: 0.00001 goes from 1e-05 to 0.0000100000 and back to 0.00001.
    // Trimming stops at the point, so the zeros of 1000000000000000 stay.
    QString s = QString::number(v, 'g', 15);
    if (s.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        s = QString::number(v, 'f', 10);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

void InsertColumnTexts::field(const char *col)
{
    fields += QLatin1String(col);
    fields += QLatin1Char(',');
}

void InsertColumnTexts::add(const char *col, const QString &value)
{
    field(col);
    values += value;
    values += QLatin1Char(',');
}

void InsertColumnTexts::text(const char *col, const QString &t)
{
    // Either way the column name is added together with its value, so names and values stay in the
    // same order.
    if (!bound_)
        return add(col, QuotedSqlText(t));
    field(col);
    list.appendText(t);
}

void InsertColumnTexts::number(const char *col, double v)
{
    if (!bound_)
        return add(col, RequestNumberText(v));
    field(col);
    // Bound numbers use the same text form, so both ways carry the same digits.
    list.appendNumber(RequestNumberText(v));
}

void InsertColumnTexts::integer(const char *col, qint64 v)
{
    if (!bound_)
        return add(col, QString::number(v));
    field(col);
    list.appendInteger(v);
}

void InsertColumnTexts::timeIfAny(const char *col, const QDateTime &d)
{
    // Without a valid time the column is left out of the insert altogether.
    if (d.isValid())
        text(col, dateTimeText(d));
}

void InsertColumnTexts::finish()
{
    if (fields.endsWith(QLatin1Char(',')))
        fields.chop(1);
    if (values.endsWith(QLatin1Char(',')))
        values.chop(1);
}

QString SetColumnTexts::stored(const char *col) const { return m_.fieldValue(QLatin1String(col)).toString(); }

double SetColumnTexts::storedNumber(const char *col) const
{
    const QVariant v = m_.fieldValue(QLatin1String(col));
    // Null reads as 0, so entering 0 over a null column counts as unchanged.
    return v.isNull() ? 0.0 : v.toDouble();
}

void SetColumnTexts::append(const char *col, const QString &valueText)
{
    set += QLatin1String(col) + QLatin1Char('=') + valueText + QLatin1Char(',');
}

void SetColumnTexts::text(const char *col, const QString &t)
{
    if (stored(col) != t)
        append(col, QuotedSqlText(t));
}

void SetColumnTexts::integer(const char *col, qint64 v)
{
    if (m_.fieldValue(QLatin1String(col)).toLongLong() != v)
        append(col, QString::number(v));
}

bool SetColumnTexts::number(const char *col, double v)
{
    if (storedNumber(col) == v)
        return false;
    append(col, RequestNumberText(v));
    return true;
}

void SetColumnTexts::time(const char *col, const QDateTime &d)
{
    const QString now = dateTimeText(d);
    if (stored(col).trimmed() == now)
        return;
    // A cleared time is written as null, not as an empty text.
    append(col, d.isValid() ? QuotedSqlText(now) : QStringLiteral("null"));
}

void SetColumnTexts::date(const char *col, const QDate &d)
{
    const QString t = d.toString(QStringLiteral("yyyy-MM-dd"));
    if (stored(col) != t)
        append(col, QuotedSqlText(t));
}

void SetColumnTexts::finish()
{
    // With no changed column, set is still empty here.
    if (set.endsWith(QLatin1Char(',')))
        set.chop(1);
}
