/*
 * Sends files to the Baidu cloud disk over HTTP and keeps the OAuth token this needs. The free
 * UploadToNetdisk functions build a NetdiskUploader, whose run first sees to the token and then
 * walks the attachment list file by file. For each file the digests are computed in one pass;
 * pre-create, the part uploads and create follow in that order, because the upload id from the
 * first goes into the other two. A failure inside a step travels as an exception with UTF-8 text
 * and becomes returned text at the method's edge, so an empty result means success. The uploader's
 * public members carry the current file, remote path and upload id between its methods, so one
 * object serves one run at a time.
 */
#include "netdisk_upload.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <limits>
#include <stdexcept>

#include "core/bak_cfg.h"
#include "core/data_module.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "core/text_routines.h"
#include "backup_sendout.h"
#include "http_failure_words.h"
#include "platform/files/ini_file.h"
#include "platform/net/http_client.h"
#include "platform/net/json_reply.h"

namespace {

const QString kSection = QStringLiteral("Baidu_NetDisk_Cfg");
constexpr qint64 kSliceSize = 262144;

// Prefix that ties a message to its list entry, such as "序号1：". Results of several files are
// joined into one string, so without it the operator could not tell which file a message belongs
// to.
QString item(int n) { return QStringLiteral("序号") + QString::number(n) + QStringLiteral("："); }

// Query values travel percent-encoded; the platform decodes them.
QString q(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QStringList platformHeaders()
{
    return {QStringLiteral("Accept: application/json;"), QStringLiteral("Accept-Charset: UTF-8"),
            QStringLiteral("Accept-Encoding: UTF-8"), QStringLiteral("Accept-Language: zh-CN")};
}

QString userAgent() { return QStringLiteral("KmxClient/") + VersionText(SoftVersion); }

// The token client: token requests, pre-create and create.
HttpRequest tokenClient(const QString &url)
{
    // Every request of the uploader starts from these settings; uploadClient replaces only the two
    // timeouts, so a header added here reaches the part uploads as well.
    HttpRequest r;
    r.url = url;
    r.headers = platformHeaders();
    r.userAgent = userAgent();
    r.connectTimeoutMs = 5000;
    r.idleTimeoutMs = 30000;
    return r;
}

// The part-upload client: slow links are allowed, a stalled one is not waited on for ever.
HttpRequest uploadClient(const QString &url)
{
    HttpRequest r = tokenClient(url);
    r.connectTimeoutMs = 30000;
    r.idleTimeoutMs = 300000;
    return r;
}

// A transfer that produced no reply is an error of the step, like an exception of the client:
// the client's own text goes to the log under the step's code, the operator reads what it means.
QString replyText(const HttpReply &reply, const QString &url, const char *code)
{
    if (!reply.completed) {
        WriteErrorLog(0, -1, -1, QString::fromLatin1(code), reply.error);
        // The text is stored as UTF-8 bytes, and the catch blocks read it back with fromUtf8;
        // another encoding on either side would garble the Chinese words.
        throw std::runtime_error((HttpFailureWords(reply) + ServerOfUrl(url)).toStdString());
    }
    // The HTTP status is not looked at here. A reply with an error status and a JSON body still
    // reaches the caller, which judges it by its members and can show the server's own
    // explanation.
    return QString::fromUtf8(reply.body);
}

// A server's text as the operator's message shows it; one too long for that goes whole to the
// error log under the step's code.
QString shownReply(const char *code, const QString &text)
{
    const QString shown = ShownReplyText(text);
    if (shown != text)
        WriteErrorLog(0, -1, -1, QString::fromLatin1(code), text);
    return shown;
}

// A token is a run of URL-safe characters; anything else in a reply is not one and never goes
// into config.ini, where a line break would add settings of the server's choosing.
bool isTokenText(const QString &t)
{
    // The pattern is anchored over the whole text. A plain "$" would also match before a final
    // line break and let exactly the character through that must not reach config.ini. Empty text
    // fails too, so a caller that accepts an absent token has to test for that itself.
    static const QRegularExpression token(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._~+/=-]{1,1024}")));
    return token.match(t).hasMatch();
}

// Gives the block_list form of a digest list, for example ["a","b"], without spaces or line
// breaks. The order of the values is the order of the parts, and an empty list gives [].
QString compactArray(const QStringList &values)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// Lower-case hex MD5 texts of one file; parts holds one entry per NetdiskPartSize range, in file
// order, and is empty for an empty file.
struct FileDigests
{
    QString whole, slice;
    QStringList parts;
};

// One pass over the file: its MD5, the MD5 of its first 256 KiB and of every part.
FileDigests digestFile(const QString &path, qint64 size)
{
    QFile f(path);
    const QString unreadable = QStringLiteral("文件“") + QFileInfo(path).fileName() + QStringLiteral("”无法读取！");
    if (!f.open(QIODevice::ReadOnly)) {
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10006"), unreadable + f.errorString());
        throw std::runtime_error(unreadable.toStdString());
    }
    // Three digests run side by side over the same blocks, so the file is read once however many
    // parts it has. Only the part digest is reset on the way.
    QCryptographicHash whole(QCryptographicHash::Md5), slice(QCryptographicHash::Md5), part(QCryptographicHash::Md5);
    FileDigests d;
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 pos = 0;
    // The size is the one the caller measured before. A file that has shrunk since then makes a
    // read return nothing and ends in the error below, while bytes added later are left out, which
    // keeps the digests in step with the size sent to the server.
    while (pos < size) {
        // Blocks never cross a part's end, so each part's digest closes on its own boundary.
        const qint64 partEnd = qMin(size, (pos / NetdiskPartSize + 1) * NetdiskPartSize);
        // A read may return fewer bytes than wanted; the position then moves on by what came and
        // the next round asks for the rest. With full reads a 4 MiB part takes four blocks of 1
        // MiB.
        const qint64 want = qMin<qint64>(block.size(), partEnd - pos);
        const qint64 got = f.read(block.data(), want);
        if (got <= 0) {
            WriteErrorLog(0, -1, -1, QStringLiteral("S_10006"), unreadable + f.errorString());
            throw std::runtime_error(unreadable.toStdString());
        }
        const QByteArrayView view(block.constData(), got);
        whole.addData(view);
        part.addData(view);
        // Only the share of the block that lies within the first 262144 bytes is added. A first
        // read of 1048576 bytes gives 262144 of them, and later blocks none; a file shorter than
        // that goes in whole, so its slice digest equals its whole digest.
        if (pos < kSliceSize)
            slice.addData(view.first(qMin<qint64>(got, kSliceSize - pos)));
        pos += got;
        // Reached at each full part and at the end of the file. For 10000000 bytes it closes at
        // 4194304, 8388608 and 10000000, which makes three digests, the same number as
        // NetdiskPartCount.
        if (pos == partEnd) {
            d.parts << QString::fromLatin1(part.result().toHex());
            part.reset();
        }
    }
    d.whole = QString::fromLatin1(whole.result().toHex());
    d.slice = QString::fromLatin1(slice.result().toHex());
    return d;
}

} // namespace

NetdiskHosts LoadNetdiskHosts(const QString &iniPath)
{
    const IniFile ini(iniPath);
    const QString s = QStringLiteral("Net_Cfg");
    // Closing slashes are all taken off, since the request paths appended later begin with one
    // themselves; "host//" and "host" give the same address.
    auto host = [&](const char *key, const char *def) {
        QString h = ini.readString(s, QString::fromLatin1(key), QString::fromLatin1(def)).trimmed();
        while (h.endsWith('/'))
            h.chop(1);
        return h;
    };
    return {host("NetdiskTokenHost", "https://openapi.baidu.com"), host("NetdiskFileHost", "https://pan.baidu.com"),
            host("NetdiskUploadHost", "https://d.pcs.baidu.com")};
}

const NetdiskApp &NetdiskApplication()
{
    static const NetdiskApp app{QStringLiteral("27395014"), QStringLiteral("Qm7tR2vXk9PzL4cWn8HsJ3dYb6FgA5eU"),
                                QStringLiteral("h2KpV9sN4xTq7LmC3wRz8GbE5jYd6UfA")};
    return app;
}

// Only the file name of the local path is kept: folder "a" and local file "D:/x/b.zip" give
// "/apps/澄枫云笺通/a/b.zip". An empty folder adds no second slash.
QString NetdiskRemotePathFor(const QString &folder, const QString &localPath)
{
    return QStringLiteral("/apps/澄枫云笺通/") + (folder.isEmpty() ? QString() : folder + "/")
           + QFileInfo(localPath).fileName();
}

QString NetdiskTestFilePath() { return AppPath + QStringLiteral("/澄枫数据备份_百度网盘验证文件.txt"); }

// The settings and the attachment list are held by reference and are changed by a run, so both
// must outlive the uploader; the ini path and the hosts are its own copies.
NetdiskUploader::NetdiskUploader(BakCfgFields &cfg, QStringList &attachments, const QString &iniPath,
                                 const NetdiskHosts &hosts)
    : cfg_(cfg), attachments_(attachments), iniPath_(iniPath), hosts_(hosts)
{
}

// No std::exception or other throw leaves this method. An empty body and a failed request look the
// same to the caller; only the log tells them apart.
QString NetdiskUploader::HttpGetText(const QString &url)
{
    try {
        return replyText(httpFetch(tokenClient(url)), url, "S_10002");
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10002"), QString::fromUtf8(e.what()));
    } catch (...) {
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10002"), QStringLiteral("unknown failure"));
    }
    return QString();
}

// Asks the token host for a token, checks the reply and stores it first in config.ini and then in
// the settings. The refresh token is used when refresh is true, otherwise the authorisation code.
// Returns empty text on success; on a failure the settings in memory keep their former token.
QString NetdiskUploader::GetNetdiskToken(bool refresh)
{
    const QString fail = QStringLiteral("获取Token失败！详细信息：");
    try {
        const NetdiskApp &app = NetdiskApplication();
        // The values go into a query string, so each is percent-encoded: a "+" or "=" inside a
        // token would otherwise be read as part of the query's syntax.
        const QString url = refresh ? hosts_.tokenHost + "/oauth/2.0/token?grant_type=refresh_token&refresh_token="
                                          + q(cfg_.B_N_refresh_token) + "&client_id=" + q(app.NetdiskAppKey)
                                          + "&client_secret=" + q(app.NetdiskSecretKey)
                                    : hosts_.tokenHost + "/oauth/2.0/token?grant_type=authorization_code&code="
                                          + q(cfg_.B_N_code) + "&client_id=" + q(app.NetdiskAppKey)
                                          + "&client_secret=" + q(app.NetdiskSecretKey) + "&redirect_uri=oob";
        // Fetched here rather than through HttpGetText: a failed transfer is told in its words.
        const QString body = replyText(httpFetch(tokenClient(url)), url, "S_10002");
        ReplyObject o;
        if (ParseReplyObject(body, &o) && o.contains(QStringLiteral("access_token"))) {
            // A token, an id or a digest that arrives as a number is a malformed reply.
            const QString token = ReplyText(o, "access_token", ReplyNumbers::Refused);
            if (token.isEmpty())
                return QStringLiteral("获取Token失败！Token为空！");
            const QString refreshToken = ReplyText(o, "refresh_token", ReplyNumbers::Refused);
            // A reply without a refresh token is accepted and stored as empty, but one that is
            // present must have the form of a token. The throw lands in the catch below, before
            // anything has been written.
            if (!isTokenText(token) || (!refreshToken.isEmpty() && !isTokenText(refreshToken)))
                throw std::runtime_error(QStringLiteral("服务器回复的Token含有Token不能有的字符或过长，未保存！").toStdString());
            const int expiresIn = int(ReplyInteger(o, "expires_in", 0, std::numeric_limits<int>::max(), 0));
            // Local time, with the date in the first ten characters; UploadToNetdisk cuts out
            // exactly those to find the token's age, so the format must keep beginning that way.
            const QString taken = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            IniFile ini(iniPath_);
            ini.writeString(kSection, QStringLiteral("B_N_access_token"), token);
            ini.writeString(kSection, QStringLiteral("B_N_refresh_token"), refreshToken);
            ini.writeInteger(kSection, QStringLiteral("B_N_expires_in"), expiresIn);
            ini.writeString(kSection, QStringLiteral("B_N_date_token"), taken);
            // The token is taken only once it is kept: a failure leaves memory as config.ini is.
            if (!ini.save())
                throw std::runtime_error(
                    QStringLiteral("Token无法写入config.ini，请检查程序文件夹能否写入！").toStdString());
            cfg_.B_N_access_token = token;
            cfg_.B_N_refresh_token = refreshToken;
            cfg_.B_N_expires_in = expiresIn;
            cfg_.B_N_date_token = taken;
            return QString();
        }
        // An OAuth error is shown as code and description, for example invalid_grant[expired]. A
        // reply that has neither a token nor this member, or is not JSON, is shown as it came.
        if (o.contains(QStringLiteral("error")))
            return fail + shownReply("S_10003", ReplyText(o, "error", ReplyNumbers::Whole) + "["
                                                    + ReplyText(o, "error_description", ReplyNumbers::Whole) + "]");
        return fail + shownReply("S_10003", body);
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10003"), QString::fromUtf8(e.what()));
        return fail + ShownReplyText(QString::fromUtf8(e.what())); // logged whole above
    }
}

QString NetdiskUploader::UploadToNetdisk(int mode)
{
    // Set before the loop, so that a test file that cannot be written is reported under item 1.
    NetdiskItemNo = 1;
    QString result;
    if (cfg_.B_N_code.isEmpty())
        return QStringLiteral("授权码为空，请重新输入！");
    // Three cases lead to a request: no token yet takes the authorisation code, a token without a
    // date is refreshed at once, and a dated one is refreshed when it is old enough.
    if (cfg_.B_N_access_token.isEmpty()) {
        result = GetNetdiskToken(false);
    } else if (cfg_.B_N_date_token.isEmpty()) {
        result = GetNetdiskToken(true);
    } else {
        const QDate taken = QDate::fromString(cfg_.B_N_date_token.left(10), QStringLiteral("yyyy-MM-dd"));
        // An unreadable date is only logged. The result stays empty, and the upload goes on with
        // the stored token.
        if (!taken.isValid())
            WriteErrorLog(0, -1, -1, QStringLiteral("S_10004"),
                          QStringLiteral("'") + cfg_.B_N_date_token + QStringLiteral("' is not a valid date"));
        else if (taken.addDays(28) <= QDate::currentDate())
            result = GetNetdiskToken(true);
    }
    // Without a usable token no file is tried, and the token's error text is the result of the
    // whole run.
    if (!result.isEmpty())
        return result;

    try {
        if (mode == 0) {
            // A test whose file cannot be written has tested nothing: it fails with the reason.
            QString error;
            if (!WriteSendOutTestFile(NetdiskTestFilePath(), QStringLiteral("百度网盘"), &error))
                throw std::runtime_error(error.toStdString());
            // The caller's own list is replaced by a single entry. It holds only label and path,
            // which is enough for the loop below, as that never reads the third value.
            attachments_.clear();
            attachments_ << QString() << NetdiskTestFilePath();
        }
        // Each file takes three places: label, path, attached name. The bound asks only for the
        // path to exist, so the two-value test list passes as well. The item number follows the
        // place in the list: 1, 4, 7 for the first three files.
        for (int i = 0; i + 1 < attachments_.size(); i += 3) {
            NetdiskItemNo = i + 1;
            NetdiskCurrentFile = attachments_.at(i + 1);
            NetdiskRemotePath = NetdiskRemotePathFor(cfg_.B_N_folder, NetdiskCurrentFile);
            // A missing file or a failed upload adds its message and the loop goes on, so one bad
            // entry does not keep the later files from being sent.
            if (QFileInfo(NetdiskCurrentFile).isFile())
                result += UploadNetdiskFile();
            else
                result += item(NetdiskItemNo) + QStringLiteral("上传图文失败！原始图文不存在！");
        }
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10005"), QString::fromUtf8(e.what()));
        result = item(NetdiskItemNo) + QStringLiteral("上传图文失败！详细信息：") + QString::fromUtf8(e.what());
    }
    return result;
}

// Works on NetdiskCurrentFile and NetdiskRemotePath, which the caller must set first. An unusable
// reply returns at once with the step's message, so create is sent only after every part has been
// accepted with a digest.
QString NetdiskUploader::UploadNetdiskFile()
{
    const int n = NetdiskItemNo;
    QString result;
    try {
        NetdiskUploadId.clear();
        NetdiskFileSize = QFileInfo(NetdiskCurrentFile).size();
        // Rounds up: 10000000 bytes make 2 full parts and a rest, so 3; 8388608 bytes make exactly
        // 2, and an empty file 0.
        NetdiskPartCount = NetdiskFileSize / NetdiskPartSize + (NetdiskFileSize % NetdiskPartSize ? 1 : 0);
        // The parts are ranges of the file itself, read from disk as they are sent.
        const FileDigests digests = digestFile(NetdiskCurrentFile, NetdiskFileSize);
        // Encoded once here because it goes into the query of all three kinds of request. The form
        // fields below take their values unencoded.
        const QString token = q(cfg_.B_N_access_token);
        const QString size = QString::number(NetdiskFileSize);

        const HttpReply pre = httpPostForm(
            tokenClient(hosts_.fileHost + "/rest/2.0/xpan/file?method=precreate&access_token=" + token),
            {HttpFormField::text("path", NetdiskRemotePath), HttpFormField::text("size", size),
             HttpFormField::text("isdir", "0"), HttpFormField::text("autoinit", "1"), HttpFormField::text("rtype", "3"),
             HttpFormField::text("block_list", compactArray(digests.parts)),
             HttpFormField::text("content-md5", digests.whole), HttpFormField::text("slice-md5", digests.slice)});
        const QString preText = replyText(pre, hosts_.fileHost, "S_10006");
        ReplyObject o;
        // The three tests tell the operator how far the reply was usable: not a JSON object, no
        // uploadid in it, or an uploadid that is empty.
        if (!ParseReplyObject(preText, &o))
            return item(n) + QStringLiteral("预上传失败！详细信息：") + shownReply("S_10006", preText);
        if (!o.contains(QStringLiteral("uploadid")))
            return item(n) + QStringLiteral("预上传解析uploadid失败！详细信息：") + shownReply("S_10006", preText);
        NetdiskUploadId = ReplyText(o, "uploadid", ReplyNumbers::Refused);
        if (NetdiskUploadId.isEmpty())
            return item(n) + QStringLiteral("预上传获取uploadid失败！详细信息：") + shownReply("S_10006", preText);

        // Collects the digests the server reports, in part order; create sends these, whereas
        // pre-create has sent the ones computed from the disk.
        QStringList returned;
        // Parts go up one after another, numbered from 0. The first failure ends the file, and a
        // new attempt begins again with pre-create, as the upload id is cleared at the start.
        for (NetdiskPartNo = 0; NetdiskPartNo < NetdiskPartCount; ++NetdiskPartNo) {
            const qint64 k = NetdiskPartNo;
            const qint64 offset = k * NetdiskPartSize;
            // The field names a range of the file rather than holding its bytes. For 10000000
            // bytes the last part has offset 8388608 and length 1611392, where qMin cuts the full
            // part size down to what is left.
            const HttpReply up = httpPostForm(
                uploadClient(hosts_.uploadHost + "/rest/2.0/pcs/superfile2?method=upload&access_token=" + token
                             + "&type=tmpfile&path=" + q(NetdiskRemotePath) + "&uploadid=" + q(NetdiskUploadId)
                             + "&partseq=" + QString::number(k)),
                {HttpFormField::file("file", NetdiskCurrentFile, offset, qMin(NetdiskPartSize, NetdiskFileSize - offset),
                                     QStringLiteral("T_BlockList") + QString::number(k))});
            const QString upText = replyText(up, hosts_.uploadHost, "S_10006");
            const QString part = item(n) + QStringLiteral("分片") + QString::number(k);
            ReplyObject u;
            if (!ParseReplyObject(upText, &u))
                return part + QStringLiteral("上传失败！详细信息：") + shownReply("S_10006", upText);
            if (!u.contains(QStringLiteral("md5")))
                return part + QStringLiteral("上传解析md5失败！详细信息：") + shownReply("S_10006", upText);
            NetdiskPartMd5 = ReplyText(u, "md5", ReplyNumbers::Refused);
            if (NetdiskPartMd5.isEmpty())
                return part + QStringLiteral("上传获取md5失败！详细信息：") + shownReply("S_10006", upText);
            returned << NetdiskPartMd5;
        }

        // Joins the uploaded parts into the remote file. Path, size and upload id must be those of
        // the pre-create call, which is why they come from the same variables.
        const HttpReply created = httpPostForm(
            tokenClient(hosts_.fileHost + "/rest/2.0/xpan/file?method=create&access_token=" + token),
            {HttpFormField::text("path", NetdiskRemotePath), HttpFormField::text("size", size),
             HttpFormField::text("isdir", "0"), HttpFormField::text("rtype", "3"),
             HttpFormField::text("uploadid", NetdiskUploadId), HttpFormField::text("block_list", compactArray(returned)),
             HttpFormField::text("mode", "3")});
        const QString createText = replyText(created, hosts_.fileHost, "S_10006");
        ReplyObject c;
        if (!ParseReplyObject(createText, &c))
            return item(n) + QStringLiteral("创建图文失败！详细信息：") + shownReply("S_10006", createText);
        // No errno is no success either: the text then names none.
        const qint64 none = std::numeric_limits<qint64>::min();
        const qint64 err = ReplyInteger(c, "errno", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), none);
        if (err != 0)
            return item(n) + QStringLiteral("创建图文失败！详细信息：") + (err == none ? QString() : QString::number(err));
    } catch (const std::exception &e) {
        // For a failed transfer this is a second entry: replyText has already logged the client's
        // own text, and here the operator's wording follows.
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10006"), QString::fromUtf8(e.what()));
        result = item(n) + QStringLiteral("上传失败！详细信息：") + ShownReplyText(QString::fromUtf8(e.what())); // logged whole above
    }
    return result;
}

