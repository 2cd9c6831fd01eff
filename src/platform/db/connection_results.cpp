// Rows read into results: values converted as they are stepped, texts shared where they repeat,
// types learnt from the cells; and the values bound to a statement's placeholders.
#include "connection_parts.h"

#include <QVarLengthArray>
#include <string>
#include <vector>

#include "text_numbers.h"

namespace db {

static QMetaType::Type typeFromDecl(const char *decl)
{
    if (!decl)
        return QMetaType::UnknownType;
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.contains("INT") || d.contains("BOOL") || d.contains("BIT"))
        return QMetaType::LongLong;
    if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB") || d.contains("NUM")
        || d.contains("DEC") || d.contains("MONEY") || d.contains("CURRENCY"))
        return QMetaType::Double;
    if (d.contains("BLOB"))
        return QMetaType::QByteArray;
    return QMetaType::QString;
}

namespace {

// Reads the result columns of `st` into `c` unless they are known for its current preparation.
void readColumns(sqlite3_stmt *st, Columns &c)
{
    const int version = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (c.version == version)
        return;
    const int n = sqlite3_column_count(st);
    c.fields.resize(n);
    c.declared.fill(false, n);
    for (int i = 0; i < n; ++i) {
        c.fields[i].name = QString::fromUtf8(sqlite3_column_name(st, i));
        const QMetaType::Type t = typeFromDecl(sqlite3_column_decltype(st, i));
        c.fields[i].type = t != QMetaType::UnknownType ? t : QMetaType::QString;
        c.declared[i] = t != QMetaType::UnknownType;
    }
    c.version = version;
}

// A result value of the current row. The connections are opened without SQLite's mutex (one
// caller at a time), so the value needs no lock to be read: its type and content are read from
// it, one call of the statement's per value instead of one per read, each checking the statement
// and its error state again.
sqlite3_value *resultValue(sqlite3_stmt *st, int col) { return sqlite3_column_value(st, col); }

// A text or blob value's bytes where they lie. sqlite3_value_text would first copy a text read
// from a row to end it with a zero byte; the length says where it ends.
QByteArrayView storedText(sqlite3_value *v)
{
    const char *data = static_cast<const char *>(sqlite3_value_blob(v));
    return {data ? data : "", sqlite3_value_bytes(v)};
}

// The text cells of one column of a read. A text equal to the column's last one (a note's
// fields on each of its lines, a name on a run of rows) shares its string; so does one the
// column held before (names, units, a material's fields on every line that holds it): a month's
// material lines hold a few hundred distinct texts in hundreds of thousands of cells, and a
// string made per cell costs its conversion, its allocation and its pages. A column whose texts
// seldom repeat (codes, remarks) stops being looked up.
class ColumnTexts
{
public:
    ColumnTexts() = default;
    ColumnTexts(const ColumnTexts &) = delete; // last_ may point at ownText_
    ColumnTexts &operator=(const ColumnTexts &) = delete;
    // A string shared stands in a cell through QVariant(const QString &), which copies it
    // inline; a QVariant copied would copy through its type's table.
    const QString &take(QByteArrayView utf8)
    {
        if (last_ && lastBytes() == std::string_view(utf8.data(), size_t(utf8.size())))
            return *last_;
        if (!off_) {
            const int n = numbers_.number(utf8);
            if (n < int(texts_.size())) {
                ++hits_;
                lastNumber_ = n;
                return *(last_ = &texts_[size_t(n)]);
            }
            texts_.push_back(QString::fromUtf8(utf8));
            // Look-ups go on while texts come again: past the first few hundred, at least one
            // in sixteen (a code or a time of day never does), and past kMaxTexts as often as not.
            ++misses_;
            if (misses_ <= kFirstTexts || (hits_ * 16 >= misses_ && (misses_ <= qint64(kMaxTexts) || misses_ <= hits_))) {
                lastNumber_ = n;
                return *(last_ = &texts_.back());
            }
            off_ = true; // mostly new texts: looking them up only costs
            numbers_ = TextNumbers();
            texts_ = {};
        }
        own_.assign(utf8.data(), size_t(utf8.size()));
        ownText_ = QString::fromUtf8(utf8);
        lastNumber_ = -1;
        return *(last_ = &ownText_);
    }

private:
    static constexpr size_t kMaxTexts = 4096;
    static constexpr qint64 kFirstTexts = 256;
    std::string_view lastBytes() const { return lastNumber_ >= 0 ? numbers_.text(lastNumber_) : std::string_view(own_); }
    TextNumbers numbers_;
    std::vector<QString> texts_; // by number
    const QString *last_ = nullptr;
    int lastNumber_ = -1;   // the last text's number, -1 when it is own_
    std::string own_;       // the last text, when not numbered
    QString ownText_;
    qint64 hits_ = 0, misses_ = 0;
    bool off_ = false;
};

// What a read learns of its fields' types from the cells it meets: an undeclared column takes
// the type of its first value, and one that held integers so far is real once a real shows up.
struct LearnedTypes
{
    QVector<Field> &fields;
    const QVector<bool> &declared;
    QVarLengthArray<bool, 32> typed;

