/*
 * Runs an FTP session as a series of blocking libcurl requests that share one easy handle and one
 * multi handle. The public methods build a folder address and a few options, then hand both to
 * State::perform, which creates the handles when needed, sets the common options and runs the
 * transfer. The connection stays in the multi handle between requests, while the current folder is
 * kept here as text and written into the address again for later requests. Server replies land in
 * a transcript that perform renews, so they must be read before the next request starts.
 */
#include "ftp_client.h"

#include "curl_util.h"

#include <QFile>
#include <QUrl>

namespace net {

namespace {

// curl_slist_append copies the text, so the temporary UTF-8 bytes may go at once. The list itself
// is not copied by curl and must outlive the request that uses it. A leading "*" in a command lets
// the request go on when the server refuses it.
CurlSlist commandList(const QString &command)
{
    return CurlSlist(curl_slist_append(nullptr, command.toUtf8().constData()));
}

// Claims the whole block as consumed; a smaller count would make curl fail the transfer with a
// write error.
size_t discardData(char *, size_t size, size_t count, void *) { return size * count; }

// Shared by upload and readRange for one transfer. The file is borrowed and must already stand at
// the first byte to send.
struct FileRange
{
    QFile *file = nullptr;
    qint64 left = 0;
    // Tells a local read failure from a network one, since curl reports just an aborted callback.
    bool failed = false;
};

// Hands curl the next block of the range. With 100000 bytes left and a 65536-byte buffer it gives
// 65536, then 34464, then 0, which ends the upload.
size_t readRange(char *buffer, size_t size, size_t count, void *target)
{
    auto *r = static_cast<FileRange *>(target);
    const qint64 want = std::min(qint64(size * count), r->left);
    if (want <= 0)
        return 0;
    const qint64 got = r->file->read(buffer, want);
    // Bytes are still owed here, so even a plain end of file is an error: the size was announced
    // to curl beforehand.
    if (got <= 0) {
        r->failed = true;
        return CURL_READFUNC_ABORT;
    }
    r->left -= got;
    return size_t(got);
}

// "a/b" inside `base`, or `path` itself when it starts at the root; no empty segments.
QString joinedFolder(const QString &base, const QString &path)
{
    // An absolute path drops the base: "a/b" with "c//d" gives "a/b/c/d", "/x" with "y" gives
    // "/x/y", and "a" with "/z" gives "/z".
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList parts = absolute ? QStringList() : base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts += path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool rooted = absolute || base.startsWith(QLatin1Char('/'));
    return (rooted ? QStringLiteral("/") : QString()) + parts.join(QLatin1Char('/'));
}

} // namespace

struct FtpClient::State
{
    FtpAccount account;
    CURL *curl = nullptr;
    CURLM *multi = nullptr; // its connection cache holds the session between requests
    bool connected = false;
    bool utf8 = false;
    QString folder;
    Transcript transcript;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray user, password;
    TransferFailure failure = TransferFailure::None;

    ~State() { close(); }

    // May be called repeatedly, as the pointers are nulled; a null curl makes perform create new
    // handles. The folder stays, so a session reopened by perform works in the same place.
    void close()
    {
        if (multi)
            curl_multi_cleanup(multi); // sends QUIT on the open connection
        if (curl)
            curl_easy_cleanup(curl);
        multi = nullptr;
        curl = nullptr;
        connected = false;
    }

