/*
 * Builds the inputs of a new delivery note, blank from the dictionary defaults or overlaid with an
 * earlier note and its product lines. NewSaleHeader comes first, because ApplyCopiedSaleHeader
 * overwrites just part of the header it is given. Both also set the process-wide project bases,
 * which the running figures in sale_figures.cpp are computed from. Product lines travel separately
 * through CopySaleDetailLines, which works out each line's amounts again before posting it.
 */
#include "sale_copy.h"

#include "core/globals.h"
#include "core/money.h"
#include "platform/db/mem_table.h"
#include "platform/format/date_parse.h"

namespace {

double num(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }
QString text(const db::MemTable &m, const char *f) { return m.fieldValue(f).toString(); }

// A stored time replaces the box's value only when the column holds one.
void copyTime(QDateTime &box, const db::MemTable &m, const char *field)
{
    // Goes through text, so a null, a blank and an unreadable time all leave the box as it was.
    const QString t = text(m, field).trimmed();
    if (t.isEmpty())
        return;
    const QDateTime v = parseLooseDateTime(t);
    if (v.isValid())
        box = v;
}

} // namespace

SaleCopySource TakeSaleCopySource()
{
    // Both ids are read before either is cleared; a second call gets 0 and 0 until a new source is
    // set.
    const SaleCopySource s{CopyFromSaleId, CopyFromSaleDetailId};
    CopyFromSaleId = 0;
    CopyFromSaleDetailId = 0;
    return s;
}

SaleHeaderValues NewSaleHeader(const QString &billCode, const QDateTime &now)
{
    SaleHeaderValues h;
    h.billDate = now.date();
    h.billCode = billCode;
    h.opName = CurUserName;
    h.sgbwName = DefaultPlace;
    h.sgfsName = DefaultStyle;
    h.qddjName = DefaultGrade;
    h.tldName = DefaultSlumps;
    h.matchnoId = DefaultMatchnoId;
    h.matchnoName = DefaultMatchno;
    h.stoneName = DefaultStone;
    h.cementName = DefaultCement;
    h.zjyName = DefaultZjyName;
    // Drops the milliseconds: 10:15:30.482 becomes 10:15:30, the whole seconds that
    // convertForField also keeps.
    h.fhTime = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    h.scxName = DefaultLine;
    h.departmentName = CurDepartment;
    h.zgName = DefaultZgName;
    h.kjName = DefaultKjName;
    h.skrName = DefaultSkrName;
    h.skfsName = DefaultChargeType;
    h.figures = NewSaleFigures();
    // These globals outlive a note. Without the reset, the first volume typed here would be added
    // to the project volume of the note handled before.
    ProjectQtyBase = 0;
    ProjectTripsBase = 0;
    PricePolicy = 0;
    ProjectChangeRate = 100;
    CarChangeRate = 100;
    return h;
}

void ApplyCopiedSaleHeader(SaleHeaderValues &note, const db::MemTable &m)
{
    ReadSaleHeaderTexts(note, m);

    SaleFigures &f = note.figures;
    // Must precede OnSaleTripCountChanged, which does nothing while projectId is 0.
    f.projectId = note.companyId;
    f.planQty = num(m.fieldValue("by_p_g_qty"));
    f.qty = num(m.fieldValue("c_g_qty"));
    f.factQty = num(m.fieldValue("f_g_qty"));
    // The copied note is not yet among the project's loads: the project totals are its bases.
    ProjectQtyBase = num(m.fieldValue("by_t_g_qty"));
    // With a volume of 8 and a project total of 120 the running volume is 128. The handler then
    // brings the plain sum to the quantity precision.
    f.cumulativeQty = f.qty + ProjectQtyBase;
    OnSaleCumulativeQtyChanged(f);
    ProjectTripsBase = num(m.fieldValue("by_t_c_qty"));
    // Set directly as well as through the handler, so a source without a project key still shows
    // base + 1: a count of 15 gives 16.
    f.tripCount = ProjectTripsBase + 1;
    OnSaleTripCountChanged(f);

    copyTime(note.fhTime, m, "fh_time");
    copyTime(note.ddTime, m, "dd_time");
    copyTime(note.xhTime, m, "xh_time");
    copyTime(note.xwTime, m, "xw_time");
    copyTime(note.hzTime, m, "hz_time");

    // The source's amount and words win over the amount the volume and price would give, so a
    // hand-typed total passes to the copy.
    f.price = num(m.fieldValue("price"));
    // Assigned straight to the fields, because going through the price or amount handlers would
    // rewrite the total and its words.
    f.amount = num(m.fieldValue("totalamt"));
    f.cnAmt = text(m, "cnamt");

    PricePolicy = m.fieldValue("by_useprice").toInt();
    ProjectChangeRate = JoinedChangeRate(m.fieldValue("by_gc_changerate"));
    CarChangeRate = JoinedChangeRate(m.fieldValue("by_ch_changerate"));
}

