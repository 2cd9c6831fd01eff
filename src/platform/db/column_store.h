#pragma once
// The cells of a table held column by column, each column by what it holds: integers and reals
// as numbers, texts as numbers into the column's own list of distinct texts, missing values as
// bits. A cell is made as a QVariant only when it is read, the same value and type it was
// stored as. A year's material lines (millions of rows of some twenty-four fields) would take
// 32 bytes a cell as QVariants; numbers take 8 here and a repeated text 4.
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <vector>

namespace db {

using Row = QVector<QVariant>;

class ColumnStore
{
public:
    ColumnStore() = default;
    explicit ColumnStore(int columns);

    int columnCount() const { return int(cols_.size()); }
    int rowCount() const { return rows_; }
    bool isEmpty() const { return rows_ == 0; }
    void clear(); // no rows and no columns
    void reserve(int rows);

    QVariant value(int row, int col) const; // unchecked: row and col in range
    void setValue(int row, int col, const QVariant &v);
    Row row(int r) const;
    void setRow(int r, const Row &values); // cells past values' end become null

    void appendRow(const Row &values);
    void insertRow(int at, const Row &values);
    void removeRow(int at);
    void removeRows(const std::vector<int> &rows); // ascending, distinct, each a row
    void addColumn(); // null in every row
    void removeColumn(int col);
    // Puts the rows in the order given: order[i] is the row that becomes row i, each row once.
    void reorder(const std::vector<int> &order);
    // Drops the look-ups of texts seen, which only make filling faster, and the room a column
    // grew beyond its rows; called after a load.
    void squeeze();

    // A reader filling rows cell by cell: one append per column in order, then endRow.
    void appendNull(int col);
    void appendInteger(int col, qint64 v);  // read back as qlonglong
    void appendReal(int col, double v);
    void appendText(int col, const QString &v);
    void appendVariant(int col, const QVariant &v);
    void endRow() { ++rows_; }

private:
    // Row i becomes row order[i]'s; rows not named go.
    void takeRows(const std::vector<int> &order);
    enum class Kind : quint8 { Empty, Integer, Real, Text, Any };
    struct Column
    {
        Kind kind = Kind::Empty;
        int type = 0;                // metatype of an Integer column's values
        std::vector<bool> nulls;     // by row, empty while no cell is null (not used by Any)
        std::vector<qint64> numbers; // Integer
        std::vector<double> reals;   // Real
        std::vector<quint32> texts;  // Text: numbers into `distinct`
        std::vector<QVariant> any;   // Any: the cells themselves
        std::vector<QString> distinct;
        // Filling: the distinct texts by where their characters lie (a reader shares equal
        // texts), the last one's, and whether looking them up still pays.
        QHash<const void *, quint32> seen;
        const void *lastText = nullptr;
        quint32 lastNumber = 0;
        int hits = 0, misses = 0;
        bool lookUp = true;
        int nullText = -1, emptyText = -1;
    };
    static Kind kindOf(const QVariant &v, int *type);
    static QVariant cell(const Column &c, int row);
    void append(Column &c, const QVariant &v);          // the cell of row rows_
    void replace(Column &c, int row, const QVariant &v);
    bool fits(Column &c, Kind k, int type);             // starts or gives up the column's kind
    void becomeAny(Column &c);
    static quint32 textNumber(Column &c, const QString &s);
    static void dropUnusedTexts(Column &c);
    void setNull(Column &c, int row, bool null);
    void markAppended(Column &c, bool null);

    std::vector<Column> cols_;
    int rows_ = 0;
    int reserve_ = 0;
};

} // namespace db
