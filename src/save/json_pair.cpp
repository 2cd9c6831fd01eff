/*
 * Adds text members to a save request and builds numbered member names without allocating.
 */
#include "json_pair.h"

#include <algorithm>
#include <cstring>

QJsonObject &AddJsonPair(QJsonObject &request, const QString &key, const QString &value)
{
    request.insert(key, value);
    return request;
}

QJsonObject &AddJsonPair(QJsonObject &request, const char *key, const QString &value)
{
    request.insert(QLatin1StringView(key), value);
    return request;
}

QLatin1StringView NumberedMember(char (&buf)[48], const char *name, qint64 n)
{
    // Reserves 21 characters for a sign and 20 digits, so a name is cut at 27 and the result fits
    // into 48.
    const size_t len = std::min(std::strlen(name), sizeof buf - 21);
    std::memcpy(buf, name, len);
    char digits[20];
    int d = 0;
    // Negating as unsigned also gives the right magnitude for the smallest qint64, where -n would
    // overflow.
    quint64 v = n < 0 ? 0 - quint64(n) : quint64(n);
    do
        digits[d++] = char('0' + v % 10);
    while ((v /= 10) > 0);
    char *out = buf + len;
    if (n < 0)
        *out++ = '-';
    while (d > 0)
        *out++ = digits[--d];
    return QLatin1StringView(buf, out - buf);
}
