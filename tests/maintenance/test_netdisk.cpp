// Upload of backups to the cloud disk against a local HTTP server: the requests in order with
// their parts, the token's life, the failure texts, and no secret in any log or message.
#include <QCryptographicHash>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include "core/bak_cfg.h"
#include "test_servers.h"
#include "log_reader.h"
#include "maintenance/netdisk_upload.h"
#include "maintenance_fixture.h"
#include "platform/files/ini_file.h"
#include "read_only_path.h"

using namespace mainttest;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Byte i is (i * 7 + i / 4099) mod 256. The product alone repeats after 256 bytes, which would
// make the 4 MiB parts identical and hide a swapped or repeated part. The quotient shifts the
// pattern: byte 0 is 0x00, the first byte of the second part (4194304 / 4099 = 1023) is 0xFF and
// that of the third is 0xFE.
QByteArray pattern(qint64 size)
{
    // Left unfilled because the loop below writes each byte from 0 to size - 1.
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 4099) & 0xFF);
    return b;
}

QString md5(const QByteArray &b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex()); }

// A token date in the stored form, counted back from the current day, so the ages 27 and 28 stay
// on their sides of the refresh limit whenever the tests run.
QString today(int daysBack)
{
    return QDate::currentDate().addDays(-daysBack).toString("yyyy-MM-dd") + " 09:00:00";
}

// The program folder, its data module and a server the hosts of config.ini point at.
struct DiskFixture
{
    // Declared before the server and so built first. The constructor body needs both: the folder
    // for config.ini and the running server for its address.
    AppWithModule m;
    HttpTestServer server;
    DiskFixture()
    {
        IniFile ini(m.app.file("config.ini"));
        ini.writeString("Net_Cfg", "NetdiskTokenHost", server.base());
        // The slash at the end differs from the other two hosts on purpose of the check: the
        // expected request lines are the same, so joining host and path must not double it.
        ini.writeString("Net_Cfg", "NetdiskFileHost", server.base() + "/");
        ini.writeString("Net_Cfg", "NetdiskUploadHost", server.base());
        ini.save();
        Clt_DM1->B_N_flag = 1;
        Clt_DM1->B_N_code = "C0DE-42";
        Clt_DM1->B_N_folder = "db";
    }
    // One attachment takes three places in the list: an empty text, the path and a name. The paths
    // are thus at indexes 1, 4, 7 and so on, and the messages number an item by that index. The
    // remote name is taken from the path, not from the third entry. Calls append, so earlier files
    // stay in the list.
    QString addFile(const QString &name, const QByteArray &data)
    {
        const QString path = m.app.file(name);
        writeFile(path, data);
        Clt_DM1->AttachmentList << QString() << path << "12.1.zip";
        return path;
    }
    // Requests in order of arrival, in the form of the constants below. Tests compare the whole
    // list, so an extra, missing or reordered request fails as well.
    QStringList lines() const
    {
        QStringList out;
        for (const QJsonObject &r : server.requests())
            out << requestLine(r);
        return out;
    }
    // Opens config.ini anew at each call, so it shows what an upload has written to disk and not
    // what is held in Clt_DM1.
    QString ini(const QString &key) const
    {
        return IniFile(m.app.file("config.ini")).readString("Baidu_NetDisk_Cfg", key);
    }
};

// Method, path and, where there is one, the "method" parameter. Other query parameters, the
// secrets among them, are not part of these lines and are checked on the request itself. The later
// tests also use the constants as route keys for the test server.
const QString kToken = "GET /oauth/2.0/token";
const QString kPre = "POST /rest/2.0/xpan/file?method=precreate";
const QString kPart = "POST /rest/2.0/pcs/superfile2?method=upload";
const QString kCreate = "POST /rest/2.0/xpan/file?method=create";

} // namespace

