#pragma once
// Work of the 工具 tab's background tasks.
#include <QString>

#include "platform/net/sntp_client.h"

extern QString TimeServerHost; // public SNTP server
extern quint16 TimeServerPort;
extern int TimeServerTimeoutMs;

// Asks the time server and sets the computer's clock: "刷新成功！" or "刷新失败！".
QString SyncClockFromTimeServer(const net::ClockSetter &setter = net::setClockWithTimedatectl);
