#pragma once
// What the list and editor families do without a window: search and list conditions, the
// walk over ticked rows of a batch command, copying a saved record into a caller's table,
// the duplicate condition of a record code, and the refusal of a missing right.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace db { class MemTable; }

// ---- conditions ----

// "(c1 like ... or c2 like ...)" over several columns, each a SqlLikeContains (the text searched
// literally); one column gives no brackets.
QString LikeAny(const QStringList &columns, const QString &text);

// State filter of the paged lists: 0 全部, 1 正常 (useflag=0), 2 停用 (useflag=1).
enum ListState { ListStateAll = 0, ListStateNormal = 1, ListStateStopped = 2 };

// The condition of a load: the search condition, the state filter on a.useflag and, for a
// category node other than the root, its subtree: the records whose category's level code
// starts with the node's. The subtree is asked of the category table in a sub-select on the
// record's own category column, so the record table's category index finds the rows (and a
// count needs no join) instead of every record being joined to its category first.
QString CategoryListCondition(const QString &searchCondition, int state, const QString &levelcode,
                              const QString &categoryTable, const QString &categoryKey);

// ---- batch commands over ticked rows ----

struct BatchRow
{
    int viewRow = 0;  // position in the grid as the operator saw it (numbered from 1 in messages)
    qint64 key = 0;
};

struct BatchTexts
{
    QString failurePrefix = QStringLiteral("序号");         // "序号" (delete) or "序号：" (update)
    QString exceptionPrefix = QStringLiteral("操作失败：");  // "操作失败：" or "更新失败："
};

struct BatchOutcome
{
    QString failures;        // one line per failed row, "\r\n" after each
    QVector<qint64> done;    // keys whose operation succeeded, in the order of the walk
};

// Walks rows from the last to the first; a non-empty answer of op is a failure line and the
// walk goes on, an exception adds its line and ends the walk. Safe on a worker: it touches
// no table and no widget.
BatchOutcome RunBatchRows(const QVector<BatchRow> &rows, const std::function<QString(qint64 key)> &op,
                          const BatchTexts &texts = {});

// ---- copying a saved record ----

// Copies row fromRow of `from` into `to`: appended when toRow is -1, else written over toRow.
// Every field of `to` takes the value of the field of the same name (case-insensitive) in
// `from`; fields `from` lacks keep their value (an appended row leaves them empty). Returns
// the row written, -1 when `from` has no such row. The change log of `to` stays clean.
int CopyRecordInto(const db::MemTable &from, int fromRow, db::MemTable &to, int toRow);

// ---- record codes ----

// Duplicate condition of a record code on insert. A typed code is checked as typed. An empty
// code is replaced by the next code of the numbering rule, so the code that will be stored is
// the one checked (a record with an empty code elsewhere must not block auto-numbering).
QString InsertCodeDuplicateCondition(const QString &codeColumn, const QString &typedCode, int numberingRule);

// ---- rights ----

// HasRight(code), else the refusal "操作被阻止！...建议：请联系管理员在<menuPath>-><module>中添加【word】权限！"
// through ShowInfo and false.
bool CheckRightOrRefuse(const QString &code, const QString &moduleWord, const QString &operationWord,
                        const QString &menuPath = QStringLiteral("基础数据->员工资料"));
