#pragma once
// Rules of the log lists apart from their windows: the conditions of a load and the delete
// walk over the ticked rows.
#include <QString>
#include <QVector>

// The keyword search of the system log: every row whose bill code, time, event or operator
// contains the text literally (quotes doubled, LIKE wildcards escaped); "1=1" for no text.
QString LogSearchCondition(const QString &keyword);

// The where part of a load: the search condition, and the date node's period on `dateField`
// unless no node or the root 全部 is chosen (datePreset empty).
QString LogListCondition(const QString &searchCondition, const QString &datePreset, const QString &dateField);

// One ticked row to delete: its position in the grid (from 0), its key and, in the backup
// log, the archive it names.
struct LogDeleteRow
{
    int position = 0;
    qint64 key = 0;
    QString file;
};

struct LogDeleteOutcome
{
    QVector<qint64> deleted;  // keys whose rows are gone from the table
    QString failures;         // "序号N：reason\r\n" per failed row; "操作失败：...！\r\n" ends the walk
};

// Deletes the rows one by one in the order given (the caller passes them last first), each
// in a transaction of its own. With `deleteFiles`, a deleted row's archive goes too when it is
// one (a zip file that is none of the program's databases); a file that cannot be deleted is
// not reported.
LogDeleteOutcome DeleteLogRows(const QString &table, const QString &keyField, const QVector<LogDeleteRow> &rows,
                               bool deleteFiles);
