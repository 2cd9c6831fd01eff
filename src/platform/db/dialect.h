#pragma once
// Functions of the old Access SQL dialect, registered on every connection so that the
// program's statements keep their meaning: len, mid, nz, val, datediff, now, year, month,
// day. right() and left() cannot be functions here (join keywords): use substr(x,-n) and
// substr(x,1,n).
#include <QDateTime>
#include <QString>

struct sqlite3;

namespace db {

void registerDialectFunctions(sqlite3 *h);

// Access datediff: number of calendar boundaries of the unit crossed from a to b
// ('yyyy', 'q', 'm', 'ww', 'w', 'd', 'y', 'h', 'n', 's').
qint64 accessDateDiff(const QString &unit, const QDateTime &a, const QDateTime &b);

// Reads 'yyyy-mm-dd' or 'yyyy-mm-dd hh:mm:ss' (also with '/' or '.', one-digit parts).
QDateTime parseDbDateTime(const QString &text);

} // namespace db
