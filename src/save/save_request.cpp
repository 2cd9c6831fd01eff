#include "save_request.h"

#include <QJsonArray>
#include <QVarLengthArray>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/globals.h"
#include "core/error_log.h"
#include "core/text_routines.h"
#include "json_pair.h"
#include "platform/db/mem_table.h"

namespace {

// Exclusive use of the process-wide collection state by one builder thread at a time.
std::mutex gateMutex;
std::condition_variable gateFree;
bool gateOwned = false;
std::thread::id gateOwner;

void takeGate()
{
    std::unique_lock<std::mutex> l(gateMutex);
    const auto me = std::this_thread::get_id();
    if (gateOwned && gateOwner == me)
        return;
    // A builder holds the lists for milliseconds. One that never let go (it failed before
    // ResetDetailDelta) must not freeze every later save: after a generous wait its half-built
    // collection is dropped and this builder takes over.
    if (!gateFree.wait_for(l, std::chrono::seconds(15), [] { return !gateOwned; })) {
        WriteErrorLog(0, -1, 0, "B_10000", QStringLiteral("detail collection left open by another builder was reset"));
        DeltaInsertNo = DeltaEditNo = DeltaDeleteNo = 0;
        DeltaInsertCount = DeltaEditCount = DeltaDeleteCount = 0;
        for (QStringList *list : {DeltaInserts, DeltaEdits, DeltaDeletes})
            if (list)
                list->clear();
    }
    gateOwned = true;
    gateOwner = me;
}

// The lists and counts of one table's collection, emptied before it is collected.
void clearCollected()
{
    EnsureDeltaLists();
    DeltaInserts->clear();
    DeltaEdits->clear();
    DeltaDeletes->clear();
    DeltaInsertCount = DeltaEditCount = DeltaDeleteCount = 0;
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

void CollectDetailDelta(const db::MemTable &data, const QString &keyColumn, QVector<InsertedDetailRow> *bound)
{
    clearCollected();
    if (!data.isActive() || !data.hasChanges())
        return;
    DetailRowCollector rows(data.fields(), keyColumn);
    const QString newRowCondition = keyColumn + QLatin1String("=0");
    for (int r : data.insertedRows()) {
        InsertedDetailRow ins = rows.inserted(data.row(r));
        if (bound)
            bound->push_back(std::move(ins));
        else
            *DeltaInserts << ins.columns << ins.values.text() << newRowCondition << QString() << keyColumn;
        ++DeltaInsertCount;
    }
    for (int r : data.modifiedRows()) {
        const db::Row row = data.row(r);
        const QString cond = keyColumn + "=" + QString::number(row.value(0).toLongLong());
        *DeltaEdits << rows.setList(row) << cond << newRowCondition << cond;
        ++DeltaEditCount;
    }
    for (const db::Row &row : data.deletedRows()) {
        *DeltaDeletes << keyColumn + "=" + QString::number(row.value(0).toLongLong());
        ++DeltaDeleteCount;
    }
}

namespace {

// Table n's members with the collected rows (DeltaInserts etc.): with `rows`, the inserted ones
// travel there instead of as insertdata members.
void writeTableMembers(QJsonObject &request, int n, const QString &table, const QVector<InsertedDetailRow> *rows)
{
    char buf[48];
    auto rowArray = [](const QStringList &texts, qsizetype from, qsizetype count) {
        QJsonArray a;
        for (qsizetype k = from; k < from + count; ++k)
            a.append(texts.at(k));
        return a;
    };
    request.insert(NumberedMember(buf, "detailtbname", n), table);
    request.insert(NumberedMember(buf, "insertcnt", n), DeltaInsertCount);
    if (rows)
        DeltaInsertNo += DeltaInsertCount; // the rows travel beside the request, their numbers kept
    else
        for (int i = 0; i < DeltaInsertCount; ++i)
            request.insert(NumberedMember(buf, "insertdata", DeltaInsertNo++), rowArray(*DeltaInserts, 5 * i, 5));
    request.insert(NumberedMember(buf, "editcnt", n), DeltaEditCount);
    for (int i = 0; i < DeltaEditCount; ++i)
        request.insert(NumberedMember(buf, "editdata", DeltaEditNo++), rowArray(*DeltaEdits, 4 * i, 4));
    request.insert(NumberedMember(buf, "delcnt", n), DeltaDeleteCount);
    for (int i = 0; i < DeltaDeleteCount; ++i)
        request.insert(NumberedMember(buf, "deldata", DeltaDeleteNo++), rowArray(*DeltaDeletes, i, 1));
}

QVector<InsertedDetailRow> *boundTable(BoundDetailRows &bound, int n)
{
    if (bound.size() <= n)
        bound.resize(n + 1);
    return &bound[n];
}

} // namespace

void AddDetailDelta(const db::MemTable &data, QJsonObject &request, int n, const QString &table,
                    const QString &keyColumn, BoundDetailRows *bound)
{
    takeGate();
    QVector<InsertedDetailRow> *rows = bound ? boundTable(*bound, n) : nullptr;
    if (rows)
        rows->clear();
    CollectDetailDelta(data, keyColumn, rows);
    writeTableMembers(request, n, table, rows);
}

void AddInsertedDetailRows(QVector<InsertedDetailRow> rows, QJsonObject &request, int n, const QString &table,
                           BoundDetailRows &bound)
{
    takeGate();
    clearCollected();
    DeltaInsertCount = int(rows.size());
    QVector<InsertedDetailRow> *out = boundTable(bound, n);
    *out = std::move(rows);
    writeTableMembers(request, n, table, out);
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

void ResetDetailDelta()
{
    std::lock_guard<std::mutex> l(gateMutex);
    // Another thread's request in progress keeps its numbers.
    if (gateOwned && gateOwner != std::this_thread::get_id())
        return;
    DeltaInsertNo = DeltaEditNo = DeltaDeleteNo = 0;
    DeltaInsertCount = DeltaEditCount = DeltaDeleteCount = 0;
    for (QStringList *l : {DeltaInserts, DeltaEdits, DeltaDeletes})
        if (l)
            l->clear();
    gateOwned = false;
    gateFree.notify_all();
}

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
