#pragma once
// What the mail and file-transfer clients share on libcurl: one global initialisation, a
// transcript of the server's replies and error texts that never carry a secret.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace net {

// curl_global_init once per process, before the first handle.
void ensureCurlInit();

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
void recordTranscript(void *curlHandle, Transcript *transcript);

// Runs one transfer of `easyHandle` inside `multiHandle` (whose connection cache keeps a
// session open between transfers), waking at least every 20 ms: easy_perform's own wait can
// sleep a whole second while a passive FTP data connection is being opened. Returns the
// transfer's CURLcode.
int performInMulti(void *multiHandle, void *easyHandle);

// The failure text of a transfer: libcurl's message, with the server's last reply line when
// it reported an error, and every occurrence of `secret` masked.
QString failureText(int curlCode, const char *errorBuffer, const QString &lastReply, const QString &secret);

// `text` with every occurrence of `secret` (when not empty) replaced by asterisks.
QString maskSecret(const QString &text, const QString &secret);

} // namespace net
