/*
 * Checks setting the clock from a time server and locking the program after idleness. The SNTP
 * tests start a one-request UDP server on the loopback address, point the global host, port and
 * timeout at it, and call SyncClockFromTimeServer with a lambda that receives the time and returns
 * an error text. The lambda either records the time or refuses it, and the returned message is
 * compared word for word. The idle test feeds IdleLock invented idle times and calls tick itself,
 * so it needs no real waiting.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QApplication>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/globals.h"
#include "platform/net/sntp_client.h"
#include "shell/idle_lock.h"
#include "shell/tool_tasks.h"

namespace {

// A UDP time server on 127.0.0.1 that answers one request, as told.
class LocalTimeServer
{
public:
    // Good and KissOfDeath send the same packet apart from the stratum byte (2 or 0); Silent takes
    // the request and sends nothing.
    enum class Reply { Good, KissOfDeath, Silent };
    explicit LocalTimeServer(Reply reply, qint64 serverMs) : reply_(reply), serverMs_(serverMs)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        // The port was left at 0, so bind took a free one; getsockname tells which.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when the socket is bound, so a request sent right after construction finds
        // the port open.
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalTimeServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // Destroying a joinable std::thread ends the process, so serve() must have returned before
        // the members go.
        if (thread_.joinable())
            thread_.join();
    }
    quint16 port() const { return port_; }
    // Both are filled by the server thread before it replies, so read them only after a call that
    // got its answer.
    int requestSize = 0;
    int firstByte = 0;

private:
    // Writes an NTP timestamp: seconds since 1900 in the high 32 bits, the binary fraction in the
    // low 32, highest byte first. For ms = 1500 the seconds are 2208988801 and the fraction is
    // (500 << 32) / 1000, which is exactly half of 2^32.
    static void put(unsigned char *p, qint64 ms)
    {
        quint64 v = (static_cast<quint64>(ms / 1000 + 2208988800LL) << 32) | ((static_cast<quint64>(ms % 1000) << 32) / 1000);
        for (int i = 7; i >= 0; --i, v >>= 8)
            p[i] = v & 0xff;
    }
    void serve()
    {
        unsigned char req[128];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, req, sizeof req, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n <= 0)
            return;
        requestSize = static_cast<int>(n);
        firstByte = req[0];
        if (reply_ == Reply::Silent)
            return;
        unsigned char resp[48] = {};
        resp[0] = 0x1C; // version 3, server
        resp[1] = reply_ == Reply::KissOfDeath ? 0 : 2;
        memcpy(resp + 24, req + 40, 8); // origin = the client's transmit time
        // Receive and transmit times are equal, so the server claims no processing time and the
        // whole delay counts as travel.
        put(resp + 32, serverMs_);
        put(resp + 40, serverMs_);
        ::sendto(fd_, resp, sizeof resp, 0, reinterpret_cast<sockaddr *>(&from), len);
    }
    Reply reply_;
    qint64 serverMs_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

} // namespace

TEST(Sntp, SetsTheClockFromTheServersAnswer)
{
    const qint64 serverMs = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC).toMSecsSinceEpoch();
    LocalTimeServer server(LocalTimeServer::Reply::Good, serverMs);
    TimeServerHost = QStringLiteral("127.0.0.1");
    TimeServerPort = server.port();
    TimeServerTimeoutMs = 60000;
    QDateTime set;
    QElapsedTimer took;
    took.start();
    const QString r = SyncClockFromTimeServer([&](const QDateTime &utc) {
        set = utc;
        return QString();
    });
    const qint64 tookMs = took.elapsed();
    EXPECT_EQ(r, QStringLiteral("刷新成功！"));
    EXPECT_EQ(server.requestSize, 48);
    // 0x1B is 00 011 011 in bits: no leap warning, version 3, client mode.
    EXPECT_EQ(server.firstByte, 0x1B);
    // The server's time plus half the round trip, which took no longer than the call.
    EXPECT_GE(set.toMSecsSinceEpoch(), serverMs);
    EXPECT_LE(set.toMSecsSinceEpoch(), serverMs + tookMs);
}

TEST(Sntp, FailuresSayWhatFailedAndWhere)
{
    TimeServerHost = QStringLiteral("127.0.0.1");
    // Servers that answer get all the time a loaded machine may need; only the silent one is
    // waited for briefly.
    TimeServerTimeoutMs = 60000;
    {
        // The setter refuses (no right to set the clock): its own words follow the reason.
        LocalTimeServer server(LocalTimeServer::Reply::Good, QDateTime::currentMSecsSinceEpoch());
        TimeServerPort = server.port();
        EXPECT_EQ(SyncClockFromTimeServer([](const QDateTime &) {
                      return QStringLiteral("Failed to set time: Interactive authentication required.");
                  }),
                  QStringLiteral("刷新失败！\r\n原因：已从时间服务器取得时间，但不能修改电脑时间（需要修改系统时间的权限）！\r\n"
                                 "详细信息：Failed to set time: Interactive authentication required."));
    }
    const struct
    {
        LocalTimeServer::Reply reply;
        const char *reason;
    } cases[] = {
        {LocalTimeServer::Reply::KissOfDeath, "刷新失败！\r\n原因：时间服务器127.0.0.1:%1的应答无效！\r\n详细信息：bad answer"},
        {LocalTimeServer::Reply::Silent,
         "刷新失败！\r\n原因：时间服务器127.0.0.1:%1在1秒内没有应答，请检查网络连接！\r\n详细信息：no answer"},
    };
    for (const auto &c : cases) {
        LocalTimeServer server(c.reply, QDateTime::currentMSecsSinceEpoch());
        TimeServerPort = server.port();
        // The expected text for 300 ms says 1 second, since the message speaks in whole seconds.
        TimeServerTimeoutMs = c.reply == LocalTimeServer::Reply::Silent ? 300 : 60000;
        bool called = false;
        EXPECT_EQ(SyncClockFromTimeServer([&](const QDateTime &) {
                      called = true;
                      return QString();
                  }),
                  QString::fromUtf8(c.reason).arg(server.port()));
        // Without a valid answer the setter must not run at all.
        EXPECT_FALSE(called);
    }
}

TEST(IdleLock, LocksWhenTheIdleLimitIsReached)
{
    IdleLock lock;
    qint64 idleMs = 0;
    int locks = 0;
    lock.idleMilliseconds = [&] { return idleMs; };
    lock.onLock = [&] { ++locks; };
    // One minute is 60000 ms: 59999 stays open, 60000 locks. Zero or negative minutes turn locking
    // off, whatever the idle time.
    const struct
    {
        int minutes;
        qint64 idle;
        int expectedLocks;
    } cases[] = {{1, 59999, 0}, {1, 60000, 1}, {1, 3600000, 1}, {0, 3600000, 0}, {-3, 3600000, 0}, {5, 299000, 0}, {5, 300500, 1}};
    for (const auto &c : cases) {
        IdleMinutes = c.minutes;
        idleMs = c.idle;
        locks = 0;
        lock.tick();
        EXPECT_EQ(locks, c.expectedLocks) << c.minutes << " min, idle " << c.idle;
    }
    // With the limit at 0 no tick can lock while the enabled state is switched on and off.
    IdleMinutes = 0;
    lock.setEnabled(true);
    EXPECT_TRUE(lock.isEnabled());
    lock.setEnabled(false);
    EXPECT_FALSE(lock.isEnabled());
}
