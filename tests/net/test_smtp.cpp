// The SMTP client against the test responder: what arrives, and every way it can fail.
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/net/smtp_client.h"
#include "test_servers.h"

using namespace net;

namespace {

// The default password matches the server's own default. A test that starts the server with
// another password has to pass the same one here.
SmtpAccount accountFor(const SmtpTestServer &server, const QString &password = QStringLiteral("secret"))
{
    SmtpAccount a;
    a.host = QStringLiteral("127.0.0.1");
    a.port = server.port();
    a.user = QStringLiteral("sender@example.com");
    a.password = password;
    return a;
}

// The recipients are one string in which several addresses may be listed; the client splits it.
// The refused-recipient case relies on that.
MailMessage shortMessage(const QString &to = QStringLiteral("boss@example.com"))
{
    MailMessage m;
    m.fromAddress = QStringLiteral("sender@example.com");
    m.fromName = QStringLiteral("澄枫测试公司");
    m.recipients = to;
    m.subject = QStringLiteral("验证邮件");
    m.body = QStringLiteral("您好：\r\n测试。");
    return m;
}

// Covers the full byte range, zeros and line-end bytes included, and differs on each run, so
// expected values must be computed from the returned buffer.
QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

} // namespace

TEST(Smtp, MessageArrivesWithEncodedHeadersBodyAndStreamedAttachments)
{
    SmtpTestServer server;
    ASSERT_GT(server.port(), 0);
    QTemporaryDir dir;
    // The size is 3145745 bytes, which leaves 2 over when divided by 3, so its base64 form ends in
    // a padded group.
    const QByteArray big = randomBytes(3 * 1024 * 1024 + 17); // several read pieces, odd tail
    const QString bigPath = dir.filePath("archive.zip"), smallPath = dir.filePath("s.pdf");
    QFile f(bigPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    QFile s(smallPath);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("%PDF-1.4\n");
    s.close();

    // One address with a display name and one bare. The name must not reach the envelope, which is
    // checked apart from the header further down.
    MailMessage m = shortMessage(QStringLiteral("甲 <a@example.com>; b@example.com"));
    // A long name needs several encoded words; they must read back as the one name.
    m.fromName = QString(40, QChar(0x6F84)) + QStringLiteral("混凝土有限公司");
    m.subject = QStringLiteral("澄枫数据备份_12.1_2026-12-12");
    // The body mixes CRLF with a lone LF, which must arrive as CRLF. The 140 dashes are longer
    // than an encoded line may be, so any wrapping on the way has to be undone when the mail is
    // read.
    m.body = QStringLiteral("第一行\r\n第二行\n") + QString(140, '-');
    m.attachments = {{bigPath, QStringLiteral("12.1.zip")}, {smallPath, QStringLiteral("对账单_20261212.PDF")}};
    QString error;
    ASSERT_TRUE(sendMail(accountFor(server), m, &error)) << error.toStdString();

    const QStringList msgs = server.messages();
    // Fatal on purpose: the next line indexes the list.
    ASSERT_EQ(msgs.size(), 1);
    const QJsonObject mail = SmtpTestServer::parse(msgs[0]);
    EXPECT_EQ(mail["subject"].toString(), m.subject);
    EXPECT_EQ(mail["from_name"].toString(), m.fromName);
    EXPECT_EQ(mail["from_addr"].toString(), "sender@example.com");
    EXPECT_EQ(mail["to"].toArray(), QJsonArray({"a@example.com", "b@example.com"}));
    // The envelope comes from the RCPT commands, the To list from the header; a mail could have
    // one right and the other wrong.
    EXPECT_EQ(mail["envelope_to"].toString(), "<a@example.com>,<b@example.com>");
    EXPECT_EQ(mail["authenticated"].toString(), "yes");
    EXPECT_EQ(mail["body"].toString(), QStringLiteral("第一行\r\n第二行\r\n") + QString(140, '-'));
    // The parsed subject is already decoded, so only the raw line shows that the subject's first
    // character did not travel unencoded.
    EXPECT_FALSE(mail["raw_subject_line"].toString().contains(QChar(0x6F84)));
    const QJsonArray att = mail["attachments"].toArray();
    ASSERT_EQ(att.size(), 2);
    EXPECT_EQ(att[0].toObject()["filename"].toString(), "12.1.zip");
    EXPECT_EQ(att[0].toObject()["content_type"].toString(), "application/octet-stream");
    EXPECT_EQ(att[0].toObject()["size"].toInt(), big.size());
    // The hash covers the content and order of the pieces, which the size alone would not.
    EXPECT_EQ(att[0].toObject()["sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(att[1].toObject()["filename"].toString(), QStringLiteral("对账单_20261212.PDF"));
    EXPECT_EQ(att[1].toObject()["size"].toInt(), 9);

    // The exchange in order; the password crossed only inside the login.
    const QStringList cmds = server.commands();
    // EHLO, AUTH PLAIN, LOGIN OK, MAIL, two RCPT, DATA and QUIT make 8. LOGIN OK is no SMTP
    // command but the test server's own entry for the login it accepted.
    ASSERT_EQ(cmds.size(), 8);
    // Only the start is compared, as the host name after it depends on the machine.
    EXPECT_TRUE(cmds[0].startsWith("EHLO "));
    EXPECT_EQ(cmds.mid(1), QStringList({"AUTH PLAIN", "LOGIN OK sender@example.com", "MAIL FROM:<sender@example.com>",
                                        "RCPT TO:<a@example.com>", "RCPT TO:<b@example.com>", "DATA", "QUIT"}));
    for (const QString &c : cmds)
        EXPECT_FALSE(c.contains("secret")) << c.toStdString();
}

TEST(Smtp, EncodedWordsStayOnOneLineWithinTheirLength)
{
    EXPECT_EQ(encodedWords("Backup 12.1"), "Backup 12.1");
    // Sixty characters of 3 bytes and one of 4 make 184 bytes of UTF-8. The markers take 12 of a
    // word's 75 characters, which leaves room for 60 of base64, or 45 bytes, so at least five
    // words are needed.
    const QString words = encodedWords(QString(60, QChar(0x6F84)) + QStringLiteral("😀"));
    EXPECT_FALSE(words.contains('\n'));
    for (const QString &w : words.split(' ')) {
        EXPECT_LE(w.size(), 75);
        EXPECT_TRUE(w.startsWith("=?UTF-8?B?") && w.endsWith("?="));
    }
    // Both commas and semicolons separate addresses, the empty entry between two semicolons is
    // dropped, blanks are trimmed, and a display name gives way to the address in its angle
    // brackets.
    EXPECT_EQ(mailAddresses(" a@x.cn , 乙 <b@y.cn>;; c@z.cn "), QStringList({"a@x.cn", "b@y.cn", "c@z.cn"}));
}

TEST(Smtp, StartTlsIsAskedForWhenOffered)
{
    SmtpTestServer server(QStringLiteral("starttls"));
    QString error;
    // This server declines it, so the mail goes on in the clear.
    ASSERT_TRUE(sendMail(accountFor(server), shortMessage(), &error)) << error.toStdString();
    EXPECT_TRUE(server.commands().contains("STARTTLS"));
    EXPECT_EQ(server.messages().size(), 1);
}

TEST(Smtp, EveryFailureIsReportedWithItsReasonAndNothingIsSent)
{
    struct Case
    {
        const char *mode;
        const char *to;
        const char *reason; // part of the error text
    };
    // In the refuse case the first recipient is fine and only the second is turned down; the whole
    // mail must still fail rather than go to one of them.
    const Case cases[] = {
        {"badpass", "boss@example.com", "535"},
        {"refuse", "boss@example.com, refused@example.com", "550"},
        {"nologin", "boss@example.com", "no login"},
        {"hang", "boss@example.com", "timed out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // A new server for each case, so the empty message list speaks for that case alone. Server
        // and account get the same password, so the 535 comes from the mode and not from a
        // mismatch.
        SmtpTestServer server(QString::fromLatin1(c.mode), QStringLiteral("pw-SECRET-123"));
        ASSERT_GT(server.port(), 0);
        SmtpAccount account = accountFor(server, QStringLiteral("pw-SECRET-123"));
        // Only the server that hangs is waited for briefly: the others answer, however loaded
        // the machine.
        const bool hangs = QByteArray(c.mode) == "hang";
        // The hang case has to run into these limits, so they set how long it takes. For the other
        // modes a short limit could turn a slow answer into a timeout and hide the expected
        // reason.
        account.connectTimeoutMs = hangs ? 1500 : 60000;
        account.responseTimeoutMs = hangs ? 1500 : 60000;
        QString error;
        EXPECT_FALSE(sendMail(account, shortMessage(QString::fromLatin1(c.to)), &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        EXPECT_FALSE(error.contains("pw-SECRET-123"));
        EXPECT_TRUE(server.messages().isEmpty());
    }
    // A missing attachment stops before any connection.
    SmtpTestServer server;
    MailMessage m = shortMessage();
    m.attachments = {{QStringLiteral("/nonexistent/a.zip"), QStringLiteral("a.zip")}};
    QString error;
    EXPECT_FALSE(sendMail(accountFor(server), m, &error));
    EXPECT_TRUE(error.contains("a.zip"));
    // Not even an EHLO was logged, so the attachment is checked before the session starts, not
    // while the message is being streamed.
    EXPECT_TRUE(server.commands().isEmpty());
}
