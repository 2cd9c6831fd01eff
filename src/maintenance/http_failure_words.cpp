/*
 * Turns a failed reply into one sentence for the operator, taking the transfer failure first, then
 * the size limit, then the HTTP status; whatever matches none counts as a broken connection.
 */
#include "http_failure_words.h"

#include <QUrl>

#include "platform/net/http_client.h"

QString HttpFailureWords(const HttpReply &reply)
{
    using net::TransferFailure;
    switch (reply.failure) {
    case TransferFailure::HostNotFound:
        return QStringLiteral("找不到服务器，请检查网络连接和服务器地址！");
    case TransferFailure::Unreachable:
        return QStringLiteral("无法连接服务器，请检查网络连接！");
    case TransferFailure::TimedOut:
        return QStringLiteral("服务器没有应答，请检查网络连接！");
    case TransferFailure::LocalFile:
        return QStringLiteral("本机的文件无法读取或写入！");
    default:
        break;
    }
    if (reply.beyondLimit)
        return QStringLiteral("服务器的回复超过了允许的大小！");
    // Must precede the general test, which would also catch 404.
    if (reply.status == 404)
        return QStringLiteral("服务器上没有这个文件（HTTP 404）！");
    if (reply.status >= 400)
        return QStringLiteral("服务器拒绝了请求（HTTP %1）！").arg(reply.status);
    return QStringLiteral("与服务器的通信中断，请检查网络连接！");
}

QString ServerOfUrl(const QString &url)
{
    const QUrl u(url);
    // QUrl::port() is -1 when the address names no port, and then the host stands alone.
    return QStringLiteral("（服务器：") + (u.port() > 0 ? u.host() + ":" + QString::number(u.port()) : u.host())
           + QStringLiteral("）");
}
