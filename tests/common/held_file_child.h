#pragma once
// Another program holding a data file, for the tests of what waits for it: this test program
// started again as a child that holds the file until the test releases it. One source file of a
// test program includes this header and puts HELD_FILE_CHILD(Suite) in it: the child's test.
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <thread>

#include "core/WaitLoading1.h"
#include "platform/db/file_sharing.h"

namespace heldfile {

enum class Hold {
    Maintenance,          // held for maintenance, with the write lock: writers wait
    MaintenanceExclusive, // held for maintenance, with every lock: readers wait too
    Read,                 // a read transaction, as a long report keeps one: writers wait to commit
    Exclusive,            // every lock, no maintenance: readers wait for another program
};

inline constexpr const char *kFileVar = "KMX_HELD_FILE";
inline constexpr const char *kHowVar = "KMX_HELD_HOW";
inline constexpr const char *kReleaseVar = "KMX_HELD_RELEASE";

// The child's side: holds the file as told, says "held", and lets go once the release file
// exists (or after two minutes, so that a test that failed leaves no child behind).
inline void runChild()
{
    const QString file = qEnvironmentVariable(kFileVar);
    if (file.isEmpty())
        GTEST_SKIP() << "run as a child only";
    const auto how = Hold(qEnvironmentVariableIntValue(kHowVar));
    const QString release = qEnvironmentVariable(kReleaseVar);
    std::unique_ptr<db::MaintenanceHold> hold;
    if (how == Hold::Maintenance || how == Hold::MaintenanceExclusive)
        hold = std::make_unique<db::MaintenanceHold>(file);
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const char *sql = how == Hold::Maintenance ? "begin immediate; create table zz_held(x);"
                      : how == Hold::MaintenanceExclusive || how == Hold::Exclusive
                          ? "pragma locking_mode=exclusive; begin exclusive; create table zz_held(x);"
                          : "begin; select count(*) from sqlite_master;";
    ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    std::printf("held\n");
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!QFile::exists(release) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

// The test's side: the child holds the file from the constructor's return until release().
class HeldByChild
{
public:
    HeldByChild(const QString &file, Hold how, const QString &childTest)
    {
        release_ = dir_.filePath(QStringLiteral("release"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kFileVar), file);
        env.insert(QString::fromLatin1(kHowVar), QString::number(int(how)));
        env.insert(QString::fromLatin1(kReleaseVar), release_);
        child_.setProcessEnvironment(env);
        child_.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=" + childTest, "--gtest_also_run_disabled_tests"});
        EXPECT_TRUE(child_.waitForStarted(30000));
        QByteArray out;
        while (!out.contains("held\n") && child_.state() == QProcess::Running && child_.waitForReadyRead(60000))
            out += child_.readAllStandardOutput();
        held_ = out.contains("held\n");
        EXPECT_TRUE(held_) << out.toStdString() << child_.readAllStandardError().toStdString();
    }
    ~HeldByChild() { release(); }
    HeldByChild(const HeldByChild &) = delete;
    HeldByChild &operator=(const HeldByChild &) = delete;

    bool held() const { return held_; }
    qint64 pid() const { return child_.processId(); }
    // Lets go of the file and waits for the child to end.
    void release()
    {
        if (child_.state() == QProcess::NotRunning)
            return;
        QFile f(release_);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_TRUE(child_.waitForFinished(60000));
        held_ = false;
    }

private:
    QTemporaryDir dir_;
    QString release_;
    QProcess child_;
    bool held_ = false;
};

// The text of the wait box on show, "" when none shows.
inline QString shownWaitText()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<TFrm_WaitLoading1 *>(w); box && box->isVisible())
            return box->LB_Content->text();
    return {};
}

} // namespace heldfile

#define HELD_FILE_CHILD(Suite) \
    TEST(Suite, DISABLED_HoldsTheFile) { heldfile::runChild(); }
