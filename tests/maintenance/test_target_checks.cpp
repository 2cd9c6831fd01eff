// The mail and FTP tests of the backup settings tell in the operator's words what failed and at
// which server, folder or address, followed by the library's own text.
#include "core/bak_cfg.h"
#include "core/globals.h"
#include "log_reader.h"
#include "maintenance/backup_sendout.h"
#include "maintenance_fixture.h"
#include "test_servers.h"

using namespace mainttest;

namespace {

// Only the port and the recipient vary between cases. The password is a fixed word, so the test
// can search every message for it.
BakCfgFields mailCfg(int port, const QString &to = QStringLiteral("boss@example.com"))
{
    BakCfgFields c;
    c.E_flag = 1;
    c.E_host = QStringLiteral("127.0.0.1");
    c.E_port = port;
    c.E_username = QStringLiteral("sender@example.com");
    c.E_password = QStringLiteral("secret");
    c.E_rcvname = to;
    return c;
}

// The folder name is fixed because the read-only case expects to find it quoted in the reason.
BakCfgFields ftpCfg(int port, const QString &password = QStringLiteral("ftpsecret"))
{
    BakCfgFields c;
    c.F_flag = 1;
    c.F_host = QStringLiteral("127.0.0.1");
    c.F_port = port;
    c.F_username = QStringLiteral("ftpuser");
    c.F_password = password;
    c.F_folder = QStringLiteral("备份");
    return c;
}

} // namespace

TEST(FtpCheck, EachFailureNamesItsStepAndServer)
{
    AppWithModule m;
    FtpTestServer normal, readOnly(QStringLiteral("readonly"));
    // Fetched once and kept, since the expected reason must repeat the very port number that the
    // settings carry.
    const int closed = ClosedLocalPort();
    const QString at = QStringLiteral("127.0.0.1:");
    const struct
    {
        BakCfgFields cfg;
        QString reason;
        // "onnect" leaves out its first letter so that "Connect" and "connect" both match.
        QString detail; // a part of the library's text
    } cases[] = {
        {ftpCfg(normal.port(), "wrong-PW"),
         "ftp服务器" + at + QString::number(normal.port()) + "拒绝登录，请检查用户名和密码！", "530"},
        {ftpCfg(closed), "无法连接ftp服务器" + at + QString::number(closed) + "，请检查服务器地址和端口号！", "onnect"},
        {ftpCfg(readOnly.port()),
         "不能把验证文件上传到ftp服务器" + at + QString::number(readOnly.port()) + "的存放目录“备份”！", "550"},
    };
    for (const auto &c : cases) {
        const QString r = UploadToFtp(c.cfg, {}, 0);
        SCOPED_TRACE(r.toStdString());
        EXPECT_TRUE(r.startsWith("验证失败！\r\n原因：" + c.reason + "\r\n详细信息："));
        EXPECT_TRUE(r.section("详细信息：", 1).contains(c.detail));
        // This has force only in the first case, the one that logs in with "wrong-PW"; the other
        // two use the default password.
        EXPECT_FALSE(r.contains("wrong-PW"));
    }
    // An empty string means success. It runs against the server that refused the wrong password in
    // the loop, so the refusal is tied to the password.
    EXPECT_EQ(UploadToFtp(ftpCfg(normal.port()), {}, 0), QString());
    const QString log = readTodayErrorLog();
    // The counts cover all four uploads: three failures give 2 + 1 entries, and the successful
    // upload may add neither code.
    EXPECT_EQ(log.count("S_10008"), 2);
    EXPECT_EQ(log.count("S_10009"), 1);
}

TEST(MailCheck, EachFailureNamesWhatFailedAndWhere)
{
    AppWithModule m;
    SmtpTestServer badPass(QStringLiteral("badpass")), refuse(QStringLiteral("refuse")), noLogin(QStringLiteral("nologin"));
    const int closed = ClosedLocalPort();
    auto server = [](int port) { return "发件服务器127.0.0.1:" + QString::number(port); };
    const struct
    {
        BakCfgFields cfg;
        QString reason;
    } cases[] = {
        {mailCfg(badPass.port()), server(badPass.port()) + "拒绝登录，请检查发件邮箱和密码！"},
        {mailCfg(refuse.port(), "refused@example.com"),
         server(refuse.port()) + "拒绝了收件邮箱refused@example.com，请检查收件邮箱！"},
        {mailCfg(noLogin.port()), server(noLogin.port()) + "不提供登录，验证邮件没有发送！"},
        {mailCfg(closed), "无法连接" + server(closed) + "，请检查服务器地址和端口号！"},
    };
    for (const auto &c : cases) {
        const QString r = SendBakMail(c.cfg, {}, 0);
        SCOPED_TRACE(r.toStdString());
        EXPECT_TRUE(r.startsWith("验证失败！\r\n原因：" + c.reason + "\r\n详细信息："));
        // The wording of the library's text is left open here, unlike in the FTP test, but some
        // text must follow the heading.
        EXPECT_FALSE(r.endsWith("详细信息："));
        EXPECT_FALSE(r.contains("secret"));
    }
}
