// The HTTP client against a real server on 127.0.0.1: fetch, streamed download with progress,
// cancel and refusal, multipart upload of file ranges.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "test_servers.h"
#include "platform/net/curl_util.h"
#include "platform/net/http_client.h"

namespace {

// Each byte depends on its position, so data read from a wrong offset shows up as a mismatch. The
// i / 7 term breaks the 256-byte cycle that i * 131 alone would have; the sequence now repeats
// after 1792 bytes. Example: index 2 gives 262 & 0xFF = 6, index 7 gives (917 + 1) & 0xFF = 150.
// Offsets under test should not be multiples of 1792, or a read from the start would look the
// same.
QByteArray pattern(qint64 size)
{
    // The loop writes every byte, so nothing uninitialized is left to read.
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 7) & 0xFF);
    return b;
}

// Must return void, because ASSERT_TRUE leaves the function with a plain return. A failed open
// therefore ends only this helper, and the calling test runs on. The file is flushed and closed
// when f goes out of scope, before a server or client reads it.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Hidden files are listed too, so a leftover partial file with a dot name would also fail the
// checks built on this.
QStringList filesIn(const QString &dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

} // namespace

TEST(HttpClient, FetchSendsHeadersAndReturnsStatusAndBody)
{
    HttpTestServer server;
    // The route key is the method and the bare path: the request below adds ?x=1 and still
    // matches. Status 201 rather than 200 shows that the server's own code is passed through.
    server.setRoutes(QJsonObject{{"GET /a", QJsonObject{{"status", 201}, {"body", "你好"}}}});
    HttpRequest r;
    r.url = server.base() + "/a?x=1";
    r.headers = {"Accept-Language: zh-CN"};
    r.userAgent = "Tester/1";
    const HttpReply reply = httpFetch(r);
    ASSERT_TRUE(reply.completed) << reply.error.toStdString();
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(QString::fromUtf8(reply.body), QStringLiteral("你好"));
    // value(0) gives an empty object when nothing was logged, so the checks below fail instead of
    // reading past the end of the list.
    const QJsonObject logged = server.requests().value(0);
    EXPECT_EQ(logged["query"].toObject()["x"].toString(), "1");
    EXPECT_EQ(logged["headers"].toObject()["accept-language"].toString(), "zh-CN");
    EXPECT_EQ(logged["headers"].toObject()["user-agent"].toString(), "Tester/1");
}

TEST(HttpClient, DownloadStreamsToFileWithProgress)
{
    QTemporaryDir root;
    const QByteArray data = pattern(300000);
    writeFile(root.filePath("big.bin"), data);
    HttpTestServer server(root.path());
    // The same bytes served in pieces: 300000 bytes in chunks of 65536 make four full chunks and a
    // last one of 37856, hence the minimum of 5 steps expected below.
    server.setRoutes(QJsonObject{{"GET /slow.bin", QJsonObject{{"file", root.filePath("big.bin")}, {"chunk", 65536}, {"chunk_delay", 0.02}}}});
    QTemporaryDir out;
    // The first name has no route and comes straight from the server's root directory. Both rounds
    // write to the same target, so the second also shows that a finished download replaces an
    // existing file.
    for (const char *name : {"/big.bin", "/slow.bin"}) {
        HttpRequest r;
        r.url = server.base() + name;
        QList<QPair<qint64, qint64>> steps;
        r.progress = [&](qint64 done, qint64 total) { steps.append({done, total}); };
        const QString target = out.filePath("got.bin");
        const HttpReply reply = httpDownload(r, target, data.size());
        ASSERT_TRUE(reply.completed) << reply.error.toStdString();
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), data);
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps.last(), qMakePair(qint64(data.size()), qint64(data.size())));
        // Strictly greater: a progress call that repeats the previous count would fail here.
        for (int i = 1; i < steps.size(); ++i)
            EXPECT_GT(steps[i].first, steps[i - 1].first);
        if (QByteArray(name) == "/slow.bin") {
            EXPECT_GE(steps.size(), 5); // one step per received block
        }
    }
    EXPECT_EQ(filesIn(out.path()), QStringList{"got.bin"});
}

