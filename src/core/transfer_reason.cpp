/*
 * Words a failed transfer by its kind. ServerFailureReason covers failures to reach or log in to a
 * server and returns an empty string for the rest; MailFailureReason asks it first and adds the
 * mail-specific cases.
 */
#include "transfer_reason.h"

QString ServerFailureReason(const QString &server, const QString &host, int port, net::TransferFailure failure,
                            const QString &login)
{
    // Caption, host and port run together, as in "ftp服务器host:21". A failed name lookup is told
    // without the port, which plays no part in it.
    const QString at = server + host + QLatin1Char(':') + QString::number(port);
    switch (failure) {
    case net::TransferFailure::HostNotFound: return QStringLiteral("找不到") + server + host + QStringLiteral("，请检查服务器地址！");
    case net::TransferFailure::Unreachable: return QStringLiteral("无法连接") + at + QStringLiteral("，请检查服务器地址和端口号！");
    case net::TransferFailure::TimedOut: return at + QStringLiteral("没有应答，请检查网络连接和端口号！");
    case net::TransferFailure::LoginDenied: return at + QStringLiteral("拒绝登录，请检查") + login + QStringLiteral("！");
    // The empty string is the signal to callers that they must word the failure themselves; a text
    // here would hide MailFailureReason's own cases.
    default: return QString();
    }
}

QString MailFailureReason(const QString &host, int port, const QString &recipients, net::TransferFailure failure,
                          const QString &what)
{
    const QString server = QStringLiteral("发件服务器");
    const QString reason = ServerFailureReason(server, host, port, failure, QStringLiteral("发件邮箱和密码"));
    if (!reason.isEmpty())
        return reason;
    const QString at = server + host + QLatin1Char(':') + QString::number(port);
    if (failure == net::TransferFailure::NoLogin)
        return at + QStringLiteral("不提供登录，") + what + QStringLiteral("没有发送！");
    if (failure == net::TransferFailure::Refused)
        return at + QStringLiteral("拒绝了收件邮箱") + recipients + QStringLiteral("，请检查收件邮箱！");
    if (failure == net::TransferFailure::LocalFile)
        return what + QStringLiteral("的附件不能读取！");
    // Remaining kinds end here, so a failed mail does not get an empty reason.
    return QStringLiteral("不能通过") + at + QStringLiteral("发送") + what + QStringLiteral("！");
}
