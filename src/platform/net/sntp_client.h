#pragma once
// A small SNTP client (RFC 4330): one 48-byte request over UDP, the server's time from its
// answer, and a setter for the system clock.
#include <QDateTime>
#include <QString>
#include <functional>

namespace net {

struct SntpAnswer
{
    enum class Failure { None, HostNotFound, Network, NoAnswer, BadAnswer };
    bool ok = false;
    Failure failure = Failure::None;
    qint64 offsetMs = 0;  // server clock minus local clock
    QDateTime serverUtc;  // local time corrected by the offset, at the moment of the answer
    QString error;
};

// Asks host:port once; waits at most timeoutMs for the answer.
SntpAnswer querySntp(const QString &host, quint16 port = 123, int timeoutMs = 10000);

// Sets the system clock to a UTC time; "" on success, else why it was refused or failed.
using ClockSetter = std::function<QString(const QDateTime &utc)>;
// Through systemd's timedatectl (which asks for rights through polkit where needed); a
// failure answers timedatectl's own message.
QString setClockWithTimedatectl(const QDateTime &utc);

} // namespace net
