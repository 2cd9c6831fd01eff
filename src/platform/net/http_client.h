#pragma once
// Synchronous HTTP(S) on libcurl, run on the calling thread (a worker). https addresses use
// TLS with the peer and host verified; only http and https are ever followed, and a redirect
// never leads from https to plain http (once a hop was https, every later one is).
//
// Addresses may carry secrets in their query (some token endpoints take them there): no text
// these functions return ever contains the address, so callers may log errors as they are.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include "transfer_failure.h"

// Fetches url with the given raw header lines ("Name: value"), following redirects, with a
// per-call in-memory cookie store. Returns true when a response arrived (whatever its status)
// and puts its body into *body; on failure returns false and describes the cause in *error.
bool httpGet(const QString &url, const QStringList &headers, int connectTimeoutMs, int timeoutMs,
             QByteArray *body, QString *error);

struct HttpRequest
{
    QString url;
    QStringList headers;          // raw lines "Name: value"; "Name:" removes one curl adds
    QString userAgent;            // empty: curl sends none
    int connectTimeoutMs = 5000;  // 0: curl's default
    int idleTimeoutMs = 30000;    // the transfer fails when no byte moves for this long; 0: never
    // Called on the calling thread for every received block (bytes so far, content length or -1)
    // of a GET, and as the upload of a POST advances (bytes sent, bytes to send).
    std::function<void(qint64 done, qint64 total)> progress;
    // Checked for every block and while waiting: once true the transfer stops as cancelled.
    const std::atomic_bool *cancel = nullptr;
    // GET: a body longer than this is cut off there and the transfer fails (beyondLimit); -1: none.
    qint64 maxBytes = -1;
};

struct HttpReply
{
    bool completed = false;  // a response arrived and was read whole
    bool cancelled = false;  // stopped by the cancel flag
    bool beyondLimit = false; // stopped because the body ran past the request's maxBytes
    long status = 0;         // HTTP status of the last response
    qint64 contentLength = -1;
    QByteArray body;         // GET into memory, POST: the response body
    QString error;           // why completed is false (never contains the address)
    // What the transfer met, for a message in the caller's words; LocalFile: a file of ours.
    net::TransferFailure failure = net::TransferFailure::None;
};

// One field of a multipart/form-data body: a text value, or a range of a file streamed from
// disk while the request is sent (never read whole into memory).
struct HttpFormField
{
    QString name;
    QByteArray value;
    QString filePath;     // set: a file part
    qint64 offset = 0;    // file part: first byte
    qint64 length = -1;   // file part: bytes to send; -1 up to the end of the file
    QString fileName;     // file part: the name the body gives it (default: the file's name)
    QString contentType;  // file part: default application/octet-stream

    static HttpFormField text(const QString &name, const QString &value)
    {
        HttpFormField f;
        f.name = name;
        f.value = value.toUtf8();
        return f;
    }
    static HttpFormField file(const QString &name, const QString &path, qint64 offset, qint64 length,
                              const QString &fileName = QString())
    {
        HttpFormField f;
        f.name = name;
        f.filePath = path;
        f.offset = offset;
        f.length = length;
        f.fileName = fileName;
        return f;
    }
};

// GET into memory.
HttpReply httpFetch(const HttpRequest &request);
// GET streamed into a file. The file appears (replacing an older one) only when the response
// was read whole with a 2xx status, and with exactly `expectedSize` bytes when that is >= 0;
// otherwise, and on cancel, no file is left behind.
HttpReply httpDownload(const HttpRequest &request, const QString &filePath, qint64 expectedSize = -1);
// POST of a multipart/form-data body; the reply's body is read into memory.
HttpReply httpPostForm(const HttpRequest &request, const QList<HttpFormField> &fields);
