#pragma once
// What the mail, file-transfer and web clients share on libcurl: one global initialisation,
// owned handles, the options every transfer sets, a transcript of the server's replies and
// error texts that never carry a secret.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <curl/curl.h>

#include <memory>

#include "transfer_failure.h"

namespace net {

// curl_global_init once per process, before the first handle.
void ensureCurlInit();

struct CurlEasyDeleter
{
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct CurlSlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// A new easy handle after the global initialisation; null when libcurl cannot make one.
CurlEasy newCurlEasy();

// Appends each of `lines` to `list`; false when out of memory.
bool appendToSlist(CurlSlist &list, const QStringList &lines);

// Replies read into memory (texts, listings, JSON) stop at this size: a server that sends
// without end must not exhaust the memory of the plant's PC.
constexpr qsizetype kMaxReplyInMemory = 16 * 1024 * 1024;
// The failure text of a reply that passed kMaxReplyInMemory.
QString replyTooLargeText();

// A write callback that appends what arrives to the QByteArray given as its data. It stops the
// transfer rather than grow the array past kMaxReplyInMemory: a transfer with this callback
// that ends in CURLE_WRITE_ERROR was stopped so (say replyTooLargeText()).
size_t appendToByteArray(char *data, size_t size, size_t count, void *byteArray);

// A PEM file of the certificates that TLS transfers trust instead of the system's store; ""
// (the default) for the system's. Set before transfers start: a plant's own certificate
// authority, or a test's local server.
void setCaFile(const QString &pemFile);

// The options every transfer sets: the error buffer (CURL_ERROR_SIZE bytes), the address, the
// only protocols it may use (comma-separated), the certificates of setCaFile and no signals, as
// it runs on worker threads.
// `url` and `errorBuffer` must outlive the transfer.
void setBaseOptions(CURL *h, const QByteArray &url, const char *protocols, char *errorBuffer);

// A pingpong server's (SMTP, FTP) time limits: to connect, to answer a command, and for a
// connection that stops moving for as long as a reply may take.
void setReplyTimeouts(CURL *h, int connectTimeoutMs, int responseTimeoutMs);

// The exchange with a pingpong server (SMTP, FTP) as libcurl's debug callback sees it:
// each command sent and each reply line received. Commands that carry a secret are kept
// without their argument.
struct Transcript
{
    struct Line
    {
        bool fromServer = false;
        QString text;
    };
    QList<Line> lines;
    bool secretFollows = false; // SMTP AUTH LOGIN: the next client lines are credentials

    void addSent(const QByteArray &data);
    void addReceived(const QByteArray &data);
    // The last reply line received, or "".
    QString lastReply() const;
    // The reply lines that followed the last sending of a command starting with `command`.
    QStringList repliesTo(const QString &command) const;
};

// Installs the transcript as the handle's debug callback (verbose output goes there only).
void recordTranscript(CURL *h, Transcript *transcript);

// Runs one transfer of `easyHandle` inside `multiHandle` (whose connection cache keeps a
// session open between transfers), waking at least every 20 ms: easy_perform's own wait can
// sleep a whole second while a passive FTP data connection is being opened. Returns the
// transfer's CURLcode.
CURLcode performInMulti(CURLM *multi, CURL *h);

// The kind of a transfer's code.
TransferFailure failureOf(CURLcode code);

// The failure text of a transfer: libcurl's message, with the server's last reply line when
// it reported an error (pingpong servers), and every occurrence of `secret` masked.
QString failureText(CURLcode code, const char *errorBuffer, const QString &lastReply = QString(),
                    const QString &secret = QString());

// `text` with every occurrence of `secret` (when not empty) replaced by asterisks.
QString maskSecret(const QString &text, const QString &secret);

} // namespace net
