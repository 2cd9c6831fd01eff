/*
 * Stores a table column by column and rebuilds a QVariant when a cell is read. A column starts as
 * Empty, takes the kind of its first value that is not null, and turns to Any when a value of
 * another type arrives. Rows come in whole through appendRow and insertRow, or cell by cell
 * through the append methods followed by endRow; until the count goes up, rows_ is the index of
 * the row being filled. The vector in use, and nulls unless it is empty, must stay as long as the
 * rows, which the private methods rely on without checking.
 */
#include "column_store.h"

#include <algorithm>

namespace db {

namespace {

// A reader shares the string of a text that repeats in its column: past the first few hundred
// texts, a column where fewer than one in sixteen comes again (codes, remarks) stops being
// looked up, each text then kept as it comes.
constexpr int kFirstTexts = 256;

// Values are moved out, so an index may occur once in the order; a second time it would fetch a
// value already taken. Rows not named are dropped: a, b, c with order 2, 0 becomes c, a. An empty
// vector belongs to another kind of column and stays empty.
template <typename T>
void permute(std::vector<T> &v, const std::vector<int> &order)
{
    if (v.empty())
        return;
    std::vector<T> out;
    out.reserve(v.size());
    for (int r : order)
        out.push_back(std::move(v[size_t(r)]));
    v = std::move(out);
}

// Bits need their own version, as vector<bool> hands out proxies and not references to elements.
void permute(std::vector<bool> &v, const std::vector<int> &order)
{
    if (v.empty())
        return;
    std::vector<bool> out(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        out[i] = v[size_t(order[i])];
    v = std::move(out);
}

template <typename T>
void insertAt(std::vector<T> &v, int at, const T &x)
{
    v.insert(v.begin() + at, x);
}

template <typename T>
void eraseAt(std::vector<T> &v, int at)
{
    if (!v.empty())
        v.erase(v.begin() + at);
}

} // namespace

ColumnStore::ColumnStore(int columns) : cols_(size_t(std::max(columns, 0))) {}

void ColumnStore::clear()
{
    cols_.clear();
    rows_ = 0;
    reserve_ = 0;
}

void ColumnStore::reserve(int rows)
{
    // Remembered for columns that are still Empty: they have no vector to reserve yet, and fits
    // makes the room once their kind is known.
    reserve_ = rows;
    for (Column &c : cols_) {
        switch (c.kind) {
        case Kind::Empty: break;
        case Kind::Integer: c.numbers.reserve(size_t(rows)); break;
        case Kind::Real: c.reals.reserve(size_t(rows)); break;
        case Kind::Text: c.texts.reserve(size_t(rows)); break;
        case Kind::Any: c.any.reserve(size_t(rows)); break;
        }
    }
}

ColumnStore::Kind ColumnStore::kindOf(const QVariant &v, int *type)
{
    *type = v.typeId();
    if (!v.isValid())
        return Kind::Empty;
    if (v.isNull()) // a typed null (not what a read gives): kept as it is
        return Kind::Any;
    // Types not listed go to Any and keep their QVariant. An unsigned 64-bit number is one of
    // them, since its upper half would not fit into qint64.
    switch (*type) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool: return Kind::Integer;
    case QMetaType::Double: return Kind::Real;
    case QMetaType::QString: return Kind::Text;
    default: return Kind::Any;
    }
}

QVariant ColumnStore::cell(const Column &c, int row)
{
    const size_t r = size_t(row);
    switch (c.kind) {
    case Kind::Empty: return {};
    case Kind::Any: return c.any[r];
    default: break;
    }
    // Must come before the value is read: under a null cell lies a filler, and in a Text column
    // that number need not exist in distinct.
    if (!c.nulls.empty() && c.nulls[r])
        return {};
    switch (c.kind) {
    case Kind::Integer:
        switch (c.type) {
        case QMetaType::Int: return QVariant(int(c.numbers[r]));
        case QMetaType::UInt: return QVariant(uint(c.numbers[r]));
        case QMetaType::Bool: return QVariant(c.numbers[r] != 0);
        default: return QVariant(qlonglong(c.numbers[r]));
        }
    case Kind::Real: return QVariant(c.reals[r]);
    case Kind::Text: return QVariant(c.distinct[c.texts[r]]);
    default: return {};
    }
}

static qint64 integerOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong: return *static_cast<const qlonglong *>(v.constData());
    case QMetaType::Int: return *static_cast<const int *>(v.constData());
    case QMetaType::UInt: return *static_cast<const uint *>(v.constData());
    case QMetaType::Bool: return *static_cast<const bool *>(v.constData()) ? 1 : 0;
    default: return v.toLongLong();
    }
}

