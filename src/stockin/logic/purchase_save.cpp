/*
 * Checks, totals and saves a stock-in bill from plain values and tables. PurchaseLineBeforePost
 * keeps each line's amount in step with its quantity and price, PurchaseLineTotals adds the lines
 * up, and PurchaseSaveRefusal judges the result. BuildPurchaseSaveRequest then takes the totals
 * from its input without summing again, so they must be computed after the last line is posted. It
 * turns the header into insert values or a SET list, adds the line changes and runs the request.
 */
#include "purchase_save.h"

#include <QJsonValue>

#include "core/globals.h"
#include "core/money.h"
#include "platform/db/mem_table.h"
#include "platform/format/decimal_sum.h"
#include "save/column_texts.h"
#include "save/json_pair.h"
#include "save/save_engine.h"
#include "save/save_request.h"

std::function<void()> PurchaseHeaderTextsBuilt;

double PurchaseCellNumber(const QVariant &v)
{
    if (v.isNull())
        return 0.0;
    // Numeric cells are taken directly; other types are read as text, with surrounding blanks
    // removed first.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    return StrToFloatLoose(v.toString().trimmed());
}

// Writes into the row being edited, before it is posted, so the amount is stored together with the
// values it comes from: 3 at a price of 2.5 gives 7.5. It returns true in every case and so never
// holds up a post.
bool PurchaseLineBeforePost(db::MemTable &t)
{
    const double amt = ToAmtPrecision(PurchaseCellNumber(t.fieldValue(QStringLiteral("qty")))
                                      * PurchaseCellNumber(t.fieldValue(QStringLiteral("price"))));
    t.setFieldValue(QStringLiteral("amt"), amt);
    const QStringList digits = AmountDigits(amt);
    // The loop relies on AmountDigits giving an entry for each of the 14 columns; columns the
    // table does not have are passed over.
    for (int p = 0; p < 14; ++p)
        if (t.hasField(QLatin1String(AmountDigitColumns[p])))
            t.setFieldValue(QLatin1String(AmountDigitColumns[p]), digits[p]);
    return true;
}

PurchaseTotals PurchaseLineTotals(const db::MemTable &lines)
{
    PurchaseTotals t;
    if (!lines.isActive())
        return t;
    DecimalSum qty, amt; // the bill's totals to the cent, however many lines
    for (int r = 0; r < lines.rowCount(); ++r) {
        qty.add(PurchaseCellNumber(lines.value(r, QStringLiteral("qty"))));
        amt.add(PurchaseCellNumber(lines.value(r, QStringLiteral("amt"))));
    }
    t.qty = qty.value();
    t.amt = amt.value();
    return t;
}

QString PurchaseSaveRefusal(const PurchaseHeaderValues &bill, const db::MemTable &lines,
                            const QString &supplierCaption, const PurchaseTotals &totals)
{
    // The last character of the caption, its colon, is cut off to make the sentence: 厂商名称： becomes
    // 厂商名称不能为空. An empty caption is left alone. The name alone is tested, since a typed supplier
    // has the key 0.
    if (bill.csName.isEmpty())
        return supplierCaption.chopped(supplierCaption.isEmpty() ? 0 : 1) + QStringLiteral("不能为空，请重新选择！");
    if (!lines.isActive() || lines.rowCount() == 0)
        return QStringLiteral("产品明细不能为空，请添加！");
    const QString empty = CheckEmptyDetailRows(lines, QStringLiteral("goodsid"), QStringLiteral("产品明细"));
    if (!empty.isEmpty())
        return empty;
    // A total of exactly 0 passes; a negative one passes when AmtMinus is set.
    if (!AmtMinus && totals.amt < 0)
        return QStringLiteral("总金额不能为负数！");
    return QString();
}

// The bill code is not among these columns: it travels in the request as m_billcodde. Amount in
// words and digit columns are derived here from totalAmt, so they cannot disagree with the total
// written beside them.
PurchaseInsertTexts PurchaseInsertColumns(const PurchaseHeaderValues &b, double totalQty, double totalAmt)
{
    InsertColumnTexts t(true);
    t.integer("billsource", 0);
    t.text("billdate", b.billDate.toString(QStringLiteral("yyyy-MM-dd")));
    t.text("op_name", CurUserName);
    t.integer("billtype", 0);
    t.integer("providerid", b.providerId);
    t.textIfAny("cs_name", b.csName);
    t.textIfAny("linkman", b.linkman);
    t.textIfAny("phone", b.phone);
    t.textIfAny("adr", b.adr);
    t.textIfAny("zg_name", b.zgName);
    t.textIfAny("kj_name", b.kjName);
    t.textIfAny("fkr_name", b.fkrName);
    t.textIfAny("ywy_name", b.ywyName);
    t.textIfAny("department_name", b.departmentName);
    t.textIfAny("fkfs_name", b.fkfsName);
    t.textIfAny("m_remark", b.remark);
    t.number("totalqty", totalQty);
    t.number("totalamt", totalAmt);
    t.text("cnamt", AmtToCN(totalAmt));
    const QStringList digits = AmountDigits(totalAmt);
    for (int i = 0; i < 14; ++i)
        t.text(AmountDigitColumns[i], digits.value(i));
    // Comes after the last column and before the texts are read out.
    t.finish();
    return {t.fields, std::move(t.list)};
}

