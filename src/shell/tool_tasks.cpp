/*
 * Does the work behind three tool commands: setting the clock from a time server, starting a
 * calculator and opening the error-log folder. The first two report through their returned text,
 * which the caller has to show, while the last one talks to the operator itself. Server, port,
 * timeout and calculator list are plain globals read at each call, so a change takes effect the
 * next time.
 */
#include "tool_tasks.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "core/globals.h"
#include "core/info_box.h"
#include "core/text_routines.h"

QString TimeServerHost = QStringLiteral("ntp.ntsc.ac.cn");
quint16 TimeServerPort = 123;
int TimeServerTimeoutMs = 10000;

namespace {

QString clockFailure(const QString &reason, const QString &detail)
{
    return QStringLiteral("刷新失败！\r\n原因：") + reason + QStringLiteral("\r\n详细信息：") + detail;
}

} // namespace

// The answer passes three gates: the kind of failure, the ok flag, and the setter's own reply.
// Exceptions are turned into the same failure text, so the caller only has to handle a string.
QString SyncClockFromTimeServer(const net::ClockSetter &setter)
{
    const QString server = TimeServerHost + QLatin1Char(':') + QString::number(TimeServerPort);
    try {
        const net::SntpAnswer a = net::querySntp(TimeServerHost, TimeServerPort, TimeServerTimeoutMs);
        using F = net::SntpAnswer::Failure;
        switch (a.failure) {
        case F::None: break;
        case F::HostNotFound:
            return clockFailure(QStringLiteral("找不到时间服务器") + TimeServerHost + QStringLiteral("，请检查网络连接！"),
                                a.error);
        case F::NoAnswer:
            // Milliseconds are rounded up to whole seconds for the message: 10000 gives 10 and
            // 1500 gives 2, so a short timeout is not shown as 0.
            return clockFailure(QStringLiteral("时间服务器") + server + QStringLiteral("在")
                                    + QString::number((TimeServerTimeoutMs + 999) / 1000)
                                    + QStringLiteral("秒内没有应答，请检查网络连接！"),
                                a.error);
        case F::BadAnswer:
            return clockFailure(QStringLiteral("时间服务器") + server + QStringLiteral("的应答无效！"), a.error);
        case F::Network:
            return clockFailure(QStringLiteral("不能连接时间服务器") + server + QStringLiteral("，请检查网络连接！"), a.error);
        }
        // Catches an answer that names no failure but is still not ok, before its time could reach
        // the setter.
        if (!a.ok)
            return clockFailure(QStringLiteral("不能从时间服务器") + server + QStringLiteral("取得时间！"), a.error);
        // The setter answers an empty text on success and the reason otherwise. An empty
        // std::function would throw when called, so it is turned into a reason here.
        const QString refused = setter ? setter(a.serverUtc) : QStringLiteral("no clock setter");
        if (refused.isEmpty())
            return QStringLiteral("刷新成功！");
        return clockFailure(QStringLiteral("已从时间服务器取得时间，但不能修改电脑时间（需要修改系统时间的权限）！"), refused);
    } catch (const std::exception &e) {
        return clockFailure(QStringLiteral("不能从时间服务器") + server + QStringLiteral("取得时间！"),
                            QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return clockFailure(QStringLiteral("不能从时间服务器") + server + QStringLiteral("取得时间！"), QString());
    }
}

QStringList CalculatorPrograms = {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                                  QStringLiteral("galculator"),       QStringLiteral("mate-calc"),
                                  QStringLiteral("qalculate-gtk"),    QStringLiteral("xcalc")};

// Programs that are not installed are passed over, but the first one found decides the result: if
// it cannot be started, its path is reported and the later names are not tried.
QString StartCalculator()
{
    for (const QString &name : std::as_const(CalculatorPrograms)) {
        const QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty())
            continue;
        if (QProcess::startDetached(path, {}))
            return QString();
        return QStringLiteral("打开计算器失败！\r\n原因：计算器程序不能启动！\r\n路径：") + path;
    }
    return QStringLiteral("打开计算器失败！\r\n原因：系统中没有安装计算器程序（") + CalculatorPrograms.join(QStringLiteral("、"))
           + QStringLiteral("），请安装其中一个！");
}

void OpenErrorLogFolder()
{
    const QString folder = AppPath + QStringLiteral("/ErrorLog");
    if (!QDir(folder).exists()) {
        ShowInfo(QStringLiteral("打开错误日志失败！\r\n原因：错误日志目录不存在，程序还没有记录过错误！\r\n路径：") + folder);
        return;
    }
    ShellOpen(folder, QStringLiteral("错误日志"));
}