    // The address of a folder ("" the login folder, "/x" from the root), ending with "/".
    QByteArray folderUrl(const QString &f) const
    {
        QByteArray url = "ftp://" + QUrl::toPercentEncoding(account.host, "[]:") + ":" + QByteArray::number(account.port) + "/";
        if (f.startsWith(QLatin1Char('/')))
            url += "%2F";
        for (const QString &part : f.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            url += QUrl::toPercentEncoding(part) + "/";
        return url;
    }

    // One request on the session's handle; `setup` adds its own options after the common ones.
    bool perform(const QByteArray &url, const std::function<void(CURL *)> &setup, QString *error)
    {
        ensureCurlInit();
        failure = TransferFailure::None;
        if (!curl) {
            curl = curl_easy_init();
            multi = curl_multi_init();
            if (!curl || !multi) {
                close();
                failure = TransferFailure::Other;
                if (error)
                    *error = QStringLiteral("cannot create an FTP client");
                return false;
            }
        }
        CURL *h = curl;
        // Drops the previous request's options, which may point at lists and buffers that are
        // gone, but keeps the open connection.
        curl_easy_reset(h);
        transcript = Transcript();
        setBaseOptions(h, url, "ftp", errorBuffer);
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        setReplyTimeouts(h, account.connectTimeoutMs, account.responseTimeoutMs);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discardData);
        recordTranscript(h, &transcript);
        // Runs last so that a request can replace a common option, as nameList does with the write
        // function.
        setup(h);
        const CURLcode rc = performInMulti(multi, h);
        if (rc != CURLE_OK) {
            failure = failureOf(rc);
            if (error)
                *error = failureText(rc, errorBuffer, transcript.lastReply(), account.password);
            // After a failed request the session may be in any state: the next one starts anew.
            if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_LOGIN_DENIED
                || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_COULDNT_RESOLVE_HOST)
                close();
            return false;
        }
        connected = true;
        return true;
    }

    // Judges the last reply of the latest request by its leading code; no reply counts as no
    // match.
    bool lastReplyIs(const QString &command, const char *code) const
    {
        const QStringList replies = transcript.repliesTo(command);
        return !replies.isEmpty() && replies.last().startsWith(QLatin1String(code));
    }
};

FtpClient::FtpClient(const FtpAccount &account) : d(std::make_unique<State>())
{
    d->account = account;
    d->user = account.user.toUtf8();
    d->password = account.password.toUtf8();
}

FtpClient::~FtpClient() = default;

TransferFailure FtpClient::lastFailure() const { return d->failure; }

bool FtpClient::isConnected() const { return d->connected; }
bool FtpClient::utf8Announced() const { return d->utf8; }
QString FtpClient::currentFolder() const { return d->folder; }

void FtpClient::disconnect()
{
    d->close();
    d->folder.clear();
    d->utf8 = false;
}

bool FtpClient::connect(QString *error)
{
    // Starts from a clean state, so the requests below address the login folder and utf8 reflects
    // this server alone.
    disconnect();
    CurlSlist feat = commandList(QStringLiteral("*FEAT")); // "*": a server without FEAT is no failure
    if (!d->perform(d->folderUrl(QString()), [&](CURL *h) {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(h, CURLOPT_QUOTE, feat.get());
        }, error))
        return false;
    // FEAT lists its features on indented lines, hence the trimming.
    for (const QString &line : d->transcript.repliesTo(QStringLiteral("FEAT")))
        if (line.trimmed().compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
            d->utf8 = true;
    if (!d->utf8)
        return true;
    CurlSlist on = commandList(QStringLiteral("*OPTS UTF8 ON"));
    if (!d->perform(d->folderUrl(QString()), [&](CURL *h) {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(h, CURLOPT_QUOTE, on.get());
        }, error))
        return false;
    if (d->lastReplyIs(QStringLiteral("OPTS UTF8 ON"), "200"))
        return true;
    CurlSlist nlst = commandList(QStringLiteral("*OPTS UTF-8 NLST")); // its answer does not matter
    return d->perform(d->folderUrl(QString()), [&](CURL *h) {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(h, CURLOPT_QUOTE, nlst.get());
    }, error);
}

bool FtpClient::changeFolder(const QString &folder, QString *error)
{
    const QString target = joinedFolder(d->folder, folder);
    // Without a body the request just enters the folder. The stored folder changes after success,
    // so a refusal leaves the old one current.
    if (!d->perform(d->folderUrl(target), [](CURL *h) { curl_easy_setopt(h, CURLOPT_NOBODY, 1L); }, error))
        return false;
    d->folder = target;
    return true;
}

bool FtpClient::nameList(QStringList *names, QString *error)
{
    QByteArray listing;
    if (!d->perform(d->folderUrl(d->folder), [&](CURL *h) {
            curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendToByteArray);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &listing);
        }, error)) {
        // A listing within one curl block of the limit is taken as having hit it, and the general
        // write error from perform is replaced by a clearer text.
        if (error && listing.size() + CURL_MAX_WRITE_SIZE > kMaxReplyInMemory)
            *error = replyTooLargeText();
        return false;
    }
    if (names) {
        names->clear();
        // Splits the raw bytes before decoding, as a newline byte never occurs inside a UTF-8
        // sequence. "a\r\ndir/b\r\n" yields "a" and "b": some servers put the folder before the
        // name.
        for (QByteArray line : listing.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                *names << QString::fromUtf8(line).section(QLatin1Char('/'), -1);
        }
    }
    return true;
}

