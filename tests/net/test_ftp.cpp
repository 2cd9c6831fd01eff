// The FTP client against pyftpdlib: each step as the server logged it, and the failures.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/net/ftp_client.h"
#include "test_servers.h"

using namespace net;

namespace {

// The default password is the one the test server accepts; the failure test passes another to be
// refused at login. The port is read from the running server, so build the account while the
// server is up. The copy stays usable as plain data after the server stops.
FtpAccount accountFor(const FtpTestServer &server, const QString &password = QStringLiteral("ftpsecret"))
{
    FtpAccount a;
    a.host = QStringLiteral("127.0.0.1");
    a.port = server.port();
    a.user = QStringLiteral("ftpuser");
    a.password = password;
    return a;
}

// A file that can't be opened reads as empty, so compare the result only with content that isn't
// empty, or a missing file would pass.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Ftp, SessionStepsInOrder)
{
    FtpTestServer server;
    ASSERT_GT(server.port(), 0);
    QTemporaryDir local;
    const QString src = local.filePath("src.bin");
    QByteArray data;
    // The pattern runs through all 256 byte values before it repeats, as 7 is odd. Byte 0 is 0 and
    // byte 100000 is 96, so a second part sent from the start of the file instead of from its
    // offset would not match.
    for (int i = 0; i < 300000; ++i)
        data += char(i * 7);
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    // Closed before the upload, so that buffered bytes are on disk when the client reads the file
    // by its path.
    f.close();

    FtpClient ftp(accountFor(server));
    QString error;
    ASSERT_TRUE(ftp.connect(&error)) << error.toStdString();
    EXPECT_TRUE(ftp.utf8Announced());
    ASSERT_TRUE(ftp.makeFolder(QStringLiteral("备份"), &error)) << error.toStdString();
    ASSERT_TRUE(ftp.makeFolder(QStringLiteral("备份"), &error)) << error.toStdString(); // already there
    // The expected log holds a single CWD into the folder for this call and the preceding folder
    // check together.
    ASSERT_TRUE(ftp.changeFolder(QStringLiteral("备份"), &error)) << error.toStdString();
    // A length of 0 sends no bytes and leaves an empty file. The next call appends bytes 0 to
    // 99999, and the last, given no length, appends from 100000 to the end: 0 + 100000 + 200000 =
    // 300000.
    ASSERT_TRUE(ftp.upload(src, QStringLiteral("数据.zip"), false, &error, 0, 0)) << error.toStdString();
    ASSERT_TRUE(ftp.upload(src, QStringLiteral("数据.zip"), true, &error, 0, 100000)) << error.toStdString();
    ASSERT_TRUE(ftp.upload(src, QStringLiteral("数据.zip"), true, &error, 100000)) << error.toStdString();
    QStringList names;
    ASSERT_TRUE(ftp.nameList(&names, &error)) << error.toStdString();
    EXPECT_EQ(names, QStringList{QStringLiteral("数据.zip")});
    EXPECT_EQ(readAll(server.root() + QStringLiteral("/备份/数据.zip")), data);
    ASSERT_TRUE(ftp.remove(QStringLiteral("数据.zip"), &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/备份/数据.zip")));
    // Must come before the steps are compared, since QUIT is the last one expected.
    ftp.disconnect();
    // A refused MKD is checked by changing into the folder (CWD back to the start, then in).
    EXPECT_EQ(server.steps(), QStringList({"USER ftpuser", "PASS ***", "FEAT", "OPTS UTF8 ON", "OPTS UTF-8 NLST",
                                           "MKD 备份", "MKD 备份", "CWD /", "CWD 备份", "STOR 数据.zip",
                                           "APPE 数据.zip", "APPE 数据.zip", "NLST", "DELE 数据.zip", "QUIT"}));
    // Plain FTP servers are asked for TLS first.
    EXPECT_EQ(server.commands().first(), "AUTH TLS");
}

TEST(Ftp, NoUtf8FeatureMeansNoOpts)
{
    FtpTestServer server(QStringLiteral("noutf8"));
    FtpClient ftp(accountFor(server));
    QString error;
    ASSERT_TRUE(ftp.connect(&error)) << error.toStdString();
    EXPECT_FALSE(ftp.utf8Announced());
    ftp.disconnect();
    EXPECT_EQ(server.steps(), QStringList({"USER ftpuser", "PASS ***", "FEAT", "QUIT"}));
}

TEST(Ftp, FailuresCarryTheServersReasonAndNeverThePassword)
{
    FtpTestServer server;
    {
        FtpClient ftp(accountFor(server, QStringLiteral("wrong-PW-77")));
        QString error;
        EXPECT_FALSE(ftp.connect(&error));
        EXPECT_TRUE(error.contains("530")) << error.toStdString();
        EXPECT_FALSE(error.contains("wrong-PW-77"));
        EXPECT_FALSE(ftp.isConnected());
    }
    FtpClient ftp(accountFor(server));
    QString error;
    ASSERT_TRUE(ftp.connect(&error));
    EXPECT_FALSE(ftp.changeFolder(QStringLiteral("missing"), &error));
    EXPECT_TRUE(error.contains("550")) << error.toStdString();
    // A refused change leaves the client's own record of its folder as it was.
    EXPECT_EQ(ftp.currentFolder(), "");
    EXPECT_FALSE(ftp.upload(QStringLiteral("/nonexistent/x.zip"), QStringLiteral("x.zip"), false, &error));
    EXPECT_TRUE(error.contains("x.zip"));
    // A file in the way of a folder is no folder.
    QFile blocker(server.root() + "/taken");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // MKD is refused because the name exists, and changing into it fails too, so this does not
    // count as already there.
    EXPECT_FALSE(ftp.makeFolder(QStringLiteral("taken"), &error));
    EXPECT_TRUE(error.contains("taken"));
    // Nothing listens: a connection failure, reported.
    FtpAccount closed = accountFor(server);
    server.stop();
    FtpClient gone(closed);
    EXPECT_FALSE(gone.connect(&error));
    EXPECT_FALSE(error.isEmpty());
}
