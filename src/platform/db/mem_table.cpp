/*
 * Keeps a result set in memory as columns, with a cursor, a one-row edit buffer and a record of
 * what changed since the last load or commit. Edits to the current row gather in the buffer and
 * reach the stored columns when posted; reads of that row see the buffer meanwhile. Row states run
 * parallel to the stored rows, so whatever adds or removes a row does the same to its state under
 * one write lock. Observers are called after that lock is released, because they may read the
 * table and the mutex is not recursive.
 */
#include "mem_table.h"

#include <algorithm>
#include <mutex>

namespace db {

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

MemTable::MemTable(const QString &name) : name_(name) {}

// The body runs before the members are destroyed, so an observer can still read the table during
// this event.
MemTable::~MemTable() { notify(Event::Destroyed, -1); }

// Observers, the filter and the post hook outlive a close.
void MemTable::close()
{
    {
        // The inner block ends the lock before notify(), which takes a read lock on the same mutex
        // and would otherwise block on its own thread.
        WriteLock l(lock_);
        active_ = false;
        fields_.clear();
        rows_.clear();
        states_.clear();
        deleted_.clear();
        current_ = -1;
        editState_ = EditState::Browse;
        buffer_.clear();
    }
    notify(Event::Reset, -1);
}

bool MemTable::isActive() const { ReadLock l(lock_); return active_; }

void MemTable::load(ResultSet rs)
{
    {
        WriteLock l(lock_);
        // From here on the width comes from fields_, as rs.fields has been moved from.
        fields_ = std::move(rs.fields);
        // Each row goes into the columns and is let go at once: the rows as values and their
        // columns are never held whole side by side.
        if (rs.byColumns) {
            rows_ = std::move(rs.columns);
            // A row is as wide as the fields: an edit buffer of another width would be ignored.
            while (rows_.columnCount() < fields_.size())
                rows_.addColumn();
            // Surplus columns go from the end, so the remaining ones keep the index of their
            // field.
            while (rows_.columnCount() > fields_.size())
                rows_.removeColumn(rows_.columnCount() - 1);
        } else {
            rows_ = ColumnStore(int(fields_.size()));
            rows_.reserve(int(rs.rows.size()));
            for (Row &r : rs.rows) {
                rows_.appendRow(r);
                r = Row();
            }
            rs.rows = QVector<Row>();
        }
        rows_.squeeze();
        // Comes after the rows are in place: the states and the cursor are derived from their
        // count.
        startOverLocked();
    }
    notify(Event::Reset, -1);
}

// New rows in place: none changed, none deleted, the first current, not editing.
void MemTable::startOverLocked()
{
    states_ = QVector<RowState>(rows_.rowCount(), RowState::Unchanged);
    deleted_.clear();
    current_ = rows_.isEmpty() ? -1 : 0;
    editState_ = EditState::Browse;
    buffer_.clear();
    active_ = true;
}

void MemTable::setFields(const QVector<Field> &fields)
{
    ResultSet rs;
    rs.fields = fields;
    load(std::move(rs));
}

// Rows, states and cursor stay as they are, so a new column does not count as a change. Deleted
// rows and a filled edit buffer are widened too: a buffer of 3 values under 4 fields would fail
// the width check in value(), and the edit would vanish from reads.
void MemTable::addField(const QString &name, QMetaType::Type type)
{
    {
        WriteLock l(lock_);
        fields_.push_back(Field{name, type});
        rows_.addColumn();
        for (Row &r : deleted_)
            r.push_back(QVariant());
        if (!buffer_.isEmpty())
            buffer_.push_back(QVariant());
        active_ = true;
    }
    notify(Event::Reset, -1);
}

// The two locks are never held together, so tables copying from each other cannot deadlock and a
// table may copy itself. Only stored rows come over: an open edit, the row states and the deleted
// rows of `other` do not.
void MemTable::copyFrom(const MemTable &other)
{
    QVector<Field> fields;
    ColumnStore rows;
    {
        ReadLock l(other.lock_);
        fields = other.fields_;
        rows = other.rows_; // texts shared, not copied
    }
    {
        WriteLock l(lock_);
        fields_ = std::move(fields);
        rows_ = std::move(rows);
        startOverLocked();
    }
    notify(Event::Reset, -1);
}

QVector<Field> MemTable::fields() const { ReadLock l(lock_); return fields_; }
int MemTable::fieldCount() const { ReadLock l(lock_); return fields_.size(); }

// The caller holds lock_. Gives -1 for an unknown name, which the methods taking a column index
// treat as out of range.
int MemTable::fieldIndexLocked(const QString &name) const
{
    // Callers mostly spell a column as the table does: an exact match is found far cheaper.
    // Column names differ in more than case, so the first pass finds what the second would.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == name)
            return i;
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int MemTable::fieldIndex(const QString &name) const { ReadLock l(lock_); return fieldIndexLocked(name); }
int MemTable::rowCount() const { ReadLock l(lock_); return rows_.rowCount(); }

QVariant MemTable::value(int row, int col) const
{
    ReadLock l(lock_);
    if (row < 0 || row >= rows_.rowCount() || col < 0 || col >= fields_.size())
        return {};
    if (row == current_ && editState_ != EditState::Browse && buffer_.size() == fields_.size())
        return buffer_[col];
    return rows_.value(row, col);
}

// The lock is dropped before value(int, int) takes it again, as one thread must not lock a
// shared_mutex twice.
QVariant MemTable::value(int row, const QString &field) const
{
    int c;
    {
        ReadLock l(lock_);
        c = fieldIndexLocked(field);
    }
    return value(row, c);
}

// Writes straight to the stored row, past the edit buffer and the post hook. For a row under edit,
// reads go on showing the buffer, and post() then stores the whole buffer over it.
void MemTable::setValue(int row, int col, const QVariant &v)
{
    {
        WriteLock l(lock_);
        if (row < 0 || row >= rows_.rowCount() || col < 0 || col >= fields_.size())
            return;
        rows_.setValue(row, col, v);
        // An inserted row stays Inserted, so it is listed by insertedRows() and not by
        // modifiedRows() as well.
        if (states_[row] == RowState::Unchanged)
            states_[row] = RowState::Modified;
    }
    notify(Event::RowChanged, row);
}

void MemTable::setValue(int row, const QString &field, const QVariant &v)
{
    setValue(row, fieldIndex(field), v);
}

Row MemTable::row(int r) const
{
    ReadLock l(lock_);
    if (r < 0 || r >= rows_.rowCount())
        return Row();
    if (r == current_ && editState_ != EditState::Browse && buffer_.size() == fields_.size())
        return buffer_;
    return rows_.row(r);
}

MemTable::RowState MemTable::rowState(int r) const
{
    ReadLock l(lock_);
    return (r >= 0 && r < states_.size()) ? states_[r] : RowState::Unchanged;
}

int MemTable::currentRow() const { ReadLock l(lock_); return current_; }

void MemTable::setCurrentRow(int r)
{
    WriteLock l(lock_);
    // A row out of range leaves the cursor where it was: with 10 rows, asking for 12 changes
    // nothing. Only an empty table resets it to -1.
    current_ = (r >= 0 && r < rows_.rowCount()) ? r : (rows_.isEmpty() ? -1 : current_);
}

bool MemTable::first()
{
    WriteLock l(lock_);
    current_ = rows_.isEmpty() ? -1 : 0;
    return current_ >= 0;
}

// The cursor may stop one past the last row, which is what eof() tests. With 3 rows it goes 0, 1,
// 2, 3 and stays at 3, returning false.
bool MemTable::next()
{
    WriteLock l(lock_);
    if (current_ < rows_.rowCount())
        ++current_;
    return current_ < rows_.rowCount();
}

bool MemTable::eof() const
{
    ReadLock l(lock_);
    return current_ < 0 || current_ >= rows_.rowCount();
}

QVariant MemTable::fieldValue(const QString &field) const
{
    int c;
    {
        ReadLock l(lock_);
        c = fieldIndexLocked(field);
    }
    return fieldValue(c);
}

QVariant MemTable::fieldValue(int c) const
{
    ReadLock l(lock_);
    if (c < 0 || c >= fields_.size() || current_ < 0 || current_ >= rows_.rowCount())
        return {};
    if (editState_ != EditState::Browse && buffer_.size() == fields_.size())
        return buffer_[c];
    return rows_.value(current_, c);
}

void MemTable::append()
{
    // Done before the lock is taken, since editState() and post() lock for themselves.
    if (editState() != EditState::Browse)
        post();
    int r;
    {
        WriteLock l(lock_);
        // The row enters the table blank at once, not at post(); cancel() takes it out again.
        rows_.appendRow(Row());
        states_.push_back(RowState::Inserted);
        r = current_ = rows_.rowCount() - 1;
        buffer_ = Row(fields_.size());
        editState_ = EditState::Insert;
        active_ = true;
    }
    notify(Event::RowInserted, r);
}

void MemTable::insert()
{
    if (editState() != EditState::Browse)
        post();
    int r;
    {
        WriteLock l(lock_);
        // The new row takes the current one's place and pushes it down: at row 2, the old row 2
        // becomes 3. Without a current row, or past the end, it goes last.
        r = (current_ >= 0 && current_ < rows_.rowCount()) ? current_ : rows_.rowCount();
        rows_.insertRow(r, Row());
        states_.insert(r, RowState::Inserted);
        current_ = r;
        buffer_ = Row(fields_.size());
        editState_ = EditState::Insert;
        active_ = true;
    }
    notify(Event::RowInserted, r);
}

// Copies the stored row into the buffer. Its state stays as it is until post() finds a difference.
void MemTable::edit()
{
    WriteLock l(lock_);
    if (editState_ != EditState::Browse || current_ < 0 || current_ >= rows_.rowCount())
        return;
    buffer_ = rows_.row(current_);
    editState_ = EditState::Edit;
}

void MemTable::setFieldValue(const QString &field, const QVariant &v) { setFieldValue(fieldIndex(field), v); }

void MemTable::setFieldValue(int c, const QVariant &v)
{
    if (editState() == EditState::Browse)
        edit();
    int r = -1;
    {
        WriteLock l(lock_);
        // Still browsing after edit() means there is no current row to write to.
        if (c < 0 || c >= fields_.size() || editState_ == EditState::Browse)
            return;
        buffer_[c] = v;
        r = current_;
    }
    notify(Event::RowChanged, r);
}

// Sets several fields under one lock and with a single event; columns out of range are skipped.
void MemTable::setFieldValues(std::span<const int> cols, std::span<const QVariant> values)
{
    Q_ASSERT(cols.size() == values.size());
    if (editState() == EditState::Browse)
        edit();
    int r = -1;
    {
        WriteLock l(lock_);
        if (editState_ == EditState::Browse)
            return;
        for (size_t i = 0; i < cols.size() && i < values.size(); ++i)
            if (cols[i] >= 0 && cols[i] < fields_.size())
                buffer_[cols[i]] = values[i];
        r = current_;
    }
    notify(Event::RowChanged, r);
}

bool MemTable::post()
{
    if (editState() == EditState::Browse)
        return true;
    // The hook runs without the lock, so it can read the table and set fields. A refusal leaves
    // the edit open.
    if (beforePost_ && !beforePost_(*this))
        return false;
    int r;
    {
        WriteLock l(lock_);
        r = current_;
        if (r < 0 || r >= rows_.rowCount()) {
            editState_ = EditState::Browse;
            return true;
        }
        // Compared before setRow() overwrites the old values: an edit that changed nothing leaves
        // the row Unchanged.
        if (states_[r] == RowState::Unchanged && rows_.row(r) != buffer_)
            states_[r] = RowState::Modified;
        rows_.setRow(r, buffer_);
        buffer_.clear();
        editState_ = EditState::Browse;
    }
    notify(Event::RowChanged, r);
    return true;
}

void MemTable::cancel()
{
    int removed = -1, changed = -1;
    {
        WriteLock l(lock_);
        if (editState_ == EditState::Insert && current_ >= 0 && current_ < rows_.rowCount()) {
            removed = current_;
            rows_.removeRow(current_);
            states_.removeAt(current_);
            // Cancelling a new last row 4 moves the cursor to 3; cancelling the only row gives -1.
            current_ = qMin(current_, rows_.rowCount() - 1);
        } else {
            // An edit of an existing row never touched the stored values, so dropping the buffer
            // is enough.
            changed = current_;
        }
        buffer_.clear();
        editState_ = EditState::Browse;
    }
    if (removed >= 0)
        notify(Event::RowRemoved, removed);
    else if (changed >= 0)
        notify(Event::RowChanged, changed);
}

void MemTable::deleteCurrent()
{
    int r;
    {
        WriteLock l(lock_);
        r = current_;
        if (r < 0 || r >= rows_.rowCount())
            return;
        // Rows that were Inserted leave no trace; others are kept with their stored values, not
        // those of an open edit.
        if (states_[r] != RowState::Inserted)
            deleted_.push_back(rows_.row(r));
        rows_.removeRow(r);
        states_.removeAt(r);
        buffer_.clear();
        editState_ = EditState::Browse;
        current_ = qMin(r, rows_.rowCount() - 1);
    }
    notify(Event::RowRemoved, r);
}

// `rows` are indices from before the call, in any order; duplicates and those out of range are
// dropped. If none remain, nothing changes and no event is sent.
void MemTable::deleteRows(const QVector<int> &rows)
{
    std::vector<int> gone;
    {
        WriteLock l(lock_);
        const int n = rows_.rowCount();
        gone.reserve(size_t(rows.size()));
        for (int r : rows)
            if (r >= 0 && r < n)
                gone.push_back(r);
        if (gone.empty())
            return;
        // The pass over the states and the lower_bound below both need ascending, distinct
        // indices.
        std::sort(gone.begin(), gone.end());
        gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
        for (int r : gone)
            if (states_[r] != RowState::Inserted)
                deleted_.push_back(rows_.row(r));
        rows_.removeRows(gone);
        QVector<RowState> states;
        states.reserve(rows_.rowCount());
        size_t next = 0;
        for (int r = 0; r < n; ++r) {
            if (next < gone.size() && gone[next] == r)
                ++next;
            else
                states.push_back(states_[r]);
        }
        states_ = std::move(states);
        if (current_ >= 0) {
            // Rows above the current one that went; the current one's place is kept either way.
            const int above = int(std::lower_bound(gone.begin(), gone.end(), current_) - gone.begin());
            // Removing 1, 3 and 6 with the cursor at 5 gives 5 - 2 = 3, the same row. If the
            // current row itself goes, the cursor lands on the next survivor, or on the last row.
            current_ = qMin(current_ - above, rows_.rowCount() - 1);
        }
        buffer_.clear();
        editState_ = EditState::Browse;
        // The event carries only a count, so observers fetch the old indices through
        // removedRows().
        removed_ = QVector<int>(gone.begin(), gone.end());
    }
    notify(Event::RowsRemoved, int(gone.size()));
}

QVector<int> MemTable::removedRows() const { ReadLock l(lock_); return removed_; }

MemTable::EditState MemTable::editState() const { ReadLock l(lock_); return editState_; }
void MemTable::setBeforePost(std::function<bool(MemTable &)> hook) { beforePost_ = std::move(hook); }

QVector<int> MemTable::insertedRows() const
{
    ReadLock l(lock_);
    QVector<int> out;
    for (int i = 0; i < states_.size(); ++i)
        if (states_[i] == RowState::Inserted)
            out.push_back(i);
    return out;
}

QVector<int> MemTable::modifiedRows() const
{
    ReadLock l(lock_);
    QVector<int> out;
    for (int i = 0; i < states_.size(); ++i)
        if (states_[i] == RowState::Modified)
            out.push_back(i);
    return out;
}

QVector<Row> MemTable::deletedRows() const { ReadLock l(lock_); return deleted_; }

// A row being inserted counts at once, while an edit of an existing row counts only after post().
bool MemTable::hasChanges() const
{
    ReadLock l(lock_);
    if (!deleted_.isEmpty())
        return true;
    for (RowState s : states_)
        if (s != RowState::Unchanged)
            return true;
    return false;
}

void MemTable::commitChanges()
{
    WriteLock l(lock_);
    deleted_.clear();
    for (RowState &s : states_)
        s = RowState::Unchanged;
}

int MemTable::locate(const QString &field, const QVariant &v, bool caseInsensitive) const
{
    ReadLock l(lock_);
    const int c = fieldIndexLocked(field);
    if (c < 0)
        return -1;
    const QString want = v.toString();
    for (int i = 0; i < rows_.rowCount(); ++i) {
        const QVariant x = rows_.value(i, c);
        // If either side is a text, both are compared as texts: "12" finds the integer 12, and an
        // empty text finds a null cell. Case matters only here.
        if (x.typeId() == QMetaType::QString || v.typeId() == QMetaType::QString) {
            if (x.toString().compare(want, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
                return i;
        } else if (x == v) {
            return i;
        }
    }
    return -1;
}

void MemTable::setFilter(std::function<bool(const MemTable &, int)> pred)
{
    filter_ = std::move(pred);
    notify(Event::Reset, -1);
}

// Called without the lock, so the predicate can read the row through value(). Filtered rows stay
// in the table and keep their indices.
bool MemTable::rowPassesFilter(int row) const { return !filter_ || filter_(*this, row); }

int MemTable::addObserver(Observer o)
{
    WriteLock l(lock_);
    // Ids are counted up and not reused, so they stay valid when earlier observers are removed.
    const int id = nextObserverId_++;
    observers_.push_back({id, std::move(o)});
    return id;
}

void MemTable::removeObserver(int id)
{
    WriteLock l(lock_);
    for (int i = 0; i < observers_.size(); ++i)
        if (observers_[i].first == id) {
            observers_.removeAt(i);
            return;
        }
}

// The caller must have released lock_. Observers run on the calling thread from a copy of the
// list, so one may change the table or remove itself; one removed meanwhile can still get this
// event.
void MemTable::notify(Event e, int row) const
{
    QVector<std::pair<int, Observer>> obs;
    {
        ReadLock l(lock_);
        if (observers_.isEmpty())
            return; // a table no grid watches (a save's lines) changes row by row often
        obs = observers_;
    }
    for (const auto &o : obs)
        o.second(e, row);
}

} // namespace db
