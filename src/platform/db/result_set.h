#pragma once
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace db {

// Column of a query result: its name and the kind of value it holds.
struct Field
{
    QString name;
    QMetaType::Type type = QMetaType::QString;
};

using Row = QVector<QVariant>;

// The rows of one query, fetched at once.
struct ResultSet
{
    QVector<Field> fields;
    QVector<Row> rows;

    int fieldIndex(const QString &name) const; // case-insensitive, -1 when absent
    QVariant value(int row, const QString &name) const;
    bool isEmpty() const { return rows.isEmpty(); }
};

} // namespace db
