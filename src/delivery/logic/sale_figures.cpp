/*
 * Computes the money and volume figures of a delivery note and of its product and material lines.
 * A changed volume or price flows into the amount and from there into the capital words; a changed
 * volume also moves the project's running volume. The handlers return a mask of Fig flags naming
 * the figures they changed. Running figures rest on the process-wide ProjectQtyBase and
 * ProjectTripsBase, which must be set for the current note before a handler runs. Line amounts are
 * written into the row before it is posted, and SaleTotals later adds up those stored columns.
 */
#include "sale_figures.h"

#include "core/globals.h"
#include "core/money.h"
#include "platform/db/mem_table.h"
#include "platform/format/decimal_sum.h"

namespace {

double num(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }

// Running volume: this load plus the project's volume without it.
unsigned calcCumulativeQty(SaleFigures &f)
{
    // A load of 8 on a base of 112 gives 120. The sum is brought to the quantity precision before
    // the comparison, so floating-point residue does not count as a change.
    const double v = ToQtyPrecision(RoundHalfUp(2, f.qty + ProjectQtyBase));
    if (v == f.cumulativeQty)
        return 0;
    f.cumulativeQty = v;
    return FigCumulativeQty;
}

// Running count of loads: only for a project taken from the list, whose key is known.
unsigned calcTripCount(SaleFigures &f)
{
    // The count already in the note is left alone here, not cleared.
    if (f.projectId == 0)
        return 0;
    const double v = ToQtyPrecision(RoundHalfUp(2, ProjectTripsBase + 1));
    if (v == f.tripCount)
        return 0;
    f.tripCount = v;
    return FigTripCount;
}

// The amount edit's own change rewrites the capital words; an unchanged amount leaves them,
// so words put there by the program (a stored or copied note) stay.
unsigned setAmount(SaleFigures &f, double amount)
{
    if (amount == f.amount)
        return 0;
    // Must be stored before the call below, which builds the words from f.amount.
    f.amount = amount;
    return FigAmount | OnSaleAmountChanged(f);
}

} // namespace

// A missing rate means 100 percent, which leaves a volume unchanged; a stored 0 stays 0.
double JoinedChangeRate(const QVariant &rate) { return rate.isNull() ? 100.0 : rate.toDouble(); }

// Goes to the quantity text and back, so the number kept is exactly the one that text shows.
double ToQtyPrecision(double value) { return QtyToText(value).toDouble(); }

double SaleAmount(double qty, double price) { return ToAmtPrecision(RoundHalfUp(2, qty * price)); }

// The words for zero are set by hand because setAmount returns early when the amount stays 0 and
// would never write them.
SaleFigures NewSaleFigures()
{
    SaleFigures f;
    f.cnAmt = QStringLiteral("零元整");
    return f;
}

// The amount is settled first, its words with it, then the running volume. The load count does not
// depend on the volume and is not touched.
unsigned OnSaleQtyChanged(SaleFigures &f)
{
    const unsigned changed = setAmount(f, SaleAmount(f.qty, f.price));
    return changed | calcCumulativeQty(f);
}

// Price has no part in the running volume, so the amount and its words are all that can change.
unsigned OnSalePriceChanged(SaleFigures &f) { return setAmount(f, SaleAmount(f.qty, f.price)); }

// Also serves an amount typed by hand: it takes f.amount as it stands and never recomputes it from
// volume and price.
unsigned OnSaleAmountChanged(SaleFigures &f)
{
    const QString words = AmtToCN(f.amount);
    if (words == f.cnAmt)
        return 0;
    f.cnAmt = words;
    return FigCnAmt;
}

unsigned OnSaleCumulativeQtyChanged(SaleFigures &f) { return calcCumulativeQty(f); }

unsigned OnSaleTripCountChanged(SaleFigures &f) { return calcTripCount(f); }

