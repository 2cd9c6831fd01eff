#include "save_request.h"

#include <QJsonArray>
#include <QVarLengthArray>
#include <mutex>

#include "core/globals.h"
#include "core/text_routines.h"
#include "json_pair.h"
#include "platform/db/mem_table.h"

namespace {

// The process-wide collection values (globals.h) show the table a builder collected last and the
// next numbers of its request. No builder reads them back: each collects into lists of its own
// and takes its numbers from its own request, so builders on several threads never wait for one
// another. Under this lock the values are only swapped in, never held across a save.
std::mutex shownMutex;

// The three lists and counts of one table's collection.
struct Collected
{
    QStringList inserts, edits, deletes;
    int insertCount = 0, editCount = 0, deleteCount = 0;
};

// Next insertdata, editdata and deldata numbers of a request that holds tables 0 .. n-1: the
// rows those tables counted.
struct Numbers
{
    int insert = 0, edit = 0, del = 0;
};
Numbers numbersBefore(const QJsonObject &request, int n)
{
    Numbers k;
    char buf[48];
    for (int t = 0; t < n; ++t) {
        k.insert += request.value(NumberedMember(buf, "insertcnt", t)).toInt();
        k.edit += request.value(NumberedMember(buf, "editcnt", t)).toInt();
        k.del += request.value(NumberedMember(buf, "delcnt", t)).toInt();
    }
    return k;
}

void show(Collected c, const Numbers &next)
{
    std::lock_guard<std::mutex> l(shownMutex);
    EnsureDeltaLists();
    DeltaInserts->swap(c.inserts);
    DeltaEdits->swap(c.edits);
    DeltaDeletes->swap(c.deletes);
    DeltaInsertCount = c.insertCount;
    DeltaEditCount = c.editCount;
    DeltaDeleteCount = c.deleteCount;
    DeltaInsertNo = next.insert;
    DeltaEditNo = next.edit;
    DeltaDeleteNo = next.del;
}

// Fields that never go into a save: those named with "by_" anywhere (any case) and picfile.
bool skippedField(const QString &name)
{
    const QChar *c = name.constData();
    for (qsizetype i = 0; i + 2 < name.size(); ++i)
        if ((c[i] == u'b' || c[i] == u'B') && (c[i + 1] == u'y' || c[i + 1] == u'Y') && c[i + 2] == u'_')
            return true;
    return name.size() == 7 && name.compare(QLatin1String("picfile"), Qt::CaseInsensitive) == 0;
}

using Column = DetailRowCollector::Column;

// The type a field's value is written as: its column's, or the value's own where the column
// has none.
QMetaType::Type typeOf(const Column &c, int ownType)
{
    return c.type != QMetaType::UnknownType ? c.type : static_cast<QMetaType::Type>(ownType);
}

// Whether a field goes into the row: a null value is left out, except a null time (written as
// null, to clear it). `null` and `own` are the value's isNull() and typeId().
bool included(const Column &c, bool null, int own)
{
    return !null || typeOf(c, own) == QMetaType::QDateTime;
}

// Appends the value of an included field to a row's values: what the text of the row writes
// for it (a time or date as quoted text, a number as its value, a non-number quoted). `null`
// and `own` are the value's isNull() and typeId(), read once by the caller.
void appendValue(db::LiteralList &out, const Column &c, const QVariant &v, bool null, int own)
{
    if (null) {
        out.appendNull();
        return;
    }
    switch (typeOf(c, own)) {
    case QMetaType::QString:
        // Most cells hold their text already: read in place rather than copied out.
        if (own == QMetaType::QString)
            out.appendText(*static_cast<const QString *>(v.constData()));
        else
            out.appendText(v.toString());
        break;
    case QMetaType::QDateTime:
        out.appendText(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        break;
    case QMetaType::QDate:
        out.appendText(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
        break;
    case QMetaType::Bool:
        out.appendInteger(v.toBool() ? 1 : 0);
        break;
    case QMetaType::QByteArray:
        out.appendNull();
        break;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong: {
        bool ok = true;
        // The usual holders are read in place, others converted.
        const qint64 n = own == QMetaType::LongLong ? *static_cast<const qlonglong *>(v.constData())
                       : own == QMetaType::Int      ? *static_cast<const int *>(v.constData())
                                                    : v.toLongLong(&ok);
        if (!ok)
            out.appendText(v.toString()); // never paste a non-number unquoted
        else if (n == 0 && c.zeroIsNull)
            out.appendNull();
        else
            out.appendInteger(n);
        break;
    }
    case QMetaType::Double: case QMetaType::Float: {
        bool ok = true;
        const double d = own == QMetaType::Double ? *static_cast<const double *>(v.constData()) : v.toDouble(&ok);
        if (!ok)
            out.appendText(v.toString());
        else
            out.appendDouble(d);
        break;
    }
    default:
        out.appendText(v.toString());
        break;
    }
}

} // namespace

DetailRowCollector::DetailRowCollector(const QVector<db::Field> &fields, const QString &keyColumn)
    : keyColumn_(keyColumn), fieldCount_(int(fields.size()))
{
    // New product lines of a delivery note keep an unpicked product as null, not as key 0.
    const bool zeroGoodsIdIsNull = keyColumn.compare(QLatin1String("saledetailid"), Qt::CaseInsensitive) == 0;
    columns_.reserve(fields.size());
    for (int i = 1; i < fields.size(); ++i)
        if (!skippedField(fields[i].name))
            columns_.push_back({i, fields[i].name, fields[i].type,
                                zeroGoodsIdIsNull && fields[i].name.compare(QLatin1String("goodsid"), Qt::CaseInsensitive) == 0});
    for (const Column &c : std::as_const(columns_))
        columnsLength_ += c.name.size() + 1;
    taken_.resize(columns_.size());
}

InsertedDetailRow DetailRowCollector::inserted(const db::Row &row)
{
    static const QVariant kNull;
    QVarLengthArray<const QVariant *, 64> cells(columns_.size());
    for (qsizetype i = 0; i < columns_.size(); ++i)
        cells[i] = columns_[i].index < row.size() ? &row.at(columns_[i].index) : &kNull;
    return insertedFrom(cells.constData());
}

InsertedDetailRow DetailRowCollector::inserted(std::span<const int> fields, std::span<const QVariant> values)
{
    static const QVariant kNull;
    // Where each field's value sits among `values` (a field named twice takes the later one).
    QVarLengthArray<int, 64> at(fieldCount_, -1);
    for (size_t k = 0; k < fields.size() && k < values.size(); ++k)
        if (fields[k] >= 0 && fields[k] < fieldCount_)
            at[fields[k]] = int(k);
    QVarLengthArray<const QVariant *, 64> cells(columns_.size());
    for (qsizetype i = 0; i < columns_.size(); ++i)
        cells[i] = at[columns_[i].index] >= 0 ? &values[at[columns_[i].index]] : &kNull;
    return insertedFrom(cells.constData());
}

InsertedDetailRow DetailRowCollector::insertedFrom(const QVariant *const *cells)
{
    InsertedDetailRow ins;
    ins.values.reserve(int(columns_.size()), 256);
    ins.keyColumn = keyColumn_;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const Column &c = columns_[i];
        const QVariant &v = *cells[i];
        const bool null = v.isNull();
        const int own = v.typeId();
        taken_[i] = included(c, null, own);
        if (taken_[i])
            appendValue(ins.values, c, v, null, own);
    }
    // Rows mostly fill the same columns: their list is written once and shared.
    if (lastTaken_ != taken_) {
        lastColumns_.clear();
        lastColumns_.reserve(columnsLength_);
        for (qsizetype i = 0; i < columns_.size(); ++i)
            if (taken_[i]) {
                if (!lastColumns_.isEmpty())
                    lastColumns_ += QLatin1Char(',');
                lastColumns_ += columns_[i].name;
            }
        lastTaken_ = taken_;
    }
    ins.columns = lastColumns_;
    return ins;
}

QString DetailRowCollector::setList(const db::Row &row) const
{
    static const QVariant kNull;
    db::LiteralList one;
    QString sets;
    sets.reserve(columnsLength_ + 256);
    for (const Column &c : columns_) {
        const QVariant &v = c.index < row.size() ? row.at(c.index) : kNull;
        const bool null = v.isNull();
        const int own = v.typeId();
        if (!included(c, null, own))
            continue;
        if (!sets.isEmpty())
            sets += QLatin1Char(',');
        sets += c.name;
        sets += QLatin1Char('=');
        one.clear();
        appendValue(one, c, v, null, own);
        sets += one.text();
    }
    return sets;
}

namespace {

// The change log of `data` as the rows of one table: inserted ones into `bound` when given.
Collected collect(const db::MemTable &data, const QString &keyColumn, QVector<InsertedDetailRow> *bound)
{
    Collected c;
    if (!data.isActive() || !data.hasChanges())
        return c;
    DetailRowCollector rows(data.fields(), keyColumn);
    const QString newRowCondition = keyColumn + QLatin1String("=0");
    for (int r : data.insertedRows()) {
        InsertedDetailRow ins = rows.inserted(data.row(r));
        if (bound)
            bound->push_back(std::move(ins));
        else
            c.inserts << ins.columns << ins.values.text() << newRowCondition << QString() << keyColumn;
        ++c.insertCount;
    }
    for (int r : data.modifiedRows()) {
        const db::Row row = data.row(r);
        const QString cond = keyColumn + "=" + QString::number(row.value(0).toLongLong());
        c.edits << rows.setList(row) << cond << newRowCondition << cond;
        ++c.editCount;
    }
    for (const db::Row &row : data.deletedRows()) {
        c.deletes << keyColumn + "=" + QString::number(row.value(0).toLongLong());
        ++c.deleteCount;
    }
    return c;
}

// Table n's members with its collected rows, numbered on from the request's earlier tables (with
// `rows`, the inserted ones travel there instead of as insertdata members); then shown as the
// collection last made.
void writeTableMembers(QJsonObject &request, int n, const QString &table, Collected c,
                       const QVector<InsertedDetailRow> *rows)
{
    Numbers k = numbersBefore(request, n);
    char buf[48];
    auto rowArray = [](const QStringList &texts, qsizetype from, qsizetype count) {
        QJsonArray a;
        for (qsizetype i = from; i < from + count; ++i)
            a.append(texts.at(i));
        return a;
    };
    request.insert(NumberedMember(buf, "detailtbname", n), table);
    request.insert(NumberedMember(buf, "insertcnt", n), c.insertCount);
    if (rows)
        k.insert += c.insertCount; // the rows travel beside the request, their numbers kept
    else
        for (int i = 0; i < c.insertCount; ++i)
            request.insert(NumberedMember(buf, "insertdata", k.insert++), rowArray(c.inserts, 5 * i, 5));
    request.insert(NumberedMember(buf, "editcnt", n), c.editCount);
    for (int i = 0; i < c.editCount; ++i)
        request.insert(NumberedMember(buf, "editdata", k.edit++), rowArray(c.edits, 4 * i, 4));
    request.insert(NumberedMember(buf, "delcnt", n), c.deleteCount);
    for (int i = 0; i < c.deleteCount; ++i)
        request.insert(NumberedMember(buf, "deldata", k.del++), rowArray(c.deletes, i, 1));
    show(std::move(c), k);
}

QVector<InsertedDetailRow> *boundTable(BoundDetailRows &bound, int n)
{
    if (bound.size() <= n)
        bound.resize(n + 1);
    return &bound[n];
}

} // namespace

void CollectDetailDelta(const db::MemTable &data, const QString &keyColumn, QVector<InsertedDetailRow> *bound)
{
    Numbers next;
    {
        std::lock_guard<std::mutex> l(shownMutex);
        next = {DeltaInsertNo, DeltaEditNo, DeltaDeleteNo};
    }
    show(collect(data, keyColumn, bound), next);
}

void AddDetailDelta(const db::MemTable &data, QJsonObject &request, int n, const QString &table,
                    const QString &keyColumn, BoundDetailRows *bound)
{
    QVector<InsertedDetailRow> *rows = bound ? boundTable(*bound, n) : nullptr;
    if (rows)
        rows->clear();
    writeTableMembers(request, n, table, collect(data, keyColumn, rows), rows);
}

void AddInsertedDetailRows(QVector<InsertedDetailRow> rows, QJsonObject &request, int n, const QString &table,
                           BoundDetailRows &bound)
{
    Collected c;
    c.insertCount = int(rows.size());
    QVector<InsertedDetailRow> *out = boundTable(bound, n);
    *out = std::move(rows);
    writeTableMembers(request, n, table, std::move(c), out);
}

QJsonObject WithInsertTexts(const QJsonObject &request, const BoundDetailRows &bound)
{
    QJsonObject out = request;
    char buf[48];
    qint64 k = 0;
    // Only the tables with bound rows add members: the walk ends after them, whatever number
    // of tables the request states.
    const qint64 tables = qMin<qint64>(request.value(QLatin1StringView("d_tbcnt")).toVariant().toLongLong(), bound.size());
    for (int n = 0; n < tables; ++n)
        for (const InsertedDetailRow &r : bound[n])
            out.insert(NumberedMember(buf, "insertdata", k++),
                       QJsonArray{r.columns, r.values.text(), r.keyColumn + QLatin1String("=0"), QString(), r.keyColumn});
    return out;
}

void ResetDetailDelta() { show(Collected(), Numbers()); }

void ZeroEmptiedNumbers(db::MemTable &data, std::initializer_list<const char *> columns)
{
    if (!data.isActive())
        return;
    for (const char *f : columns) {
        const int c = data.fieldIndex(QLatin1String(f));
        if (c < 0)
            continue;
        for (int r = 0; r < data.rowCount(); ++r)
            if (data.value(r, c).isNull())
                data.setValue(r, c, 0.0);
    }
}

QString CheckEmptyDetailRows(const db::MemTable &data, const QString &column, const QString &caption)
{
    const int c = data.fieldIndex(column);
    if (c < 0)
        return QString();
    for (int r = 0; r < data.rowCount(); ++r)
        if (data.value(r, c).toString().isEmpty())
            return caption + QStringLiteral("：第(") + QString::number(r + 1) + QStringLiteral(")行为空，请删除！");
    return QString();
}
