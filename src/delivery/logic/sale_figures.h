#pragma once
// Figures of the delivery-note entry frame without the window: the amount that follows the
// volume and the unit price, the capital words that follow the amount, the project's running
// volume and count of loads, the actual volume and totals of a save, and the amounts of the
// product and material lines.
//
// The frame keeps its inputs in a SaleFigures and, on each edit, calls the handler named after
// the input that changed; the handler runs the whole chain of dependent inputs to its end and
// says which ones changed, so the frame rewrites those edits with their change signals blocked.
// The frame reads its number edits' texts with StrToFloatLoose (thousands separators removed,
// 0 when not a number). The handlers read the process-wide ProjectQtyBase, ProjectTripsBase
// and the Point* settings.
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/money.h"

namespace db { class MemTable; }

struct SaleFigures
{
    double qty = 0;           // Edit4 本车方量
    double factQty = 0;       // Edit41 实际方量 (typed; only with FactQtyType 1)
    double price = 0;         // Edit_Price 单价
    double amount = 0;        // Edit_FAmt 总金额
    QString cnAmt;            // Edit_CnAmt 大写金额
    double planQty = 0;       // Edit3 计划方量
    double cumulativeQty = 0; // Edit7 累计方量
    double tripCount = 0;     // Edit8 累计车次
    int projectId = 0;        // Tag of Box_Company; 0 when the project was typed
};

// Bits of the inputs a handler changed.
enum SaleFigureChange : unsigned {
    FigAmount = 1u << 0,
    FigCnAmt = 1u << 1,
    FigCumulativeQty = 1u << 2,
    FigTripCount = 1u << 3,
};

// A value written by the program and read back, as the frame's edits hold it.
double ToQtyPrecision(double value);

// Volume × unit price: to cents first, then to the amount decimals of the settings.
double SaleAmount(double qty, double price);

// The figures of a fresh note: all zero, capital words "零元整".
SaleFigures NewSaleFigures();

// Change handlers; each is only called while the frame is ready for input (InputReady),
// except OnSaleAmountChanged, which always runs.
unsigned OnSaleQtyChanged(SaleFigures &f);            // 本车方量
unsigned OnSalePriceChanged(SaleFigures &f);          // 单价
unsigned OnSaleAmountChanged(SaleFigures &f);         // 总金额 (typed or set)
unsigned OnSaleCumulativeQtyChanged(SaleFigures &f);  // 累计方量 set by the program
unsigned OnSaleTripCountChanged(SaleFigures &f);      // 累计车次 set by the program

// A project taken from the project list (key > 0) or typed as free text (key 0): sets the
// process-wide bases and runs the chain that the picker's writes into 计划方量, 累计方量 and
// 累计车次 start. The picker itself sets PricePolicy and ProjectChangeRate.
unsigned OnSaleProjectPicked(SaleFigures &f, int projectId, double planQty, double deliveredQty,
                             double tripCount);

// The project's or vehicle's change rate joined to a note; a note without such a row joins
// none, and its volume then stays unchanged (100 %) as on a fresh note, not 0.
double JoinedChangeRate(const QVariant &rate);

// A stored note as the frame shows it, from the current row of a table loaded with
// SaleListFrom/SaleListFields: its figures as stored, the project's current running totals
// (which include this note) as 累计方量 and 累计车次, and the process-wide bases without this
// note, PricePolicy and both change rates set from the row.
SaleFigures StoredSaleFigures(const db::MemTable &master);

// The actual volume that a save stores, by the FactQtyType rule (0 to 3, any other value is 0):
// 1 the typed value, 2 and 3 the volume changed by the project's or the vehicle's percentage.
double SaleActualQty(int factQtyType, double qty, double typedFactQty, double projectRate,
                     double carRate);
double SaleActualQty(const SaleFigures &f); // with the settings and the process-wide rates

// "总金额不能为负数！" when the total is negative and AmtMinus does not allow it; else empty.
QString SaleAmountRefusal(double totalAmt);


// Amounts of a posted product line (price, cost price, volume and actual volume).
struct SaleLineAmounts
{
    double amt = 0, costamt = 0, profit = 0, f_amt = 0, f_costamt = 0, f_profit = 0;
};
SaleLineAmounts ProductLineAmounts(double qty, double fQty, double price, double costPrice);

// Before-post hooks of the line tables (MemTable::setBeforePost): the product line gets its
// amounts, cost, profit and digit columns; a material line its amounts and digit columns only.
bool SaleLineBeforePost(db::MemTable &t);
bool MaterialLineBeforePost(db::MemTable &t);

// The positions MaterialLineBeforePost reads and writes, looked up once for many lines (-1 for a
// column the table lacks).
struct MaterialAmountColumns
{
    int qty = -1, fQty = -1, price = -1, amt = -1, fAmt = -1;
    int digits[14] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
MaterialAmountColumns MaterialAmountColumnsOf(const db::MemTable &t);
// MaterialLineBeforePost with the positions given.
void WriteMaterialLineAmounts(db::MemTable &t, const MaterialAmountColumns &c);

// The note's totals as a save hands them to the save request.
struct SaleSaveTotals
{
    double totalAmt = 0, totalCostAmt = 0, totalProfit = 0;
    double fTotalAmt = 0, fTotalCostAmt = 0, fTotalProfit = 0;
};
// Sums cost and profit over the product lines; the amount is the one on the screen (perhaps
// typed), the actual amount is unit price × actual volume.
SaleSaveTotals SaleTotals(const db::MemTable &productLines, double totalAmt, double price,
                          double factQty);
