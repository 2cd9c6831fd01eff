/*
 * Turns a search item and its typed text into an SQL condition, and loads the bill list or one
 * bill's lines through LoadDataSet. The conditions use the alias b of the list statement, so they
 * fit LoadPurchaseListPage but not the lines load. For the lines, PurchaseLineFieldNames gives the
 * names by which PurchaseLinesSelectList filters a layout, and the resulting select list goes to
 * LoadPurchaseQueryLines.
 */
#include "purchase_query.h"

#include "core/globals.h"
#include "core/sql_like.h"

const QString PurchaseQueryGridName = QStringLiteral("入库查询主项");
const QString PurchaseLinesGridName = QStringLiteral("入库查询明细1");

namespace {

struct ItemColumns
{
    const char *text;
    QStringList columns; // of b; empty for the line items and 显示全部
};

// The position of an entry is its PurchaseSearchItem value, so an item added or moved here needs
// the same change in the enum.
const QVector<ItemColumns> &items()
{
    static const QVector<ItemColumns> list = {
        {"模糊查询", {"billcode", "billdate", "cs_name", "linkman", "phone", "adr", "m_remark"}},
        {"按单据编号查询", {"billcode"}},
        {"按开单日期查询", {"billdate"}},
        {"按开单人查询", {"op_name"}},
        {"按厂商查询", {"cs_name", "linkman", "phone", "adr"}},
        {"按主管查询", {"zg_name"}},
        {"按会计查询", {"kj_name"}},
        {"按付款人查询", {"fkr_name"}},
        {"按业务员查询", {"ywy_name"}},
        {"按业务部门查询", {"department_name"}},
        {"按付款方式查询", {"fkfs_name"}},
        {"按作废日期查询", {"zfdate"}},
        {"按作废人查询", {"zf_name"}},
        {"按单据备注查询", {"m_remark"}},
        {"按产品编号查询", {}},
        {"按产品名称查询", {}},
        {"按产品规格查询", {}},
        {"显示全部", {}},
    };
    return list;
}

} // namespace

QStringList PurchaseSearchItems()
{
    QStringList out;
    for (const ItemColumns &i : items())
        out << QString::fromUtf8(i.text);
    return out;
}

PurchaseSearchOutcome PurchaseSearchCondition(int item, const QString &text, const QString &current)
{
    // Tested before the item, so an empty text gives the match-all condition even for 显示全部 or with
    // no item selected.
    if (text.isEmpty())
        return {true, QStringLiteral(" 1=1")};
    if (item == PurchaseSearchShowAll)
        return {false, current};
    if (item < 0 || item >= items().size()) // no item selected: the condition stays, the list reloads
        return {true, current};
    // 显示全部 has returned above, so the subtraction stays within 0 to 2: 按产品名称查询 is 15, less 14
    // gives 1, the column name.
    if (item >= PurchaseSearchProductCode) {
        static const char *const lineColumns[] = {"tablecode", "name", "goodsmodal"};
        // An exists test keeps a bill with several matching lines a single row of the list, which
        // a join would repeat.
        return {true, " exists (select 1 from pp_purchasedetail x where b.purchaseid=x.purchaseid and "
                          + SqlLikeContains(QStringLiteral("x.") + lineColumns[item - PurchaseSearchProductCode], text)
                          + ")"};
    }
    QStringList tests;
    for (const QString &c : items()[item].columns)
        tests << SqlLikeContains("b." + c, text);
    // The brackets hold the or tests together when the condition is joined to others by and; a
    // single test needs none.
    return {true, tests.size() == 1 ? " " + tests.front() : " (" + tests.join(" or ") + ")"};
}

void LoadPurchaseListPage(db::MemTable &target, int pagedMode, int pageNo, const QString &condition,
                          LoadCounts *counts, ListPageCache *pages)
{
    LoadDataSet(target, pagedMode, PurchaseListFrom, PurchaseListFields, QStringLiteral("purchaseid desc"), pageNo,
                condition, counts, pages);
}

void ReadPurchaseRows(db::MemTable &target, const QVector<qint64> &ids)
{
    LoadDataSet(target, 0, PurchaseListFrom, PurchaseListFields, QStringLiteral("purchaseid desc"), 1,
                BillKeysCondition(QStringLiteral("b.purchaseid"), ids));
}

QString PurchaseLinesSelectList(const QVector<GridColumnCfg> &cols, const QStringList &lineFields)
{
    return GridSelectList(QStringLiteral("purchaseid,purchasedetailid"), cols, lineFields);
}

QStringList PurchaseLineFieldNames()
{
    db::MemTable t;
    // The condition 1=0 fetches no rows, yet the result still carries the table's fields.
    LoadDataSet(t, 0, QStringLiteral("pp_purchasedetail a"), QStringLiteral("*"),
                QStringLiteral("purchasedetailid asc"), 1, QStringLiteral("1=0"));
    QStringList out;
    for (const db::Field &f : t.fields())
        out << f.name;
    return out;
}

void LoadPurchaseQueryLines(db::MemTable &target, const QString &selectList, qint64 billId)
{
    // The id is a number turned into text, so it needs no quoting.
    LoadDataSet(target, 0, QStringLiteral("pp_purchasedetail a"), selectList, QStringLiteral("purchasedetailid asc"), 1,
                "purchaseid=" + QString::number(billId));
}
