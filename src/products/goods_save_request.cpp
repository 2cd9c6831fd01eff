/*
 * Turns the product editor's values into one JSON request for the save engine and reads the
 * engine's answer. ProductSaveRequest sends an insert as a column list with a matching value list,
 * and an update as only the assignments that differ from the loaded row, plus time and user. It
 * does not clamp anything, so ClampProductForm has to run before it to have any effect.
 * BuildProductSaveRequest then executes the finished request and passes back the message and, for
 * an insert, the new key.
 */
#include "goods_save_request.h"

#include <cmath>

#include "core/families/RecordEditDialog.h"
#include "core/families/family_logic.h"
#include "core/globals.h"
#include "platform/db/mem_table.h"
#include "save/json_pair.h"
#include "save/save_engine.h"
#include "save/save_request.h"

namespace {

const char *const kPriceColumns[6] = {"price", "price2", "price3", "price4", "price5", "price6"};

// The stored row's value of a column ("" / 0 when there is no row).
QVariant storedValue(const db::MemTable &stored, const char *column)
{
    // An invalid QVariant converts to empty text or 0, so without a stored row any other value
    // counts as a change.
    return stored.rowCount() > 0 ? stored.value(0, QString::fromLatin1(column)) : QVariant();
}

void changedText(QString &set, const db::MemTable &stored, const char *column, const QString &value)
{
    // Each assignment ends with a comma, as do those of the two functions below; the caller must
    // append a last one without it.
    if (storedValue(stored, column).toString() != value)
        set += QString::fromLatin1(column) + "=" + SqlText(value) + ",";
}

void changedNumber(QString &set, const db::MemTable &stored, const char *column, double value)
{
    // A stored NULL reads as 0, so a box left at 0 does not count as a change.
    if (storedValue(stored, column).toDouble() != value)
        set += QString::fromLatin1(column) + "=" + SqlNumber(value) + ",";
}

void changedInteger(QString &set, const db::MemTable &stored, const char *column, int value)
{
    if (storedValue(stored, column).toInt() != value)
        set += QString::fromLatin1(column) + "=" + QString::number(value) + ",";
}

} // namespace

void ClampProductForm(ProductForm &form, bool negativePrices)
{
    // NaN compares false with everything, so "p < 0" alone would let it through; the finite test
    // catches it and infinities even when negative prices are allowed.
    for (double &p : form.prices)
        if (!std::isfinite(p) || (p < 0 && !negativePrices))
            p = 0;
    for (double *s : {&form.minstock, &form.maxstock})
        if (!std::isfinite(*s) || *s < 0)
            *s = 0;
}

