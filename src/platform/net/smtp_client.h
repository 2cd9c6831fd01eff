#pragma once
// Sending one MIME message over SMTP on libcurl, on the calling thread: a UTF-8 plain-text
// body and file attachments streamed from disk in base64.
#include <QList>
#include <QString>
#include <QStringList>

#include "transfer_failure.h"

namespace net {

struct SmtpAccount
{
    QString host;
    int port = 25; // 465 means TLS from the first byte; any other port upgrades by STARTTLS when offered
    QString user;     // also the login; an empty user sends without logging in
    QString password; // passed to libcurl as a credential only
    int connectTimeoutMs = 5000;
    int responseTimeoutMs = 5000; // longest wait for any reply of the server
};

struct MailAttachment
{
    QString path; // file on disk, read while sending
    QString name; // name the recipient sees
};

struct MailMessage
{
    QString fromAddress;
    QString fromName;   // display name, may hold any characters (sent as one encoded word)
    QString recipients; // address list: "a@x.com, Name <b@y.com>; c@z.com"
    QString subject;
    QString body; // plain text, lines separated by "\r\n" or "\n"
    QList<MailAttachment> attachments;
};

// The addresses of an address-list text: separated by "," or ";", each either bare or in
// angle brackets after a display name. Empty entries are skipped.
QStringList mailAddresses(const QString &list);

// RFC 2047 encoded words ("=?UTF-8?B?...?=") of `text`, as many as needed to keep each word
// within 75 characters, separated by single blanks (one header line, no line break).
// Plain ASCII text without specials comes back unchanged.
QString encodedWords(const QString &text);

// Sends the message. True only when the server accepted it; otherwise `error` holds the
// reason (never the password) and `failure` its kind (Refused: a recipient). With a user set, a server that offers
// no login is a failure: the message is never sent unauthenticated.
bool sendMail(const SmtpAccount &account, const MailMessage &message, QString *error,
              TransferFailure *failure = nullptr);

} // namespace net
