// The backup's send-out against real servers on 127.0.0.1: the mails as received, the FTP
// steps as the server logged them, every failure with its text, and the backup's own call.
#include <QJsonArray>
#include <QJsonObject>

#include "core/bak_cfg.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/text_routines.h"
#include "log_reader.h"
#include "maintenance/backup_data.h"
#include "maintenance/backup_sendout.h"
#include "maintenance_fixture.h"
#include "platform/files/ini_file.h"
#include "wait_for.h"
#include "test_servers.h"

using namespace mainttest;

namespace {

// The mail body check compares the whole text, so this must match the separator line of the mail
// exactly, all 140 dashes.
const QString Rule = QString(140, '-');

// Settings for one local mail server, with the port taken from the running server instead of a
// fixed one. The failure test searches the error log for the password set here, so changing it
// means changing that check too.
BakCfgFields mailCfg(const SmtpTestServer &server, const QString &to = QStringLiteral("boss@example.com"))
{
    BakCfgFields c;
    c.E_flag = 1;
    c.E_host = QStringLiteral("127.0.0.1");
    c.E_port = server.port();
    c.E_username = QStringLiteral("sender@example.com");
    c.E_password = QStringLiteral("secret");
    c.E_rcvname = to;
    return c;
}

// The default folder name is not ASCII, so the command logs and the files on the server also show
// how such a name travels. A test that passes "a/b" gets a nested folder instead.
BakCfgFields ftpCfg(const FtpTestServer &server, const QString &folder = QStringLiteral("备份"))
{
    BakCfgFields c;
    c.F_flag = 1;
    c.F_host = QStringLiteral("127.0.0.1");
    c.F_port = server.port();
    c.F_username = QStringLiteral("ftpuser");
    c.F_password = QStringLiteral("ftpsecret");
    c.F_folder = folder;
    return c;
}

// The bytes depend only on their position (0, 16, 32, 49, ...), so a test can build the expected
// content again instead of keeping a copy, and a shorter pattern is the beginning of a longer one.
QByteArray pattern(qint64 n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char((i * 131) >> 3);
    return b;
}

struct SendOut : ::testing::Test
{
    AppWithModule m;
    // The member m is constructed before this body runs, so the name set here is the one in force
    // during the test. It is expected as the sender's name and in the greetings.
    SendOut() { CompanyName = QStringLiteral("澄枫混凝土有限公司"); }
};

} // namespace

