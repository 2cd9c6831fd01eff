/*
 * Builds the payment notice as one CRLF-separated text: a payer block, a payee block, the numbered
 * lines inside braces, the total and the remark. Header inputs are put in as they stand, while
 * cells pass through cellText or money, which settle how empty values and fractions print. The
 * total is summed by PurchaseLineTotals from the same rows the notice lists, not taken from the
 * header inputs.
 */
#include "payment_text.h"

#include "core/globals.h"
#include "platform/db/mem_table.h"
#include "platform/format/delphi_format.h"
#include "save/column_texts.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString cellText(const QVariant &v)
{
    // A null cell prints as nothing rather than as 0; line amounts go through PurchaseCellNumber
    // instead and print 0.00.
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return RequestNumberText(v.toDouble());
    default:
        return v.toString();
    }
}

// Two decimals whatever the value, so 2.5 prints as 2.50.
QString money(double v) { return formatFloat(QStringLiteral("0.00"), v); }

} // namespace

QString PaymentInfoText(const PurchaseHeaderValues &bill, const db::MemTable &lines)
{
    const QString dashes(50, QLatin1Char('-')), stars(50, QLatin1Char('*'));
    QString s;
    s += dashes + CRLF + stars + CRLF;
    s += QStringLiteral("【付款单位】:") + CompanyName + CRLF;
    s += QStringLiteral("【付款人姓名】:") + bill.fkrName + CRLF;
    s += QStringLiteral("【付款人电话】:") + CompanyPhone + CRLF;
    s += QStringLiteral("【付款人地址】:") + CompanyAdr + CRLF;
    s += stars + CRLF;
    s += QStringLiteral("【收款单位】：") + bill.csName + CRLF;
    s += QStringLiteral("【收款人姓名】：") + bill.linkman + CRLF;
    s += QStringLiteral("【收款人电话】：") + bill.phone + CRLF;
    s += QStringLiteral("【收款人地址】：") + bill.adr + CRLF;
    s += stars + CRLF;
    s += QStringLiteral("【付款明细】：") + CRLF + QStringLiteral("{") + CRLF;

    // An inactive table leaves the braces empty, and PurchaseLineTotals gives 0 for it, so the
    // notice still comes out whole.
    if (lines.isActive()) {
        // A field the table lacks reads as a null value and so prints like an emptied cell.
        auto field = [&lines](int r, const char *f) {
            return lines.hasField(QLatin1String(f)) ? lines.value(r, QLatin1String(f)) : QVariant();
        };
        for (int r = 0; r < lines.rowCount(); ++r)
            s += QStringLiteral("      #") + QString::number(r + 1) + QStringLiteral("、") + cellText(field(r, "name"))
                + QLatin1Char(' ') + cellText(field(r, "goodsmodal")) + QStringLiteral(" X ")
                + cellText(field(r, "qty")) + cellText(field(r, "unit_name")) + QStringLiteral(" ￥")
                + money(PurchaseCellNumber(field(r, "amt"))) + QLatin1Char(';') + CRLF;
    }
    s += QStringLiteral("}") + CRLF;

    const PurchaseTotals totals = PurchaseLineTotals(lines);
    s += stars + CRLF + CRLF;
    s += QStringLiteral("【付款金额】：￥") + money(totals.amt) + CRLF + CRLF;
    s += stars + CRLF + CRLF;
    s += QStringLiteral("【备注】：") + bill.remark + CRLF + CRLF;
    s += stars + CRLF;
    s += dashes;
    return s;
}
