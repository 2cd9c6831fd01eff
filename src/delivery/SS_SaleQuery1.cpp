/*
 * Fits the shared bill query list to delivery notes. The constructor hands the base class a
 * configuration holding the captions, rights, key column and the two loaders, and then adds the
 * cell painter to the grid the base has built. While the list is in use the base calls back into
 * Search for a condition and into OpenEditor for a change window. SaleEditDialogHook is global, so
 * setting it affects every open list.
 */
#include "SS_SaleQuery1.h"

#include <QStringList>

#include "SS_SaleQuery1_logic.h"
#include "core/grid/grid_helpers.h"
#include "delivery/AA_ModalAdd1.h"
#include "delivery/logic/sale_query_conditions.h"
#include "platform/ui/grid/data_grid.h"

std::function<bool(QWidget *owner, int saleId)> SaleEditDialogHook;

namespace {

BillQueryConfig saleQueryConfig()
{
    BillQueryConfig c;
    c.caption = QStringLiteral("送货查询");
    c.kind = 0;
    // SaleQuerySelection names this key column on its own, so the two have to change together.
    c.keyColumn = QStringLiteral("saleid");
    c.gridName = SaleQueryGridName;
    c.searchItems = {QStringLiteral("模糊查询"),     QStringLiteral("按单据编号查询"), QStringLiteral("按开单日期查询"),
                     QStringLiteral("按开单人查询"), QStringLiteral("按工程名称查询"), QStringLiteral("按施工单位查询"),
                     QStringLiteral("按车号查询"),   QStringLiteral("按单据备注查询"), QStringLiteral("显示全部")};
    c.moduleWord = QStringLiteral("单据查询");
    c.rightVoid = QStringLiteral("0101308");
    c.rightUnvoid = QStringLiteral("0101309");
    c.rightDelete = QStringLiteral("0101305");
    c.rightExport = QStringLiteral("0101306");
    c.rightPrint = QStringLiteral("0101307");
    c.printStyleFlag = 0;
    c.loadPage = [](db::MemTable &t, int mode, int page, const QString &cond, LoadCounts *counts, ListPageCache *pages) {
        LoadSaleListPage(t, mode, page, cond, counts, pages);
    };
    c.readRows = ReadSaleRows;
    c.dependentColumn = QStringLiteral("companyid"); // a project's running totals
    return c;
}

} // namespace

void DrawSaleQueryCell(const ui::DataGrid &grid, int tableRow, const QString &fieldName, const QVariant &value,
                       ui::CellStyle &style)
{
    // Field names are compared in lower case, so the spelling in the column layout does not
    // matter; names added below must be lower case too.
    const QString field = fieldName.toLower();
    const QString text = GridCellText(value);
    // Zero is judged on the cell's text: only exactly "0" counts, and an empty text passes as
    // non-zero.
    const bool nonZero = text != QLatin1String("0");
    // TColor numbers hold blue in the high byte and red in the low one: 0xFF0000 is blue, 0x0000FF
    // red.
    if (field == QLatin1String("c_g_qty") && nonZero) {
        style.text = ui::fromTColor(0xFF0000);
        style.bold = 1;
    } else if (field == QLatin1String("f_g_qty") && nonZero) {
        style.text = ui::fromTColor(0x808000);
        style.bold = 1;
    } else if (field == QLatin1String("price") && nonZero) {
        style.text = ui::fromTColor(0x0000FF);
        style.bold = 1;
    } else if ((field == QLatin1String("totalamt") || field == QLatin1String("f_totalamt")) && nonZero) {
        style.text = Qt::white;
        style.background = ui::fromTColor(0x1A8CFF);
        style.bold = 1;
    } else if ((field == QLatin1String("totalprofit") || field == QLatin1String("f_totalprofit")) && nonZero) {
        style.text = Qt::white;
        style.background = ui::fromTColor(0x53A600);
        style.bold = 1;
    } else if (field == QLatin1String("billstate") && text == QLatin1String("0")) {
        style.text = ui::fromTColor(0x9A35FF);
        style.bold = 1;
    }
    // Runs after the field colours so that a voided row can override them.
    DrawVoidedRow(grid, tableRow, fieldName, value, style);
    static const QStringList numbers = {"totalqty",     "totalamt",   "by_p_g_qty", "c_g_qty",       "f_g_qty",
                                        "by_t_g_qty",   "by_t_c_qty", "totalcostamt", "totalprofit", "price",
                                        "f_totalqty",   "f_totalamt", "f_totalcostamt", "f_totalprofit"};
    // Comes last, so a zero figure turns grey even in a voided row; only the text colour changes
    // and the background stays as set before.
    if (!nonZero && numbers.contains(field))
        style.text = ui::fromTColor(0x808080);
}

QVector<ui::GridColumn> SaleQueryColumns(const QVector<GridColumnCfg> &cols)
{
    return BillQueryColumns(cols, true);
}

QVector<SelectedBill> SaleQuerySelection(const ui::DataGrid &grid)
{
    return BillQuerySelection(grid, QStringLiteral("saleid"));
}

TFrm_SS_SaleQuery1::TFrm_SS_SaleQuery1(QWidget *owner) : BillQueryList(saleQueryConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_SS_SaleQuery1"));
    // N12 and N11 are second names for actions of the base class, not new objects.
    N12 = ExportDataItem;
    N11 = ExportImagesItem;
    cxGrid1->addCellStyler(DrawSaleQueryCell);
}

BillSearchOutcome TFrm_SS_SaleQuery1::Search(int item, const QString &text) const
{
    const SaleSearchOutcome o = SaleSearchCondition(item, text, SearchCondition);
    return {o.load, o.condition};
}

bool TFrm_SS_SaleQuery1::OpenEditor(int billId)
{
    // An empty std::function tests false, so the standard dialog opens unless a hook was set.
    return SaleEditDialogHook ? SaleEditDialogHook(this, billId)
                              : OpenSaleEditDialog(this, billId);
}