TEST(HttpClient, RefusedOrCancelledDownloadLeavesNoFile)
{
    QTemporaryDir root;
    const QByteArray data = pattern(200000);
    writeFile(root.filePath("f.bin"), data);
    HttpTestServer server(root.path());
    // The first route announces 300000 bytes for a file of 200000, so the transfer ends 100000
    // bytes short. The second needs 20 chunks of 10000, which leaves plenty still to come when the
    // cancel is raised.
    server.setRoutes(QJsonObject{
        {"GET /short.bin", QJsonObject{{"file", root.filePath("f.bin")}, {"length", 300000}}},
        {"GET /slow.bin", QJsonObject{{"file", root.filePath("f.bin")}, {"chunk", 10000}, {"chunk_delay", 0.2}}},
    });
    QTemporaryDir out;
    const QString target = out.filePath("x.bin");
    // An expected size of -1 means that the caller doesn't know the size. The cancel flag both
    // triggers the cancelling and states what reply.cancelled must be.
    struct Case
    {
        const char *path;
        qint64 expected;
        bool cancel;
    };
    // Four ways to fail: a path that isn't there, a size one byte off the real 200000, a body
    // shorter than announced, and a cancel midway.
    for (const Case &c : {Case{"/missing.bin", -1, false}, Case{"/f.bin", 199999, false},
                          Case{"/short.bin", -1, false}, Case{"/slow.bin", -1, true}}) {
        SCOPED_TRACE(c.path);
        // Declared inside the loop so each case starts uncancelled. The request holds only a
        // pointer to it, so it must outlive the download call.
        std::atomic_bool cancel{false};
        HttpRequest r;
        r.url = server.base() + c.path;
        r.cancel = &cancel;
        int blocks = 0;
        // The flag is raised from within the transfer, at the second progress call, so some data
        // has already arrived by then.
        r.progress = [&](qint64, qint64) {
            if (c.cancel && ++blocks == 2)
                cancel = true;
        };
        const HttpReply reply = httpDownload(r, target, c.expected);
        EXPECT_FALSE(reply.completed);
        EXPECT_EQ(reply.cancelled, c.cancel);
        EXPECT_FALSE(reply.error.isEmpty());
        EXPECT_TRUE(filesIn(out.path()).isEmpty()) << filesIn(out.path()).join(",").toStdString();
    }
    // An older file of the name survives a failed download untouched.
    writeFile(target, "old");
    HttpRequest r;
    r.url = server.base() + "/missing.bin";
    EXPECT_FALSE(httpDownload(r, target).completed);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
}

TEST(HttpClient, PostFormStreamsFileRanges)
{
    QTemporaryDir dir;
    const QByteArray data = pattern(1000000);
    writeFile(dir.filePath("src.bin"), data);
    HttpTestServer server;
    HttpRequest r;
    r.url = server.base() + "/up?method=upload";
    qint64 lastSent = 0, lastTotal = 0;
    r.progress = [&](qint64 done, qint64 total) {
        lastSent = done;
        lastTotal = total;
    };
    // Sends bytes 400000 to 649999 of the source; the last argument is the file name the server is
    // told.
    const HttpReply reply = httpPostForm(
        r, {HttpFormField::text("path", "/a/数据.zip"), HttpFormField::file("file", dir.filePath("src.bin"), 400000, 250000, "T_BlockList1")});
    ASSERT_TRUE(reply.completed) << reply.error.toStdString();
    EXPECT_EQ(reply.status, 404); // no route: the server's answer, not a failure of the client
    const QJsonObject logged = server.requests().value(0);
    EXPECT_EQ(logged["method"].toString(), "POST");
    EXPECT_EQ(logged["fields"].toObject()["path"].toString(), QStringLiteral("/a/数据.zip"));
    const QJsonObject file = logged["files"].toObject()["file"].toObject();
    EXPECT_EQ(file["filename"].toString(), "T_BlockList1");
    EXPECT_EQ(file["size"].toInt(), 250000);
    EXPECT_EQ(file["md5"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(data.mid(400000, 250000), QCryptographicHash::Md5).toHex()));
    // The total covers the whole multipart body, including the text field and the part headers, so
    // it exceeds the 250000 bytes of the range.
    EXPECT_GT(lastTotal, 250000);
    EXPECT_EQ(lastSent, lastTotal);

    // Sent again after a redirect that keeps the method: the range is read again from its start.
    server.setRoutes(QJsonObject{{"POST /moved", QJsonObject{{"status", 307}, {"headers", QJsonObject{{"Location", "/up"}}}}}});
    // The copy keeps the progress callback, which refers to the local counters above; they are
    // still in scope.
    HttpRequest moved = r;
    moved.url = server.base() + "/moved";
    ASSERT_TRUE(httpPostForm(moved, {HttpFormField::file("file", dir.filePath("src.bin"), 400000, 250000)}).completed);
    // The log holds the first upload, the post to /moved and the repeated post to /up, so the
    // redirected one is at index 2.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[2]["path"].toString(), "/up");
    EXPECT_EQ(server.requests()[2]["files"].toObject()["file"].toObject()["md5"].toString(), file["md5"].toString());
    // Emptied so that the last check sees only what the refused upload might have sent.
    server.clearRequests();

    // A range beyond the file's end is refused before anything is sent.
    const HttpReply beyond = httpPostForm(r, {HttpFormField::file("file", dir.filePath("src.bin"), 900000, 200000)});
    EXPECT_FALSE(beyond.completed);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClient, ErrorsNeverCarryTheAddress)
{
    HttpRequest r;
    // Port 1: nothing listens there, and no other test's server can take it.
    r.url = QStringLiteral("http://127.0.0.1:1/oauth/2.0/token?client_secret=S3CRET&code=C0DE");
    r.connectTimeoutMs = 2000;
    // Both a plain fetch and a form post are tried, since each must keep the query's values out of
    // its error text.
    for (const HttpReply &reply : {httpFetch(r), httpPostForm(r, {HttpFormField::text("a", "b")})}) {
        EXPECT_FALSE(reply.completed);
        EXPECT_FALSE(reply.error.isEmpty());
        EXPECT_FALSE(reply.error.contains("S3CRET"));
        EXPECT_FALSE(reply.error.contains("C0DE"));
    }
}

