/*
 * Independent helpers for strings, plus one that hands a file or address to the desktop. The
 * string helpers return new values and mostly answer unusable input with an empty string, so
 * callers test for emptiness. Only MimeWordUtf8 and ShellOpen report a failure, the first to the
 * error log and the second in a message box.
 */
#include "text_routines.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include "error_log.h"
#include "info_box.h"
#include "platform/ui/desktop_open.h"

QString SqlQuote(const QString &text)
{
    // replace() works in place, hence the copy. O'Neil becomes O''Neil; the enclosing quotes are
    // left to the caller.
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return s;
}

QString MakeRunId()
{
    // The clock is read once, so date and time cannot fall on two sides of midnight. The result
    // has 38 characters: 8 for the date, 9 for the time with milliseconds, 19 hex digits and two
    // underscores.
    const QDateTime now = QDateTime::currentDateTime();
    QString guid = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    return now.toString("yyyyMMdd") + "_" + now.toString("HHmmsszzz") + "_" + guid.left(19);
}

QString SubStr(const QString &text, int start, int count)
{
    if (count < 1)
        return QString();
    // A start below 1 is moved to 1 without shortening count: "abcdef" with start -2 and count 3
    // gives "abc". A count past the end is cut off by mid().
    if (start < 1)
        start = 1;
    if (start > text.size())
        return QString();
    return text.mid(start - 1, count);
}

QString DropLastChar(const QString &text)
{
    return text.isEmpty() ? text : text.left(text.size() - 1);
}

QString IdCardBirthDate(const QString &idNumber)
{
    if (idNumber.isEmpty())
        return QString();
    QString y, m, d;
    if (idNumber.size() == 15) {
        // A 15-character number has a two-digit year, taken as 19xx: 900307 at offset 6 gives
        // 1990-03-07. The 18-character form carries all four digits, which moves month and day on
        // by two.
        y = "19" + idNumber.mid(6, 2);
        m = idNumber.mid(8, 2);
        d = idNumber.mid(10, 2);
    } else if (idNumber.size() == 18) {
        y = idNumber.mid(6, 4);
        m = idNumber.mid(10, 2);
        d = idNumber.mid(12, 2);
    } else {
        return QString();
    }
    bool oky, okm, okd;
    const QDate date(y.toInt(&oky), m.toInt(&okm), d.toInt(&okd));
    // Rejects non-digits and impossible days such as 02-30. The other characters, the check digit
    // included, are not examined.
    if (!oky || !okm || !okd || !date.isValid())
        return QString();
    return date.toString("yyyy-MM-dd");
}

QString VersionText(double version)
{
    // One decimal is kept even for whole numbers: 3 gives "3.0".
    return QString::number(version, 'f', 1);
}

QString MimeWordUtf8(const QString &text)
{
    try {
        // Makes one encoded word of the whole text: "中" becomes =?UTF-8?B?5Lit?=.
        return "=?UTF-8?B?" + QString::fromLatin1(text.toUtf8().toBase64()) + "?=";
    } catch (...) {
        WriteErrorLog(0, -1, -1, "geturlinfo_10000", "encoding failed");
        return QString();
    }
}

void ShellOpen(const QString &fileOrUrl, const QString &what)
{
    if (fileOrUrl.isEmpty())
        return;
    // Decided once and captured, so the failure message speaks of a path or an address according
    // to how the target was opened. The callback holds copies of the strings and does not depend
    // on the caller's.
    const bool local = QFileInfo::exists(fileOrUrl);
    const QUrl url = local ? QUrl::fromLocalFile(fileOrUrl) : QUrl::fromUserInput(fileOrUrl);
    ui::openWithDesktop(url, [fileOrUrl, what, local](const ui::DesktopOpenFailure &f) {
        const QString reason = f.openerMissing
                                   ? QStringLiteral("没有找到打开文件和网址的程序xdg-open，请安装xdg-utils！")
                                   : local ? QStringLiteral("系统中没有可以打开它的程序！")
                                           : QStringLiteral("系统中没有可以打开网址的浏览器！");
        ShowInfo(QStringLiteral("打开") + what + QStringLiteral("失败！\r\n原因：") + reason
                 + (local ? QStringLiteral("\r\n路径：") : QStringLiteral("\r\n网址：")) + fileOrUrl
                 + QStringLiteral("\r\n详细信息：") + f.detail);
    });
}

QString CopyText(const QString &text) { return text; }
