#pragma once
// A list's rows found by their key in one pass, and work over many of them from the bottom up:
// a batch over a year's notes runs on the user-interface thread, where a scan per key would
// grow with the square of the rows.
#include <QString>
#include <QVector>
#include <functional>

#include "platform/db/mem_table.h"

// The row of each key of `keys` in the table (its first row by `keyColumn`, as a scan from the
// top finds it), -1 where it has none.
QVector<int> RowsOfKeys(const db::MemTable &t, const QString &keyColumn, const QVector<qint64> &keys);

// Calls act(row) once for each row of `rows` (-1 skipped) from the bottom of the table up, so
// that an act that removes its row leaves the rows still to come where they were; then leaves
// the current row where acting in the given order would have: on the last row given, or where
// it was when it went. act makes its row current and removes at most that row.
void ActOnRowsFromBottom(db::MemTable &t, const QVector<int> &rows, const std::function<void(int row)> &act);
