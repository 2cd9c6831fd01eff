/*
 * Fetches a small text over HTTP, rewrites loosely written dates in one fixed form and computes
 * MD5 digests as hex. The jobs share no state and can be called in any order. Failures surface
 * differently: the download and the date routine answer with an empty string, while the file
 * digest throws, so its callers need a handler.
 */
#include "net_text.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>

#include <stdexcept>

#include "error_log.h"
#include "platform/format/date_parse.h"
#include "platform/format/delphi_format.h"
#include "platform/net/http_client.h"

namespace {

constexpr int kConnectTimeoutMs = 3000;
constexpr int kResponseTimeoutMs = 10000;

// toHex yields lower-case digits, so only a nonzero flag needs a conversion. The file and text
// digests both end here, which keeps their results comparable under the same flag.
QString digestText(int caseFlag, const QByteArray &digest)
{
    const QString hex = QString::fromLatin1(digest.toHex());
    return caseFlag == 0 ? hex : hex.toUpper();
}

} // namespace

QString HttpGet(const QString &address)
{
    try {
        static const QStringList headers{
            QStringLiteral("Accept: application/json;"),
            QStringLiteral("Accept-Charset: UTF-8"),
            QStringLiteral("Accept-Encoding: UTF-8"),
            QStringLiteral("Accept-Language: zh-CN"),
            QStringLiteral("Content-Type: application/json;UTF-8;"),
            QStringLiteral("User-Agent: KmxClient/12.1"),
        };
        QByteArray body;
        QString error;
        if (httpGet(address, headers, kConnectTimeoutMs, kResponseTimeoutMs, &body, &error))
            return QString::fromUtf8(body);
        // Reached only when httpGet reports failure; control then falls to the empty return, so a
        // caller cannot tell a failed download from an empty body.
        WriteErrorLog(0, -1, -1, "geturlinfo_10002", error);
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, "geturlinfo_10002", QString::fromLocal8Bit(e.what()));
    } catch (...) {
        WriteErrorLog(0, -1, -1, "geturlinfo_10002", "unknown failure");
    }
    return QString();
}

QString NormalizeDateText(int mode, const QString &text)
{
    try {
        const QDateTime value = parseLooseDateTime(text);
        if (value.isValid()) {
            const bool dateOnly = mode == 0 || mode == 2 || mode == 3;
            return formatDateTime(dateOnly ? "yyyy-mm-dd" : "yyyy-mm-dd hh:mm:ss", value);
        }
        // Only mode 2 replaces an unreadable text; modes 0 and 3 share its date format but fall
        // through to "".
        if (mode == 2)
            return formatDateTime("yyyy-mm-dd", QDateTime(QDate::currentDate(), QTime(0, 0)));
    } catch (...) {
        // "" is the failure answer.
    }
    return QString();
}

QString FileMd5Hex(int caseFlag, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot open " + fileName + ": " + file.errorString()).toStdString());
    QCryptographicHash md5(QCryptographicHash::Md5);
    char block[4096];
    // Reading in blocks keeps memory use constant whatever the file size. Zero means the end and a
    // negative count an error, so both are tested before the count is used as a length.
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0)
            throw std::runtime_error(("cannot read " + fileName + ": " + file.errorString()).toStdString());
        if (n == 0)
            break;
        md5.addData(QByteArrayView(block, n));
    }
    return digestText(caseFlag, md5.result());
}

QString TextMd5Hex(int caseFlag, const QString &text)
{
    return digestText(caseFlag, QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5));
}
