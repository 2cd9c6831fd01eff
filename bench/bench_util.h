#pragma once
// What the benchmark programs share: failing fast on an SQLite error while building their data,
// timings as median/min/max of several runs, and the data folder they build once and reuse.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>
#include <vector>

#include "core/globals.h"
#include "core/conn_pool.h"

namespace bench {

inline void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(1);
    }
}

inline void exec(sqlite3 *h, const char *sql) { check(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), h, sql); }

inline void bindText(sqlite3_stmt *st, int i, const QByteArray &b)
{
    sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

inline void bindText(sqlite3_stmt *st, int i, const QString &s) { bindText(st, i, s.toUtf8()); }

inline void bindText(sqlite3_stmt *st, int i, const char *s) { bindText(st, i, QByteArray(s)); }

struct Timing
{
    double median = 0, min = 0, max = 0;
};

// Median, min and max of run times in ms.
inline Timing TimingOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

inline Timing measure(int runs, const std::function<void()> &fn)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return TimingOf(std::move(ms));
}

inline double median(std::vector<double> v) { return TimingOf(std::move(v)).median; }

// Makes `dir` the program folder with fresh copies of the shipped settings files. The data file
// is kept from an earlier run when it was completed; otherwise (or with `rebuild`) a fresh copy
// of the shipped one is filled by `fill`. Returns the data file's path.
inline QString PrepareBenchFolder(const QString &dir, bool rebuild, const std::function<void(const QString &)> &fill)
{
    QDir().mkpath(dir);
    AppPath = dir;
    const QString shipped = QStringLiteral(KMX_SHIPPED_DIR);
    for (const char *n : {"TP_gridcfg12.1.db", "TP_updatecfg12.1.db"}) {
        QFile::remove(dir + "/" + n);
        QFile::copy(shipped + "/" + n, dir + "/" + n);
    }
    const QString data = DataFilePath();
    if (rebuild || !QFile::exists(data + ".complete")) {
        for (const QString &s : {QString(), QString("-wal"), QString("-shm"), QString(".complete")})
            QFile::remove(data + s);
        QFile::copy(shipped + "/TP_datacfg12.1.db", data);
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner);
        fill(data);
        QFile(data + ".complete").open(QIODevice::WriteOnly);
    }
    return data;
}

} // namespace bench
