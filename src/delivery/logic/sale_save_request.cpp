/*
 * Translates a delivery note into the JSON request of the save engine and runs it.
 * BuildSaleRequestMaster writes the header part, taking either the full column list of
 * SaleInsertColumns or the difference list of SaleUpdateSet, and BuildSaleSaveRequest adds the two
 * line tables and reads the reply. The header texts are SQL fragments, so text values are quoted
 * on the way in. Insert and update name their columns separately, and a new header column has to
 * be added to both.
 */
#include "sale_save_request.h"

#include <QJsonValue>

#include "core/globals.h"
#include "core/money.h"
#include "core/text_routines.h"
#include "platform/db/mem_table.h"
#include "save/column_texts.h"
#include "save/json_pair.h"
#include "save/save_engine.h"
#include "save/save_request.h"

namespace {
QString q(const QString &s) { return QuotedSqlText(s); }
using InsertBuilder = InsertColumnTexts;
using SetBuilder = SetColumnTexts;
} // namespace

QString SaleNumberText(double v) { return RequestNumberText(v); }

// Column names and values grow side by side in two comma-terminated texts, so each builder call
// has to add to both or neither. The bill code is not among the columns; it travels in the
// request's own m_billcodde entry.
SaleInsertTexts SaleInsertColumns(const SaleHeaderValues &n, const SaleSaveTotals &t)
{
    const SaleFigures &f = n.figures;
    InsertBuilder b;
    b.fields = QStringLiteral("billsource,billdate,op_name,billtype,");
    b.values = "0," + q(n.billDate.toString(QStringLiteral("yyyy-MM-dd"))) + "," + q(CurUserName) + ",0,";
    b.integer("companyid", n.companyId);
    b.textIfAny("kh_name", n.khName);
    b.textIfAny("sgdw_name", n.sgdwName);
    b.textIfAny("sgbw_name", n.sgbwName);
    b.textIfAny("sgfs_name", n.sgfsName);
    b.textIfAny("qddj_name", n.qddjName);
    b.textIfAny("tld_name", n.tldName);
    b.integer("matchnoid", n.matchnoId);
    b.textIfAny("matchno_name", n.matchnoName);
    b.textIfAny("stone_name", n.stoneName);
    b.textIfAny("cement_name", n.cementName);
    b.number("p_g_qty", f.planQty);
    b.number("c_g_qty", f.qty);
    b.number("f_g_qty", f.factQty);
    b.number("t_g_qty", f.cumulativeQty);
    b.number("t_c_qty", f.tripCount);
    b.textIfAny("pactno", n.pactNo);
    b.textIfAny("carno_name", n.carnoName);
    b.textIfAny("driver_name", n.driverName);
    b.textIfAny("carno_index", n.carnoIndex);
    b.textIfAny("carno_range", n.carnoRange);
    b.textIfAny("zjy_name", n.zjyName);
    b.timeIfAny("fh_time", n.fhTime);
    b.timeIfAny("dd_time", n.ddTime);
    b.timeIfAny("xh_time", n.xhTime);
    b.timeIfAny("xw_time", n.xwTime);
    b.timeIfAny("hz_time", n.hzTime);
    b.textIfAny("scx_name", n.scxName);
    b.textIfAny("department_name", n.departmentName);
    b.textIfAny("zg_name", n.zgName);
    b.textIfAny("kj_name", n.kjName);
    b.textIfAny("skr_name", n.skrName);
    b.textIfAny("skfs_name", n.skfsName);
    b.textIfAny("m_remark", n.remark);
    b.integer("goodsid", n.goodsId);
    b.text("goodsno", n.goodsNo);
    b.text("goodsname", n.goodsName);
    b.number("price", f.price);
    // The volume is stored twice, as c_g_qty and totalqty, and the actual volume as f_g_qty and
    // f_totalqty; each pair takes the same source value and should stay that way.
    b.number("totalqty", f.qty);
    b.number("totalamt", t.totalAmt);
    b.number("totalcostamt", t.totalCostAmt);
    b.number("totalprofit", t.totalProfit);
    b.text("cnamt", f.cnAmt);
    b.number("f_totalqty", f.factQty);
    b.number("f_totalamt", t.fTotalAmt);
    b.number("f_totalcostamt", t.fTotalCostAmt);
    b.number("f_totalprofit", t.fTotalProfit);
    // The words for the actual total are derived here, while cnamt takes the words the frame
    // already holds for the screen amount.
    b.text("f_cnamt", AmtToCN(t.fTotalAmt));
    const QStringList digits = AmountDigits(t.totalAmt);
    for (int i = 0; i < 14; ++i)
        b.text(AmountDigitColumns[i], digits.value(i));
    // Drops the comma left behind the last column and the last value.
    b.fields.chop(1);
    b.values.chop(1);
    return {b.fields, b.values};
}

