#pragma once
// Batch delete and batch update over the ticked rows of a list grid. The database work runs
// on a worker behind the wait box, one writer call per row from the last ticked to the first;
// the list's in-memory table is changed afterwards on the user-interface thread (deleted rows
// leave it, updated rows take the new values), then the failed rows are shown in the failure
// list TFrm_Clt_ShowBillInfo, numbered by their position in the grid.
#include <QString>
#include <QVariantMap>
#include <functional>

#include "family_logic.h"

class QWidget;
namespace ui { class DataGrid; }

// The ticked rows of the grid with their keys, in grid order (call on the UI thread).
QVector<BatchRow> TickedBatchRows(const ui::DataGrid *grid, const QString &keyColumn);

// DeleteRecord(table, keyColumn=key) per ticked row ("序号n：message" per failure).
void DeleteTickedRows(QWidget *window, ui::DataGrid *grid, const QString &table, const QString &keyColumn,
                      std::function<void()> finished = {});

// UpdateRecord(table, setList, keyColumn=key) per ticked row ("序号：n：message" per failure);
// each updated row of the list takes `values` (fields the list lacks are skipped).
void UpdateTickedRows(QWidget *window, ui::DataGrid *grid, const QString &table, const QString &keyColumn,
                      const QString &setList, const QVariantMap &values, std::function<void()> finished = {});

// The general form: op runs on the worker for each key; apply runs once on the UI thread with
// the rows of the grid's table that hold the keys that succeeded, in their order.
void RunTickedBatch(QWidget *window, ui::DataGrid *grid, const QString &keyColumn, const QString &waitText,
                    const BatchTexts &texts, std::function<QString(qint64 key)> op,
                    std::function<void(const QVector<int> &tableRows)> apply, std::function<void()> finished);

// The apply of a batch that deleted its rows: they leave the grid at once, its ticks with them.
std::function<void(const QVector<int> &)> RemoveDoneRows(ui::DataGrid *grid);
