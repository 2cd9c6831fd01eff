/*
 * Finds out whether a newer version exists, downloads its upgrader and works out which passages of
 * the release notes to highlight. ApplyUpgradeSite sets the two addresses, CheckNewVersion reads
 * the version file into the Latest globals, and DownloadUpgrader is given a size and digest to
 * hold the downloaded file against. A download and its cancelling share an UpgraderDownload, whose
 * lock decides which of them comes first. The mark functions return positions in the normalised
 * notes, so the text shown must be normalised the same way.
 */
#include "online_upgrade.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <limits>
#include <stdexcept>

#include "core/error_log.h"
#include "core/globals.h"
#include "core/net_text.h"
#include "core/text_routines.h"
#include "http_failure_words.h"
#include "platform/files/ini_file.h"
#include "platform/net/http_client.h"
#include "platform/net/json_reply.h"

qint64 LatestUpgraderSize = -1;
QString LatestUpgraderSha256;
const QString DownloadCancelledText = QStringLiteral("\x01cancelled");

namespace {

const QString kNetError = QStringLiteral("网络错误或更新文件不存在！");

// A member the version file must hold: a throw naming it when it is missing.
void required(const ReplyObject &o, const char *name)
{
    // A JSON null counts as missing, just like an absent member.
    const QJsonValue v = o.value(name);
    if (v.isUndefined() || v.isNull())
        throw std::runtime_error((QStringLiteral("版本文件缺少“") + QLatin1String(name) + QStringLiteral("”")).toStdString());
}

// Chinese characters are letters to Qt and count as word characters here; the full-width colon and
// exclamation mark do not.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Lower-case hex, or empty when the file cannot be read. Empty text never equals a digest of 64
// digits, so an unreadable download fails the comparison in DownloadUpgrader.
QString fileSha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return QString();
    return QString::fromLatin1(h.result().toHex());
}

// Host and port of an address, for the operator.
QString serverOf(const QString &url)
{
    const QUrl u(url);
    // QUrl gives -1 when the address names no port; then the host stands alone.
    return u.port() > 0 ? u.host() + ":" + QString::number(u.port()) : u.host();
}

} // namespace

QString LatestCheckFailure;

QString UpgradeSite(const QString &iniPath)
{
    QString site = IniFile(iniPath).readString(QStringLiteral("Net_Cfg"), QStringLiteral("UpdateSite"), SiteUrl).trimmed();
    // The paths appended later start with a slash, so closing ones are removed here.
    while (site.endsWith('/'))
        site.chop(1);
    return site;
}

void ApplyUpgradeSite()
{
    const QString folder = UpgradeSite(AppPath + "/config.ini") + "/down/upload/soft/x86/" + VersionText(SoftVersion);
    VersionFileUrl = folder + "/c/clt.ini";
    UpgraderUrl = folder + "/c/cltupdate.exe";
}

// Fills the Latest globals one after another and returns the update number. A throw part-way
// leaves those before it already set: without "content", LatestVersion and LatestTitle are new and
// the rest is unchanged.
int ReadVersionFile(const QString &body)
{
    ReplyObject o;
    if (!ParseReplyObject(body, &o))
        throw std::runtime_error(QStringLiteral("版本文件不是有效的JSON对象").toStdString());
    // The update number and a build label may come as numbers; the notes and the digest are texts.
    required(o, "version");
    const int latest = int(ReplyInteger(o, "version", 0, std::numeric_limits<int>::max(), 0));
    LatestVersion = QString::number(latest);
    required(o, "title");
    LatestTitle = ReplyText(o, "title", ReplyNumbers::Whole);
    required(o, "content");
    LatestContent = ReplyText(o, "content", ReplyNumbers::Refused);
    // Size and digest are not demanded here, so a version file without them can still announce a
    // version. DownloadUpgrader is the one that refuses a size below 0 or a digest that is not 64
    // hex digits.
    LatestUpgraderSize = ReplyInteger(o, "size", 0, std::numeric_limits<qint64>::max(), -1);
    // Lower case, because DownloadUpgrader accepts only that and compares the text with
    // fileSha256's lower-case result.
    LatestUpgraderSha256 = ReplyText(o, "sha256", ReplyNumbers::Refused).trimmed().toLower();
    return latest;
}