unsigned OnSaleProjectPicked(SaleFigures &f, int projectId, double planQty, double deliveredQty,
                             double tripCount)
{
    // The picker writes the key first, then the plan, the delivered volume and the count of
    // loads, each write running its edit's handler. The handlers run even when the written
    // value happens to equal the shown one, so the running figures always belong to the new
    // project.
    f.projectId = projectId;
    f.planQty = planQty;
    ProjectQtyBase = deliveredQty;
    // First the bare delivered volume, then this load on top: 112 delivered and a load of 8 end at
    // 120. The load count works alike, 15 becoming 16, but with a project key of 0 it stays at 15.
    f.cumulativeQty = deliveredQty;
    calcCumulativeQty(f);
    ProjectTripsBase = tripCount;
    f.tripCount = tripCount;
    calcTripCount(f);
    // Both flags are returned whatever the two calculations report: with a load of 0 the running
    // volume equals the delivered one, yet it belongs to a new project.
    return FigCumulativeQty | FigTripCount;
}

// Takes the stored amount and words as they are, without recomputing them, and replaces the
// process-wide bases and rates with those of this note.
SaleFigures StoredSaleFigures(const db::MemTable &m)
{
    SaleFigures f;
    f.qty = num(m.fieldValue("c_g_qty"));
    f.factQty = num(m.fieldValue("f_g_qty"));
    f.price = num(m.fieldValue("price"));
    f.amount = num(m.fieldValue("totalamt"));
    f.cnAmt = m.fieldValue("cnamt").toString();
    f.planQty = num(m.fieldValue("by_p_g_qty"));
    f.projectId = m.fieldValue("companyid").toInt();
    f.cumulativeQty = num(m.fieldValue("by_t_g_qty"));
    f.tripCount = num(m.fieldValue("by_t_c_qty"));
    // Works backwards to the project without this load: a stored 120 with a load of 8 gives a base
    // of 112, so changing the load to 10 later shows 122. The load count goes back by one in the
    // same way.
    ProjectQtyBase = f.cumulativeQty - f.qty;
    ProjectTripsBase = f.tripCount - 1;
    PricePolicy = m.fieldValue("by_useprice").toInt();
    ProjectChangeRate = JoinedChangeRate(m.fieldValue("by_gc_changerate"));
    CarChangeRate = JoinedChangeRate(m.fieldValue("by_ch_changerate"));
    return f;
}

// Type 1 takes the typed volume, 2 applies the project's rate and 3 the vehicle's; other types
// take the delivered volume unchanged. Rates are percentages: 8 at 98 is 7.84 before rounding to
// the quantity precision.
double SaleActualQty(int factQtyType, double qty, double typedFactQty, double projectRate,
                     double carRate)
{
    switch (factQtyType) {
    case 1:
        return typedFactQty;
    case 2:
        return ToQtyPrecision(qty * projectRate / 100);
    case 3:
        return ToQtyPrecision(qty * carRate / 100);
    default:
        return qty;
    }
}

double SaleActualQty(const SaleFigures &f)
{
    return SaleActualQty(FactQtyType, f.qty, f.factQty, ProjectChangeRate, CarChangeRate);
}

// An empty result means the total is accepted. Zero passes, and with AmtMinus set negative totals
// pass too.
QString SaleAmountRefusal(double totalAmt)
{
    return !AmtMinus && totalAmt < 0 ? QStringLiteral("总金额不能为负数！") : QString();
}

SaleLineAmounts ProductLineAmounts(double qty, double fQty, double price, double costPrice)
{
    SaleLineAmounts a;
    a.amt = ToAmtPrecision(price * qty);
    a.costamt = ToAmtPrecision(costPrice * qty);
    // Taken from the two rounded amounts, so the line's own columns agree: 10 at price 300 and
    // cost 250 gives 3000, 2500 and 500.
    a.profit = ToAmtPrecision(a.amt - a.costamt);
    a.f_amt = ToAmtPrecision(price * fQty);
    a.f_costamt = ToAmtPrecision(costPrice * fQty);
    a.f_profit = ToAmtPrecision(a.f_amt - a.f_costamt);
    return a;
}