QJsonObject ProductSaveRequest(const ProductForm &form, int saveKind, qint64 recordId, const db::MemTable &stored,
                               const db::MemTable &prices)
{
    // Every kind but 2 is treated as an insert.
    const bool insert = saveKind != 2;
    QString fields, content, check;
    // Names and values are collected in pairs, so both lists stay in the same order. The code is
    // not among them: it travels separately in m_billcodde.
    if (insert) {
        InsertLists l;
        l.text("name", form.name);
        l.text("namecode", form.namecode);
        l.sql("goodsflag", QString::number(form.goodsflag));
        l.text("goodsmodal", form.goodsmodal);
        l.sql("goodstypeid", QString::number(form.goodstypeid));
        l.text("unit_name", form.unit);
        for (int i = 0; i < 6; ++i)
            l.sql(QString::fromLatin1(kPriceColumns[i]), SqlNumber(form.prices[i]));
        l.sql("costprice", SqlNumber(form.costprice));
        l.sql("minstock", SqlNumber(form.minstock));
        l.sql("maxstock", SqlNumber(form.maxstock));
        for (int i = 0; i < 6; ++i)
            l.text("suserdef" + QString::number(i + 1), form.userdef[i]);
        l.text("remark", form.remark);
        l.sql("useflag", form.stopped ? "1" : "0");
        l.sql("startdate", SqlText(TodayStamp()));
        l.sql("updatetime", SqlText(NowStamp()));
        l.sql("updateop", SqlText(CurUserName));
        fields = l.fields;
        content = l.values;
        // An empty code is checked as the code the engine will give it, so a product stored
        // without a code elsewhere does not block numbering.
        check = InsertCodeDuplicateCondition(QStringLiteral("tablecode"), form.code, 1);
    } else {
        changedText(content, stored, "name", form.name);
        changedText(content, stored, "namecode", form.namecode);
        // Decides the duplicate check below. With code "A2" on record 17 the check looks for "A2"
        // on rows other than 17; an unchanged code needs no search.
        const bool codeChanged = storedValue(stored, "tablecode").toString() != form.code;
        changedText(content, stored, "tablecode", form.code);
        changedInteger(content, stored, "goodsflag", form.goodsflag);
        changedText(content, stored, "goodsmodal", form.goodsmodal);
        changedInteger(content, stored, "goodstypeid", form.goodstypeid);
        changedText(content, stored, "unit_name", form.unit);
        for (int i = 0; i < 6; ++i)
            changedNumber(content, stored, kPriceColumns[i], form.prices[i]);
        changedNumber(content, stored, "costprice", form.costprice);
        changedNumber(content, stored, "minstock", form.minstock);
        changedNumber(content, stored, "maxstock", form.maxstock);
        // The temporary byte array lives until the call returns, so the pointer from constData
        // stays valid throughout.
        for (int i = 0; i < 6; ++i)
            changedText(content, stored, QStringLiteral("suserdef%1").arg(i + 1).toLatin1().constData(),
                        form.userdef[i]);
        changedText(content, stored, "remark", form.remark);
        // Any stored value other than 0 counts as stopped, so a flag is written only when the
        // state really flips.
        if ((storedValue(stored, "useflag").toInt() != 0) != form.stopped)
            content += form.stopped ? QStringLiteral("useflag=1,") : QStringLiteral("useflag=0,");
        // Closes the list without a trailing comma and keeps it from ever being empty: an update
        // with no changed box still writes time and user.
        content += "updatetime=" + SqlText(NowStamp()) + ",updateop=" + SqlText(CurUserName);
        // Another product with the new code; "goodsid<0" meets no row.
        check = codeChanged ? "tablecode=" + SqlText(form.code) + " and goodsid<>" + QString::number(recordId)
                            : QStringLiteral("goodsid<0");
    }

    QJsonObject request;
    AddJsonPair(request, "modalflag", "0");
    AddJsonPair(request, "billflag", "200");
    AddJsonPair(request, "updateflag", insert ? "1" : "2");
    AddJsonPair(request, "m_tbname", "aa_goods");
    // An update leaves the column list empty because its content already carries the names, as in
    // "useflag=1".
    AddJsonPair(request, "m_fldname", insert ? fields : QString());
    AddJsonPair(request, "m_content", content);
    AddJsonPair(request, "m_pkname", "goodsid");
    // Stored as a JSON number, exact for whole keys up to 2^53; an insert has no key yet and sends
    // 0.
    request.insert(QStringLiteral("m_pkid"), static_cast<double>(insert ? 0 : recordId));
    AddJsonPair(request, "m_billcodde", form.code);
    AddJsonPair(request, "m_billid", "1");
    AddJsonPair(request, "d_tbcnt", "1");
    AddJsonPair(request, "m_checkfld", check);
    // The detail state must be reset whether collecting the price rows succeeds or throws, or it
    // would reach into the next request. The exception itself goes on to the caller.
    try {
        AddDetailDelta(prices, request, 0, QStringLiteral("aa_goodsprice"), QStringLiteral("goodspriceid"));
    } catch (...) {
        ResetDetailDelta();
        throw;
    }
    ResetDetailDelta();
    return request;
}

QString BuildProductSaveRequest(const QJsonObject &request, qint64 *newKey)
{
    const QJsonObject reply = ExecuteSaveRequest(request);
    // An empty reply carries no message, so without this test it would pass for a successful save.
    if (reply.isEmpty())
        return QStringLiteral("保存失败！");
    const QString msg = reply.value(QStringLiteral("msg")).toString();
    // The key is written only after a successful insert; on an error or an update *newKey keeps
    // its value, and a null pointer is allowed.
    if (msg.isEmpty() && newKey && request.value(QStringLiteral("updateflag")).toString() == QLatin1String("1"))
        *newKey = static_cast<qint64>(reply.value(QStringLiteral("m_pkid")).toDouble());
    return msg;
}
