/*
 * Gives the transfer clients their common libcurl groundwork. A handle is made after the global
 * initialisation, gets its base options and time limits, and may run through performInMulti; what
 * it leaves is a CURLcode, an error buffer and, where installed, a transcript fed by the debug
 * callback. failureOf and failureText turn these into a kind and a message. The certificate file
 * is shared by all transfers and kept under a mutex. Secrets are hidden in two places: in the
 * transcript as lines arrive, and in the failure text once it is complete.
 */
#include "curl_util.h"

#include <QFile>

#include <algorithm>
#include <mutex>

namespace net {

void ensureCurlInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy newCurlEasy()
{
    ensureCurlInit();
    return CurlEasy(curl_easy_init());
}

bool appendToSlist(CurlSlist &list, const QStringList &lines)
{
    for (const QString &line : lines) {
        // On failure curl_slist_append returns null and leaves the old list as it was, still owned
        // by `list` with the lines added so far. On success ownership is released before the
        // reset, which would otherwise free the very nodes it is about to hold.
        curl_slist *appended = curl_slist_append(list.get(), line.toUtf8().constData());
        if (!appended)
            return false;
        (void)list.release(); // `appended` is the same list, grown
        list.reset(appended);
    }
    return true;
}

QString replyTooLargeText()
{
    return QStringLiteral("the reply is larger than %1 MB").arg(kMaxReplyInMemory / (1024 * 1024));
}

size_t appendToByteArray(char *data, size_t size, size_t count, void *byteArray)
{
    auto *array = static_cast<QByteArray *>(byteArray);
    const size_t n = size * count;
    // The array may fill to exactly the limit. The difference stays at zero or above, and so
    // survives the cast to size_t, as long as the array starts within the limit. A refused piece
    // is dropped whole.
    if (n > size_t(kMaxReplyInMemory - array->size()))
        return CURL_WRITEFUNC_ERROR;
    array->append(data, qsizetype(n));
    return n;
}

namespace {

std::mutex caLock;
// Hands out a reference to the one shared value, so a caller holds caLock for as long as it uses
// it.
QByteArray &caFile()
{
    static QByteArray file;
    return file;
}

} // namespace

void setCaFile(const QString &pemFile)
{
    std::lock_guard<std::mutex> l(caLock);
    caFile() = QFile::encodeName(pemFile);
}

void setBaseOptions(CURL *h, const QByteArray &url, const char *protocols, char *errorBuffer)
{
    // failureText takes an empty buffer to mean that libcurl wrote no message, so text left from
    // an earlier transfer has to go.
    errorBuffer[0] = 0;
    {
        std::lock_guard<std::mutex> l(caLock);
        if (!caFile().isEmpty()) // libcurl copies the text
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile().constData());
    }
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
}

void setReplyTimeouts(CURL *h, int connectTimeoutMs, int responseTimeoutMs)
{
    // Rounded up to whole seconds and at least one: 1500 ms gives 2 s and 0 gives 1 s, as a
    // low-speed time of 0 would switch that check off.
    const long responseSeconds = std::max(1, (responseTimeoutMs + 999) / 1000);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, responseSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, responseSeconds);
}

namespace {

QStringList splitLines(const QByteArray &data)
{
    QStringList out;
    // The line end leaves an empty last piece, dropped like any blank line: "250 OK\r\n" gives the
    // one line "250 OK".
    for (const QByteArray &line : data.split('\n')) {
        const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
        if (!trimmed.isEmpty())
            out << QString::fromUtf8(trimmed);
    }
    return out;
}

int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *target)
{
    auto *t = static_cast<Transcript *>(target);
    const QByteArray bytes(data, qsizetype(size));
    // libcurl also passes its own remarks and the transferred data to this callback; neither
    // enters the transcript.
    if (type == CURLINFO_HEADER_OUT)
        t->addSent(bytes);
    else if (type == CURLINFO_HEADER_IN)
        t->addReceived(bytes);
    return 0;
}

} // namespace