bool ColumnStore::fits(Column &c, Kind k, int type)
{
    if (c.kind == Kind::Empty) {
        // The rows so far are null: room for them, marked so.
        const size_t n = size_t(rows_);
        const size_t room = size_t(std::max(reserve_, rows_ + 1));
        c.kind = k;
        c.type = type;
        switch (k) {
        case Kind::Integer: c.numbers.reserve(room); c.numbers.resize(n); break;
        case Kind::Real: c.reals.reserve(room); c.reals.resize(n); break;
        case Kind::Text: c.texts.reserve(room); c.texts.resize(n); break;
        case Kind::Any: c.any.reserve(room); c.any.resize(n); return true;
        case Kind::Empty: return true;
        }
        if (n > 0)
            c.nulls.assign(n, true);
        return true;
    }
    // Integer columns must also agree on the exact type, because one type is stored for the whole
    // column. An int arriving in a qlonglong column therefore turns it to Any, and no later value
    // turns it back.
    if (c.kind == k && (k != Kind::Integer || c.type == type))
        return true;
    becomeAny(c);
    return false;
}

void ColumnStore::becomeAny(Column &c)
{
    if (c.kind == Kind::Any)
        return;
    std::vector<QVariant> any;
    any.reserve(size_t(std::max(reserve_, rows_ + 1)));
    // Read through cell while the old kind still stands, so the types and nulls survive the reset
    // below.
    for (int r = 0; r < rows_; ++r)
        any.push_back(cell(c, r));
    c = Column();
    c.kind = Kind::Any;
    c.any = std::move(any);
}

// Finds a text by the address of its characters, not by comparing them. The copy in distinct
// shares those characters and keeps the address from being reused while its entry stands. Equal
// texts at different addresses, or met after the look-up has ended, get different numbers, so two
// numbers that differ do not prove two different texts.
quint32 ColumnStore::textNumber(Column &c, const QString &s)
{
    // A null and an empty text share nothing by where they lie: each has its own number.
    if (s.isEmpty()) {
        int &kept = s.isNull() ? c.nullText : c.emptyText;
        if (kept < 0) {
            kept = int(c.distinct.size());
            c.distinct.push_back(s);
        }
        return quint32(kept);
    }
    const void *at = s.constData();
    // Runs of the same text are caught here without the hash, even after the look-up has ended,
    // and do not count as hits. The size is compared because a shorter text may begin at the same
    // address.
    if (at == c.lastText && c.distinct[c.lastNumber].size() == s.size())
        return c.lastNumber;
    if (c.lookUp) {
        const auto it = c.seen.constFind(at);
        if (it != c.seen.cend() && c.distinct[*it].size() == s.size()) {
            ++c.hits;
            c.lastText = at;
            return c.lastNumber = *it;
        }
    }
    const quint32 n = quint32(c.distinct.size());
    c.distinct.push_back(s);
    c.lastText = at;
    c.lastNumber = n;
    if (c.lookUp) {
        ++c.misses;
        // With 16 hits the 257th miss ends the look-up, as 256 is less than 257; with 17 hits, 272
        // is not, and it goes on.
        if (c.misses > kFirstTexts && c.hits * 16 < c.misses) {
            c.lookUp = false;
            c.seen = {};
        } else {
            c.seen.insert(at, n);
        }
    }
    return n;
}

void ColumnStore::setNull(Column &c, int row, bool null)
{
    if (c.nulls.empty()) {
        if (!null)
            return;
        c.nulls.assign(size_t(rows_), false);
    }
    c.nulls[size_t(row)] = null;
}

// Called after the value is pushed but before rows_ goes up, so the earlier rows are filled in as
// not null and this row's bit is added at the end.
void ColumnStore::markAppended(Column &c, bool null)
{
    if (c.nulls.empty()) {
        if (!null)
            return;
        c.nulls.assign(size_t(rows_), false);
    }
    c.nulls.push_back(null);
}

