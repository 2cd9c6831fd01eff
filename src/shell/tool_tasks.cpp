#include "tool_tasks.h"

QString TimeServerHost = QStringLiteral("ntp.ntsc.ac.cn");
quint16 TimeServerPort = 123;
int TimeServerTimeoutMs = 10000;

QString SyncClockFromTimeServer(const net::ClockSetter &setter)
{
    QString result = QStringLiteral("刷新失败！");
    try {
        const net::SntpAnswer a = net::querySntp(TimeServerHost, TimeServerPort, TimeServerTimeoutMs);
        if (a.ok && setter && setter(a.serverUtc))
            result = QStringLiteral("刷新成功！");
    } catch (...) {
    }
    return result;
}
