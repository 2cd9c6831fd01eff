// The FTP test of the backup settings tells in the operator's words which step failed and at
// which server or folder, followed by the library's own text.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/bak_cfg.h"
#include "core/globals.h"
#include "log_reader.h"
#include "maintenance/backup_sendout.h"
#include "maintenance_fixture.h"
#include "test_servers.h"

using namespace mainttest;

namespace {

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

// A port on 127.0.0.1 that nothing listens on: one the system hands out, then let go.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

TEST(FtpCheck, EachFailureNamesItsStepAndServer)
{
    AppWithModule m;
    FtpTestServer normal, readOnly(QStringLiteral("readonly"));
    const int closed = closedPort();
    const QString at = QStringLiteral("127.0.0.1:");
    const struct
    {
        BakCfgFields cfg;
        QString reason;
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
        EXPECT_FALSE(r.contains("wrong-PW"));
    }
    EXPECT_EQ(UploadToFtp(ftpCfg(normal.port()), {}, 0), QString());
    const QString log = readTodayErrorLog();
    EXPECT_EQ(log.count("S_10008"), 2);
    EXPECT_EQ(log.count("S_10009"), 1);
}
