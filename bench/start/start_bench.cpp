// The program's start up to the login (its checks of the program folder and of the three database
// files: the first look that plays a cut write back, the schema version, the leftovers' clean-up)
// on fresh copies of the shipped files, as a new process runs it. Its wall time per round, and,
// beside it, the anchor: the same three files opened and read once each by SQLite alone. For
// instruction counts run a copy without debug information (strip --strip-debug: valgrind cannot
// read this build's) under callgrind: the whole process, or a part alone (the probe of the files
// runs on a worker thread, so RunStartChecks() alone misses it):
//   valgrind --tool=callgrind --toggle-collect='*probeDbEngine*' start_bench --rounds 1
//   valgrind --tool=callgrind --toggle-collect='bareLooks*' start_bench --rounds 1
//   start_bench [--rounds N]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/startup.h"
#include "maintenance/maintenance_registration.h"
#include "platform/db/connection.h"
#include "platform/ui/message_box.h"

// The anchor: each of the three files opened read-write and read once (its schema parsed).
__attribute__((noinline)) bool bareLooks(const QString &folder)
{
    bool ok = true;
    for (const char *name : {"TP_datacfg12.1.db", "TP_gridcfg12.1.db", "TP_updatecfg12.1.db"}) {
        sqlite3 *h = nullptr;
        ok = sqlite3_open_v2(QFile::encodeName(folder + "/" + name).constData(), &h, SQLITE_OPEN_READWRITE, nullptr)
                 == SQLITE_OK
             && sqlite3_exec(h, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        sqlite3_close_v2(h);
    }
    return ok;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitAppGlobals();
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    QStringList shown;
    ui::setMessageBoxHandler([&shown](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    RegisterMaintenance();
    for (int round = 1; round <= rounds; ++round) {
        QTemporaryDir dir;
        for (const char *name : {"TP_datacfg12.1.db", "TP_gridcfg12.1.db", "TP_updatecfg12.1.db"})
            QFile::copy(QStringLiteral(KMX_SHIPPED_DIR "/") + name, dir.path() + "/" + name);
        AppPath = dir.path();
        InitConnectionPool();
        QElapsedTimer t;
        t.start();
        const bool bare = bareLooks(dir.path());
        const double bareMs = t.nsecsElapsed() / 1e6;
        t.restart();
        const bool wentOn = RunStartChecks();
        const double startMs = t.nsecsElapsed() / 1e6;
        std::printf("round %d: start %.2f ms (%s), bare looks %.2f ms (%s)%s\n", round, startMs,
                    wentOn ? "went on" : "stopped", bareMs, bare ? "ok" : "failed",
                    shown.isEmpty() ? "" : qPrintable(" shown: " + shown.join(" | ")));
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        db::ConnectionPool::instance().closeAll();
        shown.clear();
    }
    return 0;
}
