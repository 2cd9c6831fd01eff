#include "leftovers.h"

#include "core/conn_pool.h"
#include "core/globals.h"
#include "platform/files/file_swap.h"
#include "restore_logic.h"

QString ClearMaintenanceLeftovers(int retentionDays)
{
    const QString told = FinishInterruptedRestore();
    // New contents of config.ini (they hold the passwords) that a run ended before they went
    // into place.
    files::removeSwapLeftovers(AppPath + QStringLiteral("/config.ini"));
    // Also when no backup runs (the purge of the backups does it too).
    PurgeKeptDataCopies(retentionDays);
    return told;
}
