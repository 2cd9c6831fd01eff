/*
 * Runs a command over the ticked rows of a grid and then brings the grid's table in line with the
 * database. RunTickedBatch reads the keys first, lets RunBatchRows do the database work on a
 * worker, and touches the table again in the completion step; a shared BatchOutcome carries the
 * results across. DeleteTickedRows and UpdateTickedRows supply the operation and the apply step.
 * Rows that failed are not passed to apply, so they stay unchanged in the grid.
 */
#include "ticked_batch.h"

#include <QPointer>
#include <memory>

#include "core/Clt_ShowBillInfo.h"
#include "core/globals.h"
#include "core/pickers/picker_frame.h"
#include "core/record_writers.h"
#include "core/rows_by_key.h"
#include "core/wait_step.h"
#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"

QVector<BatchRow> TickedBatchRows(const ui::DataGrid *grid, const QString &keyColumn)
{
    QVector<BatchRow> rows;
    const db::MemTable *t = grid ? grid->table() : nullptr;
    if (!t)
        return rows;
    // The view position and the table row can differ: if view row 0 shows table row 7, the key is
    // read from row 7 while messages call it row 1.
    for (int v = 0; v < grid->rowCount(); ++v)
        if (grid->isRowChecked(v))
            rows.push_back({v, t->value(grid->tableRow(v), keyColumn).toLongLong()});
    return rows;
}

void RunTickedBatch(QWidget *window, ui::DataGrid *grid, const QString &keyColumn, const QString &waitText,
                    const BatchTexts &texts, std::function<QString(qint64)> op,
                    std::function<void(const QVector<int> &)> apply, std::function<void()> finished)
{
    const QVector<BatchRow> rows = TickedBatchRows(grid, keyColumn);
    // Both lambdas share ownership, so the outcome lives until the completion step has read it,
    // even after this function has returned.
    auto outcome = std::make_shared<BatchOutcome>();
    QPointer<ui::DataGrid> g(grid);
    QPointer<QWidget> w(window);
    RunWindowWorker(
        window, waitText,
        [rows, outcome, op, texts] {
            *outcome = RunBatchRows(rows, op, texts);
            // Row failures travel in outcome, so the worker's own result text stays empty.
            return QString();
        },
        [w, g, outcome, keyColumn, apply, finished](const QString &) {
            if (g && g->table()) {
                db::MemTable &t = *g->table();
                // One pass finds every row: a scan per key would grow with the square of the rows.
                if (apply) {
                    QVector<int> done = RowsOfKeys(t, keyColumn, outcome->done);
                    // Keys without a row in the table come back as -1 and are dropped: {4, -1, 2}
                    // becomes {4, 2}.
                    done.removeAll(-1);
                    apply(done);
                }
            }
            if (!outcome->failures.isEmpty())
                ShowFailureList(w, outcome->failures);
            // Runs even if rows failed or the grid is gone, so the callback must check whatever it
            // uses.
            if (finished)
                finished();
        });
}

void DeleteTickedRows(QWidget *window, ui::DataGrid *grid, const QString &table, const QString &keyColumn,
                      std::function<void()> finished)
{
    RunTickedBatch(
        window, grid, keyColumn, WaitTextDeleting, BatchTexts{},
        [table, keyColumn](qint64 key) { return DeleteRecord(table, keyColumn + "=" + QString::number(key)); },
        RemoveDoneRows(grid), std::move(finished));
}

std::function<void(const QVector<int> &)> RemoveDoneRows(ui::DataGrid *grid)
{
    QPointer<ui::DataGrid> g(grid);
    return [g](const QVector<int> &rows) {
        if (!g || !g->table())
            return;
        db::MemTable &t = *g->table();
        DeleteListRows(t, rows);
        // The database has already deleted these rows, so their removal must not stay in the
        // change log as pending.
        t.commitChanges();
    };
}

void UpdateTickedRows(QWidget *window, ui::DataGrid *grid, const QString &table, const QString &keyColumn,
                      const QString &setList, const QVariantMap &values, std::function<void()> finished)
{
    // setList changes the database and values changes the rows in memory; the two must describe
    // the same change, or the grid shows something other than what was stored.
    QPointer<ui::DataGrid> g(grid);
    BatchTexts texts;
    texts.failurePrefix = QStringLiteral("序号：");
    texts.exceptionPrefix = QStringLiteral("更新失败：");
    RunTickedBatch(
        window, grid, keyColumn, WaitTextSaving, texts,
        [table, keyColumn, setList](qint64 key) {
            const QString cond = keyColumn + "=" + QString::number(key);
            // No reload and no duplicate (the key 0 matches no row).
            return UpdateRecord(0, nullptr, table, setList, cond, keyColumn + "=0", cond, table, keyColumn,
                                QStringLiteral("*"));
        },
        [g, values](const QVector<int> &rows) {
            if (!g || !g->table() || rows.isEmpty())
                return;
            db::MemTable &t = *g->table();
            for (int r : rows) {
                // The row must be made current first, because edit, PutPickField and post work on
                // the current row.
                t.setCurrentRow(r);
                t.edit();
                for (auto it = values.cbegin(); it != values.cend(); ++it)
                    PutPickField(t, it.key(), it.value());
                t.post();
            }
            // Once for the batch: the change log is a walk over every row.
            t.commitChanges();
        },
        std::move(finished));
}