bool FtpClient::makeFolder(const QString &folder, QString *error)
{
    CurlSlist mkd = commandList(QStringLiteral("*MKD ") + folder);
    if (!d->perform(d->folderUrl(d->folder), [&](CURL *h) {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            // Sent after curl has entered the current folder, so a relative name is created there;
            // CURLOPT_QUOTE would run before that.
            curl_easy_setopt(h, CURLOPT_POSTQUOTE, mkd.get());
        }, error))
        return false;
    if (d->lastReplyIs(QStringLiteral("MKD"), "257"))
        return true;
    // Kept now because the probe below renews the transcript.
    const QStringList replies = d->transcript.repliesTo(QStringLiteral("MKD"));
    const QString refusal = replies.isEmpty() ? QString() : replies.last();
    // Refused: fine when the folder is there already (made earlier or by someone else).
    if (d->perform(d->folderUrl(joinedFolder(d->folder, folder)), [](CURL *h) { curl_easy_setopt(h, CURLOPT_NOBODY, 1L); },
                   nullptr))
        return true;
    // Replaces what the probe recorded, so the caller learns of the refused MKD.
    d->failure = TransferFailure::Refused;
    if (error)
        *error = maskSecret(QStringLiteral("cannot create the folder %1 (%2)").arg(folder, refusal), d->account.password);
    return false;
}

bool FtpClient::upload(const QString &localPath, const QString &remoteName, bool append, QString *error,
                       qint64 offset, qint64 length)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        d->failure = TransferFailure::LocalFile;
        if (error)
            *error = QStringLiteral("cannot read ") + localPath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const qint64 size = file.size();
    // For a 1000-byte file, offset 900 with length 300 sends 100 bytes, and offset 5000 becomes
    // 1000 and sends none.
    offset = std::clamp<qint64>(offset, 0, size);
    if (length < 0 || offset + length > size)
        length = size - offset;
    if (!file.seek(offset)) {
        d->failure = TransferFailure::LocalFile;
        if (error)
            *error = QStringLiteral("cannot read ") + localPath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    FileRange range{&file, length, false};
    const QByteArray url = d->folderUrl(d->folder) + QUrl::toPercentEncoding(remoteName);
    const bool ok = d->perform(url, [&](CURL *h) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_APPEND, append ? 1L : 0L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(length));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, readRange);
        curl_easy_setopt(h, CURLOPT_READDATA, &range);
    }, error);
    // Must follow perform, which has already set its own failure and text for the aborted
    // callback.
    if (!ok && range.failed) {
        d->failure = TransferFailure::LocalFile;
        if (error)
            *error = QStringLiteral("cannot read ") + localPath + QStringLiteral(": ") + file.errorString();
    }
    return ok;
}

bool FtpClient::remove(const QString &remoteName, QString *error)
{
    // Has no "*", unlike the MKD command, so a refusal by the server fails the request itself.
    CurlSlist dele = commandList(QStringLiteral("DELE ") + remoteName);
    return d->perform(d->folderUrl(d->folder), [&](CURL *h) {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, dele.get());
    }, error);
}

} // namespace net
