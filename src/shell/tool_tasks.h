#pragma once
// Work of the 工具 tab's background tasks.
#include <QString>
#include <QStringList>

#include "platform/net/sntp_client.h"

extern QString TimeServerHost; // public SNTP server
extern quint16 TimeServerPort;
extern int TimeServerTimeoutMs;

// Asks the time server and sets the computer's clock: "刷新成功！", or "刷新失败！" with the
// reason (the server that did not answer, or the refused change of the clock) and the detail.
QString SyncClockFromTimeServer(const net::ClockSetter &setter = net::setClockWithTimedatectl);

// The calculators looked for, in order (the first one installed is started).
extern QStringList CalculatorPrograms;
// Starts the calculator: "" or "打开计算器失败！" with the reason.
QString StartCalculator();

// 错误日志: opens the error-log folder, or tells that there is none yet.
void OpenErrorLogFolder();
