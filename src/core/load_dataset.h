#pragma once
// The one routine through which lists, pickers, reports and settings readers read rows.
#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace db {
class MemTable;
class Connection;
struct ResultSet;
}

// Work done on the rows read before they are handed over, on the connection and in the same
// snapshot of the file that read them: columns worked out for the rows read alone (a page's
// running totals) instead of per row in the statement.
using LoadedRowsStep = std::function<void(db::Connection &, db::ResultSet &)>;

// mode 0: all rows ordered; 1: one page (PageSize rows) with the count of all matches; 2: all
// rows, no order.
// Leaves the totals in RecordCount and PageCount; a failure is only logged ("A_10000").
// The optional outputs receive the same totals of this very call, for callers that must not
// read the process-wide values another thread's load may have overwritten meanwhile.
struct LoadCounts
{
    int recordCount = 0;
    int pageCount = 0;
};

struct ListKeyPlan; // how a search's page keys are found (load_dataset.cpp)

// What a paged list keeps from one page load to the next while its search stays the same: the
// count, and the order values at the edges of the pages shown, from which a neighbouring page
// is found by seeking in the list's order instead of stepping over the rows before it. It
// belongs to one source, condition, order and page size: a load with others starts it afresh.
// After the list's data changed (a save, void or delete), reset it so the next load counts.
struct ListPageCache
{
    struct Edge
    {
        QVariantList first, last; // order values of the page's first and last rows
        int rows = 0;
    };
    QString search;
    bool counted = false;
    int recordCount = 0;
    std::shared_ptr<const ListKeyPlan> plan;
    QHash<int, Edge> edges; // by page number
    // A search that no index narrows down reads every row once anyway: when few rows match, that
    // one scan keeps their keys in the list's order, its count is their number and a page turn
    // reads only its own rows, whatever the table's size.
    std::shared_ptr<const std::vector<qint64>> keys;

    void reset() { *this = ListPageCache(); }
};

// In mode 1 with a cache, the count and the edges of the cache's search are used and kept.
void LoadDataSet(db::MemTable &target, int mode, const QString &source, const QString &fields,
                 const QString &order, int page, const QString &condition, LoadCounts *counts = nullptr,
                 ListPageCache *cache = nullptr, const LoadedRowsStep &finish = {});

// The same on another connection definition (the grid layouts file).
void LoadDataSetOn(const QString &definition, db::MemTable &target, int mode, const QString &source,
                   const QString &fields, const QString &order, int page, const QString &condition,
                   LoadCounts *counts = nullptr, ListPageCache *cache = nullptr, const LoadedRowsStep &finish = {});