QString PurchaseUpdateSet(const PurchaseHeaderValues &b, double totalQty, double totalAmt, const db::MemTable &m)
{
    SetColumnTexts s(m);
    s.date("billdate", b.billDate);
    s.text("billcode", b.billCode);
    s.integer("providerid", b.providerId);
    s.text("cs_name", b.csName);
    s.text("linkman", b.linkman);
    s.text("phone", b.phone);
    s.text("adr", b.adr);
    s.text("zg_name", b.zgName);
    s.text("kj_name", b.kjName);
    s.text("fkr_name", b.fkrName);
    s.text("ywy_name", b.ywyName);
    s.text("department_name", b.departmentName);
    s.text("fkfs_name", b.fkfsName);
    s.text("m_remark", b.remark);
    s.number("totalqty", totalQty);
    // The amount in words and the 14 digit columns depend on the total alone, so they are written
    // just when the total itself goes into the SET list. They are quoted here because they become
    // part of the statement's text.
    if (s.number("totalamt", totalAmt)) {
        s.append("cnamt", QuotedSqlText(AmtToCN(totalAmt)));
        const QStringList digits = AmountDigits(totalAmt);
        for (int i = 0; i < 14; ++i)
            s.append(AmountDigitColumns[i], QuotedSqlText(digits.value(i)));
    }
    s.finish();
    return s.set;
}

QString BuildPurchaseSaveRequest(const PurchaseSaveInput &in, const db::MemTable &master, const db::MemTable &lines,
                                 int *newBillId, QJsonObject *sentRequest, QString *savedCode)
{
    // Starts as the failure text, so each way out that brings no reply reports a failure.
    QString outcome = QStringLiteral("保存失败！");
    try {
        QString fields, content, update;
        // A new bill's header values go to the engine bound, not as a text it would split again.
        db::LiteralList header;
        // For a new bill content stays empty: the column names go into fields and the values into
        // header, which is handed to the engine separately.
        if (in.editMode == 0) {
            PurchaseInsertTexts t = PurchaseInsertColumns(in.bill, in.totalQty, in.totalAmt);
            fields = t.fields;
            header = std::move(t.values);
            update = QStringLiteral("1");
        } else {
            content = PurchaseUpdateSet(in.bill, in.totalQty, in.totalAmt, master);
            // Nothing changed in header or lines, so the call ends before a request exists.
            if (content.isEmpty() && !lines.hasChanges())
                return QStringLiteral("no");
            // The flag is 1 for a new bill, 2 for an opened one with changed header columns, and 0
            // when just its lines changed.
            update = content.isEmpty() ? QStringLiteral("0") : QStringLiteral("2");
        }
        // Inside the try, so a hook that throws leads to the same failure text as a real error.
        if (PurchaseHeaderTextsBuilt)
            PurchaseHeaderTextsBuilt();
        QJsonObject request;
        AddJsonPair(request, "modalflag", "1");
        AddJsonPair(request, "billflag", "1");
        AddJsonPair(request, "updateflag", update);
        AddJsonPair(request, "m_tbname", "pp_purchase");
        AddJsonPair(request, "m_fldname", fields);
        AddJsonPair(request, "m_content", content);
        AddJsonPair(request, "m_pkname", "purchaseid");
        // Inserted directly to stay a JSON number, where the pairs around it go through
        // AddJsonPair.
        request.insert(QStringLiteral("m_pkid"), in.billId);
        AddJsonPair(request, "m_billcodde", in.bill.billCode);
        AddJsonPair(request, "m_billid", "6");
        AddJsonPair(request, "d_tbcnt", "1");
        AddJsonPair(request, "m_checkfld", "");
        if (in.editMode == 0 && in.codeProposed)
            MarkCodeProposed(request);
        // The new lines go to the engine as bound rows, not as texts it would read back.
        BoundDetailRows bound;
        AddDetailDelta(lines, request, 0, QStringLiteral("pp_purchasedetail"), QStringLiteral("purchasedetailid"), &bound);
        // The caller's copy is taken before the request runs, so it is there even if running it
        // throws. It shows as text what the engine receives bound: the new lines and, for a new
        // bill, the header values.
        if (sentRequest) {
            *sentRequest = WithInsertTexts(request, bound);
            if (in.editMode == 0)
                sentRequest->insert(QStringLiteral("m_content"), header.text());
        }
        const QJsonObject reply = ExecuteSaveRequest(request, &bound, in.editMode == 0 ? &header : nullptr);
        // An empty reply keeps the failure text. Otherwise msg becomes the outcome, and an empty
        // msg means saved. The key and code are copied whatever msg says, so a caller has to look
        // at the outcome before using them.
        if (!reply.isEmpty()) {
            outcome = reply.value(QStringLiteral("msg")).toString();
            if (in.editMode == 0 && newBillId)
                *newBillId = reply.value(QStringLiteral("m_pkid")).toInt();
            if (savedCode)
                *savedCode = reply.value(QStringLiteral("m_billcode")).toString();
        }
    } catch (...) {
        // Whatever failed, the bill is not reported as saved (outcome keeps its failure text
        // unless the reply's msg was read already).
    }
    // Reached after a save, a refusal by the engine and an exception alike, so the next save does
    // not start with this bill's cached line changes.
    ResetDetailDelta();
    return outcome;
}
