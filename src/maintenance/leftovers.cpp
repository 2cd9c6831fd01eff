#include "leftovers.h"

#include "compact_repair.h"
#include "restore_logic.h"

QString ClearMaintenanceLeftovers(int retentionDays)
{
    const QString told = FinishInterruptedRestore();
    ClearCompactionLeftovers();
    // Also when no backup runs (the purge of the backups does it too).
    PurgeKeptDataCopies(retentionDays);
    return told;
}
