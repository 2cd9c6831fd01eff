#pragma once
// In-memory table: named, typed fields and rows of values with a current row, the
// append/edit/post/delete cycle and a change log (inserted, modified, deleted rows) that a
// save request reads. Loads replace structure and rows at once; grids watch it through
// MemTableModel. A lock keeps a worker's load and the user-interface thread's reads apart.
// The rows are held column by column (ColumnStore); every read makes its cells as values.
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <shared_mutex>
#include <span>

#include "column_store.h"
#include "result_set.h"

namespace db {

class MemTable
{
public:
    enum class RowState : quint8 { Unchanged, Inserted, Modified };
    enum class EditState { Browse, Edit, Insert };
    // RowsRemoved: `row` is how many went; removedRows() names them while observers hear it.
    enum class Event { Reset, RowChanged, RowInserted, RowRemoved, RowsRemoved, Destroyed };
    using Observer = std::function<void(Event, int row)>;

    explicit MemTable(const QString &name = QString());
    ~MemTable(); // observers hear Destroyed first
    MemTable(const MemTable &) = delete;
    MemTable &operator=(const MemTable &) = delete;

    QString name() const { return name_; }

    // Structure and loading
    void close();                                  // no fields, no rows, inactive
    bool isActive() const;
    void load(ResultSet rs);                       // replaces structure and rows; clean change log
    void setFields(const QVector<Field> &fields);  // empty active table of this structure
    void addField(const QString &name, QMetaType::Type type);
    void copyFrom(const MemTable &other);          // structure and rows (change log cleared)
    QVector<Field> fields() const;
    int fieldCount() const;
    int fieldIndex(const QString &name) const;     // case-insensitive, -1 when absent
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // Rows
    int rowCount() const;
    QVariant value(int row, int col) const;
    QVariant value(int row, const QString &field) const;
    void setValue(int row, int col, const QVariant &v);   // direct write, logged as a change
    void setValue(int row, const QString &field, const QVariant &v);
    Row row(int row) const;                               // as value() reads it
    RowState rowState(int row) const;

    // Current row
    int currentRow() const;
    void setCurrentRow(int row);
    bool first();
    bool next();
    bool eof() const;
    QVariant fieldValue(const QString &field) const; // of the current row (edit buffer while editing)
    QVariant fieldValue(int col) const;              // the same by position (fieldIndex), for loops

    // Append / edit / post / cancel / delete on the current row
    void append();
    void insert();                  // a new row before the current one (appended when none)
    void edit();
    void setFieldValue(const QString &field, const QVariant &v); // starts an edit when browsing
    void setFieldValue(int col, const QVariant &v);              // the same by position; -1 ignored
    // values[i] into column cols[i], as setFieldValue would one by one, under one lock and one
    // notification: a line builder writes some thirty columns per line.
    void setFieldValues(std::span<const int> cols, std::span<const QVariant> values);
    bool post();                    // false when the before-post hook refused
    void cancel();
    void deleteCurrent();
    // Deletes these rows (any order; out of range and repeats ignored) as deleteCurrent would
    // one by one, in one pass and one notification: a batch may be a year's rows. The current
    // row becomes the one that took the current row's place, or stays on its row.
    void deleteRows(const QVector<int> &rows);
    QVector<int> removedRows() const; // of the last deleteRows, ascending, numbered as before it
    EditState editState() const;
    void setBeforePost(std::function<bool(MemTable &)> hook);

    // Change log
    QVector<int> insertedRows() const;
    QVector<int> modifiedRows() const;
    QVector<Row> deletedRows() const;       // rows as they were loaded
    bool hasChanges() const;
    void commitChanges();                   // everything becomes unchanged

    // Search and filter
    int locate(const QString &field, const QVariant &v, bool caseInsensitive = true) const;
    void setFilter(std::function<bool(const MemTable &, int row)> pred); // empty function clears
    bool rowPassesFilter(int row) const;

    // Observers (grids); called on the thread that changed the table.
    int addObserver(Observer o);
    void removeObserver(int id);

private:
    void notify(Event e, int row) const;
    void startOverLocked(); // under the write lock
    int fieldIndexLocked(const QString &name) const;

    QString name_;
    mutable std::shared_mutex lock_;
    bool active_ = false;
    QVector<Field> fields_;
    ColumnStore rows_;
    QVector<RowState> states_;
    QVector<Row> deleted_;
    QVector<int> removed_;
    int current_ = -1;
    EditState editState_ = EditState::Browse;
    Row buffer_;
    std::function<bool(MemTable &)> beforePost_;
    std::function<bool(const MemTable &, int)> filter_;
    QVector<std::pair<int, Observer>> observers_;
    int nextObserverId_ = 1;
};

} // namespace db