namespace {

// Fits a source value to the target column's type. Null becomes an empty string, false or 0,
// whereas a blank or unreadable date becomes a null value, since no date could stand for it.
QVariant convertForField(const QVariant &v, QMetaType::Type type)
{
    switch (type) {
    case QMetaType::QString:
        return v.isNull() ? QString() : v.toString();
    case QMetaType::QDate: {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return QVariant();
        const QDateTime d = parseLooseDateTime(t);
        return d.isValid() ? QVariant(d.date()) : QVariant();
    }
    case QMetaType::QDateTime: {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return QVariant();
        QDateTime d = parseLooseDateTime(t);
        if (!d.isValid())
            return QVariant();
        d.setTime(QTime(d.time().hour(), d.time().minute(), d.time().second()));
        return d;
    }
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        // Read as a double and then cut towards zero, so 3.7 becomes 3 and text that is no number
        // becomes 0.
        return static_cast<qlonglong>(v.isNull() ? 0.0 : v.toDouble());
    default:
        return v.isNull() ? 0.0 : v.toDouble();
    }
}

} // namespace

bool CopySaleDetailLines(const db::MemTable &src, db::MemTable &lines, QString &goodsCode,
                         QString &goodsName)
{
    if (!lines.isActive()) // its load failed: the copy is abandoned with it
        return false;
    const QVector<db::Field> fields = lines.fields();
    for (int r = 0; r < src.rowCount(); ++r) {
        lines.append();
        for (const db::Field &fd : fields) {
            // The keys belong to the source note; copying them would tie the new line to that
            // note.
            if (fd.name.compare("saleid", Qt::CaseInsensitive) == 0
                || fd.name.compare("saledetailid", Qt::CaseInsensitive) == 0)
                continue;
            lines.setFieldValue(fd.name, convertForField(src.value(r, fd.name), fd.type));
        }
        // Has to run between filling the row and posting it: it replaces the copied amounts with
        // ones computed from the copied volumes and prices.
        SaleLineBeforePost(lines);
        lines.post();
    }
    // An empty source counts as no copy even if the target already holds lines, so the caller's
    // product code and name stay untouched.
    if (lines.rowCount() == 0 || src.rowCount() == 0)
        return false;
    // fieldValue reads the current row, so the cursor is moved to the first line, where it also
    // stays for the caller.
    lines.first();
    goodsCode = lines.fieldValue("tablecode").toString();
    goodsName = lines.fieldValue("name").toString();
    return true;
}

// Null ids are read as 0, meaning no key. The figures' projectId is not set here, so a caller must
// bring it in line with companyId.
void ReadSaleHeaderTexts(SaleHeaderValues &h, const db::MemTable &m)
{
    h.companyId = m.fieldValue("companyid").toInt();
    h.khName = text(m, "kh_name");
    h.sgdwName = text(m, "sgdw_name");
    h.sgbwName = text(m, "sgbw_name");
    h.sgfsName = text(m, "sgfs_name");
    h.goodsId = m.fieldValue("goodsid").toInt();
    h.goodsNo = text(m, "goodsno");
    h.goodsName = text(m, "goodsname");
    h.qddjName = text(m, "qddj_name");
    h.tldName = text(m, "tld_name");
    h.matchnoId = m.fieldValue("matchnoid").toInt();
    h.matchnoName = text(m, "matchno_name");
    h.stoneName = text(m, "stone_name");
    h.cementName = text(m, "cement_name");
    h.pactNo = text(m, "pactno");
    h.carnoName = text(m, "carno_name");
    h.driverName = text(m, "driver_name");
    h.carnoIndex = text(m, "carno_index");
    h.carnoRange = text(m, "carno_range");
    h.zjyName = text(m, "zjy_name");
    h.scxName = text(m, "scx_name");
    h.departmentName = text(m, "department_name");
    h.zgName = text(m, "zg_name");
    h.kjName = text(m, "kj_name");
    h.skrName = text(m, "skr_name");
    h.skfsName = text(m, "skfs_name");
    h.remark = text(m, "m_remark");
}
