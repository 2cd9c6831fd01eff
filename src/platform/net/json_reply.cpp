#include "json_reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// JSON numbers are doubles: beyond 2^53 neighbouring whole numbers are one.
constexpr qint64 kExactLimit = qint64(1) << 53;

[[noreturn]] void refuse(const char *name, const QString &why)
{
    throw ReplyError(QString::fromUtf8(name), why);
}

// A refused value as the refusal quotes it: short, on one line.
QString quoted(const QString &text)
{
    QString t = text.left(40);
    for (QChar &c : t)
        if (c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph || c.unicode() < 32)
            c = QLatin1Char(' ');
    return t.size() < text.size() ? t + QStringLiteral("……") : t;
}

// The whole number a JSON number's text stands for, exactly: Fraction when it has one,
// TooLarge beyond 64 bits.
enum class Whole { Yes, Fraction, TooLarge };

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

Whole wholeOfText(QStringView t, qint64 *out)
{
    qsizetype i = 0;
    const bool negative = i < t.size() && t[i] == u'-';
    if (negative)
        ++i;
    QString digits; // integer and fraction digits, the point dropped
    qint64 exponent = 0;
    for (; i < t.size() && isDigit(t[i]); ++i)
        digits += t[i];
    if (i < t.size() && t[i] == u'.')
        for (++i; i < t.size() && isDigit(t[i]); ++i) {
            digits += t[i];
            --exponent;
        }
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        const bool down = i < t.size() && t[i] == u'-';
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
            ++i;
        qint64 e = 0;
        for (; i < t.size() && isDigit(t[i]); ++i)
            e = qMin<qint64>(e * 10 + (t[i].unicode() - u'0'), qint64(1) << 40); // far beyond any digit count
        exponent += down ? -e : e;
    }
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == u'0')
        ++lead;
    digits.remove(0, lead);
    if (digits.isEmpty()) { // zero, whatever its exponent
        *out = 0;
        return Whole::Yes;
    }
    if (exponent < 0) {
        if (-exponent > digits.size())
            return Whole::Fraction;
        for (qsizetype k = digits.size() + exponent; k < digits.size(); ++k)
            if (digits[k] != u'0')
                return Whole::Fraction;
        digits.chop(-exponent);
    } else if (digits.size() + exponent > 19) {
        return Whole::TooLarge;
    } else {
        digits += QString(exponent, u'0');
    }
    if (digits.size() > 19)
        return Whole::TooLarge;
    bool ok = false;
    const quint64 magnitude = digits.toULongLong(&ok);
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    if (!ok || magnitude > limit)
        return Whole::TooLarge;
    *out = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return Whole::Yes;
}

// A number member checked on the text the server wrote.
qint64 wholeNumber(const ReplyObject &o, const char *name, qint64 min, qint64 max)
{
    const QString text = o.numberTexts.value(QString::fromUtf8(name));
    qint64 n = 0;
    switch (text.isEmpty() ? Whole::Fraction : wholeOfText(text, &n)) {
    case Whole::Fraction:
        refuse(name, QStringLiteral("不是整数：") + quoted(text));
    case Whole::TooLarge:
        refuse(name, QStringLiteral("超出范围（%1至%2）：").arg(min).arg(max) + quoted(text));
    case Whole::Yes:
        break;
    }
    if (n < min || n > max)
        refuse(name, QStringLiteral("超出范围（%1至%2）：").arg(min).arg(max) + quoted(text));
    return n;
}

qsizetype skipBlanks(QStringView s, qsizetype i)
{
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r'))
        ++i;
    return i;
}

// The end of the string that opens at i (just past its closing quote).
qsizetype stringEnd(QStringView s, qsizetype i)
{
    for (++i; i < s.size(); ++i) {
        if (s[i] == u'\\')
            ++i;
        else if (s[i] == u'"')
            return i + 1;
    }
    return s.size();
}

// The end of the value that starts at i.
qsizetype valueEnd(QStringView s, qsizetype i)
{
    if (i >= s.size())
        return i;
    if (s[i] == u'"')
        return stringEnd(s, i);
    if (s[i] != u'{' && s[i] != u'[') {
        while (i < s.size() && s[i] != u',' && s[i] != u'}' && s[i] != u']' && s[i] != u' ' && s[i] != u'\t'
               && s[i] != u'\n' && s[i] != u'\r')
            ++i;
        return i;
    }
    int depth = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'"') {
            i = stringEnd(s, i);
            continue;
        }
        if (c == u'{' || c == u'[')
            ++depth;
        else if ((c == u'}' || c == u']') && --depth == 0)
            return i + 1;
        ++i;
    }
    return i;
}

