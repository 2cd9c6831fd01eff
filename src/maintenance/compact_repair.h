#pragma once
// Maintenance of the main data file, run behind the main window's wait box: compaction in
// place by SQLite's VACUUM, and the repairs (key counters, mnemonic codes, table
// rebuild followed by a compaction).
#include <QString>

// "压缩成功！" or "压缩失败！". The data file is compacted where it is, through SQLite under its
// locks: other connections (of this program or another) wait meanwhile and keep working on
// the same file. A failure adds "\r\n原因：" with the file and "\r\n详细信息：" with why, and
// goes to the error log. The system log tells the outcome with the file (and the reason of a
// failure).
QString CompactDataFile();

// Mode 0 sets each table's key counter to its highest key (tables without a key of their own
// are skipped), mode 1 recomputes every namecode of the aa_ tables, mode 2 rebuilds every
// table (its triggers stay) and then compacts. One transaction: a failure changes nothing.
// "刷新成功！"/"刷新失败！" (modes 0, 1), "修复成功！"/"修复失败！" (mode 2). A failure adds
// "\r\n原因：" with the step (the table) that failed and, from the database, "\r\n详细信息：",
// and goes to the error log; a compaction that fails after the rebuild says so as its reason.
// The system log tells the outcome with the file.
QString RepairData(int mode);

// Called between the rebuild's commit and the compaction of mode 2 (tests make the compaction
// meet another writer there).
#include <functional>
extern std::function<void()> RepairRebuiltHook;
