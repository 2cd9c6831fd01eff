#include "conn_pool.h"

#include "globals.h"
#include "platform/db/connection.h"
#include "text_routines.h"

QString DataFilePath() { return AppPath + "/TP_datacfg" + VersionText(SoftVersion) + ".db"; }
QString GridCfgFilePath() { return AppPath + "/TP_gridcfg" + VersionText(SoftVersion) + ".db"; }
QString UpdateCfgFilePath() { return AppPath + "/TP_updatecfg" + VersionText(SoftVersion) + ".db"; }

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
