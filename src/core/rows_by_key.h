#pragma once
// A list's rows found by their key in one pass, and many of them deleted at once: a batch over
// a year's notes runs on the user-interface thread, where a scan or a removal per key would
// grow with the square of the rows.
#include <QString>
#include <QVector>

#include "platform/db/mem_table.h"

// The row of each key of `keys` in the table (its first row by `keyColumn`, as a scan from the
// top finds it), -1 where it has none.
QVector<int> RowsOfKeys(const db::MemTable &t, const QString &keyColumn, const QVector<qint64> &keys);

// Deletes `rows` of the table (-1 skipped) at once, and leaves the current row where deleting
// them one by one in the given order would have: where the last row given was.
void DeleteListRows(db::MemTable &t, const QVector<int> &rows);
