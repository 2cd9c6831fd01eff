#include "http_client.h"

#include "curl_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <memory>

#include "platform/files/folder_access.h"

namespace {

using net::CurlEasy;
using HeaderList = net::CurlSlist;

struct MimeDeleter
{
    void operator()(curl_mime *mime) const { curl_mime_free(mime); }
};

// Looks at every hop of a transfer before its request goes out: after an https hop a plain
// http one would send the request, and bring back the answer, where anyone on the way can
// read and change it.
struct HopCheck
{
    CURL *handle = nullptr;
    bool secure = false;  // a hop so far was https
    bool refused = false; // a later hop was not
};

bool isHttps(const char *url) { return url && qstrnicmp(url, "https:", 6) == 0; }

int checkHop(void *arg, char *, char *, int, int)
{
    auto *c = static_cast<HopCheck *>(arg);
    char *url = nullptr;
    curl_easy_getinfo(c->handle, CURLINFO_EFFECTIVE_URL, &url);
    const bool secure = isHttps(url);
    if (c->secure && !secure) {
        c->refused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    c->secure = c->secure || secure;
    return CURL_PREREQFUNC_OK;
}

const QString kDowngradeRefused = QStringLiteral("refused a redirect from https to plain http");

// Options every request shares. The address and `hops` are kept by the caller for the whole
// transfer.
void setCommonOptions(CURL *h, const QByteArray &address, char *errorBuffer, HopCheck *hops)
{
    // Only web addresses: a file:// or other scheme must not be read through here, even after a redirect.
    net::setBaseOptions(h, address, "http,https", errorBuffer);
    // From https only to https, refused before any connection; the hop check catches the
    // way back to http after an http address that redirected to https.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, isHttps(address.constData()) ? "https" : "http,https");
    hops->handle = h;
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, checkHop);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, hops);
}

// The failure text of a transfer, a refused downgrade said as such.
QString transferError(CURLcode rc, const char *errorBuffer, const HopCheck &hops)
{
    if (hops.refused || (hops.secure && rc == CURLE_UNSUPPORTED_PROTOCOL))
        return kDowngradeRefused;
    return net::failureText(rc, errorBuffer);
}

// State of one transfer with progress and cancel.
struct Transfer
{
    const HttpRequest *request = nullptr;
    CURL *handle = nullptr;
    bool upload = false;
    bool cancelled = false;
    QString localError; // a failure of ours (file write or read) that stopped the transfer
    QByteArray *memory = nullptr;
    QFileDevice *file = nullptr;
    qint64 received = 0;
    bool beyondLimit = false;

    bool cancelRequested()
    {
        if (request->cancel && request->cancel->load())
            cancelled = true;
        return cancelled;
    }
};

size_t receiveBlock(char *data, size_t size, size_t count, void *arg)
{
    auto *t = static_cast<Transfer *>(arg);
    const size_t n = size * count;
    if (t->cancelRequested())
        return CURL_WRITEFUNC_ERROR;
    // Nothing past the size the caller was promised is written.
    if (t->request->maxBytes >= 0 && t->received + qint64(n) > t->request->maxBytes) {
        t->beyondLimit = true;
        t->localError = QStringLiteral("reply longer than %1 bytes").arg(t->request->maxBytes);
        return CURL_WRITEFUNC_ERROR;
    }
    if (t->file) {
        if (t->file->write(data, qint64(n)) != qint64(n)) {
            t->localError = t->file->errorString();
            return CURL_WRITEFUNC_ERROR;
        }
    } else if (t->memory) {
        if (n > size_t(net::kMaxReplyInMemory - t->memory->size())) {
            t->localError = net::replyTooLargeText();
            return CURL_WRITEFUNC_ERROR;
        }
        t->memory->append(data, qsizetype(n));
    }
    t->received += qint64(n);
    if (t->request->progress && !t->upload) {
        curl_off_t length = -1;
        curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        t->request->progress(t->received, qint64(length));
    }
    return t->cancelRequested() ? CURL_WRITEFUNC_ERROR : n;
}

int transferInfo(void *arg, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *t = static_cast<Transfer *>(arg);
    if (t->cancelRequested())
        return 1;
    if (t->upload && t->request->progress && ultotal > 0)
        t->request->progress(qint64(ulnow), qint64(ultotal));
    return 0;
}

