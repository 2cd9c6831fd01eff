/*
 * Checks fetching text over HTTP, bringing date text into one form, and MD5 digests of texts and
 * files. The HTTP tests talk to a small responder on a background thread, then look at the
 * returned body, the requests it kept and the error log. AppPath is pointed at a temporary folder
 * for each of these tests, so the log lines they count are their own. The date and digest tests
 * need neither the responder nor the fixture.
 */
#include <gtest/gtest.h>

#include "qt_print.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/net_text.h"
#include "test_servers.h"

namespace {

// A tiny HTTP responder on 127.0.0.1, one request per connection: "/redirect" sets a cookie
// and sends the client on to "/missing", which answers 404 with a body. Requests are kept.
class TinyHttpServer
{
public:
    TinyHttpServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero initialisation leaves the port at 0, which lets the system pick a free one;
        // getsockname reads it back for url().
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd_, 8) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            throw std::runtime_error("cannot start the test HTTP responder");
        port_ = ntohs(addr.sin_port);
        // The thread starts last, when the socket is listening and the port is known, because
        // run() uses the socket at once.
        thread_ = std::thread([this] { run(); });
    }
    ~TinyHttpServer()
    {
        // Stop, join, then close: the thread must be done with the descriptor before it is closed.
        // An idle thread notices the flag after one poll timeout, about 20 ms.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    QString url(const QString &path) const { return QString("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    // Returns a copy made under the lock, so a test can read it while the responder thread is
    // still running.
    std::vector<QByteArray> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void run()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The short timeout brings the loop back to the stop_ check; a blocking accept would
            // leave the destructor waiting in join.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0)
                continue;
            QByteArray request;
            char buf[4096];
            // Reads up to the blank line that ends the headers, since one recv may deliver only
            // part of them. A closed or failed connection ends the loop with whatever has arrived.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, n);
            }
            {
                // The request is stored before the answer goes out, so once HttpGet has returned a
                // body, requests() already holds it. The inner block releases the lock before the
                // sending.
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            // The second word of the request line is the path; value(1) gives an empty array if
            // there is none. MSG_NOSIGNAL keeps a client that hung up from ending the test process
            // with SIGPIPE.
            const QByteArray response = respond(request.split(' ').value(1));
            ::send(client, response.constData(), size_t(response.size()), MSG_NOSIGNAL);
            ::close(client);
        }
    }
    static QByteArray respond(const QByteArray &path)
    {
        if (path == "/redirect")
            return "HTTP/1.1 302 Found\r\nLocation: /missing\r\nSet-Cookie: sid=abc123; Path=/\r\n"
                   "Content-Length: 0\r\nConnection: close\r\n\r\n";
        const QByteArray body = QString("未找到 %1").arg(QString::fromLatin1(path)).toUtf8();
        // Content-Length counts UTF-8 bytes, not characters: "未找到 /missing" has 12 characters but
        // 18 bytes.
        return "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    int fd_ = -1;
    quint16 port_ = 0;
    // Atomic because the destructor sets it while the responder thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<QByteArray> requests_;
};

class NetText : public testing::Test
{
protected:
    void SetUp() override
    {
        savedAppPath_ = AppPath;
        AppPath = dir_.path();
    }
    void TearDown() override { AppPath = savedAppPath_; }

    // A log file that cannot be opened counts as no lines, which is how a test sees that nothing
    // was logged.
    QStringList logLines() const
    {
        QFile f(dir_.path() + "/ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray raw = f.readAll().mid(2); // UTF-16 LE after the byte-order mark
        // The length is given in 16-bit units, hence half the byte count.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2);
        return text.split("\r\n", Qt::SkipEmptyParts);
    }

    // GoogleTest builds a new fixture for each test, so every test starts with an empty folder,
    // which is deleted along with the fixture.
    QTemporaryDir dir_;

private:
    QString savedAppPath_;
};

} // namespace