TEST(Netdisk, UploadsInFourMebibytePartsWithTheRequestsInOrder)
{
    struct Case
    {
        qint64 size;
        QList<qint64> parts;
    };
    // 9 MiB ends in a shorter part, 8 MiB is an exact multiple and must not produce an empty third
    // part, and 1000 bytes make a single part smaller than the unit.
    for (const Case &c : {Case{9 * MiB, {4 * MiB, 4 * MiB, 1 * MiB}}, Case{8 * MiB, {4 * MiB, 4 * MiB}},
                          Case{1000, {1000}}}) {
        SCOPED_TRACE(c.size);
        DiskFixture f;
        const QByteArray data = pattern(c.size);
        f.addFile("12.1_管理员_退出备份_20240515093000.zip", data);
        // An empty answer means success. The argument 1 sends what is in AttachmentList; 0, used
        // further down, makes the test file and replaces the list with it.
        EXPECT_EQ(UploadToNetdisk(1), QString());

        QStringList expected{kToken, kPre};
        for (int i = 0; i < c.parts.size(); ++i)
            expected << kPart;
        expected << kCreate;
        // An assertion that stops the test, because the indexes below rely on this exact count:
        // for 9 MiB, request 0 is the token, 1 the pre-create, 2 to 4 the parts and 5 the create.
        ASSERT_EQ(f.lines(), expected);
        const QList<QJsonObject> req = f.server.requests();

        const QJsonObject token = req[0]["query"].toObject();
        EXPECT_EQ(token["grant_type"].toString(), "authorization_code");
        EXPECT_EQ(token["code"].toString(), "C0DE-42");
        EXPECT_EQ(token["client_id"].toString(), NetdiskApplication().NetdiskAppKey);
        EXPECT_EQ(token["client_secret"].toString(), NetdiskApplication().NetdiskSecretKey);
        EXPECT_EQ(token["redirect_uri"].toString(), "oob");
        EXPECT_EQ(req[0]["headers"].toObject()["accept-language"].toString(), "zh-CN");

        const QString remote = QStringLiteral("/apps/澄枫云笺通/db/12.1_管理员_退出备份_20240515093000.zip");
        QStringList partMd5;
        // Hashes worked out here from the source bytes, independently of the uploader: for 9 MiB,
        // i = 2 takes 1 MiB from offset 8 MiB. They are compared both with the list announced in
        // pre-create and create and with what the server received for each part.
        for (int i = 0; i < c.parts.size(); ++i)
            partMd5 << md5(data.mid(i * 4 * MiB, c.parts[i]));
        const QString blockList = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(partMd5)).toJson(QJsonDocument::Compact));

        // The test server's token carries the grant type it was asked with, so this also tells
        // which way the token was obtained.
        EXPECT_EQ(req[1]["query"].toObject()["access_token"].toString(), "AT-authorization_code");
        const QJsonObject pre = req[1]["fields"].toObject();
        // The order is recorded in an array of its own because a QJsonObject sorts its keys and
        // cannot show the order in which the fields were sent.
        EXPECT_EQ(req[1]["order"].toArray().toVariantList(),
                  QVariantList({"path", "size", "isdir", "autoinit", "rtype", "block_list", "content-md5", "slice-md5"}));
        EXPECT_EQ(pre["path"].toString(), remote);
        EXPECT_EQ(pre["size"].toString(), QString::number(c.size));
        EXPECT_EQ(pre["isdir"].toString(), "0");
        EXPECT_EQ(pre["autoinit"].toString(), "1");
        EXPECT_EQ(pre["rtype"].toString(), "3");
        EXPECT_EQ(pre["block_list"].toString(), blockList);
        EXPECT_EQ(pre["content-md5"].toString(), md5(data));
        // The hash of the first 256 KiB. left() gives the whole content when the file is shorter,
        // so for the 1000-byte case it equals content-md5.
        EXPECT_EQ(pre["slice-md5"].toString(), md5(data.left(262144)));

        for (int i = 0; i < c.parts.size(); ++i) {
            const QJsonObject r = req[2 + i];
            const QJsonObject qy = r["query"].toObject();
            EXPECT_EQ(qy["access_token"].toString(), "AT-authorization_code");
            EXPECT_EQ(qy["type"].toString(), "tmpfile");
            EXPECT_EQ(qy["path"].toString(), remote);
            EXPECT_EQ(qy["uploadid"].toString(), "UPLOAD-1");
            // Part numbers count from 0, and so do the numbers in the failure messages.
            EXPECT_EQ(qy["partseq"].toString(), QString::number(i));
            const QJsonObject file = r["files"].toObject()["file"].toObject();
            EXPECT_EQ(file["size"].toInteger(), c.parts[i]);
            EXPECT_EQ(file["md5"].toString(), partMd5[i]);
            EXPECT_EQ(file["filename"].toString(), "T_BlockList" + QString::number(i));
        }

        const QJsonObject create = req.last()["fields"].toObject();
        EXPECT_EQ(req.last()["order"].toArray().toVariantList(),
                  QVariantList({"path", "size", "isdir", "rtype", "uploadid", "block_list", "mode"}));
        EXPECT_EQ(create["path"].toString(), remote);
        EXPECT_EQ(create["size"].toString(), QString::number(c.size));
        EXPECT_EQ(create["uploadid"].toString(), "UPLOAD-1");
        // Must be the same text as in the pre-create request, with the hashes in the order of the
        // parts.
        EXPECT_EQ(create["block_list"].toString(), blockList);
        EXPECT_EQ(create["mode"].toString(), "3");
        EXPECT_EQ(create["rtype"].toString(), "3");

        // The token is kept in memory and in config.ini.
        EXPECT_EQ(f.ini("B_N_access_token"), "AT-authorization_code");
        EXPECT_EQ(f.ini("B_N_refresh_token"), "RT-authorization_code");
        EXPECT_EQ(f.ini("B_N_expires_in"), "2592000");
        // Compared by day alone, as the time of the upload is not known to the test.
        EXPECT_EQ(f.ini("B_N_date_token").left(10), QDate::currentDate().toString("yyyy-MM-dd"));
        EXPECT_EQ(Clt_DM1->B_N_access_token, "AT-authorization_code");
        EXPECT_FALSE(QDir(f.m.app.file("B_N_BlockList")).exists()); // parts come from the file itself
    }
}

