#pragma once
// Whether a database file is a data file of this program: it must hold every table and column
// of the shipped data file. An older file counts what the schema upgrade would add to it. The
// sums kept beside the bills (ss_projectstretches, ss_stockmonths) may be absent, with their
// triggers: the program reads the bills when they are.
#include <QMap>
#include <QString>
#include <QStringList>

// Table name -> its columns, as the shipped data file has them (names in lower case).
const QMap<QString, QStringList> &ShippedSchema();

// "" when `file` (at schema version `fileVersion`) has every table and column of the shipped
// data file once the pending upgrade statements of the upgrade file have run; else what is
// missing, in the operator's words ("缺少数据表“aa_goods”…"). The statements are tried in a
// transaction that is rolled back: the file keeps its content.
QString MissingSchemaPart(const QString &file, int fileVersion);
