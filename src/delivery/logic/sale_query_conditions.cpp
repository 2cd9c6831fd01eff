#include "sale_query_conditions.h"

#include <QStringList>

#include "core/date_presets.h"
#include "core/text_routines.h"

namespace {

QString like(const QString &column, const QString &t)
{
    return "b." + column + " like '%" + t + "%'";
}

} // namespace

SaleSearchOutcome SaleSearchCondition(int item, const QString &text, const QString &current)
{
    const QString t = SqlQuote(text);
    if (t.isEmpty())
        return {true, QStringLiteral(" 1=1")};
    switch (item) {
    case SaleSearchFuzzy: {
        static const char *const columns[] = {"billcode",  "billdate",  "kh_name",    "sgdw_name",
                                              "sgbw_name", "sgfs_name", "goodsname",  "qddj_name",
                                              "tld_name",  "carno_name", "driver_name", "scx_name",
                                              "m_remark"};
        QStringList terms;
        for (const char *c : columns)
            terms << like(c, t);
        return {true, " (" + terms.join(" or ") + ")"};
    }
    case SaleSearchBillCode:
        return {true, " " + like("billcode", t)};
    case SaleSearchBillDate:
        return {true, " " + like("billdate", t)};
    case SaleSearchOperator:
        return {true, " " + like("op_name", t)};
    case SaleSearchProject:
        return {true, " " + like("kh_name", t)};
    case SaleSearchBuilder:
        return {true, " " + like("sgdw_name", t)};
    case SaleSearchVehicle:
        return {true, " (" + like("carno_name", t) + " or " + like("driver_name", t) + " or "
                          + like("carno_index", t) + ")"};
    case SaleSearchRemark:
        return {true, " " + like("m_remark", t)};
    case SaleSearchShowAll:
        return {false, current};
    default: // no item selected: the condition stays and the list reloads
        return {true, current};
    }
}

QString SaleListCondition(const QString &searchCondition, const QString &datePreset)
{
    if (datePreset.isEmpty())
        return searchCondition;
    return searchCondition + " and " + DatePresetCondition(datePreset, QStringLiteral("billdate"));
}