TEST(Netdisk, TokenIsRefreshedAtTwentyEightDaysAndKeptBefore)
{
    struct Case
    {
        QString dateToken;
        bool refresh;
        bool logged;
    };
    // The limit is hit from both sides: 27 days keeps the token, 28 refreshes it. A missing date
    // counts as due. A date that cannot be read does not: the old token goes on being used and the
    // matter is logged as S_10004.
    for (const Case &c : {Case{today(27), false, false}, Case{today(28), true, false}, Case{today(400), true, false},
                          Case{"", true, false}, Case{"soon", false, true}}) {
        SCOPED_TRACE(c.dateToken.toStdString());
        DiskFixture f;
        f.addFile("a.zip", "zip");
        Clt_DM1->B_N_access_token = "OLD-AT";
        Clt_DM1->B_N_refresh_token = "OLD-RT";
        Clt_DM1->B_N_date_token = c.dateToken;
        EXPECT_EQ(UploadToNetdisk(1), QString());
        const QList<QJsonObject> req = f.server.requests();
        ASSERT_FALSE(req.isEmpty());
        if (c.refresh) {
            ASSERT_EQ(requestLine(req[0]), kToken);
            const QJsonObject q = req[0]["query"].toObject();
            EXPECT_EQ(q["grant_type"].toString(), "refresh_token");
            EXPECT_EQ(q["refresh_token"].toString(), "OLD-RT");
            // The fixture has set a code as well, so this shows that the refresh takes precedence
            // over it once a token is held.
            EXPECT_FALSE(q.contains("code"));
            EXPECT_EQ(req[1]["query"].toObject()["access_token"].toString(), "AT-refresh_token");
            EXPECT_EQ(f.ini("B_N_refresh_token"), "RT-refresh_token");
        } else {
            EXPECT_EQ(requestLine(req[0]), kPre);
            EXPECT_EQ(req[0]["query"].toObject()["access_token"].toString(), "OLD-AT");
            // The old token was put in memory only. Finding none in config.ini shows that a token
            // that is kept is not written out again.
            EXPECT_EQ(f.ini("B_N_access_token"), "");
        }
        EXPECT_EQ(readTodayErrorLog().contains("S_10004"), c.logged);
    }
}