// Runs a prepared handle with the request's headers, timeouts, progress and cancel.
HttpReply perform(CURL *h, const HttpRequest &r, Transfer &t, HeaderList &headers, char *errorBuffer,
                  const HopCheck &hops)
{
    HttpReply reply;
    t.request = &r;
    t.handle = h;
    if (!net::appendToSlist(headers, r.headers)) {
        reply.error = QStringLiteral("out of memory");
        return reply;
    }
    const QByteArray agent = r.userAgent.toUtf8();
    if (!agent.isEmpty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    if (r.connectTimeoutMs > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(r.connectTimeoutMs));
    if (r.idleTimeoutMs > 0) {
        // A stalled transfer fails; a slow but moving one goes on however long it takes.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long((r.idleTimeoutMs + 999) / 1000));
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receiveBlock);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, transferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_off_t length = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    reply.contentLength = qint64(length);
    if (t.cancelled) {
        reply.cancelled = true;
        reply.error = QStringLiteral("cancelled");
    } else if (!t.localError.isEmpty()) {
        reply.error = t.localError;
        reply.beyondLimit = t.beyondLimit;
        reply.failure = t.beyondLimit ? net::TransferFailure::Other : net::TransferFailure::LocalFile;
    } else if (rc != CURLE_OK) {
        reply.error = transferError(rc, errorBuffer, hops);
        reply.failure = net::failureOf(rc);
    } else {
        reply.completed = true;
    }
    return reply;
}

// A range of a file read block by block while a multipart body is sent.
struct FileRange
{
    std::FILE *stream = nullptr;
    qint64 start = 0, length = 0, left = 0;
    Transfer *transfer = nullptr;
    QString path;
    ~FileRange()
    {
        if (stream)
            std::fclose(stream);
    }
};

size_t readRange(char *buffer, size_t size, size_t count, void *arg)
{
    auto *range = static_cast<FileRange *>(arg);
    const qint64 want = qMin<qint64>(qint64(size * count), range->left);
    if (want <= 0)
        return 0;
    const size_t got = std::fread(buffer, 1, size_t(want), range->stream);
    if (got == 0) {
        // The file shrank or cannot be read: the body would not match its announced length.
        range->transfer->localError = QStringLiteral("cannot read ") + QFileInfo(range->path).fileName();
        return CURL_READFUNC_ABORT;
    }
    range->left -= qint64(got);
    return got;
}

// Rewinds the part when curl sends the body again (a redirect or an authentication round).
int seekRange(void *arg, curl_off_t offset, int origin)
{
    auto *range = static_cast<FileRange *>(arg);
    if (origin != SEEK_SET || offset < 0 || offset > range->length
        || fseeko(range->stream, off_t(range->start + offset), SEEK_SET) != 0)
        return CURL_SEEKFUNC_CANTSEEK;
    range->left = range->length - qint64(offset);
    return CURL_SEEKFUNC_OK;
}

void freeRange(void *arg) { delete static_cast<FileRange *>(arg); }

} // namespace

namespace {

HttpReply failedReply(const QString &error, net::TransferFailure failure = net::TransferFailure::Other)
{
    HttpReply reply;
    reply.error = error;
    reply.failure = failure;
    return reply;
}

// A GET of the request's address into the memory or file that `t` holds.
HttpReply get(const HttpRequest &request, Transfer &t)
{
    CurlEasy curl = net::newCurlEasy();
    if (!curl)
        return failedReply(QStringLiteral("cannot create an HTTP client"));
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray address = request.url.toUtf8();
    HopCheck hops;
    setCommonOptions(curl.get(), address, errorBuffer, &hops);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
    HeaderList headers;
    return perform(curl.get(), request, t, headers, errorBuffer, hops);
}

} // namespace

