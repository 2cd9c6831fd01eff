#include "json_reply.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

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

QString numberText(double d) { return QString::number(d, 'g', 15); }

qint64 wholeNumber(const char *name, double d, qint64 min, qint64 max)
{
    if (!std::isfinite(d) || d < double(min) || d > double(max))
        refuse(name, QStringLiteral("超出范围（%1至%2）：").arg(min).arg(max) + numberText(d));
    if (d != std::trunc(d))
        refuse(name, QStringLiteral("不是整数：") + numberText(d));
    return qint64(d);
}

} // namespace

ReplyError::ReplyError(const QString &member, const QString &reason)
    : std::runtime_error((QStringLiteral("回复中的“") + member + QStringLiteral("”") + reason).toStdString()),
      member(member), reason(reason)
{
}

bool ParseReplyObject(const QString &body, QJsonObject *out)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    if (!doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

QString ReplyText(const QJsonObject &o, const char *name, ReplyNumbers numbers)
{
    const QJsonValue v = o.value(QLatin1StringView(name));
    if (v.isUndefined() || v.isNull())
        return QString();
    if (v.isString())
        return v.toString();
    if (v.isDouble() && numbers == ReplyNumbers::Whole)
        return QString::number(wholeNumber(name, v.toDouble(), -kExactLimit, kExactLimit));
    refuse(name, QStringLiteral("不是文本"));
}

qint64 ReplyInteger(const QJsonObject &o, const char *name, qint64 min, qint64 max, qint64 absent)
{
    min = qBound(-kExactLimit, min, kExactLimit);
    max = qBound(-kExactLimit, max, kExactLimit);
    const QJsonValue v = o.value(QLatin1StringView(name));
    if (v.isUndefined() || v.isNull())
        return absent;
    if (v.isDouble())
        return wholeNumber(name, v.toDouble(), min, max);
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