TEST(Netdisk, FailuresGiveTheirTextsAndStopWhereTheyShould)
{
    const QJsonObject md5Missing{{"request_id", 7}};
    // lines is the complete list of requests up to and including the step that fails, so a case
    // also proves that nothing was sent after it.
    struct Case
    {
        const char *name;
        QJsonObject routes;
        QString text;
        QStringList lines;
    };
    // mid(5) drops "POST " from the constants, and the loop below puts it back. A route with an
    // array answers successive requests in turn: in "part without md5" part 0 gets the usual reply
    // and part 1 the bad one, hence two kPart lines and a message about part 1.
    const QList<Case> cases = {
        {"token error", {{"GET /oauth/2.0/token", QJsonObject{{"status", 400}, {"body", QJsonObject{{"error", "invalid_grant"}, {"error_description", "bad code"}}}}}},
         "获取Token失败！详细信息：invalid_grant[bad code]", {kToken}},
        {"empty token", {{"GET /oauth/2.0/token", QJsonObject{{"body", QJsonObject{{"access_token", ""}}}}}},
         "获取Token失败！Token为空！", {kToken}},
        {"token not json", {{"GET /oauth/2.0/token", QJsonObject{{"body", "维护中"}}}}, "获取Token失败！详细信息：维护中", {kToken}},
        {"pre-create not json", {{kPre.mid(5), QJsonObject{{"body", "oops"}}}}, "序号1：预上传失败！详细信息：oops", {kToken, kPre}},
        {"no uploadid", {{kPre.mid(5), QJsonObject{{"body", QJsonObject{{"errno", -7}}}}}},
         "序号1：预上传解析uploadid失败！详细信息：{\"errno\":-7}", {kToken, kPre}},
        {"empty uploadid", {{kPre.mid(5), QJsonObject{{"body", QJsonObject{{"uploadid", ""}}}}}},
         "序号1：预上传获取uploadid失败！详细信息：{\"uploadid\":\"\"}", {kToken, kPre}},
        {"part without md5", {{kPart.mid(5), QJsonArray{QJsonObject{{"default", true}}, QJsonObject{{"body", md5Missing}}}}},
         "序号1：分片1上传解析md5失败！详细信息：{\"request_id\":7}", {kToken, kPre, kPart, kPart}},
        {"part with empty md5", {{kPart.mid(5), QJsonObject{{"body", QJsonObject{{"md5", ""}}}}}},
         "序号1：分片0上传获取md5失败！详细信息：{\"md5\":\"\"}", {kToken, kPre, kPart}},
        {"part not json", {{kPart.mid(5), QJsonObject{{"status", 500}, {"body", "busy"}}}},
         "序号1：分片0上传失败！详细信息：busy", {kToken, kPre, kPart}},
        {"create errno", {{kCreate.mid(5), QJsonObject{{"body", QJsonObject{{"errno", 31061}}}}}},
         "序号1：创建图文失败！详细信息：31061", {kToken, kPre, kPart, kPart, kCreate}},
        {"create not json", {{kCreate.mid(5), QJsonObject{{"body", "x"}}}},
         "序号1：创建图文失败！详细信息：x", {kToken, kPre, kPart, kPart, kCreate}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiskFixture f;
        // Routes are keyed without the method word: "POST /path?method=m" is what the server matches.
        QJsonObject routes;
        for (auto it = c.routes.begin(); it != c.routes.end(); ++it)
            routes.insert(it.key().startsWith("GET ") ? it.key() : "POST " + it.key(), it.value());
        f.server.setRoutes(routes);
        // 5 MiB make two parts, 4 MiB and 1 MiB. With one part, a failure in the second could not
        // be reached, and stopping after the first would look the same as going on.
        f.addFile("a.zip", pattern(5 * MiB));
        EXPECT_EQ(UploadToNetdisk(1), c.text);
        EXPECT_EQ(f.lines(), c.lines);
    }
}

TEST(Netdisk, MissingCodeOrFilesAndTheTestFile)
{
    DiskFixture f;
    Clt_DM1->B_N_code.clear();
    f.addFile("a.zip", "a");
    // With neither a token nor a code there is nothing to ask a token with, so the upload ends
    // before the first request. The attachment stays in the list and is sent by the next call.
    EXPECT_EQ(UploadToNetdisk(1), QStringLiteral("授权码为空，请重新输入！"));
    EXPECT_TRUE(f.server.requests().isEmpty());

    // A missing second file is named by its item number; the first is still sent.
    Clt_DM1->B_N_code = "C";
    // The list now has six entries. The path of the missing file is at index 4, which is the
    // number in the message below.
    Clt_DM1->AttachmentList << QString() << f.m.app.file("gone.zip") << "12.1.zip";
    EXPECT_EQ(UploadToNetdisk(1), QStringLiteral("序号4：上传图文失败！原始图文不存在！"));
    // The missing file leaves no trace here: not even a pre-create is sent for it.
    EXPECT_EQ(f.lines(), QStringList({kToken, kPre, kPart, kCreate}));

    // The settings dialog's test: the test file lands in the folder; an empty folder is the root.
    f.server.clearRequests();
    CompanyName = QStringLiteral("城北混凝土");
    Clt_DM1->B_N_folder.clear();
    // The upload above left a token behind. Without clearing it no token request would be made,
    // and the four requests and the grant type checked below would not come out.
    Clt_DM1->B_N_access_token.clear();
    EXPECT_EQ(UploadToNetdisk(0), QString());
    const QString testFile = f.m.app.file("澄枫数据备份_百度网盘验证文件.txt");
    // The list was replaced, not extended: a.zip and gone.zip are gone from it, and a test entry
    // has two places instead of three.
    EXPECT_EQ(Clt_DM1->AttachmentList, QStringList({"", testFile}));
    QFile tf(testFile);
    ASSERT_TRUE(tf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(tf.readAll()).startsWith(QStringLiteral("城北混凝土，您好：\r\n这是一份来自澄枫软件数据备份测试")));
    const QList<QJsonObject> req = f.server.requests();
    ASSERT_EQ(req.size(), 4);
    EXPECT_EQ(req[0]["query"].toObject()["grant_type"].toString(), "authorization_code");
    EXPECT_EQ(req[1]["fields"].toObject()["path"].toString(), QStringLiteral("/apps/澄枫云笺通/澄枫数据备份_百度网盘验证文件.txt"));

    // A test file that cannot be written fails the test with the reason, and nothing is sent.
    f.server.clearRequests();
    // A folder under the file's name makes writing fail without depending on permissions, which
    // may not bind the user running the tests.
    ASSERT_TRUE(QFile::remove(testFile) && QDir().mkdir(testFile));
    const QString refused = UploadToNetdisk(0);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("序号1：上传图文失败！详细信息："))) << refused.toStdString();
    // File content travels in the part requests, so the absence of kPart shows that no stale or
    // empty test file was uploaded.
    for (const QJsonObject &r : f.server.requests())
        EXPECT_NE(requestLine(r), kPart);
}

