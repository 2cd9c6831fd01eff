#pragma once
// Rows of the system log (xt_log, no bill, logflag 100) for the tasks that replace or rewrite
// the data file: restore, compaction and the repairs, each naming the file or archive it used.
#include <QString>

namespace db { class Connection; }

// On the caller's connection and inside its transaction; exceptions pass on. `mark` goes into
// the row's bill-key column (a restore finds its own row by it); the bill code stays empty.
void WriteMaintenanceLog(db::Connection &conn, const QString &text, qint64 mark = 0);

// On a connection of its own. A row that cannot be written goes to the error log instead:
// the task's outcome stands either way. Answers whether the row was written.
bool WriteMaintenanceLog(const QString &text);
