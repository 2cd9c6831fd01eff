#pragma once
// Inserts of one row given as SQL text fragments: a column list and a list of literal values,
// as the save requests carry them. Parsing such a statement anew for every row costs far more
// than running it, so where the values are plain literals the row goes in through a kept
// statement with the values bound instead, storing exactly what the literal text would store.
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <span>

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

// A literal list built item by item by a caller that holds the values, instead of written out
// and split again: InsertLiteralList stores exactly what InsertLiteralRow stores for text().
class LiteralList
{
public:
    void clear(); // keeps the room taken so far
    void reserve(int items, int bytes);
    void appendNull();
    void appendInteger(qint64 n);
    // A number as the text would have it ("12", "-0.5", "1e+20"). Anything that does not read
    // as one number makes the row run as the text statement, as it would.
    void appendNumber(QStringView written);
    // A computed number, bound as the value itself: its shortest text read back by the engine
    // can miss it by a unit in the last place. An integral value goes in as the integer its text
    // would be; infinities and NaN as their text (which makes the row run as text).
    void appendDouble(double d);
    // A text without its quotes; a quote in it stays one quote.
    void appendText(QStringView text);
    int size() const { return int(items_.size()); }
    // The list as text: numbers as written, texts quoted with '' for a quote, null.
    QString text() const;

private:
    friend bool InsertLiteralList(Connection &, const QString &, const QString &, const LiteralList &,
                                  std::initializer_list<qint64>);
    friend int InsertLiteralLists(Connection &, const QString &, const QString &, std::span<const LiteralList *const>,
                                  std::span<const qint64>);
    struct Item
    {
        char kind;        // as Literal::kind, 'd' for a bound double, or 'x' for an item that is no literal
        int from, length; // its bytes in utf8_
        qint64 integer;   // the value of an 'i' number
        double real = 0;  // the value of a 'd' number
    };
    void appendUtf8(QStringView s);
    QByteArray utf8_;
    QList<Item> items_;
    bool plain_ = true;
};

// InsertLiteralRow(conn, table, columns, values.text()), without the text; `tail`: integers
// that follow the list's items (the row's keys), without a copy of the list.
bool InsertLiteralList(Connection &conn, const QString &table, const QString &columns, const LiteralList &values,
                       std::initializer_list<qint64> tail = {});

// InsertLiteralList for each of `rows` in order, row k followed by its keys: `tails` holds the
// same number of them for every row, row k's from k * tails.size() / rows.size(). Rows that go in
// bound go in several to a statement: a statement per row costs more than binding its values.
// Returns how many rows went in bound.
int InsertLiteralLists(Connection &conn, const QString &table, const QString &columns,
                       std::span<const LiteralList *const> rows, std::span<const qint64> tails);

} // namespace db
