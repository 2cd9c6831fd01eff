#pragma once
// What the stock-in query list (入库查询) does without its window: the search items and their
// conditions over the list's aliases (b = pp_purchase, a = aa_provider, x = a bill's lines),
// the page load, re-reading bills, and the select list and load of a bill's lines.
#include <QString>
#include <QStringList>
#include <QVector>

#include "core/grid/grid_cfg.h"
#include "core/load_dataset.h"
#include "delivery/logic/bill_query_logic.h"
#include "platform/db/mem_table.h"

// Names of the two column layouts (the list's also captions the entry frame's inputs).
extern const QString PurchaseQueryGridName; // "入库查询主项"
extern const QString PurchaseLinesGridName; // "入库查询明细1"

// Items of the search box's field list, in their order.
enum PurchaseSearchItem {
    PurchaseSearchFuzzy = 0,       // 模糊查询
    PurchaseSearchBillCode,        // 按单据编号查询
    PurchaseSearchBillDate,        // 按开单日期查询
    PurchaseSearchOperator,        // 按开单人查询
    PurchaseSearchSupplier,        // 按厂商查询
    PurchaseSearchManager,         // 按主管查询
    PurchaseSearchAccountant,      // 按会计查询
    PurchaseSearchPayer,           // 按付款人查询
    PurchaseSearchSalesman,        // 按业务员查询
    PurchaseSearchDepartment,      // 按业务部门查询
    PurchaseSearchPayment,         // 按付款方式查询
    PurchaseSearchVoidDate,        // 按作废日期查询
    PurchaseSearchVoidedBy,        // 按作废人查询
    PurchaseSearchRemark,          // 按单据备注查询
    PurchaseSearchProductCode,     // 按产品编号查询
    PurchaseSearchProductName,     // 按产品名称查询
    PurchaseSearchProductModel,    // 按产品规格查询
    PurchaseSearchShowAll,         // 显示全部
};

// The field box's texts, index = PurchaseSearchItem.
QStringList PurchaseSearchItems();

struct PurchaseSearchOutcome
{
    bool load = true;  // false: the search does nothing at all
    QString condition; // the new search condition (the current one when unchanged)
};

// 查询 with the item selected (-1 when none) and the typed text, searched literally. An empty
// text resets the search whatever the item; 显示全部 with a text does nothing; the product
// items find the bills having at least one line whose column contains the text.
PurchaseSearchOutcome PurchaseSearchCondition(int item, const QString &text, const QString &current);

// One load of the list, newest bill first: pagedMode 1 one page of PageSize rows (counted
// first, the search's count and page edges kept in `pages`), 0 every row.
void LoadPurchaseListPage(db::MemTable &target, int pagedMode, int pageNo, const QString &condition,
                          LoadCounts *counts = nullptr, ListPageCache *pages = nullptr);

// Re-reads the bills of `ids` with the list's statement.
void ReadPurchaseRows(db::MemTable &target, const QVector<qint64> &ids);

// Select list of the lines load: "purchaseid,purchasedetailid" and each layout column (and its
// second field), leaving out names that are no columns of pp_purchasedetail (`lineFields`), so
// a layout naming a dropped column cannot break the load.
QString PurchaseLinesSelectList(const QVector<GridColumnCfg> &cols, const QStringList &lineFields);
// The column names of pp_purchasedetail.
QStringList PurchaseLineFieldNames();

// The lines of one bill in their entered order.
void LoadPurchaseQueryLines(db::MemTable &target, const QString &selectList, qint64 billId);
