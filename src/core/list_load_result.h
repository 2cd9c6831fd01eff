#pragma once
// What a window's list load tells the operator. LoadDataSet only logs a failure and leaves its
// table closed; an empty grid would then read as "no data" when the rows could not be read.
#include <QString>

namespace db { class MemTable; }

extern const QString ListLoadFailedText; // "数据加载失败！..."

// "数据加载失败！" with the reason, for a load that has it (a statistics run); the reason is
// already in the error log.
QString LoadFailedText(const QString &reason);

// The result of a list-loading worker: "" when `loaded` was read (with rows or without),
// ListLoadFailedText when the load failed. The wait step shows a non-empty result.
QString ListLoadResult(const db::MemTable &loaded);