void ColumnStore::append(Column &c, const QVariant &v)
{
    int type;
    const Kind k = kindOf(v, &type);
    if (k == Kind::Empty) {
        switch (c.kind) {
        case Kind::Empty: return;
        case Kind::Integer: c.numbers.push_back(0); break;
        case Kind::Real: c.reals.push_back(0); break;
        case Kind::Text: c.texts.push_back(0); break;
        case Kind::Any: c.any.emplace_back(); return;
        }
        markAppended(c, true);
        return;
    }
    fits(c, k, type);
    // Goes by the column's kind and not by k, since fits may just have turned the column to Any.
    switch (c.kind) {
    case Kind::Integer: c.numbers.push_back(integerOf(v)); break;
    case Kind::Real: c.reals.push_back(*static_cast<const double *>(v.constData())); break;
    case Kind::Text: c.texts.push_back(textNumber(c, *static_cast<const QString *>(v.constData()))); break;
    case Kind::Any: c.any.push_back(v); return;
    case Kind::Empty: return;
    }
    markAppended(c, false);
}

void ColumnStore::replace(Column &c, int row, const QVariant &v)
{
    int type;
    const Kind k = kindOf(v, &type);
    if (k == Kind::Empty) {
        if (c.kind == Kind::Any)
            c.any[size_t(row)] = QVariant();
        else if (c.kind != Kind::Empty)
            setNull(c, row, true);
        return;
    }
    fits(c, k, type);
    const size_t r = size_t(row);
    switch (c.kind) {
    case Kind::Integer: c.numbers[r] = integerOf(v); break;
    case Kind::Real: c.reals[r] = *static_cast<const double *>(v.constData()); break;
    case Kind::Text:
        // Texts written over others leave theirs unused: past twice the rows they are dropped.
        if (c.distinct.size() > 2 * size_t(rows_) + 1024)
            dropUnusedTexts(c);
        // Asked for after unused texts are dropped, because dropping renumbers the whole column
        // and a number taken earlier would be out of date.
        c.texts[r] = textNumber(c, *static_cast<const QString *>(v.constData()));
        break;
    case Kind::Any: c.any[r] = v; return;
    case Kind::Empty: return;
    }
    // Cleared last: dropUnusedTexts skips null cells by this bit, and the old number under one may
    // no longer be valid.
    setNull(c, row, false);
}

QVariant ColumnStore::value(int row, int col) const { return cell(cols_[size_t(col)], row); }

void ColumnStore::setValue(int row, int col, const QVariant &v) { replace(cols_[size_t(col)], row, v); }

Row ColumnStore::row(int r) const
{
    Row out(columnCount());
    QVariant *cells = out.data();
    for (size_t c = 0; c < cols_.size(); ++c)
        cells[c] = cell(cols_[c], r);
    return out;
}

void ColumnStore::setRow(int r, const Row &values)
{
    for (size_t c = 0; c < cols_.size(); ++c)
        replace(cols_[c], r, qsizetype(c) < values.size() ? values[qsizetype(c)] : QVariant());
}

void ColumnStore::appendRow(const Row &values)
{
    for (size_t c = 0; c < cols_.size(); ++c)
        append(cols_[c], qsizetype(c) < values.size() ? values[qsizetype(c)] : QVariant());
    ++rows_;
}

void ColumnStore::insertRow(int at, const Row &values)
{
    if (at >= rows_) {
        appendRow(values);
        return;
    }
    // A null cell first, then the value put over it.
    for (Column &c : cols_) {
        switch (c.kind) {
        case Kind::Empty: continue;
        case Kind::Any: insertAt(c.any, at, QVariant()); continue;
        // The type is spelled out because the literal 0 would be deduced as int and clash with the
        // vector's element type.
        case Kind::Integer: insertAt<qint64>(c.numbers, at, 0); break;
        case Kind::Real: insertAt<double>(c.reals, at, 0); break;
        case Kind::Text: insertAt<quint32>(c.texts, at, 0); break;
        }
        if (c.nulls.empty())
            c.nulls.assign(size_t(rows_), false);
        c.nulls.insert(c.nulls.begin() + at, true);
    }
    // Counted before setRow, since a column that changes its kind there is sized by rows_. With
    // three rows before, an Empty column must get four places, or the write at the new row could
    // fall outside.
    ++rows_;
    setRow(at, values);
}

void ColumnStore::removeRow(int at)
{
    for (Column &c : cols_) {
        eraseAt(c.numbers, at);
        eraseAt(c.reals, at);
        eraseAt(c.texts, at);
        eraseAt(c.any, at);
        if (!c.nulls.empty())
            c.nulls.erase(c.nulls.begin() + at);
    }
    --rows_;
}

