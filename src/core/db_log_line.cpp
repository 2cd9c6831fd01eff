#include "db_log_line.h"

#include "error_log.h"
#include "platform/db/connection.h"
#include "platform/db/connection_faults.h"

// The callback captures nothing, so it stays valid for as long as the database layer keeps it.
void InstallDbLogLine()
{
    db::setDbLogLine([](const QString &text) { WriteErrorLog(0, -1, 0, QStringLiteral("A_10004"), text); });
}
