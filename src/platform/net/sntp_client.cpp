/*
 * Asks a time server over UDP how far the local clock is off, and sets the system clock through
 * timedatectl. querySntp sends one request stamped with the local time, waits for the reply that
 * echoes this stamp, and derives the offset from four times. Setting the clock is a separate step
 * that takes a UTC time from the caller.
 */
#include "sntp_client.h"

#include <QProcess>
#include <QTimeZone>

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

constexpr quint64 kNtpToUnix = 2208988800ULL; // seconds from 1900 to 1970

// Milliseconds since 1970 <-> 64-bit NTP timestamps (seconds since 1900, 32-bit fraction).
quint64 toNtp(qint64 unixMs)
{
    // 1500 ms gives 2208988801 seconds and the fraction 2147483648, which is half of 2^32.
    const quint64 secs = static_cast<quint64>(unixMs / 1000) + kNtpToUnix;
    const quint64 frac = (static_cast<quint64>(unixMs % 1000) << 32) / 1000;
    return (secs << 32) | frac;
}

qint64 fromNtp(quint64 ntp)
{
    const qint64 secs = static_cast<qint64>(ntp >> 32) - static_cast<qint64>(kNtpToUnix);
    // Rounds down, so a trip through both conversions can lose a millisecond: 1 ms comes back as
    // 0. The echo check therefore compares raw stamps.
    const qint64 ms = static_cast<qint64>(((ntp & 0xffffffffULL) * 1000) >> 32);
    return secs * 1000 + ms;
}

// Stamps travel with the highest byte first; shifting byte by byte works on a host of either byte
// order.
quint64 readStamp(const unsigned char *p)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void writeStamp(unsigned char *p, quint64 v)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v & 0xff);
        v >>= 8;
    }
}

// Closes the socket on every return path. A copy would close the same descriptor twice.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

SntpAnswer querySntp(const QString &host, quint16 port, int timeoutMs)
{
    SntpAnswer a;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *res = nullptr;
    const QByteArray h = host.toUtf8(), p = QByteArray::number(port);
    if (getaddrinfo(h.constData(), p.constData(), &hints, &res) != 0 || !res) {
        a.failure = SntpAnswer::Failure::HostNotFound;
        a.error = QStringLiteral("host not found");
        return a;
    }
    Fd s;
    // Only the first resolved address is tried. Connecting a UDP socket sends nothing; it fixes
    // the peer, so datagrams from other addresses are not delivered.
    s.fd = ::socket(res->ai_family, res->ai_socktype, res->ai_protocol);
    if (s.fd < 0 || ::connect(s.fd, res->ai_addr, res->ai_addrlen) != 0) {
        freeaddrinfo(res);
        a.failure = SntpAnswer::Failure::Network;
        a.error = QStringLiteral("no socket");
        return a;
    }
    freeaddrinfo(res);

    unsigned char req[48] = {};
    req[0] = 0x1B; // LI 0, version 3, mode 3 (client)
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    const quint64 origin = toNtp(t0);
    writeStamp(req + 40, origin);
    if (::send(s.fd, req, sizeof req, 0) != static_cast<ssize_t>(sizeof req)) {
        a.failure = SntpAnswer::Failure::Network;
        a.error = QStringLiteral("send failed");
        return a;
    }
    pollfd pfd{s.fd, POLLIN, 0};
    unsigned char resp[68] = {};
    ssize_t n = -1;
    for (;;) {
        // The time left is worked out anew on each pass, so stray datagrams cannot prolong the
        // wait. Name resolution comes before t0 and is not counted.
        const qint64 left = timeoutMs - (QDateTime::currentMSecsSinceEpoch() - t0);
        if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0) {
            a.failure = SntpAnswer::Failure::NoAnswer;
            a.error = QStringLiteral("no answer");
            return a;
        }
        n = ::recv(s.fd, resp, sizeof resp, 0);
        if (n < 0) {
            a.failure = SntpAnswer::Failure::Network;
            a.error = QStringLiteral("receive failed");
            return a;
        }
        // An answer must echo our transmit time; anything else is stale or forged.
        if (n >= 48 && readStamp(resp + 24) == origin)
            break;
    }
    const qint64 t3 = QDateTime::currentMSecsSinceEpoch();
    const int mode = resp[0] & 7;
    const int stratum = resp[1];
    const quint64 rx = readStamp(resp + 32), tx = readStamp(resp + 40);
    // Mode 4 is a server's reply and 5 a broadcast; stratum 0 marks a message that carries no
    // usable time.
    if ((mode != 4 && mode != 5) || stratum == 0 || tx == 0) {
        a.failure = SntpAnswer::Failure::BadAnswer;
        a.error = QStringLiteral("bad answer");
        return a;
    }
    const qint64 t1 = fromNtp(rx), t2 = fromNtp(tx);
    // Averaging cancels the travel time if both ways take equally long: with t0 = 1000, t1 = 1510,
    // t2 = 1520 and t3 = 1030 it is (510 + 490) / 2 = 500.
    a.offsetMs = ((t1 - t0) + (t2 - t3)) / 2;
    a.serverUtc = QDateTime::fromMSecsSinceEpoch(t3 + a.offsetMs, Qt::UTC);
    a.ok = true;
    return a;
}

QString setClockWithTimedatectl(const QDateTime &utc)
{
    // timedatectl takes local wall time; automatic synchronisation would refuse a manual time.
    const QString local = utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QProcess p;
    // No shell is involved, so date and time, with the blank between them, arrive as one argument.
    p.start(QStringLiteral("timedatectl"), {QStringLiteral("set-time"), local});
    if (!p.waitForStarted(15000))
        return QStringLiteral("timedatectl: ") + p.errorString();
    if (!p.waitForFinished(15000)) {
        p.kill();
        return QStringLiteral("timedatectl: no answer within 15 s");
    }
    // An empty text means success; otherwise the tool's own error output is preferred over the
    // bare exit code.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString();
    const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return said.isEmpty() ? QStringLiteral("timedatectl: exit code %1").arg(p.exitCode()) : said;
}

} // namespace net