// One path serves both for reading the hosts and for storing the token, so a changed token lands
// in the file that the hosts came from.
QString UploadToNetdisk(BakCfgFields &cfg, QStringList &attachments, int mode)
{
    const QString ini = AppPath + "/config.ini";
    NetdiskUploader uploader(cfg, attachments, ini, LoadNetdiskHosts(ini));
    return uploader.UploadToNetdisk(mode);
}

QString UploadToNetdisk(int mode)
{
    // Without the data module there are no settings either, so the answer is the same as for an
    // empty authorisation code.
    if (!Clt_DM1)
        return QStringLiteral("授权码为空，请重新输入！");
    return UploadToNetdisk(*Clt_DM1, Clt_DM1->AttachmentList, mode);
}

// The "oob" redirect has to match the redirect_uri that GetNetdiskToken sends with the code, as
// OAuth ties a code to the redirect it was issued for.
QString NetdiskAuthorizeUrl(const NetdiskHosts &hosts)
{
    const NetdiskApp &app = NetdiskApplication();
    return hosts.tokenHost + "/oauth/2.0/authorize?response_type=code&client_id=" + app.NetdiskAppKey
           + "&redirect_uri=oob&scope=basic,netdisk&device_id=" + app.NetdiskAppId;
}

void OpenNetdiskAuthorizePage() { ShellOpen(NetdiskAuthorizeUrl(LoadNetdiskHosts(AppPath + "/config.ini"))); }