TEST_F(SendOut, BackupMailAndTestMailArriveAsWritten)
{
    SmtpTestServer server;
    ASSERT_GT(server.port(), 0);
    const QString archive = m.app.file("自动备份数据/12.1_管理员_退出备份_20261212080000.zip");
    writeFile(archive, pattern(300000));
    // Two addresses: both receive the one mail.
    const BakCfgFields cfg = mailCfg(server, QStringLiteral("a@example.com,b@example.com"));
    // The list is flat, three strings per file: a blank here, the archive's path, then the name
    // the attachment gets. The last argument 1 sends a backup; 0 with an empty list sends the test
    // message.
    EXPECT_EQ(SendBakMail(cfg, {QString(), archive, "12.1.zip"}, 1), QString());
    EXPECT_EQ(SendBakMail(cfg, {}, 0), QString());

    const QStringList msgs = server.messages();
    ASSERT_EQ(msgs.size(), 2);
    const QJsonObject backup = SmtpTestServer::parse(msgs[0]);
    EXPECT_EQ(backup["subject"].toString(), "澄枫数据备份_12.1_" + QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(backup["from_name"].toString(), CompanyName);
    EXPECT_EQ(backup["from_addr"].toString(), "sender@example.com");
    EXPECT_EQ(backup["envelope_to"].toString(), "<a@example.com>,<b@example.com>");
    EXPECT_EQ(backup["body"].toString(),
              QStringList({CompanyName + "，您好：", "以下是备份文件说明。", Rule,
                           "备份路径：" + QFileInfo(archive).absolutePath(),
                           "备份名称：12.1_管理员_退出备份_20261212080000.zip", "附件名称：12.1.zip", Rule})
                  .join("\r\n"));
    const QJsonArray att = backup["attachments"].toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_EQ(att[0].toObject()["filename"].toString(), "12.1.zip");
    EXPECT_EQ(att[0].toObject()["size"].toInt(), 300000);

    const QJsonObject test = SmtpTestServer::parse(msgs[1]);
    EXPECT_EQ(test["subject"].toString(), "澄枫数据备份_验证邮件");
    EXPECT_TRUE(test["attachments"].toArray().isEmpty());
    EXPECT_TRUE(test["body"].toString().startsWith(CompanyName + "，您好：\r\n这是一封来自澄枫软件数据备份测试"));
}

TEST_F(SendOut, MailFailuresAreTextsAndLoggedWithoutThePassword)
{
    // Each mode gets a fresh server, so the check for no accepted mail concerns that attempt
    // alone.
    for (const char *mode : {"badpass", "refuse", "nologin"}) {
        SCOPED_TRACE(mode);
        SmtpTestServer server(QString::fromLatin1(mode));
        const QString result = SendBakMail(mailCfg(server, "refused@example.com"), {}, 0);
        EXPECT_TRUE(result.startsWith("验证失败！\r\n原因：")) << result.toStdString();
        // A text ending in this label would have named no cause after it.
        EXPECT_FALSE(result.endsWith("详细信息："));
        EXPECT_TRUE(server.messages().isEmpty());
    }
    const QString log = readTodayErrorLog();
    // One entry per mode. The log is read after the loop, so the password check covers all three
    // failures.
    EXPECT_EQ(log.count("S_10001"), 3);
    EXPECT_FALSE(log.contains("secret"));
}

// The expected steps are one STOR, then one APPE for each MiB begun: 2097152 bytes give two,
// 1048577 bytes also give two (the second for a single byte), and an empty file gives none.
TEST_F(SendOut, FtpUploadMakesTheFolderOnceAndSendsMiBParts)
{
    FtpTestServer server;
    ASSERT_GT(server.port(), 0);
    const QString exact = m.app.file("a.zip"), empty = m.app.file("empty.zip");
    writeFile(exact, pattern(2 * 1048576));
    writeFile(empty, QByteArray());
    // The missing file stands between two good ones, so the later STOR of empty.zip proves that
    // the upload goes on after it.
    const QStringList list = {QString(), exact, "12.1.zip", QString(), m.app.file("missing.zip"), "12.1.zip",
                              QString(), empty, "12.1.zip"};
    // The number is the path's index in the flat list: the second group starts at 3, so its path
    // is at 4.
    EXPECT_EQ(UploadToFtp(ftpCfg(server), list, 1), "序号4：上传图文失败！原始图文不存在！");
    // ("CWD /": the client's way back to the login folder before it goes into another one.)
    EXPECT_EQ(server.steps(),
              QStringList({"USER ftpuser", "PASS ***", "FEAT", "OPTS UTF8 ON", "OPTS UTF-8 NLST", "NLST", "MKD 备份",
                           "CWD /", "CWD 备份", "STOR a.zip", "APPE a.zip", "APPE a.zip", "STOR empty.zip", "QUIT"}));
    EXPECT_EQ(readFile(server.root() + "/备份/a.zip"), pattern(2 * 1048576));
    EXPECT_TRUE(QFile::exists(server.root() + "/备份/empty.zip"));

    // The folder is there now: no MKD; a file sent again replaces the old one.
    writeFile(exact, pattern(1048577));
    // Without this the steps of the first upload would still be in the log and the exact
    // comparison below would fail.
    server.clearLog();
    EXPECT_EQ(UploadToFtp(ftpCfg(server), {QString(), exact, "12.1.zip"}, 1), QString());
    EXPECT_EQ(server.steps(), QStringList({"USER ftpuser", "PASS ***", "FEAT", "OPTS UTF8 ON", "OPTS UTF-8 NLST",
                                           "NLST", "CWD /", "CWD 备份", "STOR a.zip", "APPE a.zip", "APPE a.zip", "QUIT"}));
    // The new content is shorter than the 2 MiB sent before, so equality also shows that nothing
    // of the old file is left behind or appended to.
    EXPECT_EQ(readFile(server.root() + "/备份/a.zip"), pattern(1048577));
}

TEST_F(SendOut, FtpTestFileAndFailures)
{
    FtpTestServer server(QStringLiteral("noutf8"));
    // Neither folder level is prepared by the test, and the empty list with 0 makes the upload
    // send its own test file.
    EXPECT_EQ(UploadToFtp(ftpCfg(server, "a/b"), {}, 0), QString());
    const QString text = QString::fromUtf8(readFile(server.root() + "/a/b/" + FtpTestFileName()));
    // Nothing of the test stays in the program folder.
    EXPECT_EQ(QDir(m.app.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .filter(QRegularExpression("ftp")), QStringList());
    EXPECT_TRUE(text.startsWith(CompanyName + "，您好：\r\n这是一份来自澄枫软件数据备份测试，备份数据将上传到您的ftp服务器上。\r\n"
                                              "请注意当数据备份文件过大时可能会发送不成功，请手动上传到您的ftp服务器上！\r\n"
                                              + QDate::currentDate().toString("yyyy-MM-dd")));
    EXPECT_EQ(FtpTestFileName(), "澄枫数据备份_ftp服务器验证文件.txt");
    EXPECT_FALSE(server.steps().join("|").contains("OPTS")); // no UTF8 feature, no OPTS

    BakCfgFields wrong = ftpCfg(server);
    wrong.F_password = QStringLiteral("bad-PW-9");
    const QString test = UploadToFtp(wrong, {}, 0);
    EXPECT_TRUE(test.startsWith("验证失败！\r\n原因：") && test.contains("530")) << test.toStdString();
    // The login fails before any file is looked at: the named file is not in the program folder,
    // yet the answer carries number 0 and not the file's own index 1.
    const QString backup = UploadToFtp(wrong, {QString(), m.app.file(FtpTestFileName()), "12.1.zip"}, 1);
    EXPECT_TRUE(backup.startsWith("序号0：上传图文失败！详细信息：")) << backup.toStdString();
    const QString log = readTodayErrorLog();
    // One entry for each of the two refused logins; the successful upload above adds none.
    EXPECT_EQ(log.count("S_10008"), 2);
    EXPECT_FALSE(log.contains("bad-PW-9"));
    EXPECT_FALSE(test.contains("bad-PW-9"));
}

TEST_F(SendOut, EveryRefusedFileIsToldAndTheOthersAreStillSent)
{
    FtpTestServer server(QStringLiteral("readonly"));
    const QString a = m.app.file("a.zip"), b = m.app.file("b.zip");
    writeFile(a, pattern(10));
    writeFile(b, pattern(20));
    const QString result = UploadToFtp(ftpCfg(server), {QString(), a, "12.1.zip", QString(), b, "12.1.zip"}, 1);
    // The paths are at indexes 1 and 4, and each refusal must carry the server's 550 reply, in
    // list order within one text.
    EXPECT_TRUE(QRegularExpression("^序号1：上传失败！详细信息：.*550.*序号4：上传失败！详细信息：.*550").match(result).hasMatch())
        << result.toStdString();
    EXPECT_EQ(server.steps().filter(QRegularExpression("^STOR ")), QStringList({"STOR a.zip", "STOR b.zip"}));
    // Refused files are logged under a code of their own, one entry each, apart from the S_10008
    // of a failed login.
    EXPECT_EQ(readTodayErrorLog().count("S_10009"), 2);
}

TEST_F(SendOut, BackupSendsByMailThenFtpAndRetriesAFailureOnce)
{
    SmtpTestServer smtp(QStringLiteral("badpass"));
    FtpTestServer ftp;
    HttpTestServer disk;
    {
        // The disk addresses must be saved before the backup runs, so that its requests go to the
        // local server.
        IniFile ini(AppPath + "/config.ini");
        for (const char *key : {"NetdiskTokenHost", "NetdiskFileHost", "NetdiskUploadHost"})
            ini.writeString("Net_Cfg", key, disk.base());
        ini.save();
    }
    BakCfgFields cfg = mailCfg(smtp);
    cfg.B_N_flag = 1;
    cfg.B_N_code = QStringLiteral("c0de");
    const BakCfgFields f = ftpCfg(ftp);
    // One settings object now has all three targets switched on; only the mail server is set to
    // refuse.
    cfg.F_flag = f.F_flag, cfg.F_host = f.F_host, cfg.F_port = f.F_port, cfg.F_username = f.F_username;
    cfg.F_password = f.F_password, cfg.F_folder = f.F_folder;
    cfg.B_print0 = 0;
    QStringList attachments;
    // The result is empty although the mail is refused: a failed send-out does not turn a finished
    // backup into a failed one.
    EXPECT_EQ(BackupDataWith(cfg, attachments, 0, QDateTime::currentDateTime(), QString()), QString());
    ASSERT_EQ(attachments.size(), 3);
    EXPECT_EQ(attachments[2], "12.1.zip");
    // The refused mail was tried twice; the FTP upload went on all the same.
    EXPECT_EQ(smtp.commands().filter(QRegularExpression("^AUTH ")).size(), 2);
    EXPECT_EQ(readFile(ftp.root() + "/备份/" + QFileInfo(attachments[1]).fileName()), readFile(attachments[1]));
    // The cloud disk took the archive too, and its new token is the data module's for the
    // next backup of this run.
    QStringList diskSteps;
    for (const QJsonObject &r : disk.requests())
        diskSteps << r["method"].toString() + " " + r["path"].toString();
    EXPECT_EQ(diskSteps.first(), "GET /oauth/2.0/token");
    EXPECT_EQ(diskSteps.last(), "POST /rest/2.0/xpan/file");
    // The token may reach the data module only after the backup has returned, so it is waited for.
    EXPECT_TRUE(waitFor([&] { return !Clt_DM1->B_N_access_token.isEmpty(); }));
    cfg.B_N_flag = 0;
    // Incomplete settings: that target is left out.
    cfg.F_folder.clear();
    ftp.clearLog();
    // The added second gives this backup a different time from the first, even when both calls
    // fall within one second.
    EXPECT_EQ(BackupDataWith(cfg, attachments, 0, QDateTime::currentDateTime().addSecs(1), QString()), QString());
    EXPECT_TRUE(ftp.commands().isEmpty());
}
