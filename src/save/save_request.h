#pragma once
// The detail part of a save request, collected from the change log of an in-memory table.
//
// A save request is a JSON object of master members (modalflag, billflag, updateflag, m_tbname,
// m_fldname, m_content, m_pkname, m_pkid, m_billcodde, m_billid, d_tbcnt, m_checkfld; optionally
// m_codeproposed, see MarkCodeProposed) and, per
// detail table N, detailtbnameN, insertcntN / insertdataK, editcntN / editdataK,
// delcntN / deldataK, each row as ready SQL fragments. K runs over the whole request: table N's
// rows are numbered on from the counts of tables 0 .. N-1 the request holds already.
//
// Builders on several threads build their requests at once and never wait for one another:
// each collects into lists of its own. The process-wide Delta* values (globals.h) only show
// the table collected last and the next numbers of its request, until ResetDetailDelta.
#include <QJsonObject>
#include <QString>
#include <QVarLengthArray>
#include <QVector>
#include <initializer_list>
#include <span>

#include "platform/db/literal_insert.h"
#include "platform/db/result_set.h"

namespace db { class MemTable; }

// A row inserted into a detail table as the engine takes it without the text round trip: the
// column list and values that the first two texts of its insertdata member would hold.
struct InsertedDetailRow
{
    QString columns;
    db::LiteralList values;
    QString keyColumn;
};
// Per detail table N, its inserted rows handed to the engine beside the request; the request
// counts them in insertcntN and carries no insertdata members for them.
using BoundDetailRows = QVector<QVector<InsertedDetailRow>>;

// The inserted rows of a line table as the engine takes them, from rows of the table's fields
// (field 0 the key): the columns that go in (not the key, nor by_ fields or picfile) found once.
// A null value is left out (the column's default), except a null time; numbers go in as values.
class DetailRowCollector
{
public:
    DetailRowCollector(const QVector<db::Field> &fields, const QString &keyColumn);
    // `row` in field order (a shorter row reads null beyond its end).
    InsertedDetailRow inserted(const db::Row &row);
    // The same row given as the values of some fields (fields[k] takes values[k], the others
    // null), without a row of every field.
    InsertedDetailRow inserted(std::span<const int> fields, std::span<const QVariant> values);
    // The SET list of an update of a stored row with these values.
    QString setList(const db::Row &row) const;

    struct Column
    {
        int index;
        QString name;
        QMetaType::Type type;
        bool zeroIsNull; // goodsid of a new product line: an unpicked product is null, not key 0
    };

private:
    InsertedDetailRow insertedFrom(const QVariant *const *cells); // a cell per column
    QVector<Column> columns_;
    qsizetype columnsLength_ = 0;
    QString keyColumn_;
    int fieldCount_ = 0;
    QVarLengthArray<bool, 64> taken_, lastTaken_;
    QString lastColumns_; // shared by rows that fill the same columns
};

// Appends table N (its name `table`, key column `keyColumn`, the first field of `data`) with
// the rows inserted, edited and deleted since the table was loaded. With `bound`, the inserted
// rows go into (*bound)[N] instead of insertdata members.
void AddDetailDelta(const db::MemTable &data, QJsonObject &request, int n, const QString &table,
                    const QString &keyColumn, BoundDetailRows *bound = nullptr);

// Appends table N with only new rows, bound beside the request in bound[N] (as AddDetailDelta
// with `bound` would for a table whose changes are these rows).
void AddInsertedDetailRows(QVector<InsertedDetailRow> rows, QJsonObject &request, int n, const QString &table,
                           BoundDetailRows &bound);

// Fills DeltaInserts (5 texts per row), DeltaEdits (4) and DeltaDeletes (1) and the three
// counts from the change log of `data`; with `bound`, the inserted rows go there instead of
// into DeltaInserts. The collection AddDetailDelta makes, shown without a request.
void CollectDetailDelta(const db::MemTable &data, const QString &keyColumn,
                        QVector<InsertedDetailRow> *bound = nullptr);

// The request as it reads with the bound rows written into it as insertdata members: what the
// engine stores for the one it stores for the other.
QJsonObject WithInsertTexts(const QJsonObject &request, const BoundDetailRows &bound);

// Running numbers back to 0, lists emptied.
void ResetDetailDelta();

// Emptied number cells (null) of `columns` become 0 before a save: the update of a stored row
// leaves a null column out and would keep its old figure.
void ZeroEmptiedNumbers(db::MemTable &data, std::initializer_list<const char *> columns);

// "" when every row has a non-empty `column` (or the table has no such column); otherwise
// caption + "：第(" + row number from 1 + ")行为空，请删除！" for the first empty one.
QString CheckEmptyDetailRows(const db::MemTable &data, const QString &column, const QString &caption);
