#pragma once
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "column_store.h"

namespace db {

// Column of a query result: its name and the kind of value it holds.
struct Field
{
    QString name;
    QMetaType::Type type = QMetaType::QString;
};

// The rows of one query, fetched at once: as rows of values, or (a read asked for it, for
// results too large to hold a value per cell) column by column in `columns`, `rows` empty.
// rowCount(), value() and setValue() read and write either.
struct ResultSet
{
    QVector<Field> fields;
    QVector<Row> rows;
    ColumnStore columns;
    bool byColumns = false;

    int fieldIndex(const QString &name) const; // case-insensitive, -1 when absent
    int rowCount() const { return byColumns ? columns.rowCount() : int(rows.size()); }
    QVariant value(int row, int col) const;     // null when out of range
    QVariant value(int row, const QString &name) const;
    void setValue(int row, int col, const QVariant &v); // ignored when out of range
    void removeField(int col);                          // the field and its cells
    bool isEmpty() const { return rowCount() == 0; }
};

} // namespace db