TEST_F(NetText, HttpGetReturnsTheBodyOfAnErrorStatusAndSendsTheClientHeaders)
{
    TinyHttpServer server;
    EXPECT_EQ(HttpGet(server.url("/missing")), "未找到 /missing");
    const auto requests = server.requests();
    // ASSERT, not EXPECT, because the next line indexes the list.
    ASSERT_EQ(requests.size(), 1u);
    const QByteArray request = requests[0];
    EXPECT_TRUE(request.startsWith("GET /missing HTTP/1.1\r\n"));
    for (const char *header : {"Accept: application/json;", "Accept-Charset: UTF-8", "Accept-Language: zh-CN",
                               "Content-Type: application/json;UTF-8;", "User-Agent: KmxClient/12.1"})
        EXPECT_TRUE(request.contains(QByteArray(header) + "\r\n")) << header;
    // An error status with a body counts as an answer, not as a failure, so nothing is logged.
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(NetText, HttpGetFollowsRedirectsWithCookies)
{
    TinyHttpServer server;
    EXPECT_EQ(HttpGet(server.url("/redirect")), "未找到 /missing");
    const auto requests = server.requests();
    // One HttpGet call makes both requests, and the cookie set by the first must come back in the
    // second.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].contains("Cookie: sid=abc123\r\n"));
}

TEST_F(NetText, HttpGetOfAnUnreachableAddressLogsOneLine)
{
    const quint16 port = ClosedLocalPort();
    EXPECT_EQ(HttpGet(QString("http://127.0.0.1:%1/version.ini").arg(port)), "");
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("[geturlinfo_10002] [0_-1_-1] ")) << lines[0].toStdString();
    // Refused at once, not given up on after the connect timeout.
    EXPECT_TRUE(lines[0].endsWith("Couldn't connect to server")) << lines[0].toStdString();
}

TEST_F(NetText, HttpGetRefusesAddressesThatAreNotWebAddresses)
{
    // The file exists and is readable, so an empty result can only come from refusing the address,
    // not from a missing file.
    QFile local(dir_.path() + "/secret.txt");
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("secret");
    local.close();
    EXPECT_EQ(HttpGet("file://" + local.fileName()), "");
    EXPECT_EQ(HttpGet("not an address"), "");
    EXPECT_EQ(logLines().size(), 2);
}

TEST(NormalizeDateText, ModesAndUnreadableTexts)
{
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    struct Case { int mode; const char *text; QString expected; };
    // Modes 1 and 7 keep the time, while 0, 2 and 3 return the date alone. Unreadable or empty
    // text gives today in mode 2 and empty text in modes 0, 1 and 3.
    const Case cases[] = {
        {2, "", today},
        {2, "not a date", today},
        {1, "", ""},
        {0, "", ""},
        {3, "2024-02-30", ""},
        {1, "2024-05-01", "2024-05-01 00:00:00"},
        {7, "2024/5/1 8:30", "2024-05-01 08:30:00"},
        {0, "2024/5/1 8:30", "2024-05-01"},
        {2, "2024.5.1", "2024-05-01"},
        {3, "2024-5-1 23:59:59", "2024-05-01"},
        {1, "45432.5", "2024-05-20 12:00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeDateText(c.mode, c.text), c.expected) << c.mode << " '" << c.text << "'";
}

TEST(Md5Hex, TextAndFileDigests)
{
    // The first argument picks the letter case: 0 gives lower-case hex digits, 1 upper-case.
    EXPECT_EQ(TextMd5Hex(0, ""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(TextMd5Hex(0, "混凝土"), "24b33e983b4a78e5fef46c8c0774cd30"); // UTF-8 bytes
    EXPECT_EQ(TextMd5Hex(1, ""), "D41D8CD98F00B204E9800998ECF8427E");

    QTemporaryDir dir;
    QFile file(dir.path() + "/blocks.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(10000, 'a')); // spans three read blocks
    // Closing writes out buffered bytes; FileMd5Hex opens the file by name and would otherwise
    // miss them.
    file.close();
    EXPECT_EQ(FileMd5Hex(0, file.fileName()), "0d0c9c4db6953fee9e03f528cafd7d3e");
    EXPECT_THROW(FileMd5Hex(0, dir.path() + "/missing.bin"), std::runtime_error);
    EXPECT_THROW(FileMd5Hex(0, dir.path()), std::runtime_error); // a folder has no bytes to read
}