// Compares each input with the loaded row and collects the assignments that differ. The running
// volume is moved rather than copied: with a stored volume of 8 and a stored running volume of
// 100, a new volume of 10 writes 102. The load count t_c_qty is not touched here.
QString SaleUpdateSet(const SaleHeaderValues &n, const SaleSaveTotals &t, const db::MemTable &m)
{
    const SaleFigures &f = n.figures;
    SetBuilder b(m);
    const QString date = n.billDate.toString(QStringLiteral("yyyy-MM-dd"));
    if (b.stored("billdate") != date)
        b.set += "billdate=" + q(date) + ",";
    b.text("billcode", n.billCode);
    b.integer("companyid", n.companyId);
    b.text("kh_name", n.khName);
    b.text("sgdw_name", n.sgdwName);
    b.text("sgbw_name", n.sgbwName);
    b.text("sgfs_name", n.sgfsName);
    b.integer("goodsid", n.goodsId);
    b.text("goodsno", n.goodsNo);
    b.text("goodsname", n.goodsName);
    b.text("qddj_name", n.qddjName);
    b.text("tld_name", n.tldName);
    b.integer("matchnoid", n.matchnoId);
    b.text("matchno_name", n.matchnoName);
    b.text("stone_name", n.stoneName);
    b.text("cement_name", n.cementName);
    b.number("p_g_qty", f.planQty);
    b.number("c_g_qty", f.qty);
    b.number("f_g_qty", f.factQty);
    // The note keeps its own running figures, those of its saving: the screen shows the
    // project's current totals, which include every later note. Only a changed volume moves
    // the note's running volume; its load count never changes.
    if (b.storedNumber("c_g_qty") != f.qty)
        b.number("t_g_qty", RoundHalfUp(2, b.storedNumber("t_g_qty") + f.qty - b.storedNumber("c_g_qty")));
    b.text("pactno", n.pactNo);
    b.text("carno_name", n.carnoName);
    b.text("driver_name", n.driverName);
    b.text("carno_index", n.carnoIndex);
    b.text("carno_range", n.carnoRange);
    b.text("zjy_name", n.zjyName);
    b.time("fh_time", n.fhTime);
    b.time("dd_time", n.ddTime);
    b.time("xh_time", n.xhTime);
    b.time("xw_time", n.xwTime);
    b.time("hz_time", n.hzTime);
    b.text("scx_name", n.scxName);
    b.text("department_name", n.departmentName);
    b.text("zg_name", n.zgName);
    b.text("kj_name", n.kjName);
    b.text("skr_name", n.skrName);
    b.text("skfs_name", n.skfsName);
    b.text("m_remark", n.remark);
    b.number("price", f.price);
    b.number("totalqty", f.qty);
    // The 14 digit columns depend on the total alone, so they are rewritten together, and only
    // when the total itself was written.
    if (b.number("totalamt", t.totalAmt)) {
        const QStringList digits = AmountDigits(t.totalAmt);
        for (int i = 0; i < 14; ++i)
            b.set += QLatin1String(AmountDigitColumns[i]) + "=" + q(digits.value(i)) + ",";
    }
    b.text("cnamt", f.cnAmt);
    b.number("totalcostamt", t.totalCostAmt);
    b.number("totalprofit", t.totalProfit);
    b.number("f_totalqty", f.factQty);
    b.number("f_totalamt", t.fTotalAmt);
    b.text("f_cnamt", AmtToCN(t.fTotalAmt));
    b.number("f_totalcostamt", t.fTotalCostAmt);
    b.number("f_totalprofit", t.fTotalProfit);
    // An empty list must stay empty, because the caller reads it as an unchanged header.
    if (!b.set.isEmpty())
        b.set.chop(1);
    return b.set;
}