TEST(Netdisk, AuthorisationPageAndHostsFromSettings)
{
    // A bare program folder instead of DiskFixture, which would point the hosts at the local
    // server. The addresses are only compared here; no request goes out.
    TestAppDir app;
    const NetdiskHosts shipped = LoadNetdiskHosts(app.file("config.ini"));
    EXPECT_EQ(shipped.tokenHost, "https://openapi.baidu.com");
    EXPECT_EQ(shipped.fileHost, "https://pan.baidu.com");
    EXPECT_EQ(shipped.uploadHost, "https://d.pcs.baidu.com");
    const NetdiskApp &a = NetdiskApplication();
    EXPECT_EQ(NetdiskAuthorizeUrl(shipped), "https://openapi.baidu.com/oauth/2.0/authorize?response_type=code&client_id="
                                                + a.NetdiskAppKey + "&redirect_uri=oob&scope=basic,netdisk&device_id="
                                                + a.NetdiskAppId);
    // The address above is built from the same values it is compared with, so it would match even
    // if they were empty. The lengths rule that out.
    EXPECT_EQ(a.NetdiskAppId.size(), 8);
    EXPECT_EQ(a.NetdiskAppKey.size(), 32);
    EXPECT_EQ(a.NetdiskSecretKey.size(), 32);
}

TEST(Netdisk, SecretsNeverReachTheLogOrTheMessages)
{
    DiskFixture f;
    f.addFile("a.zip", pattern(100));
    const NetdiskApp &app = NetdiskApplication();
    // The uploader sends these values in the query of its requests, so an error text that quotes
    // the full address would carry them into the log or the message.
    const QStringList secrets{"C0DE-42", "OLD-AT", "OLD-RT", app.NetdiskSecretKey};
    // Port 1, where nothing listens: every step fails on the transport.
    const QString dead = QStringLiteral("http://127.0.0.1:1");
    IniFile ini(f.m.app.file("config.ini"));
    for (const char *key : {"NetdiskTokenHost", "NetdiskFileHost", "NetdiskUploadHost"})
        ini.writeString("Net_Cfg", key, dead);
    ini.save();

    QStringList results;
    results << UploadToNetdisk(1); // token by code
    Clt_DM1->B_N_access_token = "OLD-AT";
    Clt_DM1->B_N_refresh_token = "OLD-RT";
    // 30 days is past the limit of 28, so this upload tries to refresh. The date of one day below
    // keeps the token instead, and the third upload gets as far as the pre-create.
    Clt_DM1->B_N_date_token = today(30);
    results << UploadToNetdisk(1); // refresh
    Clt_DM1->B_N_date_token = today(1);
    results << UploadToNetdisk(1); // pre-create
    EXPECT_TRUE(results[0].startsWith(QStringLiteral("获取Token失败！详细信息：")));
    EXPECT_TRUE(results[2].startsWith(QStringLiteral("序号1：上传失败！详细信息：")));
    const QString log = readTodayErrorLog();
    // Shows that the failures did reach the log. Otherwise the checks for absence below would pass
    // on an empty log.
    EXPECT_TRUE(log.contains("S_10002"));
    EXPECT_TRUE(log.contains("S_10006"));
    for (const QString &s : secrets) {
        EXPECT_FALSE(log.contains(s)) << s.toStdString();
        for (const QString &r : results)
            EXPECT_FALSE(r.contains(s)) << s.toStdString();
    }
}

