#pragma once
// What the delivery and outbound statistics compute, without their window: the condition of
// the ticked conditions, the heading, the grouped statements of the summary modes, the staged
// load of the detail modes (running totals computed once per project instead of once per row)
// and the refresh of the capital-words actual amounts.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/db/result_set.h"

// Modes of the window: 0 出库明细统计, 1 出库汇总统计, 2 送货明细统计, 3 送货汇总统计.
enum SaleStatMode { StatOutDetail = 0, StatOutSummary = 1, StatSaleDetail = 2, StatSaleSummary = 3 };
inline bool IsSaleStatDetail(int mode) { return mode == StatOutDetail || mode == StatSaleDetail; }
inline bool IsSaleStatOutbound(int mode) { return mode == StatOutDetail || mode == StatOutSummary; }

// The conditions, in the order their texts are appended.
enum SaleStatItem {
    StatBillDate, StatVoidDate, StatBillCode, StatOperator, StatProject, StatBuilder, StatPlace, StatStyle,
    StatBillState, StatVehicle, StatDriver, StatLine, StatManager, StatAccountant, StatCashier, StatInspector,
    StatDepartment, StatChargeType, StatRemark, StatProduct, SaleStatItemCount
};

struct SaleStatInput
{
    bool ticked[SaleStatItemCount] = {};
    QString text[SaleStatItemCount]; // value of each text condition; StatBillState: "全部", "未作废", "已作废"
    QDate billFrom, billTo, voidFrom, voidTo;
};

// "1=1" and the ticked conditions; every value quoted, a part of a text searched with its %, _
// and backslash taken literally. Dates compare by their day, so a range includes bills made or
// voided at any time of its last day.
QString SaleStatWhere(int mode, const SaleStatInput &in);
// This month's non-voided notes: the condition of a window just opened.
QString SaleStatOpeningWhere(const QDate &from, const QDate &to);

// Grouping items of a mode (captions in index order) and what each groups by: the grid field
// in the detail modes, the SQL expression in the summary modes.
QStringList SaleStatGroupCaptions(int mode);
QString SaleStatGroupField(int mode, int item);
QString SaleStatGroupExpr(int mode, int item);
QString SaleStatSwitchCaption(int mode); // "分组小计" or "按年月分组小计"
QString SaleStatHeading(int mode, int item, bool monthSwitch);
QString SaleStatGridName(int mode);
QString SaleStatCaption(int mode);

// The whole statement of a summary mode: one row per grouping value (and month).
QString SaleStatSummarySql(int mode, int item, bool monthSwitch, const QString &where);
// What QuerySaleStat reads for a summary mode instead, summing as it reads: the bill date its
// month is cut from (or null), the grouping value (the bill date for the month item), the
// summed columns of every row and, for material lines, the note's key; in no order.
QString SaleStatSummaryPassSql(int mode, int item, bool monthSwitch, const QString &where);

// The statement a detail mode loads with: its rows are put in bill-code order and the running
// totals, standing in it as zeros, filled in afterwards (when runningTotals is set).
QString SaleStatDetailSql(int mode, int item, const QString &where, const QStringList &gridFields,
                          bool *runningTotals = nullptr);

// Asked once when a detail load reads past its limit (rows = limit + 1), after that read has
// ended: whether to load every row, read again from the start. A no ends the load with no rows.
using SaleStatLargeLoad = std::function<bool(int rows)>;

// Loads a mode's result. Detail modes select only `gridFields` (and the keys, the state and
// the grouping field), in bill-code order; the notes' running volume and count of loads are
// computed in stages; past `limit` rows `large` is asked (none: no limit). The summary modes
// give SaleStatSummarySql's rows, summed as the rows are read. Returns "" or the failure; `out`
// is then empty. `byColumns`: a detail's rows are held column by column (a window's grid).
QString QuerySaleStat(int mode, int item, bool monthSwitch, const QString &where, const QStringList &gridFields,
                      db::ResultSet *out, int limit = 0, const SaleStatLargeLoad &large = {}, bool byColumns = false);

// Sets f_cnamt of every delivery note whose words differ from its f_totalamt (empty for a zero
// or null amount), in one transaction after the read; a note whose amount changed since the
// read is left to its save. "" or "刷新失败！" (nothing changed then).
QString RefreshCapitalAmounts();

// Above this many rows a detail load asks first.
constexpr int SaleStatRowLimit = 200000;
