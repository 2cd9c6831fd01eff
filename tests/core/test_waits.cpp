// Work that waits for a data file another program holds says why, for the whole wait: a save
// under the wait box (also while a cover stood), a start before any window, a save that meets
// another program's long read.
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/wait_step.h"
#include "held_file_child.h"
#include "maintenance/maintenance_registration.h"
#include "platform/db/connection.h"
#include "platform/db/file_sharing.h"
#include "platform/files/file_lock.h"
#include "platform/worker/window_cover.h"
#include "test_env.h"
#include "wait_for.h"
#include "window_test.h"

namespace {

constexpr const char *kChild = "Waits.DISABLED_HoldsTheFile";
constexpr int kUsualMs = 300;

class WaitsTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QWidget window;

    void SetUp() override
    {
        window.resize(400, 300);
        window.show();
        Frm_WaitLoading1 = new TFrm_WaitLoading1;
        db::setBusyLimits(kUsualMs, 120000);
    }
    void TearDown() override
    {
        delete Frm_WaitLoading1;
        db::setBusyLimits(0, 0);
        db::ConnectionPool::instance().closeAll();
    }
    // A save of one category row on a worker under the wait box; it holds on after its write
    // until `finish` is set.
    void startSave(std::atomic<bool> &written, std::atomic<bool> &finish, QString &result, bool &done)
    {
        RunWindowWorker(
            &window, WaitTextSaving,
            [&] {
                db::Connection c(DbConnDefName);
                db::Transaction tx(c);
                c.exec("insert into aa_goodstype(goodstypeid,name,parentid,tablecode,levelcode) "
                       "values(900,'外加剂',-1,'W1','zz')");
                tx.commit();
                written = true;
                while (!finish)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return QString();
            },
            [&](const QString &r) {
                result = r;
                done = true;
            });
    }
};

// The reason comes while the lock's cover hides the box, stands when the cover is lifted, and
// gives way to the save's own text once the hold is over while the work goes on.
TEST_F(WaitsTest, TheBoxSaysMaintenanceForTheWholeHoldAlsoUnderACoverThenItsOwnTextAgain)
{
    heldfile::HeldByChild other(DataFilePath(), heldfile::Hold::Maintenance, kChild);
    ASSERT_TRUE(other.held());
    auto cover = std::make_unique<WindowCover>();
    HideWaitBoxesUnderCover();
    std::atomic<bool> written{false}, finish{false};
    QString result = "unset";
    bool done = false;
    startSave(written, finish, result, done);
    ASSERT_TRUE(waitFor([] { return Frm_WaitLoading1->LB_Content->text() == WaitTextHeldFile; }, 30000))
        << Frm_WaitLoading1->LB_Content->text().toStdString();
    EXPECT_FALSE(Frm_WaitLoading1->isVisible());
    cover.reset();
    ASSERT_TRUE(waitFor([] { return heldfile::shownWaitText() == WaitTextHeldFile; }));
    other.release();
    ASSERT_TRUE(waitFor([&] { return written.load(); }));
    EXPECT_TRUE(waitFor([] { return heldfile::shownWaitText() == WaitTextSaving; }))
        << heldfile::shownWaitText().toStdString();
    finish = true;
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(result, "");
    EXPECT_EQ(heldfile::shownWaitText(), "");
    EXPECT_TRUE(messages.texts.empty());
}

// A start whose data file a restore on another PC holds shows a wait box that names the restore's
// PC and process (from its journal) while it waits, and its refusal names the maintenance.
TEST_F(WaitsTest, AStartMeetingAHeldFileSaysItWaitsAndWhyAndTheRefusalNamesMaintenance)
{
    delete Frm_WaitLoading1; // the start has no shared box yet
    RegisterMaintenance();
    db::setBusyLimits(kUsualMs, 2000);
    db::ConnectionPool::instance().closeAll();
    heldfile::HeldByChild other(DataFilePath(), heldfile::Hold::MaintenanceExclusive, kChild);
    ASSERT_TRUE(other.held());
    // The running restore's journal, its owner lock held (here by the test for the child).
    const QString journal = AppPath + "/restore.pending.00000000abcd";
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("owner " + QSysInfo::machineHostName().toUtf8().toPercentEncoding() + ' '
                + QByteArray::number(other.pid()) + "\nstarted 2024-05-15%2009%3A30%3A00\n");
    }
    const int lockFd = ::open(QFile::encodeName(journal + ".lock").constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lockFd, 0);
    struct flock l = files::wholeFileLock(F_WRLCK);
    ASSERT_EQ(::fcntl(lockFd, F_OFD_SETLK, &l), 0);
    const QString expected = QStringLiteral("数据文件正在维护：电脑“%1”上的程序（进程%2）正在恢复备份数据，请稍候......")
                                 .arg(QSysInfo::machineHostName())
                                 .arg(other.pid());
    QStringList seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const QString t = heldfile::shownWaitText();
        if (!t.isEmpty() && !seen.contains(t))
            seen << t;
    });
    look.start(10);
    EXPECT_FALSE(ProbeDbEngine());
    look.stop();
    EXPECT_EQ(seen, QStringList(expected));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.last().startsWith("系统启动失败！\r\n原因：数据文件正在维护（恢复、压缩或修复）"))
        << messages.last().toStdString();
    EXPECT_TRUE(messages.last().endsWith("建议：请等待数据维护完成后重新启动。"));
    EXPECT_EQ(heldfile::shownWaitText(), "");
    ::close(lockFd);
    QFile::remove(journal);
    QFile::remove(journal + ".lock");
    other.release();
    messages.texts.clear();
    EXPECT_TRUE(ProbeDbEngine());
    EXPECT_TRUE(messages.texts.empty());
}

// With a rollback journal a save must wait for another program's read to end before it commits:
// under the wait box it waits the read out past the usual limit and says for what.
TEST_F(WaitsTest, ASaveUnderTheWaitBoxWaitsOutALongReadOfAnotherProgram)
{
    db::ConnectionPool::instance().closeAll();
    {
        db::Connection c(DbConnDefName);
        ASSERT_EQ(c.scalar("pragma journal_mode").toString(), "delete");
    }
    heldfile::HeldByChild other(DataFilePath(), heldfile::Hold::Read, kChild);
    ASSERT_TRUE(other.held());
    std::atomic<bool> written{false}, finish{true};
    QString result = "unset";
    bool done = false;
    startSave(written, finish, result, done);
    ASSERT_TRUE(waitFor([] { return heldfile::shownWaitText() == WaitTextBusyFile; }, 30000))
        << heldfile::shownWaitText().toStdString();
    EXPECT_FALSE(waitFor([&] { return done; }, 4 * kUsualMs)) << result.toStdString();
    other.release();
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(result, "");
    EXPECT_EQ(app.scalar("select name from aa_goodstype where goodstypeid=900"), "外加剂");
    db::ConnectionPool::instance().closeAll();
}

} // namespace

HELD_FILE_CHILD(Waits)
