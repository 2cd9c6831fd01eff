#pragma once
// The one routine through which lists, pickers, reports and settings readers read rows.
#include <QString>

namespace db { class MemTable; }

// mode 0: all rows ordered; 1: one page after a count query; 2: all rows, no order.
// Leaves the totals in RecordCount and PageCount; a failure is only logged ("A_10000").
// The optional outputs receive the same totals of this very call, for callers that must not
// read the process-wide values another thread's load may have overwritten meanwhile.
struct LoadCounts
{
    int recordCount = 0;
    int pageCount = 0;
};
void LoadDataSet(db::MemTable &target, int mode, const QString &source, const QString &fields,
                 const QString &order, int page, const QString &condition, LoadCounts *counts = nullptr);

// The same on another connection definition (the grid layouts file).
void LoadDataSetOn(const QString &definition, db::MemTable &target, int mode, const QString &source,
                   const QString &fields, const QString &order, int page, const QString &condition,
                   LoadCounts *counts = nullptr);
