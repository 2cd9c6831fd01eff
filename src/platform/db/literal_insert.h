#pragma once
// Inserts of one row given as SQL text fragments: a column list and a list of literal values,
// as the save requests carry them. Parsing such a statement anew for every row costs far more
// than running it, so where the values are plain literals the row goes in through a kept
// statement with the values bound instead, storing exactly what the literal text would store.
#include <QString>
#include <QVariant>

namespace db {

class Connection;

// Runs "insert into table(columns)values(values)". Values that are not plain literals
// (expressions, blobs, functions) or cannot be proved to store the same when bound make the
// whole row run as the text statement, with its own errors. True when the values went in bound.
bool InsertLiteralRow(Connection &conn, const QString &table, const QString &columns, const QString &values);

// Splits a literal list into bindable values: numbers, 'texts' with '' escapes, null. A number
// stays text in `out` (kind 'n'), so that the engine's own conversion turns it into a value.
// Returns false when an item is anything else.
struct Literal
{
    char kind;    // 'n' number, 'i' integer number (fits 64 bits, no point or exponent), 't' text, '0' null
    QString text; // the number as written, or the text without its quotes
    qint64 integer; // the value of an 'i' number
};
bool SplitLiterals(const QString &values, QList<Literal> &out);

} // namespace db
