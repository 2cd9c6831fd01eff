// A thread that waits for another thread or a person while it holds a transaction or read
// snapshot keeps its lock for the whole wait: the guard says so as a fault of the program, logged
// and counted, whatever the wait then does. Without a transaction held the wait is no fault.
#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <functional>
#include <thread>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/connection_faults.h"
#include "platform/worker/worker.h"
#include "test_env.h"

namespace {

TEST(WaitsForOthers, OnlyAWaitWhileATransactionOrSnapshotHoldsALockIsAFault)
{
    TestAppDir app;
    struct Case
    {
        const char *name;
        std::function<void(db::Connection &, const std::function<void()> &wait)> hold;
        bool fault;
        const char *holding; // a statement the fault names
    };
    const Case cases[] = {
        {"no transaction", [](db::Connection &c, auto wait) { c.scalar("select count(*) from ss_sale"); wait(); },
         false, ""},
        {"a snapshot before its first read holds no lock",
         [](db::Connection &c, auto wait) { const db::ReadSnapshot s(c); wait(); }, false, ""},
        {"a snapshot that has read",
         [](db::Connection &c, auto wait) {
             const db::ReadSnapshot s(c);
             c.scalar("select count(*) from aa_unit");
             wait();
         },
         true, "select count(*) from aa_unit"},
        {"a write transaction",
         [](db::Connection &c, auto wait) {
             db::Transaction t(c);
             c.exec("update aa_unit set name=name where 1=0");
             wait();
         },
         true, "update aa_unit set name=name where 1=0"},
        {"a snapshot that has ended",
         [](db::Connection &c, auto wait) {
             {
                 const db::ReadSnapshot s(c);
                 c.scalar("select count(*) from aa_unit");
             }
             wait();
         },
         false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool held = false;
        {
            db::Connection conn(DbConnDefName);
            c.hold(conn, [&] {
                held = db::holdsTransaction();
                db::beforeWaitingForOthers("the test's other thread");
            });
        }
        EXPECT_EQ(held, c.fault);
        QString text;
        EXPECT_EQ(db::takeInternalFaults(&text), c.fault ? 1 : 0);
        if (c.fault) {
            EXPECT_TRUE(text.contains("the test's other thread")) << text.toStdString();
            EXPECT_TRUE(text.contains(c.holding)) << text.toStdString();
        }
        EXPECT_FALSE(db::holdsTransaction());
    }
}

// A worker's step on the user-interface thread is such a wait: told with its snapshot's read.
TEST(WaitsForOthers, AWorkersStepOnTheUserInterfaceThreadUnderASnapshotIsAFault)
{
    TestAppDir app;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        db::Connection conn(DbConnDefName);
        const db::ReadSnapshot s(conn);
        conn.scalar("select count(*) from aa_unit");
        runOnUi([] {});
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    QString text;
    EXPECT_EQ(db::takeInternalFaults(&text), 1);
    EXPECT_TRUE(text.contains("a step on the user-interface thread")) << text.toStdString();
    EXPECT_TRUE(text.contains("select count(*) from aa_unit")) << text.toStdString();
}

} // namespace
