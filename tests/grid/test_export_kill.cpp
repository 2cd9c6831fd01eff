// An xlsx export killed at any moment: the target is the old workbook or the new one, whole, and
// what the killed export left is gone after the next export into that folder.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

#include "platform/files/held_temp.h"
#include "platform/files/xlsx_writer.h"
#include "wait_for.h"
#include "zip_entry.h"

namespace {

constexpr const char *kDirVar = "KMX_EXPORT_KILL_DIR";
constexpr const char *kRowsVar = "KMX_EXPORT_KILL_ROWS";

void announce(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// Rows made as they are taken, saying when the first, the middle and the last went out.
class Rows : public files::ExportSource
{
public:
    explicit Rows(int n, bool tell = false) : n_(n), tell_(tell)
    {
        title = QStringLiteral("送货明细");
        for (const char *c : {"单据编号", "工程名称", "方量", "备注"})
            columns.push_back({QString::fromUtf8(c), 100, QByteArray(c) == "方量", QStringLiteral("#,##0.00")});
    }
    qint64 rowCount() const override { return n_; }
    bool forEachRow(const RowSink &sink) const override
    {
        for (int r = 0; r < n_; ++r) {
            if (tell_ && (r == 0 || r == n_ / 2))
                announce("row " + QByteArray::number(r));
            if (!sink(DataRow, {QStringLiteral("SH-20240515-%1").arg(r), QStringLiteral("城东新区第%1号地块").arg(r % 97),
                                double(r) * 0.25, QStringLiteral("泵送")}))
                return false;
        }
        if (tell_)
            announce("rows done");
        return true;
    }

private:
    int n_;
    bool tell_;
};

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The workbook being written has its first bytes: the archive is under way.
bool workbookStarted(const QString &dir)
{
    for (const QFileInfo &fi : QDir(dir).entryInfoList({".export_*"}, QDir::Dirs | QDir::Hidden))
        if (QFileInfo(fi.filePath() + "/book.xlsx").size() > 0)
            return true;
    return false;
}

} // namespace

TEST(ExportKill, DISABLED_Child)
{
    const QString dir = qEnvironmentVariable(kDirVar);
    if (dir.isEmpty())
        GTEST_SKIP();
    const QString e = files::writeXlsx(dir + "/送货明细.xlsx", Rows(qEnvironmentVariableIntValue(kRowsVar), true));
    announce(e.isEmpty() ? "placed" : "failed " + e.toUtf8());
}

TEST(ExportKill, KilledAtAnyMomentLeavesNothingTheNextExportKeeps)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("送货明细.xlsx"), other = dir.filePath("其他.xlsx");
    ASSERT_EQ(files::writeXlsx(target, Rows(3)), QString()); // the workbook an export replaces
    const QByteArray old = zipEntry(target, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(old.isEmpty());
    const char *moments[] = {"row 0", "row 50000", "rows done", "archive written", "placed"};
    int leftBehind = 0;
    for (const char *moment : moments) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kDirVar, dir.path());
        env.insert(kRowsVar, "100000");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=ExportKill.DISABLED_Child"});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray out;
        const QByteArray line = moment == QByteArrayView("archive written") ? "rows done" : moment;
        ASSERT_TRUE(waitFor([&] {
            out += child.readAllStandardOutput();
            return out.contains(line + "\n") || child.state() == QProcess::NotRunning;
        })) << moment;
        ASSERT_TRUE(out.contains(line + "\n")) << moment << ": " << out.constData();
        if (moment == QByteArrayView("archive written"))
            waitFor([&] { return workbookStarted(dir.path()) || child.state() == QProcess::NotRunning; });
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();

        // The target is whole: the workbook it was, or the new one.
        const QByteArray sheet = zipEntry(target, "xl/worksheets/sheet1.xml");
        EXPECT_TRUE(sheet == old || sheet.contains("SH-20240515-99999")) << moment;
        const QStringList files = filesIn(dir.path());
        leftBehind += int(files.filter(QRegularExpression("^\\.export_")).size());
        // The next export into the folder leaves only the workbooks there.
        ASSERT_EQ(files::writeXlsx(other, Rows(3)), QString()) << moment;
        EXPECT_EQ(filesIn(dir.path()), QStringList({"其他.xlsx", "送货明细.xlsx"})) << moment << " left " << files.join(' ').toStdString();
    }
    EXPECT_GT(leftBehind, 0); // some kill came while the export had its file
}

// An export still running keeps its folder while another export goes into the same place.
TEST(ExportKill, ALivingExportKeepsItsFolder)
{
    QTemporaryDir dir;
    {
        const files::HeldTempFolder running(dir.path(), ".export_");
        ASSERT_EQ(running.error(), QString());
        QFile part(running.path() + "/book.xlsx");
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.close();
        ASSERT_EQ(files::writeXlsx(dir.filePath("a.xlsx"), Rows(3)), QString());
        EXPECT_TRUE(QFile::exists(running.path() + "/book.xlsx"));
        EXPECT_EQ(running.place("book.xlsx", dir.filePath("b.xlsx")), QString());
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList({"a.xlsx", "b.xlsx"}));
}
