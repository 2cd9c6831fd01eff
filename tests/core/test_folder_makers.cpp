// What the program makes in a program folder shared by the users of a group (each PC's program may
// run as a user of its own): after one user's program made it, another user's does the same
// work there: the statement export of the statement mail, the FTP server's check, the navigation
// page. Nothing of the FTP check stays behind.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cstdio>
#include <algorithm>
#include <functional>

#include "../platform/other_user.h"
#include "core/bak_cfg.h"
#include "core/globals.h"
#include "maintenance/backup_sendout.h"
#include "core/conn_pool.h"
#include "platform/db/connection.h"
#include "printing/print_engine.h"
#include "printing/statement_mail.h"
#include "shell/XT_Welcome.h"
#include "shell/shell_registration.h"
#include "test_env.h"
#include "test_servers.h"

namespace {

const char *const kDirVar = "KMX_MAKERS_DIR";
const char *const kMakerVar = "KMX_MAKER";
const char *const kPortVar = "KMX_MAKERS_FTP_PORT";

// A statement of one project with one blank page, exported as PDF into T_Act/ as the mail does.
StatementExport exportStatementAt(const QDateTime &now)
{
    PrintRun run;
    run.FDM_PrintData1.addField(QStringLiteral("工程名称"), QMetaType::QString);
    run.FDM_PrintData1.addField(QStringLiteral("施工单位"), QMetaType::QString);
    run.FDM_PrintData1.append();
    run.FDM_PrintData1.setFieldValue(QStringLiteral("工程名称"), QStringLiteral("一号楼"));
    run.FDM_PrintData1.setFieldValue(QStringLiteral("施工单位"), QStringLiteral("建工"));
    run.FDM_PrintData1.post();
    run.FDM_PrintData2.addField(QStringLiteral("送货日期"), QMetaType::QString);
    run.FDM_PrintData2.append();
    run.FDM_PrintData2.setFieldValue(QStringLiteral("送货日期"), QStringLiteral("2024-05-14"));
    run.FDM_PrintData2.post();
    run.frxReport1.pages().append(report::PreparedPage{});
    return ExportStatementReport(run, 0, 1, now);
}

QString exportStatement()
{
    const StatementExport out = exportStatementAt(QDateTime::currentDateTime());
    return out.error.isEmpty() && QFile::exists(out.file) ? QStringLiteral("ok") : out.error;
}

QString checkFtpServer(int port)
{
    BakCfgFields c;
    c.F_host = QStringLiteral("127.0.0.1");
    c.F_port = port;
    c.F_username = QStringLiteral("ftpuser");
    c.F_password = QStringLiteral("ftpsecret");
    c.F_folder = QStringLiteral("备份");
    const QString result = UploadToFtp(c, {}, 0);
    return result.isEmpty() ? QStringLiteral("ok") : result;
}

QString buildWelcomePage()
{
    InitShellResources();
    TFrm_XT_Welcome page; // builds the page once its figures are in
    while (page.isRefreshing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return QFile(AppPath + "/Navigator/index.html").size() > 0 ? QStringLiteral("ok") : QStringLiteral("no page");
}

QString runMaker(const QString &maker)
{
    if (maker == "statement")
        return exportStatement();
    if (maker == "ftp")
        return checkFtpServer(qEnvironmentVariableIntValue(kPortVar));
    return buildWelcomePage();
}

} // namespace

TEST(FolderMakers, DISABLED_Child)
{
    const QString dir = qEnvironmentVariable(kDirVar);
    if (dir.isEmpty())
        GTEST_SKIP() << "run as a child only";
    AppPath = dir;
    InitConnectionPool();
    std::printf("result:%s\n", qPrintable(runMaker(qEnvironmentVariable(kMakerVar))));
}

// Each maker run by this user, then by another user of the folder's group: both succeed.
TEST(FolderMakers, AnotherUserMakesWhatTheFirstMadeBefore)
{
    if (!otheruser::available())
        GTEST_SKIP() << otheruser::skipText();
    FtpTestServer server;
    ASSERT_GT(server.port(), 0);
    for (const char *maker : {"statement", "ftp", "welcome"}) {
        SCOPED_TRACE(maker);
        TestAppDir app;
        otheruser::shareWithGroup(app.path()); // before the first user: what it makes is its own
        qputenv(kPortVar, QByteArray::number(server.port()));
        ASSERT_EQ(runMaker(maker), "ok");
        db::ConnectionPool::instance().closeAll();
        int code = -1;
        const QByteArray out = otheruser::run("FolderMakers.DISABLED_Child",
                                              {{kDirVar, app.path()}, {kMakerVar, maker},
                                               {kPortVar, QString::number(server.port())}},
                                              &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_TRUE(out.contains("result:ok\n")) << out.toStdString();
        // The other user's own file (one left over the first is not its work).
        const auto othersFile = [](const QString &path) { return QFileInfo(path).ownerId() == otheruser::kUid; };
        if (QByteArray(maker) == "statement") {
            const QStringList made = QDir(app.file("T_Act")).entryList(QDir::Files);
            EXPECT_TRUE(std::any_of(made.begin(), made.end(), [&](const QString &f) { return othersFile(app.file("T_Act/" + f)); }))
                << made.join(", ").toStdString();
        }
        if (QByteArray(maker) == "welcome")
            EXPECT_TRUE(othersFile(app.file("Navigator/index.html")));
        if (QByteArray(maker) == "ftp") {
            // Sent twice, and nothing of either check left in the program folder.
            EXPECT_TRUE(QFile::exists(server.root() + "/备份/" + FtpTestFileName()));
            EXPECT_EQ(QDir(app.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter("ftp"),
                      QStringList());
        }
    }
}

// Statements exported within one second (two PCs mailing at once) each keep their own file:
// none removes or replaces the one already there.
TEST(FolderMakers, StatementsOfOneSecondEachKeepTheirFile)
{
    TestAppDir app;
    const QDateTime now(QDate(2024, 5, 14), QTime(9, 30, 0));
    const StatementExport first = exportStatementAt(now);
    ASSERT_EQ(first.error, "");
    QFile f(first.file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("the first mail's attachment");
    f.close();
    const StatementExport second = exportStatementAt(now);
    ASSERT_EQ(second.error, "");
    EXPECT_NE(second.file, first.file);
    EXPECT_GT(QFileInfo(second.file).size(), 0);
    EXPECT_EQ(second.fileName, first.fileName); // the attachment's name is the time's
    QFile again(first.file);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "the first mail's attachment");
    EXPECT_EQ(QDir(app.file("T_Act")).entryList(QDir::Files).size(), 2);
}
