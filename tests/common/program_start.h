#pragma once
// The program's own start up to the login, as it runs after a killed program or a power cut: the
// end of every kill test. What the start shows is recorded instead of shown.
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/info_box.h"
#include "core/startup.h"
#include "maintenance/leftovers.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"
#include "platform/ui/message_box.h"

struct ProgramStart
{
    bool wentOn = false;
    QStringList shown;        // the texts of the boxes it showed, in order
    QStringList journalsLeft; // rollback journals beside the three files after it
};

// Runs RunStartChecks on the program folder AppPath names, as a new process would: no connection
// of this one keeps a file meanwhile. The clean-up of leftovers is the program's own (registered
// as the maintenance part registers it, unless a test registered it already). The data module it
// makes is dropped afterwards.
inline ProgramStart StartAsTheProgram()
{
    ProgramStart out;
    db::ConnectionPool::instance().closeAll();
    ui::setMessageBoxHandler([&out](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        out.shown << text;
        return true;
    });
    const std::function<void()> savedClearLeftovers = StartupClearLeftovers;
    if (!StartupClearLeftovers)
        StartupClearLeftovers = [] {
            const QString told = ClearMaintenanceLeftovers(Clt_DM1 ? Clt_DM1->B_retentiondays : 0);
            if (!told.isEmpty())
                ShowInfo(told);
        };
    TClt_DM1 *const savedModule = Clt_DM1;
    out.wentOn = RunStartChecks();
    if (Clt_DM1 != savedModule)
        delete Clt_DM1;
    Clt_DM1 = savedModule;
    StartupClearLeftovers = savedClearLeftovers;
    ui::setMessageBoxHandler({});
    db::ConnectionPool::instance().closeAll();
    for (const QString &file : {DataFilePath(), GridCfgFilePath(), UpdateCfgFilePath()})
        if (db::hasRollbackJournal(file))
            out.journalsLeft << file + "-journal";
    return out;
}

// The start after a kill comes up without a word, leaves no journal to play back, and the data
// file checks out whole with the rollback journal.
inline void ExpectStartGoesOnQuietly(const ProgramStart &start)
{
    EXPECT_TRUE(start.wentOn) << start.shown.join("\n").toStdString();
    EXPECT_TRUE(start.shown.isEmpty()) << start.shown.join("\n").toStdString();
    EXPECT_TRUE(start.journalsLeft.isEmpty()) << start.journalsLeft.join(", ").toStdString();
    EXPECT_EQ(db::checkDatabase(DataFilePath(), false), "ok");
    EXPECT_EQ(db::readScalar(DataFilePath(), "pragma journal_mode").toString(), "delete");
}

// Every connection this process opens from now on keeps a page cache of `pages` pages: a write of
// more pages spills them into the file before its commit, so that a kill in the middle of it
// leaves a journal that must be played back (with the usual cache a small save's pages reach the
// file only at its commit). For the children of kill tests, before their first open.
inline void SmallPageCacheForEveryConnection(int pages = 10)
{
    static int cachePages = 10;
    cachePages = pages;
    // Runs inside each open, before the program sets its connection up: it waits for a lock
    // another process holds as the program does, then the setting reads the schema.
    static const auto setCache = +[](sqlite3 *h, const char **, const void *) -> int {
        sqlite3_busy_timeout(h, 8000);
        sqlite3_exec(h, ("pragma cache_size=" + QByteArray::number(cachePages)).constData(), nullptr, nullptr, nullptr);
        return SQLITE_OK;
    };
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(setCache));
}
