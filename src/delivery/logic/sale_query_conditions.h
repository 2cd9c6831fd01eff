#pragma once
// Conditions of the delivery-note query list: the search box (field item and text) and the
// date tree, over the aliases of SaleListFrom (b = ss_sale).
#include <QString>

// Items of the search box's field list, in their order.
enum SaleSearchItem {
    SaleSearchFuzzy = 0,      // 模糊查询
    SaleSearchBillCode = 1,   // 按单据编号查询
    SaleSearchBillDate = 2,   // 按开单日期查询
    SaleSearchOperator = 3,   // 按开单人查询
    SaleSearchProject = 4,    // 按工程名称查询
    SaleSearchBuilder = 5,    // 按施工单位查询
    SaleSearchVehicle = 6,    // 按车号查询
    SaleSearchRemark = 7,     // 按单据备注查询
    SaleSearchShowAll = 8,    // 显示全部
};

struct SaleSearchOutcome
{
    bool load = true;      // false: the search does nothing at all
    QString condition;     // the new search condition (the current one when unchanged)
};

// 查询 with the item selected (-1 when none) and the typed text, which is searched literally.
// An empty text resets the search; 显示全部 with a text does nothing.
SaleSearchOutcome SaleSearchCondition(int item, const QString &text, const QString &current);

// The where part of a page load: the search condition, and the date node's condition unless
// no node or the root 全部 is selected (datePreset empty).
QString SaleListCondition(const QString &searchCondition, const QString &datePreset);
