/*
 * Turns loosely written text into a QDateTime, trying a plain number as a day serial first and a
 * year-first date with optional time second. Text made of digits alone therefore never reaches the
 * date pattern: 20240520 is an out-of-range serial and gives an invalid result.
 */
#include "date_parse.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Excel's day 0; serials from 61 on count correctly from here despite its 1900 leap-day slip.
const QDate kSerialBase(1899, 12, 30);
constexpr double kLastSerial = 2958466.0; // 9999-12-31 is 2958465

QDateTime fromSerial(double serial)
{
    // Written as a negation so that NaN fails too.
    if (!(serial >= 0 && serial < kLastSerial))
        return {};
    // Rounded to milliseconds before the split, so a carry reaches the day: 45432.5 gives day
    // 45432 and 43200000 ms, 2024-05-20 12:00.
    const qint64 totalMs = std::llround(serial * 86400000.0);
    const qint64 days = totalMs / 86400000;
    const int msOfDay = int(totalMs % 86400000);
    return QDateTime(kSerialBase.addDays(days), QTime::fromMSecsSinceStartOfDay(msOfDay));
}

} // namespace

QDateTime parseLooseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};

    static const QRegularExpression serialRe(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (serialRe.match(t).hasMatch())
        return fromSerial(t.toDouble());

    static const QRegularExpression dateRe(QStringLiteral(
        "^([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2})"
        "(?:(?:\\s+|T)([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\\.([0-9]{1,3})[0-9]*)?)?)?$"));
    const QRegularExpressionMatch m = dateRe.match(t);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    if (m.capturedLength(5) > 0) {
        const QString fraction = m.captured(8);
        // Padded on the right: ".5" becomes "500", 500 ms.
        const int ms = fraction.isEmpty() ? 0 : QString(fraction + "00").left(3).toInt();
        time = QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt(), ms);
        if (!time.isValid())
            return {};
    }
    return QDateTime(date, time);
}
