// Benchmark of a batch that deletes many rows of a list shown in a grid (a year's notes voided
// or deleted from the query list): the rows found by key and removed at once, beside the same
// rows removed one by one from the bottom (as before), and beside the grid's load of the rows
// (the anchor: what showing them costs). Every other row goes, ticked as the user ticks them.
//   list_rows_bench [--rows N] [--old-up-to N]
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "core/rows_by_key.h"
#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"

namespace {

db::ResultSet notes(int n)
{
    db::ResultSet rs;
    rs.fields = {{"saleid", QMetaType::LongLong}, {"billcode", QMetaType::QString},
                 {"companyname", QMetaType::QString}, {"qty", QMetaType::Double}, {"amt", QMetaType::Double}};
    for (int i = 1; i <= n; ++i)
        rs.rows.push_back({qint64(i), QStringLiteral("SH-2024-%1").arg(i, 6, 10, QLatin1Char('0')),
                           QStringLiteral("工程%1").arg(i % 300), 8.0 + i % 5, (8.0 + i % 5) * 420});
    return rs;
}

struct Shown
{
    db::MemTable table;
    ui::DataGrid grid;
    QVector<qint64> ticked;
    double loadMs = 0;
    explicit Shown(int n)
    {
        grid.setTable(&table);
        grid.setCheckSelection(true);
        grid.resize(1200, 700);
        grid.show();
        QElapsedTimer t;
        t.start();
        table.load(notes(n));
        QApplication::processEvents();
        loadMs = t.nsecsElapsed() / 1e6;
        for (int v = 0; v < grid.rowCount(); v += 2) {
            grid.setRowChecked(v, true);
            ticked << table.value(grid.tableRow(v), 0).toLongLong();
        }
    }
};

double timed(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 40000, oldUpTo = 20000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--rows")
            rows = args[i + 1].toInt();
        if (args[i] == "--old-up-to")
            oldUpTo = args[i + 1].toInt();
    }
    for (int n : {rows / 4, rows / 2, rows}) {
        Shown now(n);
        const double batch = timed([&] { DeleteListRows(now.table, RowsOfKeys(now.table, "saleid", now.ticked)); });
        if (now.table.rowCount() != n - int(now.ticked.size()) || !now.grid.checkedTableRows().isEmpty())
            return std::fprintf(stderr, "wrong rows left\n"), 1;
        std::printf("%6d rows, %5d deleted: at once %8.1f ms | grid load (anchor) %7.1f ms", n, int(now.ticked.size()),
                    batch, now.loadMs);
        if (n <= oldUpTo) {
            Shown before(n);
            const double old = timed([&] {
                const QVector<int> found = RowsOfKeys(before.table, "saleid", before.ticked);
                for (int i = found.size() - 1; i >= 0; --i) {
                    before.grid.setRowChecked(before.grid.viewRow(found[i]), false);
                    before.table.setCurrentRow(found[i]);
                    before.table.deleteCurrent();
                }
            });
            std::printf(" | row by row %9.1f ms", old);
        }
        std::printf("\n");
    }
    return 0;
}