TEST(Netdisk, ATokenReplyThatIsNoTokenLeavesConfigIniAsItWas)
{
    // Written as it stands into a value, this would end the token's line and open another
    // [Net_Cfg] section with hosts chosen by the reply.
    const QString injected = "\r\n[Net_Cfg]\r\nUpdateSite=http://127.0.0.1:9/evil\r\nNetdiskTokenHost=http://127.0.0.1:9";
    struct Case
    {
        const char *name;
        QJsonObject reply;
    };
    // One bad token refuses the whole reply, even when the other is good. The line feed at the end
    // has a case of its own because a pattern closed with $ commonly lets a final line feed pass.
    const QList<Case> cases = {
        {"lines in the access token", {{"access_token", "AT" + injected}, {"refresh_token", "RT"}}},
        {"lines in the refresh token", {{"access_token", "AT"}, {"refresh_token", "RT" + injected}}},
        {"a line feed at the end", {{"access_token", "AT\n"}, {"refresh_token", "RT"}}},
        {"a unicode line separator", {{"access_token", QStringLiteral("AT\u2028[Net_Cfg]")}, {"refresh_token", "RT"}}},
        {"too long", {{"access_token", QString(1025, 'a')}, {"refresh_token", "RT"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiskFixture f;
        {
            IniFile ini(f.m.app.file("config.ini"));
            ini.writeString("Baidu_NetDisk_Cfg", "B_N_folder", "db");
            ini.writeString("Baidu_NetDisk_Cfg", "B_N_refresh_token", "KEPT-RT");
            // Saved before the bytes are read below, so the comparison covers a file that already
            // holds settings in the section a token would be written to.
            ASSERT_TRUE(ini.save());
        }
        QFile file(f.m.app.file("config.ini"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        // Closed so that the same QFile can be opened again after the upload and read from the
        // start; opening one that is still open fails.
        file.close();
        f.server.setRoutes({{"GET /oauth/2.0/token", QJsonObject{{"body", c.reply}}}});
        f.addFile("a.zip", "zip");
        EXPECT_EQ(UploadToNetdisk(1), QStringLiteral("获取Token失败！详细信息：服务器回复的Token含有Token不能有的字符或过长，未保存！"));
        EXPECT_EQ(f.lines(), QStringList({kToken}));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        EXPECT_TRUE(Clt_DM1->B_N_access_token.isEmpty());
        EXPECT_EQ(f.ini("B_N_refresh_token"), "KEPT-RT");
    }
    // The characters a token is made of pass.
    DiskFixture f;
    const QString token = "121.a-b_c~d+e/f=.Ab9";
    // The refresh token may be empty, unlike the access token, whose empty text is refused as a
    // failure.
    f.server.setRoutes({{"GET /oauth/2.0/token", QJsonObject{{"body", QJsonObject{{"access_token", token}, {"refresh_token", ""}}}}}});
    f.addFile("a.zip", "zip");
    EXPECT_EQ(UploadToNetdisk(1), QString());
    EXPECT_EQ(f.ini("B_N_access_token"), token);
}

// A number in a reply is read whole and within its range or refused with the member named,
// never converted on a guess; a token, an id or a digest that arrives as a number is refused.
TEST(Netdisk, NumbersInAReplyAreReadWholeOrRefusedByName)
{
    const QString tokenFail = "获取Token失败！详细信息：";
    const QString uploadFail = "序号1：上传失败！详细信息：";
    const QString good = R"({"access_token":"AT","refresh_token":"RT","expires_in":2592000})";
    // body is the reply as raw text, not a QJsonObject, since a number must reach the program
    // exactly as spelled. Near 7200 neighbouring doubles lie about 9e-13 apart, so
    // 7200.0000000000001 would already have become 7200 on the way.
    struct Case
    {
        const char *name;
        QString route, body, text;
    };
    // An empty text means the upload must succeed. Spelling does not matter as long as the value
    // is whole: 3.1061e4 is error 31061, -0.0e5 is zero and so no error, and a number given as
    // text is read too, with blanks around it ignored.
    const QList<Case> cases = {
        {"expires_in 1e300", kToken, R"({"access_token":"a","expires_in":1e300})",
         tokenFail + "回复中的“expires_in”超出范围（0至2147483647）：1e300"},
        // Checked on the text the server wrote, not on the double it reads as.
        {"expires_in a hair past whole", kToken, R"({"access_token":"a","expires_in":7200.0000000000001})",
         tokenFail + "回复中的“expires_in”不是整数：7200.0000000000001"},
        {"expires_in below zero", kToken, R"({"access_token":"a","expires_in":-1})",
         tokenFail + "回复中的“expires_in”超出范围（0至2147483647）：-1"},
        {"expires_in not whole", kToken, R"({"access_token":"a","expires_in":2.5})",
         tokenFail + "回复中的“expires_in”不是整数：2.5"},
        {"expires_in a word", kToken, R"({"access_token":"a","expires_in":"soon"})",
         tokenFail + "回复中的“expires_in”不是整数：soon"},
        {"access_token a number", kToken, R"({"access_token":1e300})", tokenFail + "回复中的“access_token”不是文本"},
        {"refresh_token a number", kToken, R"({"access_token":"a","refresh_token":42})",
         tokenFail + "回复中的“refresh_token”不是文本"},
        {"uploadid a number", kPre, R"({"uploadid":12345})", uploadFail + "回复中的“uploadid”不是文本"},
        {"md5 a number", kPart, R"({"md5":1e300})", uploadFail + "回复中的“md5”不是文本"},
        {"errno 1e300", kCreate, R"({"errno":1e300})",
         uploadFail + "回复中的“errno”超出范围（-2147483648至2147483647）：1e300"},
        {"errno 0.0000000000000000001", kCreate, R"({"errno":0.0000000000000000001})",
         uploadFail + "回复中的“errno”不是整数：0.0000000000000000001"},
        {"errno 3.1061e4", kCreate, R"({"errno":3.1061e4})", "序号1：创建图文失败！详细信息：31061"},
        {"errno 0.0e5", kCreate, R"({"errno":-0.0e5})", QString()},
        {"errno not whole", kCreate, R"({"errno":0.5})", uploadFail + "回复中的“errno”不是整数：0.5"},
        {"errno as text", kCreate, R"({"errno":"0"})", QString()},
        {"expires_in as text", kToken, R"({"access_token":"a","expires_in":" 7200 "})", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiskFixture f;
        QJsonObject routes{{c.route, QJsonObject{{"body", c.body}}}};
        // Cases aimed at a later step need a token first. For a token case this insert would
        // replace the very reply under test, as both have the same key.
        if (c.route != kToken)
            routes.insert(kToken, QJsonObject{{"body", good}});
        f.server.setRoutes(routes);
        f.addFile("a.zip", "zip");
        EXPECT_EQ(UploadToNetdisk(1), c.text);
        // A refused token reply leaves the settings as they were.
        if (c.route == kToken && !c.text.isEmpty()) {
            EXPECT_TRUE(Clt_DM1->B_N_access_token.isEmpty());
            EXPECT_EQ(f.ini("B_N_access_token"), QString());
        }
    }
    DiskFixture f;
    f.server.setRoutes({{kToken, QJsonObject{{"body", R"({"access_token":"a","expires_in":"7200"})"}}}});
    f.addFile("a.zip", "zip");
    EXPECT_EQ(UploadToNetdisk(1), QString());
    // The cases above check just the message; this one checks that the number given as text is
    // also what gets stored.
    EXPECT_EQ(f.ini("B_N_expires_in"), "7200");
}

// A server's text reaches the message cut to what a message box shows, in length and in lines;
// the error log holds it as far as a log entry goes (64 K characters).
TEST(Netdisk, AServersLongTextIsCutInTheMessageAndWholeInTheLog)
{
    // The two texts meet the two limits separately: this one is a single line of 1048576
    // characters, the other a short word followed by as many line breaks.
    const QString longText = QString(1 << 20, QLatin1Char('x'));
    const QString lineBreaks = "first" + QString(1 << 20, QLatin1Char('\n'));
    struct Case
    {
        const char *name;
        QString route;
        QJsonObject reply;
        QString head, whole;
    };
    const QList<Case> cases = {
        {"token page", kToken, {{"status", 503}, {"body", longText}}, "获取Token失败！详细信息：", longText},
        {"token error", kToken,
         {{"status", 400}, {"body", QJsonObject{{"error", "invalid_grant"}, {"error_description", lineBreaks}}}},
         "获取Token失败！详细信息：invalid_grant[first", "invalid_grant[" + lineBreaks + "]"},
        {"pre-create page", kPre, {{"body", lineBreaks}}, "序号1：预上传失败！详细信息：first", lineBreaks},
        {"part page", kPart, {{"status", 500}, {"body", longText}}, "序号1：分片0上传失败！详细信息：", longText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiskFixture f;
        // Starts the case with no log for the day, so the text found at the end was written by
        // this upload and not by an earlier case with the same content.
        QFile::remove(AppPath + "/ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
        f.server.setRoutes({{c.route, c.reply}});
        f.addFile("a.zip", "zip");
        const QString text = UploadToNetdisk(1);
        EXPECT_TRUE(text.startsWith(c.head)) << text.left(80).toStdString();
        EXPECT_TRUE(text.endsWith("……"));
        // The closing “……” is two characters, which leaves 500 for the server's text after the
        // head.
        EXPECT_LE(text.size(), c.head.size() + 502);
        // Nine breaks make ten lines at most.
        EXPECT_LE(text.count('\n'), 9);
        // Compared up to 60000 characters, which stays below the limit of a log entry, so the cut
        // made there does not matter.
        EXPECT_TRUE(readTodayErrorLog().contains(c.whole.left(60000)));
    }
}

// A token that config.ini cannot keep is not taken in memory either: the message says so.
TEST(Netdisk, ATokenConfigIniCannotKeepIsNotTaken)
{
    DiskFixture f;
    f.addFile("a.zip", "zip");
    // Comes after the fixture and addFile, which both write into this folder. Declared after f, it
    // is also destroyed before it.
    ReadOnlyPath folder(AppPath);
    if (!folder.ok())
        GTEST_SKIP() << "the program folder cannot be made read-only here";
    EXPECT_EQ(UploadToNetdisk(1), QStringLiteral("获取Token失败！详细信息：Token无法写入config.ini，请检查程序文件夹能否写入！"));
    EXPECT_TRUE(Clt_DM1->B_N_access_token.isEmpty());
    // The server did hand out a token, yet the upload stops there and does not use it for a
    // pre-create.
    EXPECT_EQ(f.lines(), QStringList({kToken}));
}

// A transfer that fails is told in the operator's words, naming the server; the client's own
// text goes to the error log only.
TEST(Netdisk, ATransferThatFailsIsToldInTheOperatorsWords)
{
    DiskFixture f;
    f.addFile("a.zip", pattern(100));
    const QString dead = QStringLiteral("http://127.0.0.1:1");
    const QString words = QStringLiteral("无法连接服务器，请检查网络连接！（服务器：127.0.0.1:1）");
    IniFile ini(f.m.app.file("config.ini"));
    ini.writeString("Net_Cfg", "NetdiskTokenHost", dead);
    ini.save();
    EXPECT_EQ(UploadToNetdisk(1), QStringLiteral("获取Token失败！详细信息：") + words);

    // A token held: the file steps meet the dead server.
    Clt_DM1->B_N_access_token = "AT";
    // A recent date keeps the token from being refreshed. The token host is still the dead one, so
    // a token request would fail earlier and with the other message.
    Clt_DM1->B_N_date_token = today(1);
    ini.writeString("Net_Cfg", "NetdiskFileHost", dead);
    ini.save();
    EXPECT_EQ(UploadToNetdisk(1), QStringLiteral("序号1：上传失败！详细信息：") + words);
    // A reply cut off before its announced length.
    ini.writeString("Net_Cfg", "NetdiskFileHost", f.server.base());
    ini.save();
    // Announces 100 bytes and closes after 5, so the client has a connection and the start of a
    // reply. That must be told as an interruption, not as a server that cannot be reached.
    f.server.setRoutes({{kPre, QJsonObject{{"body", R"({"uploadid":"U1"})"}, {"length", 100}, {"close_after", 5}}}});
    EXPECT_EQ(UploadToNetdisk(1), QStringLiteral("序号1：上传失败！详细信息：与服务器的通信中断，请检查网络连接！（服务器：")
                                      + QUrl(f.server.base()).authority() + QStringLiteral("）"));
    EXPECT_TRUE(readTodayErrorLog().contains(QStringLiteral("S_10002")));
}