// The texts of the top-level number members of a body the JSON parser took as an object. A name
// given twice counts as the parser counts it: the last one.
QHash<QString, QString> numberTexts(QStringView s)
{
    QHash<QString, QString> out;
    qsizetype i = skipBlanks(s, s.startsWith(u'\uFEFF') ? 1 : 0);
    if (i >= s.size() || s[i] != u'{')
        return out;
    i = skipBlanks(s, i + 1);
    while (i < s.size() && s[i] == u'"') {
        const qsizetype keyEnd = stringEnd(s, i);
        const QStringView raw = s.sliced(i, keyEnd - i);
        QString key = raw.sliced(1, raw.size() - 2).toString();
        if (key.contains(u'\\')) // escapes: decoded as the parser decodes them
            key = QJsonDocument::fromJson(("[" + raw.toString() + "]").toUtf8()).array().at(0).toString();
        i = skipBlanks(s, skipBlanks(s, keyEnd) + 1); // past the colon
        const qsizetype end = valueEnd(s, i);
        if (i < s.size() && (s[i] == u'-' || isDigit(s[i])))
            out.insert(key, s.sliced(i, end - i).toString());
        else
            out.remove(key);
        i = skipBlanks(s, end);
        if (i < s.size() && s[i] == u',')
            i = skipBlanks(s, i + 1);
    }
    return out;
}

} // namespace

ReplyError::ReplyError(const QString &member, const QString &reason)
    : std::runtime_error((QStringLiteral("回复中的“") + member + QStringLiteral("”") + reason).toStdString()),
      member(member), reason(reason)
{
}

bool ParseReplyObject(const QString &body, ReplyObject *out)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    if (!doc.isObject())
        return false;
    out->members = doc.object();
    out->numberTexts = numberTexts(body);
    return true;
}

QString ReplyText(const ReplyObject &o, const char *name, ReplyNumbers numbers)
{
    const QJsonValue v = o.value(name);
    if (v.isUndefined() || v.isNull())
        return QString();
    if (v.isString())
        return v.toString();
    if (v.isDouble() && numbers == ReplyNumbers::Whole)
        return QString::number(wholeNumber(o, name, -kExactLimit, kExactLimit));
    refuse(name, QStringLiteral("不是文本"));
}

qint64 ReplyInteger(const ReplyObject &o, const char *name, qint64 min, qint64 max, qint64 absent)
{
    min = qBound(-kExactLimit, min, kExactLimit);
    max = qBound(-kExactLimit, max, kExactLimit);
    const QJsonValue v = o.value(name);
    if (v.isUndefined() || v.isNull())
        return absent;
    if (v.isDouble())
        return wholeNumber(o, name, min, max);
    if (!v.isString())
        refuse(name, QStringLiteral("不是整数"));
    const QString t = v.toString().trimmed();
    qsizetype i = t.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (i == t.size())
        refuse(name, QStringLiteral("不是整数：") + quoted(t));
    for (qsizetype k = i; k < t.size(); ++k)
        if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9'))
            refuse(name, QStringLiteral("不是整数：") + quoted(t));
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok || n < min || n > max)
        refuse(name, QStringLiteral("超出范围（%1至%2）：").arg(min).arg(max) + quoted(t));
    return n;
}

QString ShownReplyText(const QString &text)
{
    qsizetype end = qMin<qsizetype>(text.size(), ReplyShownChars);
    int lines = 1;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        // A line ends at LF, at CR not before LF, and at the Unicode line and paragraph separators.
        const bool lineEnd = c == u'\n' || c == u'\u2028' || c == u'\u2029'
                             || (c == u'\r' && (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n')));
        if (lineEnd && ++lines > ReplyShownLines) {
            end = i;
            break;
        }
    }
    // Never half of a CR LF or of a surrogate pair.
    if (end < text.size() && end > 0 && (text[end - 1] == QLatin1Char('\r') || text[end - 1].isHighSurrogate()))
        --end;
    return end == text.size() ? text : text.left(end) + QStringLiteral("……");
}