TEST(HttpClient, RedirectsNeverLeadFromHttpsBackToHttp)
{
    // Lets the client accept the test server's certificate. The setting outlives this test unless
    // it is reset at the end, so the body uses only EXPECT checks: a failing ASSERT would return
    // before the reset.
    net::setCaFile(TestServerCertificate());
    HttpTestServer plain;
    HttpTestServer secure(QString(), HttpTestServer::Https);
    // A target such as "/file" stays on the server that sent the redirect; a full address switches
    // server and scheme.
    auto moved = [](const QString &to) { return QJsonObject{{"status", 302}, {"headers", QJsonObject{{"Location", to}}}, {"body", ""}}; };
    const QJsonObject file{{"body", "upgrader"}};
    plain.setRoutes(QJsonObject{{"GET /file", file}, {"GET /to-plain", moved("/file")},
                                {"GET /to-secure", moved(secure.base() + "/file")},
                                {"GET /round-trip", moved(secure.base() + "/back")}});
    secure.setRoutes(QJsonObject{{"GET /file", file}, {"GET /to-secure", moved("/file")},
                                 {"GET /to-plain", moved(plain.base() + "/file")},
                                 {"GET /back", moved(plain.base() + "/file")}});
    // "followed" is the expected outcome for all three client calls below. In the last case the
    // first hop, plain to secure /back, is allowed, and the second, back to plain /file, must be
    // refused.
    const struct { const char *name; const HttpTestServer &server; const char *path; bool followed; } cases[] = {
        {"https to https", secure, "/to-secure", true},
        {"https to http", secure, "/to-plain", false},
        {"http to http (a plant's own network)", plain, "/to-plain", true},
        {"http to https", plain, "/to-secure", true},
        {"http to https and back to http", plain, "/round-trip", false},
    };
    QTemporaryDir out;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own log, since an earlier case that was allowed to reach /file on
        // this server would fail the check at the end.
        plain.clearRequests();
        HttpRequest r;
        r.url = c.server.base() + c.path;
        const HttpReply fetched = httpFetch(r);
        EXPECT_EQ(fetched.completed, c.followed) << fetched.error.toStdString();
        EXPECT_EQ(fetched.body == "upgrader", c.followed);
        const QString target = out.filePath("file.bin");
        const HttpReply saved = httpDownload(r, target);
        EXPECT_EQ(saved.completed, c.followed) << saved.error.toStdString();
        EXPECT_EQ(filesIn(out.path()), c.followed ? QStringList{"file.bin"} : QStringList{});
        // Clears the directory for the next case, whose listing must be empty if its redirect is
        // refused.
        QFile::remove(target);
        QByteArray body;
        QString error;
        // The third way in, which reports through a bool and an error text; the exact refusal text
        // is checked on this one.
        EXPECT_EQ(httpGet(r.url, {}, 3000, 10000, &body, &error) && body == "upgrader", c.followed) << error.toStdString();
        if (!c.followed) {
            EXPECT_EQ(error, "refused a redirect from https to plain http");
            // The plain server never saw the request the secure one sent on.
            for (const QJsonObject &req : plain.requests())
                EXPECT_NE(req["path"].toString(), "/file");
        }
    }
    net::setCaFile(QString());
}

TEST(HttpClient, RepliesReadIntoMemoryStopAtTheCap)
{
    // A server that sends more than a text reply can be: the transfer stops at the cap with a
    // reason instead of filling the memory; one just under the cap is read whole.
    QTemporaryDir root;
    // One byte over the cap and exactly at it: the limit itself is still accepted.
    writeFile(root.filePath("huge.bin"), pattern(net::kMaxReplyInMemory + 1));
    writeFile(root.filePath("fits.bin"), pattern(net::kMaxReplyInMemory));
    HttpTestServer server(root.path());
    server.setRoutes(QJsonObject{{"GET /huge", QJsonObject{{"file", root.filePath("huge.bin")}}},
                                 {"GET /fits", QJsonObject{{"file", root.filePath("fits.bin")}}}});

    HttpRequest r;
    r.url = server.base() + "/huge";
    const HttpReply reply = httpFetch(r);
    EXPECT_FALSE(reply.completed);
    EXPECT_EQ(reply.error, net::replyTooLargeText());
    // Part of the body may remain after the refusal, but never more than the cap.
    EXPECT_LE(reply.body.size(), net::kMaxReplyInMemory);

    QByteArray body;
    QString error;
    // The same limit must hold for httpGet as for httpFetch, with the same error text.
    EXPECT_FALSE(httpGet(server.base() + "/huge", {}, 3000, 20000, &body, &error));
    EXPECT_EQ(error, net::replyTooLargeText());

    ASSERT_TRUE(httpGet(server.base() + "/fits", {}, 3000, 20000, &body, &error)) << error.toStdString();
    EXPECT_EQ(body.size(), net::kMaxReplyInMemory);
    r.url = server.base() + "/fits";
    EXPECT_TRUE(httpFetch(r).completed);
}
