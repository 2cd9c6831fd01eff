#pragma once
// Table keys from the counter table xt_tablekey and readable codes from the numbering rules
// of xt_billconfig.
#include <QDate>
#include <QString>

namespace db { class Connection; }

// Next key of a table, on the caller's connection and inside its transaction.
// 0 when the counter could not be read.
int NextTableKey(const QString &table, db::Connection &conn);

// Next code of numbering rule `rule` on the caller's connection, one no row of its table has;
// "" on any failure.
QString MakeBillCode(int rule, db::Connection &conn, const QDate &today = QDate::currentDate());

// The same on a connection of its own, without a transaction (code proposal of a new bill).
QString NewBillCode(int rule, const QDate &today = QDate::currentDate());

// Trailing digits within the last `width` characters of code; 0 when code is shorter.
// Throws std::invalid_argument when that run is empty.
int BillCodeTail(const QString &code, const QString &width);

// number in decimal, preceded by the first (template length - digit count) characters of tmpl.
QString PadNumber(const QString &tmpl, qint64 number);