// Returns 0 when the check failed, 1 when there is nothing newer and 2 when there is. With a
// built-in number of 120, a file saying 120 gives 1 and one saying 121 gives 2.
int CheckNewVersion(const QString &versionFileUrl)
{
    const QString where = QStringLiteral("服务器“") + serverOf(versionFileUrl) + QStringLiteral("”");
    // Set before the request, so the early return below already leaves a reason behind; a version
    // file read in full clears it.
    LatestCheckFailure = where + QStringLiteral("没有回应，或其上没有版本文件“") + QUrl(versionFileUrl).path() + QStringLiteral("”");
    const QString body = HttpGet(versionFileUrl);
    if (!body.contains(QLatin1String("version")))
        return 0;
    try {
        const int latest = ReadVersionFile(body);
        LatestCheckFailure.clear();
        return latest > BuiltInUpdateNo ? 2 : 1;
    } catch (const ReplyError &e) {
        LatestCheckFailure = where + QStringLiteral("的版本文件中“") + e.member + QStringLiteral("”") + e.reason;
    } catch (const std::exception &e) {
        LatestCheckFailure = where + QStringLiteral("的") + QString::fromUtf8(e.what());
    } catch (...) {
        LatestCheckFailure = where + QStringLiteral("的版本文件无法读取");
    }
    WriteErrorLog(-2, -2, -2, QStringLiteral("R_10001"), LatestCheckFailure);
    return 0;
}

void UpgraderDownload::Cancel(const QString &upgraderPath)
{
    cancel = true;
    {
        std::lock_guard<std::mutex> l(lock);
        cancelled = true;
    }
    // Taken its name before the cancel: it goes now; after it, the worker never names it.
    QFile::remove(upgraderPath);
}

// Downloads to a side file, checks it and only then gives it its final name, so whatever bears
// that name after a success has passed the size and digest checks. Returns empty text on success,
// DownloadCancelledText after a cancel, otherwise a message for the operator.
QString DownloadUpgrader(const QString &url, const QString &upgraderPath, qint64 size, const QString &sha256,
                         UpgraderDownload &state, const std::function<void(qint64, qint64)> &progress)
{
    // QFile::rename does not replace an existing file, so an old upgrader has to be gone before
    // the last step.
    if (QFile::exists(upgraderPath))
        QFile::remove(upgraderPath);
    // Every failure names the server it came from.
    const QString server = QStringLiteral("（服务器：") + serverOf(url) + QStringLiteral("）");
    if (size < 0)
        return kNetError + QStringLiteral("版本文件未给出升级程序的大小！") + server;
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    if (!digest.match(sha256).hasMatch())
        return kNetError + QStringLiteral("版本文件未给出升级程序的校验值（sha256）！") + server;
    const QString part = upgraderPath + QStringLiteral(".download");
    HttpRequest r;
    r.url = url;
    r.headers = {QStringLiteral("Accept: text/javascript, text/html, application/xml, text/xml"),
                 QStringLiteral("Content-Type: text/javascript, text/html, application/xml, text/xml"),
                 QStringLiteral("Accept-Charset: UTF-8;"), QStringLiteral("Accept-Encoding: UTF-8;"),
                 QStringLiteral("Accept-Language: zh-CN")};
    r.connectTimeoutMs = 5000;
    r.idleTimeoutMs = 600000;
    r.cancel = &state.cancel;
    r.maxBytes = size; // a server sending more than announced is stopped there
    // The two numbers change places: the client reports done before total, while the caller's
    // function takes the total first, the order DownloadProgressText uses too.
    r.progress = [&progress](qint64 done, qint64 total) {
        if (progress)
            progress(total, done);
    };
    const HttpReply reply = httpDownload(r, part, -1);
    if (reply.cancelled)
        return DownloadCancelledText;
    if (reply.beyondLimit)
        return kNetError + QStringLiteral("升级程序超过了版本文件给出的大小（%1字节），已停止下载！").arg(size) + server;
    if (!reply.completed) {
        // The client's own text, in English, is for the log; the operator reads what it means.
        WriteErrorLog(-2, -2, -2, QStringLiteral("R_10002"), reply.error + server);
        return kNetError + HttpFailureWords(reply) + server;
    }
    const qint64 got = QFileInfo(part).size();
    // From here on a file that is turned down is also deleted, so no rejected download stays
    // behind under the side name.
    auto refuse = [&part](const QString &text) {
        QFile::remove(part);
        return text;
    };
    // Tested before the comparison of sizes: an announced size of 0 passes the check at the top,
    // and its empty file ends here.
    if (got == 0)
        return refuse(QStringLiteral("暂无更新文件！"));
    if (got != size)
        return refuse(kNetError + QStringLiteral("升级程序不完整（%1字节，应为%2字节）！").arg(got).arg(size) + server);
    if (fileSha256(part) != sha256)
        return refuse(kNetError + QStringLiteral("升级程序校验失败！") + server);
    // A downloaded file is not executable on systems with execute bits; the rename keeps the
    // permissions set here.
    QFile::setPermissions(part, QFile::permissions(part) | QFile::ExeOwner | QFile::ExeUser);
    // The lock is held until the rename is done. Either Cancel has set its flag before and the
    // side file is dropped, or the rename finishes first and Cancel then removes the finished
    // file. Without the lock, a cancel between test and rename would leave an upgrader behind.
    std::lock_guard<std::mutex> l(state.lock);
    if (state.cancelled)
        return refuse(DownloadCancelledText);
    if (!QFile::rename(part, upgraderPath))
        return refuse(kNetError + QStringLiteral("无法保存升级程序！") + server);
    return QString();
}

