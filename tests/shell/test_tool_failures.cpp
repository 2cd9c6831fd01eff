// The tool and help items that hand something to the desktop or start a program say in Chinese
// what failed and where, instead of doing nothing visible.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "core/globals.h"
#include "platform/ui/desktop_open.h"
#include "shell/Main.h"
#include "shell/shell_registration.h"
#include "shell/tool_tasks.h"
#include "test_env.h"
#include "wait_for.h"
#include "window_test.h"

namespace {

// An opener answering as xdg-open does when no application takes the target.
QString writeOpener(const TestAppDir &app, int exitCode)
{
    const QString path = app.file(QStringLiteral("opener%1.sh").arg(exitCode));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    if (exitCode != 0)
        f.write("echo \"xdg-open: 882: firefox: not found\" >&2\n"
                "echo \"xdg-open: no method available for opening '$1'\" >&2\n");
    f.write("exit " + QByteArray::number(exitCode) + "\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Counts the openers whose end was handled: each is deleted once its verdict is given.
struct OpenerEnds : QObject
{
    int count = 0;
    OpenerEnds() { QCoreApplication::instance()->installEventFilter(this); }
    ~OpenerEnds() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        count += e->type() == QEvent::DeferredDelete && qobject_cast<QProcess *>(o);
        return false;
    }
};

struct OpenerGuard
{
    QString saved = ui::DesktopOpener;
    QStringList calculators = CalculatorPrograms;
    ~OpenerGuard()
    {
        ui::DesktopOpener = saved;
        CalculatorPrograms = calculators;
    }
};

} // namespace

TEST(ToolFailures, ItemsThatOpenSomethingTellWhatFailedAndWhere)
{
    TestAppDir app;
    OpenerGuard guard;
    MessageRecorder msgs;
    InitShellResources();
    CurUserRole = QStringLiteral("管理员权限");
    TFrm_Main w;
    OpenerEnds ends;
    QFile manual(AppPath + QStringLiteral("/使用说明.html"));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    QDir(AppPath).mkpath(QStringLiteral("ErrorLog"));
    const QString none = QStringLiteral("系统中没有可以打开它的程序！");
    const struct
    {
        const char *command;
        QString text; // up to the opener's own words
    } cases[] = {
        {"B_T_Azml", "打开安装目录失败！\r\n原因：" + none + "\r\n路径：" + AppPath + "\r\n详细信息："},
        {"B_T_Cwrz", "打开错误日志失败！\r\n原因：" + none + "\r\n路径：" + AppPath + "/ErrorLog\r\n详细信息："},
        {"B_M_Zswj", "打开使用说明失败！\r\n原因：" + none + "\r\n路径：" + AppPath + "/使用说明.html\r\n详细信息："},
        {"B_M_URL", "打开官方网站失败！\r\n原因：系统中没有可以打开网址的浏览器！\r\n网址：" + SiteUrl + "\r\n详细信息："},
    };
    for (const QString &opener : {writeOpener(app, 3), QStringLiteral("/no/such/xdg-open"), writeOpener(app, 0)}) {
        ui::DesktopOpener = opener;
        const bool missing = opener.startsWith("/no/");
        const bool works = opener.endsWith("opener0.sh");
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.command) + " " + opener.toStdString());
            msgs.texts.clear();
            const int ended = ends.count;
            w.RunCommand(QString::fromLatin1(c.command));
            if (works) {
                ASSERT_TRUE(waitFor([&] { return ends.count > ended; }));
                EXPECT_TRUE(msgs.texts.empty());
                continue;
            }
            ASSERT_TRUE(waitFor([&] { return !msgs.texts.empty(); }, 10000));
            QString expected = c.text;
            if (missing)
                expected.replace(expected.section("\r\n", 1, 1),
                                 QStringLiteral("原因：没有找到打开文件和网址的程序xdg-open，请安装xdg-utils！"));
            EXPECT_TRUE(msgs.last().startsWith(expected)) << msgs.last().toStdString();
            // The opener's verdict only, not every program it tried.
            const QString detail = msgs.last().section("详细信息：", 1);
            EXPECT_TRUE(missing ? detail == "/no/such/xdg-open: not found"
                                : detail.startsWith("xdg-open: no method available for opening"))
                << msgs.last().toStdString();
        }
    }

    // No error log yet: the folder's absence is told, not handed to the desktop.
    QDir(AppPath + "/ErrorLog").removeRecursively();
    msgs.texts.clear();
    w.RunCommand(QStringLiteral("B_T_Cwrz"));
    EXPECT_EQ(msgs.last(), "打开错误日志失败！\r\n原因：错误日志目录不存在，程序还没有记录过错误！\r\n路径：" + AppPath + "/ErrorLog");

    // The calculator: none installed is told with the programs looked for; one that starts is quiet.
    CalculatorPrograms = {QStringLiteral("no-such-calculator"), QStringLiteral("no-other-calculator")};
    msgs.texts.clear();
    w.RunCommand(QStringLiteral("B_T_Jsq"));
    EXPECT_EQ(msgs.last(), "打开计算器失败！\r\n原因：系统中没有安装计算器程序（no-such-calculator、no-other-calculator），请安装其中一个！");
    CalculatorPrograms = {QStringLiteral("no-such-calculator"), QStringLiteral("true")};
    msgs.texts.clear();
    w.RunCommand(QStringLiteral("B_T_Jsq"));
    EXPECT_TRUE(msgs.texts.empty());
}
