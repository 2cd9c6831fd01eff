#pragma once
// A failed transfer (mail, file transfer) told in the operator's words, with the server or the
// address concerned, so every mail and upload check says the same thing for the same failure.
#include <QString>

#include "platform/net/transfer_failure.h"

// Why `server` (a caption such as "ftp服务器") at host:port could not be reached or logged in
// to; `login` names what the operator checks when the login is refused. "" for the failures a
// caller tells in words of its own step.
QString ServerFailureReason(const QString &server, const QString &host, int port, net::TransferFailure failure,
                            const QString &login);

// Why a mail (`what`, such as "验证邮件") was not sent through the sending server host:port
// to `recipients`.
QString MailFailureReason(const QString &host, int port, const QString &recipients, net::TransferFailure failure,
                          const QString &what);