void ColumnStore::removeRows(const std::vector<int> &rows)
{
    if (rows.empty())
        return;
    // One pass per column: erasing row by row would move the rows below each time.
    std::vector<int> keep;
    keep.reserve(size_t(rows_) - rows.size());
    size_t next = 0;
    // Walks both lists once: removing 1 and 3 from five rows keeps 0, 2 and 4. In a list out of
    // order, such as 3, 1, the 1 would never be matched and its row would stay.
    for (int r = 0; r < rows_; ++r) {
        if (next < rows.size() && rows[next] == r)
            ++next;
        else
            keep.push_back(r);
    }
    takeRows(keep);
}

void ColumnStore::takeRows(const std::vector<int> &order)
{
    for (Column &c : cols_) {
        permute(c.numbers, order);
        permute(c.reals, order);
        permute(c.texts, order);
        permute(c.any, order);
        permute(c.nulls, order);
    }
    rows_ = int(order.size());
}

// An Empty column reads as null for whatever row is asked, so the rows already there need no
// cells.
void ColumnStore::addColumn() { cols_.emplace_back(); }

void ColumnStore::removeColumn(int col) { cols_.erase(cols_.begin() + col); }

void ColumnStore::reorder(const std::vector<int> &order)
{
    Q_ASSERT(int(order.size()) == rows_);
    takeRows(order);
}

// For 5000 rows grown to a capacity of 8192 the limit is 5000 + 1250 + 64 = 6314, so the rest is
// given back; 1000 rows in 1024 places stay as they are.
template <typename T>
static void shrink(std::vector<T> &v)
{
    // A read does not know its row count: its columns grew by doubling. Room past a quarter
    // more than the rows is given back, one column at a time.
    if (v.capacity() > v.size() + v.size() / 4 + 64)
        v.shrink_to_fit();
}

void ColumnStore::squeeze()
{
    for (Column &c : cols_) {
        // Filling may go on afterwards, but texts stored before are then kept a second time when
        // they return, apart from a direct repeat of the last one.
        c.seen = {};
        shrink(c.numbers);
        shrink(c.reals);
        shrink(c.texts);
        shrink(c.any);
        shrink(c.distinct);
    }
}

// Renumbers the texts in the order the rows use them: A, B, C with rows 2, 0, 2 becomes C, A with
// rows 0, 1, 0.
void ColumnStore::dropUnusedTexts(Column &c)
{
    std::vector<qint64> renumbered(c.distinct.size(), -1);
    std::vector<QString> kept;
    for (size_t r = 0; r < c.texts.size(); ++r) {
        if (!c.nulls.empty() && c.nulls[r])
            continue;
        qint64 &n = renumbered[c.texts[r]];
        if (n < 0) {
            n = qint64(kept.size());
            kept.push_back(c.distinct[c.texts[r]]);
        }
        c.texts[r] = quint32(n);
    }
    c.distinct = std::move(kept);
    c.seen = {};
    // Whatever refers to the old list has to go: a dropped text may free its characters and
    // another text may then lie at the same address, and the numbers of the null and empty texts
    // no longer hold.
    c.lastText = nullptr;
    c.nullText = c.emptyText = -1;
}

void ColumnStore::appendNull(int col) { append(cols_[size_t(col)], QVariant()); }

// A column already holding qlonglong takes the number without a QVariant being made. Any other
// state, the first value included, goes through append, which settles the kind.
void ColumnStore::appendInteger(int col, qint64 v)
{
    Column &c = cols_[size_t(col)];
    if (c.kind == Kind::Integer && c.type == QMetaType::LongLong) {
        c.numbers.push_back(v);
        markAppended(c, false);
    } else {
        append(c, QVariant(qlonglong(v)));
    }
}

void ColumnStore::appendReal(int col, double v)
{
    Column &c = cols_[size_t(col)];
    if (c.kind == Kind::Real) {
        c.reals.push_back(v);
        markAppended(c, false);
    } else {
        append(c, QVariant(v));
    }
}

void ColumnStore::appendText(int col, const QString &v)
{
    Column &c = cols_[size_t(col)];
    if (c.kind == Kind::Text) {
        c.texts.push_back(textNumber(c, v));
        markAppended(c, false);
    } else {
        append(c, QVariant(v));
    }
}

void ColumnStore::appendVariant(int col, const QVariant &v) { append(cols_[size_t(col)], v); }

} // namespace db