bool BuildSaleRequestMaster(const SaleSaveInput &in, const db::MemTable &master, const db::MemTable &productLines,
                            QJsonObject &request)
{
    QString fields, content, update;
    if (in.editMode == 0) {
        const SaleInsertTexts t = SaleInsertColumns(in.note, in.totals);
        fields = t.fields;
        content = t.values;
        // The flag is 1 for an insert, 2 for an update with header changes, and 0 when only the
        // product line changed and the header text is empty.
        update = QStringLiteral("1");
    } else {
        content = SaleUpdateSet(in.note, in.totals, master);
        // Only the header and the product line decide whether there is something to save; the
        // material lines are not consulted. The check comes before the first write to request,
        // which keeps it untouched on false.
        if (content.isEmpty() && !productLines.hasChanges())
            return false;
        update = content.isEmpty() ? QStringLiteral("0") : QStringLiteral("2");
    }
    AddJsonPair(request, "modalflag", "1");
    AddJsonPair(request, "billflag", "0");
    AddJsonPair(request, "updateflag", update);
    AddJsonPair(request, "m_tbname", "ss_sale");
    AddJsonPair(request, "m_fldname", fields);
    AddJsonPair(request, "m_content", content);
    AddJsonPair(request, "m_pkname", "saleid");
    request.insert(QStringLiteral("m_pkid"), in.billId);
    AddJsonPair(request, "m_billcodde", in.note.billCode);
    AddJsonPair(request, "m_billid", "4");
    // Matches the two AddDetailDelta calls in BuildSaleSaveRequest, which use table positions 0
    // and 1; a further line table needs this count raised.
    AddJsonPair(request, "d_tbcnt", "2");
    AddJsonPair(request, "m_checkfld", "");
    if (in.editMode == 0 && in.codeProposed)
        MarkCodeProposed(request);
    return true;
}

QString BuildSaleSaveRequest(const SaleSaveInput &in, const db::MemTable &master, const db::MemTable &productLines,
                             const db::MemTable &materialLines, int *newBillId, QJsonObject *sentRequest,
                             QString *savedCode)
{
    QJsonObject request;
    if (!BuildSaleRequestMaster(in, master, productLines, request))
        return QStringLiteral("no");
    // The failure text is the starting value, so it stands when the engine returns an empty reply
    // or anything in the block throws.
    QString outcome = QStringLiteral("保存失败！");
    try {
        // The new lines go to the engine as bound rows, not as texts it would read back.
        BoundDetailRows bound;
        AddDetailDelta(productLines, request, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"), &bound);
        AddDetailDelta(materialLines, request, 1, QStringLiteral("ss_goodsdetail"), QStringLiteral("goodsdetailid"), &bound);
        // Copied out before the engine runs, so the caller has the request even when the save
        // fails. The bound rows are merged in as texts, since request alone does not hold them.
        if (sentRequest)
            *sentRequest = WithInsertTexts(request, bound);
        const QJsonObject reply = ExecuteSaveRequest(request, &bound);
        if (!reply.isEmpty()) {
            outcome = reply.value(QStringLiteral("msg")).toString();
            // An opened note keeps its key, so newBillId is left alone for it. The caller tells
            // success by the returned text being empty, not by this value.
            if (in.editMode == 0 && newBillId)
                *newBillId = reply.value(QStringLiteral("m_pkid")).toInt();
            if (savedCode)
                *savedCode = reply.value(QStringLiteral("m_billcode")).toString();
        }
    } catch (...) {
    }
    // Reached after success and after an exception alike, as the catch above ends the error here.
    ResetDetailDelta();
    return outcome;
}
