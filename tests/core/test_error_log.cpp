/*
 * Checks the format of error log entries, the fallback to standard error when an entry cannot be
 * stored, and the helpers that copy, empty and remove folders. Each test first points the global
 * AppPath at a temporary folder of its own, so that the log, its ErrorLog folder and Tmp all lie
 * there. The fallback test swaps the process's standard error for a file while a callback runs,
 * then matches what was caught.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include "core/error_log.h"
#include "core/globals.h"
#include "log_reader.h"
#include "read_only_path.h"

namespace {

// `saved` takes the old AppPath before the constructor body replaces it; the destructor body puts
// it back before `dir` is deleted, so AppPath never names a removed folder.
struct AppPathScope
{
    QTemporaryDir dir;
    QString saved = AppPath;
    AppPathScope() { AppPath = dir.path(); }
    ~AppPathScope() { AppPath = saved; }
};

TEST(ErrorLog, DailyFileInUtf16WithOneByteOrderMark)
{
    AppPathScope scope;
    WriteErrorLog(0, -1, 0, "A_10000", "第一行\n第二行");
    WriteErrorLog(0, -1, -1, "geturlinfo_10002", "超时");
    const QString log = readTodayErrorLog();
    // The three numbers are joined by underscores, so 0, -1, 0 gives [0_-1_0]. A line break inside
    // the message stays a bare \n while the entry ends in \r\n; the anchors allow exactly these
    // two entries, in call order.
    static const QRegularExpression line(
        "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\[A_10000\\] \\[0_-1_0\\] 第一行\\n第二行\\r\\n"
        "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\[geturlinfo_10002\\] \\[0_-1_-1\\] 超时\\r\\n$");
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
}

// What WriteErrorLog writes to standard error.
QString standardErrorOf(const std::function<void()> &fn)
{
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.path() + "/stderr.txt");
    // Text still buffered belongs to the old target and must leave before descriptor 2 changes.
    std::fflush(stderr);
    // Keeps the real standard error open, since dup2 closes what descriptor 2 held.
    const int saved = ::dup(2);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    fn();
    // Without this flush, text buffered during the call could miss the file and appear on the
    // restored stream.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(fd);
    ::close(saved);
    QFile f(QString::fromLocal8Bit(file));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ErrorLog, EntryThatTheLogCannotTakeGoesToStandardError)
{
    AppPathScope scope;
    EXPECT_EQ(standardErrorOf([] { WriteErrorLog(1, 2, 3, "B_10000", "written"); }), "");

    // A file where the folder should be, then a read-only folder.
    QDir(scope.dir.path() + "/ErrorLog").removeRecursively();
    QFile blocker(scope.dir.path() + "/ErrorLog");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Same prefix as in the log, but the line ends in \n alone.
    static const QRegularExpression line("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\[B_10000\\] \\[1_2_3\\] "
                                         "database or disk is full\\n$");
    const QString err = standardErrorOf([] { WriteErrorLog(1, 2, 3, "B_10000", "database or disk is full"); });
    EXPECT_TRUE(line.match(err).hasMatch()) << err.toStdString();

    // The file holds the folder's name, so mkpath would fail while it exists.
    blocker.remove();
    ASSERT_TRUE(QDir().mkpath(scope.dir.path() + "/ErrorLog"));
    ReadOnlyPath ro(scope.dir.path() + "/ErrorLog");
    if (!ro.ok())
        GTEST_SKIP() << "no way to make a folder read-only here";
    EXPECT_TRUE(standardErrorOf([] { WriteErrorLog(0, -1, 0, "A_10001", "只读"); }).contains("[A_10001] [0_-1_0] 只读"));
}

TEST(Folders, CopyDeleteAndClear)
{
    AppPathScope scope;
    const QString root = scope.dir.path();
    QDir().mkpath(root + "/src/sub");
    // QFile creates no parent folders, so mkpath comes first; leaving the lambda closes the file
    // and flushes its bytes.
    auto write = [](const QString &p, const QByteArray &b) { QFile f(p); f.open(QIODevice::WriteOnly); f.write(b); };
    write(root + "/src/a.txt", "new");
    write(root + "/src/sub/b.txt", "b");
    QDir().mkpath(root + "/dst");
    write(root + "/dst/a.txt", "old");
    write(root + "/dst/keep.txt", "k");
    // The copy merges: a.txt is replaced, keep.txt survives, and sub is created.
    CopyDirTree(root + "/src", root + "/dst");
    QFile a(root + "/dst/a.txt");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "new");
    EXPECT_TRUE(QFile::exists(root + "/dst/keep.txt"));
    EXPECT_TRUE(QFile::exists(root + "/dst/sub/b.txt"));

    // Empties the folder but keeps it, unlike ClearTmpDir, which removes Tmp itself. `a` is still
    // open here, which POSIX permits for a file being unlinked.
    DeleteDirTree(root + "/dst");
    EXPECT_TRUE(QDir(root + "/dst").exists());
    EXPECT_TRUE(QDir(root + "/dst").isEmpty());
    DeleteDirTree(""); // nothing happens

    ClearTmpDir(); // no Tmp folder: nothing happens
    QDir().mkpath(root + "/Tmp/x");
    write(root + "/Tmp/x/y.txt", "y");
    ClearTmpDir();
    EXPECT_FALSE(QDir(root + "/Tmp").exists());
}

} // namespace