namespace {

void digitColumns(const db::MemTable &t, int (&cols)[14])
{
    for (int p = 0; p < 14; ++p)
        cols[p] = t.fieldIndex(QLatin1StringView(AmountDigitColumns[p]));
}

void writeDigits(db::MemTable &t, const int (&cols)[14], double amt)
{
    const QStringList digits = AmountDigits(amt);
    // Tables without some of the digit columns are allowed; those positions are skipped.
    for (int p = 0; p < 14; ++p)
        if (cols[p] >= 0)
            t.setFieldValue(cols[p], digits[p]);
}

void writeDigits(db::MemTable &t, double amt)
{
    int cols[14];
    digitColumns(t, cols);
    writeDigits(t, cols, amt);
}

} // namespace

// Works on the current row and overwrites its amounts from qty, f_qty, price and costprice, null
// counting as 0. The digit columns spell out amt, not f_amt. The result is always true, so this
// step never refuses a line.
bool SaleLineBeforePost(db::MemTable &t)
{
    const SaleLineAmounts a = ProductLineAmounts(num(t.fieldValue("qty")), num(t.fieldValue("f_qty")),
                                                 num(t.fieldValue("price")),
                                                 num(t.fieldValue("costprice")));
    t.setFieldValue("amt", a.amt);
    t.setFieldValue("costamt", a.costamt);
    t.setFieldValue("profit", a.profit);
    t.setFieldValue("f_amt", a.f_amt);
    t.setFieldValue("f_costamt", a.f_costamt);
    t.setFieldValue("f_profit", a.f_profit);
    writeDigits(t, a.amt);
    return true;
}

bool MaterialLineBeforePost(db::MemTable &t)
{
    WriteMaterialLineAmounts(t, MaterialAmountColumnsOf(t));
    return true;
}

// Looks the positions up once so that a caller can use them for many rows. They hold for this
// table's column layout and must be taken again for another table.
MaterialAmountColumns MaterialAmountColumnsOf(const db::MemTable &t)
{
    MaterialAmountColumns c;
    c.qty = t.fieldIndex(QStringLiteral("qty"));
    c.fQty = t.fieldIndex(QStringLiteral("f_qty"));
    c.price = t.fieldIndex(QStringLiteral("price"));
    c.amt = t.fieldIndex(QStringLiteral("amt"));
    c.fAmt = t.fieldIndex(QStringLiteral("f_amt"));
    digitColumns(t, c.digits);
    return c;
}

void WriteMaterialLineAmounts(db::MemTable &t, const MaterialAmountColumns &c)
{
    const double price = num(t.fieldValue(c.price));
    const double amt = ToAmtPrecision(num(t.fieldValue(c.qty)) * price);
    t.setFieldValue(c.amt, amt);
    t.setFieldValue(c.fAmt, ToAmtPrecision(num(t.fieldValue(c.fQty)) * price));
    writeDigits(t, c.digits, amt);
}

// Cost and profit are sums of the stored line columns, so the lines must have had their amounts
// computed beforehand. The two sales totals come from the note's own total, price and actual
// volume instead, not from the lines.
SaleSaveTotals SaleTotals(const db::MemTable &lines, double totalAmt, double price, double factQty)
{
    SaleSaveTotals s;
    // Kept as the note shows it: a total typed finer than the amount decimals would otherwise
    // disagree with 实际金额 and every sum of it.
    s.totalAmt = ToAmtPrecision(totalAmt);
    DecimalSum cost, profit, fCost, fProfit; // the note's totals to the cent, however many lines
    for (int r = 0; r < lines.rowCount(); ++r) {
        cost.add(num(lines.value(r, "costamt")));
        profit.add(num(lines.value(r, "profit")));
        fCost.add(num(lines.value(r, "f_costamt")));
        fProfit.add(num(lines.value(r, "f_profit")));
    }
    s.totalCostAmt = cost.value();
    s.totalProfit = profit.value();
    s.fTotalCostAmt = fCost.value();
    s.fTotalProfit = fProfit.value();
    s.fTotalAmt = ToAmtPrecision(price * factQty);
    return s;
}
