/*
 * Turns the search box's field and text into an SQL condition on the alias b, and joins it with
 * the date condition through BillListCondition. The typed text passes through SqlLikeContains in
 * like, so a new search item should use that helper too.
 */
#include "sale_query_conditions.h"

#include <QStringList>

#include "bill_query_logic.h"
#include "core/sql_like.h"

namespace {

QString like(const QString &column, const QString &text)
{
    return SqlLikeContains("b." + column, text);
}

} // namespace

SaleSearchOutcome SaleSearchCondition(int item, const QString &text, const QString &current)
{
    // Tested before the item, so an empty text resets the search even with SaleSearchShowAll
    // selected. The result is a true condition rather than an empty one.
    if (text.isEmpty())
        return {true, QStringLiteral(" 1=1")};
    switch (item) {
    case SaleSearchFuzzy: {
        static const char *const columns[] = {"billcode",  "billdate",  "kh_name",    "sgdw_name",
                                              "sgbw_name", "sgfs_name", "goodsname",  "qddj_name",
                                              "tld_name",  "carno_name", "driver_name", "scx_name",
                                              "m_remark"};
        QStringList terms;
        for (const char *c : columns)
            terms << like(c, text);
        // The parentheses keep the or terms together as one operand when another condition is
        // joined to them.
        return {true, " (" + terms.join(" or ") + ")"};
    }
    case SaleSearchBillCode:
        return {true, " " + like("billcode", text)};
    case SaleSearchBillDate:
        return {true, " " + like("billdate", text)};
    case SaleSearchOperator:
        return {true, " " + like("op_name", text)};
    case SaleSearchProject:
        return {true, " " + like("kh_name", text)};
    case SaleSearchBuilder:
        return {true, " " + like("sgdw_name", text)};
    case SaleSearchVehicle:
        return {true, " (" + like("carno_name", text) + " or " + like("driver_name", text) + " or "
                          + like("carno_index", text) + ")"};
    case SaleSearchRemark:
        return {true, " " + like("m_remark", text)};
    case SaleSearchShowAll:
        return {false, current};
    default: // no item selected: the condition stays and the list reloads
        return {true, current};
    }
}

QString SaleListCondition(const QString &searchCondition, const QString &datePreset)
{
    return BillListCondition(searchCondition, datePreset);
}