void Transcript::addSent(const QByteArray &data)
{
    for (QString line : splitLines(data)) {
        const QString upper = line.toUpper();
        // After an AUTH, client lines are masked whole until addReceived sees a reply other than
        // 334. "AUTH PLAIN abc" is kept as "AUTH PLAIN ***", "AUTH LOGIN" as it is because it has
        // only two words, and "PASS abc" as "PASS ***".
        if (secretFollows) {
            line = QStringLiteral("***");
        } else if (upper.startsWith(QLatin1String("PASS ")) || upper.startsWith(QLatin1String("AUTH "))) {
            // The mechanism stays readable, its initial response does not.
            const QStringList words = line.split(' ');
            line = words.mid(0, upper.startsWith(QLatin1String("AUTH ")) ? 2 : 1).join(' ')
                   + (words.size() > 2 || upper.startsWith(QLatin1String("PASS ")) ? QStringLiteral(" ***") : QString());
            secretFollows = upper.startsWith(QLatin1String("AUTH "));
        }
        lines.append({false, line});
    }
}

void Transcript::addReceived(const QByteArray &data)
{
    for (const QString &line : splitLines(data)) {
        // A 334 asks for (more) credentials; anything else ends the login exchange.
        if (!line.startsWith(QLatin1String("334")))
            secretFollows = false;
        lines.append({true, line});
    }
}

QString Transcript::lastReply() const
{
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->fromServer)
            return it->text;
    return QString();
}

QStringList Transcript::repliesTo(const QString &command) const
{
    QStringList out;
    // Searched from the end, so a repeated command gives the replies to its last sending only.
    // They run up to the next line sent; the list is empty when the command was never sent or has
    // no reply yet.
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].fromServer || !lines[i].text.startsWith(command, Qt::CaseInsensitive))
            continue;
        for (int j = i + 1; j < lines.size() && lines[j].fromServer; ++j)
            out << lines[j].text;
        break;
    }
    return out;
}

// libcurl calls the debug function only while verbose is on, and keeps the bare pointer, so the
// transcript must outlive the handle's transfers.
void recordTranscript(CURL *h, Transcript *transcript)
{
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, transcript);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

CURLcode performInMulti(CURLM *m, CURL *h)
{
    if (curl_multi_add_handle(m, h) != CURLM_OK)
        return CURLE_FAILED_INIT;
    int running = 1;
    CURLMcode mc = CURLM_OK;
    while (running && mc == CURLM_OK) {
        mc = curl_multi_perform(m, &running);
        if (running && mc == CURLM_OK)
            mc = curl_multi_poll(m, nullptr, 0, 20, nullptr);
    }
    // The loop's own outcome is only a fallback; the transfer's result comes from its DONE
    // message. That message has to be read before the handle is removed, because removal
    // invalidates it.
    CURLcode rc = mc == CURLM_OK ? CURLE_OK : CURLE_RECV_ERROR;
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(m, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
            rc = msg->data.result;
    curl_multi_remove_handle(m, h);
    return rc;
}

QString maskSecret(const QString &text, const QString &secret)
{
    // Replacing an empty string would put asterisks between all the characters.
    if (secret.isEmpty())
        return text;
    QString out = text;
    out.replace(secret, QStringLiteral("******"));
    return out;
}

// A code without a case gives Other. That includes the CURLE_WRITE_ERROR of appendToByteArray, so
// a caller that wants to say replyTooLargeText must look at the code itself.
TransferFailure failureOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return TransferFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST: return TransferFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT: return TransferFailure::Unreachable;
    case CURLE_OPERATION_TIMEDOUT: return TransferFailure::TimedOut;
    case CURLE_LOGIN_DENIED: return TransferFailure::LoginDenied;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_DISK_FULL: return TransferFailure::Refused;
    default: return TransferFailure::Other;
    }
}

QString failureText(CURLcode code, const char *errorBuffer, const QString &lastReply, const QString &secret)
{
    QString text = errorBuffer && *errorBuffer ? QString::fromUtf8(errorBuffer)
                                               : QString::fromUtf8(curl_easy_strerror(code));
    // A reply of class 4 or 5 says in the server's words why it refused.
    if (lastReply.size() >= 3 && (lastReply[0] == '4' || lastReply[0] == '5') && !text.contains(lastReply)) {
        // "Access denied: 530" + "530 Login incorrect." reads "Access denied: 530 Login incorrect."
        const QString code = lastReply.left(3);
        if (text.endsWith(code))
            text += lastReply.mid(3);
        else
            text += QStringLiteral(" (") + lastReply + QLatin1Char(')');
    }
    // Masked last, so that a secret the server repeats in its reply is covered as well as one in
    // libcurl's message.
    return maskSecret(text, secret);
}

} // namespace net
