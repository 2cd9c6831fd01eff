#pragma once
// What the stock-in statistics compute, without their window: the condition of the ticked
// conditions, the grouping items, the heading and the statements of the detail mode (every
// matching stock-in line) and of the summary mode (quantity and amount per grouping value,
// optionally per month).
#include <QDate>
#include <QString>
#include <QStringList>

#include "platform/db/result_set.h"

// Modes of the window: 0 入库明细统计, 1 入库汇总统计.
enum PurchaseStatMode { PurchaseStatDetail = 0, PurchaseStatSummary = 1 };

// The conditions, in the order their texts are appended.
enum PurchaseStatItem {
    PStatBillDate, PStatVoidDate, PStatBillCode, PStatOperator, PStatSupplier, PStatLinkman, PStatPhone, PStatAdr,
    PStatBillState, PStatManager, PStatAccountant, PStatPayer, PStatSalesman, PStatDepartment, PStatPayType,
    PStatRemark, PStatProduct, PurchaseStatItemCount
};

struct PurchaseStatInput
{
    bool ticked[PurchaseStatItemCount] = {};
    QString text[PurchaseStatItemCount]; // PStatBillState: "全部", "未作废", "已作废"
    QDate billFrom, billTo, voidFrom, voidTo;
};

// "1=1" and the ticked conditions with a value; texts quoted, searched texts taken literally.
// A range includes bills made or voided at any time of its last day.
QString PurchaseStatWhere(const PurchaseStatInput &in);
// This month's non-voided bills: the condition of a window just opened.
QString PurchaseStatOpeningWhere(const QDate &from, const QDate &to);

QStringList PurchaseStatGroupCaptions(int mode);
QString PurchaseStatGroupField(int item); // detail mode: the grid field grouped by
QString PurchaseStatGroupExpr(int item);  // summary mode: the SQL expression
QString PurchaseStatSwitchCaption(int mode); // "分组小计" or "按年月分组小计"
QString PurchaseStatHeading(int mode, int item, bool monthSwitch);
QString PurchaseStatGridName(int mode);
QString PurchaseStatCaption(int mode);

// The statements of the two modes; the detail's rows are put in bill-code order afterwards.
QString PurchaseStatDetailSql(const QString &where);
QString PurchaseStatSummarySql(int item, bool monthSwitch, const QString &where);

// Loads a mode's result ("" or the failure, which is logged; `out` is then empty). The
// summary's sums are rounded, so lines that cancel out sum to 0.
QString QueryPurchaseStat(int mode, int item, bool monthSwitch, const QString &where, db::ResultSet *out);