bool httpGet(const QString &url, const QStringList &headers, int connectTimeoutMs, int timeoutMs,
             QByteArray *body, QString *error)
{
    QByteArray received;
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    CurlEasy curl = net::newCurlEasy();
    if (!curl)
        return fail(QStringLiteral("cannot create an HTTP client"));

    HeaderList headerList;
    if (!net::appendToSlist(headerList, headers))
        return fail(QStringLiteral("out of memory"));

    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    CURL *h = curl.get();
    HopCheck hops;
    setCommonOptions(h, address, errorBuffer, &hops);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, net::appendToByteArray);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);

    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_WRITE_ERROR)
        return fail(net::replyTooLargeText());
    if (rc != CURLE_OK)
        return fail(transferError(rc, errorBuffer, hops));
    if (body)
        *body = received;
    return true;
}

HttpReply httpFetch(const HttpRequest &request)
{
    QByteArray body;
    Transfer t;
    t.memory = &body;
    HttpReply reply = get(request, t);
    reply.body = std::move(body);
    return reply;
}

HttpReply httpDownload(const HttpRequest &request, const QString &filePath, qint64 expectedSize)
{
    // The bytes go into a temporary file beside the target, which takes its name only once
    // the whole response is there: a cancelled or broken transfer leaves nothing behind.
    QSaveFile file(filePath);
    const bool isNew = !QFileInfo::exists(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return failedReply(file.errorString(), net::TransferFailure::LocalFile);
    // A new file is for every user its folder lets in (a shared program folder's users all upgrade).
    if (isNew)
        (void)files::grantFolderAccess(file.handle(), filePath, 0666);
    Transfer t;
    t.file = &file;
    HttpReply reply = get(request, t);
    if (reply.completed && (reply.status < 200 || reply.status > 299)) {
        reply.completed = false;
        reply.error = QStringLiteral("HTTP status %1").arg(reply.status);
    }
    if (reply.completed && expectedSize >= 0 && t.received != expectedSize) {
        reply.completed = false;
        reply.error = QStringLiteral("received %1 bytes, expected %2").arg(t.received).arg(expectedSize);
    }
    if (reply.completed && !file.commit()) {
        reply.completed = false;
        reply.error = file.errorString();
        reply.failure = net::TransferFailure::LocalFile;
    }
    if (!reply.completed)
        file.cancelWriting(); // the temporary file is removed when `file` goes
    return reply;
}

HttpReply httpPostForm(const HttpRequest &request, const QList<HttpFormField> &fields)
{
    CurlEasy curl = net::newCurlEasy();
    if (!curl)
        return failedReply(QStringLiteral("cannot create an HTTP client"));
    CURL *h = curl.get();
    Transfer t;
    t.upload = true;
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(h));
    for (const HttpFormField &f : fields) {
        curl_mimepart *part = curl_mime_addpart(mime.get());
        curl_mime_name(part, f.name.toUtf8().constData());
        if (f.filePath.isEmpty()) {
            curl_mime_data(part, f.value.constData(), size_t(f.value.size()));
            continue;
        }
        const QByteArray native = QFile::encodeName(f.filePath);
        auto range = std::make_unique<FileRange>();
        range->stream = std::fopen(native.constData(), "rb");
        range->transfer = &t;
        range->path = f.filePath;
        const QString shownName = f.fileName.isEmpty() ? QFileInfo(f.filePath).fileName() : f.fileName;
        if (!range->stream)
            return failedReply(QStringLiteral("cannot open ") + shownName, net::TransferFailure::LocalFile);
        const qint64 size = QFileInfo(f.filePath).size();
        const qint64 length = f.length < 0 ? size - f.offset : f.length;
        if (f.offset < 0 || length < 0 || f.offset + length > size
            || fseeko(range->stream, off_t(f.offset), SEEK_SET) != 0)
            return failedReply(QStringLiteral("no such range in ") + shownName, net::TransferFailure::LocalFile);
        range->start = f.offset;
        range->length = range->left = length;
        curl_mime_data_cb(part, curl_off_t(length), readRange, seekRange, freeRange, range.release());
        curl_mime_filename(part, shownName.toUtf8().constData());
        curl_mime_type(part, f.contentType.isEmpty() ? "application/octet-stream" : f.contentType.toUtf8().constData());
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray address = request.url.toUtf8();
    HopCheck hops;
    setCommonOptions(h, address, errorBuffer, &hops);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    QByteArray body;
    t.memory = &body;
    HeaderList headers;
    HttpReply reply = perform(h, request, t, headers, errorBuffer, hops);
    reply.body = std::move(body);
    return reply;
}