// Whole KiB throughout: 10240000 bytes in total, 5120000 read and 2000 ms give
// "2500K/s[5000K/10000K]". An elapsed time of 0 is taken as 1 ms to avoid dividing by zero.
QString DownloadProgressText(qint64 contentLength, qint64 readCount, qint64 elapsedMs)
{
    const qint64 total = contentLength / 1024;
    const qint64 read = readCount / 1024;
    const qint64 speed = read * 1000 / qMax<qint64>(1, elapsedMs);
    return QString::number(speed) + QStringLiteral("K/s[") + QString::number(read) + QStringLiteral("K/")
           + QString::number(total) + QStringLiteral("K]");
}

// Position of the first occurrence not embedded in a longer word, or -1. In "concat cat" the word
// "cat" is passed over at 3 and found at 7. An end of the word that is no word character itself
// needs no boundary, so "增加：" may be followed directly by text.
int FindWholeWord(const QString &text, const QString &word)
{
    if (word.isEmpty())
        return -1;
    for (int at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const int end = at + int(word.size());
        const bool startOk = at == 0 || !isWordChar(text.at(at - 1)) || !isWordChar(word.front());
        const bool endOk = end >= text.size() || !isWordChar(text.at(end)) || !isWordChar(word.back());
        if (startOk && endOk)
            return at;
    }
    return -1;
}

QString NormalizeNotes(const QString &text)
{
    QString t = text;
    // The pairs must go first; replacing single "\r" before them would turn each "\r\n" into two
    // line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// Pairs of position and length for the heading lines of the upgrade notes. "增加：\nA\n修正：\nB" gives
// (0,3) and (6,3). A release line is recognised by the phrase anywhere in it, but the mark covers
// six characters from the line's start.
QList<QPair<int, int>> UpgradeNotesMarks(const QString &notes)
{
    QList<QPair<int, int>> marks;
    const QString text = NormalizeNotes(notes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        int length = 0;
        if (line == QStringLiteral("增加：") || line == QStringLiteral("优化：") || line == QStringLiteral("修正：")
            || line == QStringLiteral("未知"))
            length = 3;
        else if (line.contains(QStringLiteral("正式版发布！")))
            length = 6;
        if (length == 0)
            continue;
        const int at = FindWholeWord(text, line);
        if (at >= 0)
            marks.append({at, length});
    }
    return marks;
}

QList<NotesMark> UpdateLogMarks(const QString &notes)
{
    const QString text = NormalizeNotes(notes);
    QList<NotesMark> marks;
    // A fixed passage, cut to the text there is: 200 characters give a length of 29, 254 or more
    // the full 83, and 171 or fewer no mark.
    if (text.size() > 171)
        marks.append({171, int(qMin<qsizetype>(83, text.size() - 171)), 0x8000, false});
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        int length = 0, color = 0;
        // The first phrase decides when a line holds both. The length counts from the line's start
        // and is cut only at the end of the text, so after a short line the mark runs on into the
        // next.
        if (line.contains(QStringLiteral("升级内容："))) {
            length = 13;
            color = 255;
        } else if (line.contains(QStringLiteral("正式版发布！"))) {
            length = 14;
            color = 128;
        } else {
            continue;
        }
        const int at = FindWholeWord(text, line);
        if (at >= 0)
            marks.append({at, int(qMin<qsizetype>(length, text.size() - at)), color, true});
    }
    return marks;
}
