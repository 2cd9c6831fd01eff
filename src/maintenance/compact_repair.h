#pragma once
// Maintenance of the main data file, run behind the main window's wait box: compaction into a
// fresh file put in place by one rename, and the repairs (key counters, mnemonic codes, table
// rebuild followed by a compaction).
#include <QString>

// "压缩成功！" or "压缩失败！". Every pooled connection is closed and none is lent meanwhile;
// the compacted copy (created no wider than the data file's own permissions) must pass
// integrity_check before it replaces the file; the old file is parked during the swap and
// deleted afterwards. Both carry names of the run's own beside the data file, and the run
// deletes only those. A failure adds "\r\n原因：" with the file and "\r\n详细信息：" with the
// step that failed and why, and goes to the error log. The system log tells the
// outcome with the file (and the reason of a failure).
QString CompactDataFile();

// How long the compaction waits for other connections to leave the data file (milliseconds).
extern int CompactBusyMs;

// Start-up: removes the compacted copies and parked files (with their journals) that
// compactions and repairs cut short by the end of the program left. Answers how many went.
int ClearCompactionLeftovers();

// Mode 0 sets each table's key counter to its highest key (tables without a key of their own
// are skipped), mode 1 recomputes every namecode of the aa_ tables, mode 2 rebuilds every
// table (its triggers stay) and then compacts. One transaction: a failure changes nothing.
// "刷新成功！"/"刷新失败！" (modes 0, 1), "修复成功！"/"修复失败！" (mode 2). A failure adds
// "\r\n原因：" with the step (the table) that failed and, from the database, "\r\n详细信息：",
// and goes to the error log; a compaction that fails after the rebuild says so as its reason.
// The system log tells the outcome with the file.
QString RepairData(int mode);