    LearnedTypes(QVector<Field> &f, const QVector<bool> &d) : fields(f), declared(d), typed(d.cbegin(), d.cend()) {}
    void integer(int i) { first(i, QMetaType::LongLong); }
    void text(int i) { first(i, QMetaType::QString); }
    void real(int i)
    {
        if (!declared[i])
            fields[i].type = QMetaType::Double;
        typed[i] = true;
    }

private:
    void first(int i, QMetaType::Type t)
    {
        if (!typed[i]) {
            fields[i].type = t;
            typed[i] = true;
        }
    }
};

} // namespace

ResultSet fetchAll(sqlite3 *h, sqlite3_stmt *st, Columns *known, const RowSeen *seen, bool byColumns)
{
    // The first step comes before the columns are read: a statement re-prepared after a schema
    // change has its new columns only then.
    int rc = sqlite3_step(st);
    Columns local;
    Columns &c = known ? *known : local;
    readColumns(st, c);
    ResultSet rs;
    rs.fields = c.fields;
    const int n = c.fields.size();
    if (byColumns) {
        rs.byColumns = true;
        rs.columns = ColumnStore(n);
    }
    if (rc == SQLITE_ROW) {
        LearnedTypes types(rs.fields, c.declared);
        std::vector<ColumnTexts> texts(static_cast<size_t>(n));
        const RowCursor cursor(st);
        if (byColumns) {
            ColumnStore &cells = rs.columns;
            do {
                for (int i = 0; i < n; ++i) {
                    sqlite3_value *v = resultValue(st, i);
                    switch (sqlite3_value_type(v)) {
                    case SQLITE_INTEGER:
                        cells.appendInteger(i, sqlite3_value_int64(v));
                        types.integer(i);
                        break;
                    case SQLITE_FLOAT:
                        cells.appendReal(i, sqlite3_value_double(v));
                        types.real(i);
                        break;
                    case SQLITE_TEXT:
                        cells.appendText(i, texts[size_t(i)].take(storedText(v)));
                        types.text(i);
                        break;
                    case SQLITE_BLOB:
                        cells.appendVariant(i, QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
                        break;
                    default:
                        cells.appendNull(i);
                        break;
                    }
                }
                cells.endRow();
                if (seen && !(*seen)(cursor, cells.rowCount() - 1))
                    return rs;
            } while ((rc = sqlite3_step(st)) == SQLITE_ROW);
        } else do {
            // Each cell made in its place over a null one (which holds nothing to release),
            // without a check of the row's room and sharing per cell.
            Row row(n);
            QVariant *cell = row.data();
            for (int i = 0; i < n; ++i) {
                sqlite3_value *v = resultValue(st, i);
                switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    new (cell + i) QVariant(qlonglong(sqlite3_value_int64(v)));
                    types.integer(i);
                    break;
                case SQLITE_FLOAT:
                    new (cell + i) QVariant(sqlite3_value_double(v));
                    types.real(i);
                    break;
                case SQLITE_TEXT:
                    new (cell + i) QVariant(texts[size_t(i)].take(storedText(v)));
                    types.text(i);
                    break;
                case SQLITE_BLOB:
                    new (cell + i) QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
                    break;
                default:
                    break; // null: the invalid QVariant already there
                }
            }
            rs.rows.push_back(std::move(row));
            if (seen && !(*seen)(cursor, int(rs.rows.size() - 1)))
                return rs;
        } while ((rc = sqlite3_step(st)) == SQLITE_ROW);
    }
    if (rc != SQLITE_DONE)
        raise(h, QString());
    return rs;
}

int bindAll(sqlite3_stmt *st, const QVariantList &params)
{
    if (params.size() != sqlite3_bind_parameter_count(st))
        throw DbError("statement expects " + std::to_string(sqlite3_bind_parameter_count(st)) + " values, "
                      + std::to_string(params.size()) + " given");
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        int rc;
        switch (v.isNull() ? QMetaType::UnknownType : v.metaType().id()) {
        case QMetaType::UnknownType: rc = sqlite3_bind_null(st, i + 1); break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: rc = sqlite3_bind_int64(st, i + 1, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: rc = sqlite3_bind_double(st, i + 1, v.toDouble()); break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(st, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st, i + 1, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

QVariant firstValue(const ResultSet &rs)
{
    if (rs.rows.isEmpty() || rs.fields.isEmpty())
        return {};
    return rs.rows.first().first();
}

bool RowCursor::isNull(int col) const { return sqlite3_value_type(resultValue(st_, col)) == SQLITE_NULL; }

qint64 RowCursor::integer(int col) const { return sqlite3_value_int64(resultValue(st_, col)); }

double RowCursor::number(int col) const { return sqlite3_value_double(resultValue(st_, col)); }

void RowCursor::addNumbers(int from, int count, double *sums) const
{
    for (int i = 0; i < count; ++i)
        sums[i] += sqlite3_value_double(resultValue(st_, from + i));
}

QByteArrayView RowCursor::text(int col) const
{
    // As bytes: a text or blob as it lies, a number as its text. No data: null or empty.
    sqlite3_value *v = resultValue(st_, col);
    if (const char *data = static_cast<const char *>(sqlite3_value_blob(v)))
        return {data, sqlite3_value_bytes(v)};
    return sqlite3_value_type(v) == SQLITE_NULL ? QByteArrayView() : QByteArrayView("", 0);
}

QVariant RowCursor::value(int col) const
{
    sqlite3_value *v = resultValue(st_, col);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT: return QVariant(QString::fromUtf8(storedText(v)));
    case SQLITE_BLOB: return QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: return QVariant();
    }
}

} // namespace db
