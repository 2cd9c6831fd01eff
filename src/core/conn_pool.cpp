/*
 * Derives the three database paths from the program folder and the version text, registers them
 * with the connection pool and recognises paths that point at them. AppPath and SoftVersion must
 * be set before any of these functions is called.
 */
#include "conn_pool.h"

#include <QFileInfo>

#include "globals.h"
#include "platform/db/connection.h"
#include "text_routines.h"

QString DataFilePath() { return AppPath + "/TP_datacfg" + VersionText(SoftVersion) + ".db"; }
QString GridCfgFilePath() { return AppPath + "/TP_gridcfg" + VersionText(SoftVersion) + ".db"; }
QString UpdateCfgFilePath() { return AppPath + "/TP_updatecfg" + VersionText(SoftVersion) + ".db"; }

bool IsProgramDatabaseFile(const QString &path)
{
    const QFileInfo target(path);
    for (const QString &db : {DataFilePath(), GridCfgFilePath(), UpdateCfgFilePath()})
        for (const char *tail : {"", "-wal", "-shm", "-journal"}) {
            const QFileInfo f(db + QLatin1String(tail));
            // The absolute paths also match when neither file exists yet. Canonical paths resolve
            // links but are empty for missing files, so without the two exists() tests any two
            // missing files would count as the same.
            if (f.absoluteFilePath() == target.absoluteFilePath()
                || (target.exists() && f.exists() && f.canonicalFilePath() == target.canonicalFilePath()))
                return true;
        }
    return false;
}

void InitConnectionPool()
{
    try {
        auto &pool = db::ConnectionPool::instance();
        pool.clearDefinitions();
        pool.addDefinition(DbConnDefName, DataFilePath());
        pool.addDefinition(GridCfgConnDefName, GridCfgFilePath());
        pool.addDefinition(UpdateCfgConnDefName, UpdateCfgFilePath());
    } catch (...) {
    }
}

void CloseConnectionPool() { db::ConnectionPool::instance().closeAll(); }
