/*
 * Sets up the project list and adapts its look to project data. CompanyListConfig supplies the
 * query, searches and right codes to PagedCategoryList, while the constructor adds the batch
 * update menu items and the cell styler. GridColumns then completes the columns that the base
 * class built. The list relies on CompanyPricePolicies for the policy names, so the grid and the
 * edit dialog read useprice in the same way.
 */
#include "AA_CompanyList.h"

#include "AA_CompanyEdit1.h"
#include "core/globals.h"
#include "platform/ui/grid/data_grid.h"

PagedListConfig CompanyListConfig()
{
    PagedListConfig c;
    c.caption = QStringLiteral("工程目录");
    c.gridName = CompanyGridName;
    c.table = QStringLiteral("aa_company");
    c.keyColumn = QStringLiteral("companyid");
    c.listFrom = CompanyListFrom;
    c.listFields = CompanyListFields;
    c.listOrder = QStringLiteral("companyid asc");
    c.categoryTable = QStringLiteral("aa_companytype");
    c.categoryKey = QStringLiteral("companytypeid");
    c.categoryCaption = QStringLiteral("工程分类");
    c.categoryNameField = QStringLiteral("by_companytype");
    // Each entry pairs a caption with the columns it searches. The prefix a. has to match an alias
    // in CompanyListFrom, and the last entry has no columns because it shows all rows.
    c.searchModes = {
        {QStringLiteral("模糊查询"),
         {"a.name", "a.namecode", "a.tablecode", "a.sgdw_name", "a.linkman", "a.phone", "a.adr", "a.remark"}},
        {QStringLiteral("按工程编号查询"), {"a.tablecode"}},
        {QStringLiteral("按工程名称查询"), {"a.name", "a.namecode"}},
        {QStringLiteral("按施工单位查询"), {"a.sgdw_name"}},
        {QStringLiteral("按联系方式查询"), {"a.linkman", "a.phone", "a.adr"}},
        {QStringLiteral("按备注查询"), {"a.remark"}},
        {QStringLiteral("显示全部"), {}},
    };
    c.moduleWord = QStringLiteral("工程目录");
    c.rightAdd = QStringLiteral("0100603");
    c.rightEdit = QStringLiteral("0100604");
    c.rightDelete = QStringLiteral("0100605");
    c.rightExport = QStringLiteral("0100606");
    return c;
}

void DrawCompanyCell(const ui::DataGrid &, int, const QString &fieldName, const QVariant &value, ui::CellStyle &style)
{
    const QString field = fieldName.toLower();
    if (field != QLatin1String("p_g_qty") && field != QLatin1String("t_g_qty") && field != QLatin1String("t_c_qty"))
        return;
    // A null stays an empty text and is not taken for zero. The 15 digits keep small amounts apart
    // from zero, so 0.001 gives "0.001" and is drawn blue, while 0.0 gives "0" and is drawn grey.
    const QString text = value.isNull() ? QString() : QString::number(value.toDouble(), 'g', 15);
    if (text == QLatin1String("0")) {
        style.text = ui::fromTColor(0x808080); // clGray
    } else {
        // A TColor holds blue in its high byte, so 0xFF0000 is blue here and not red as in RGB
        // notation.
        style.text = ui::fromTColor(0xFF0000); // clBlue
        style.bold = 1;
    }
}

TFrm_AA_CompanyList::TFrm_AA_CompanyList(QWidget *owner) : PagedCategoryList(CompanyListConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_AA_CompanyList"));
    N20 = AddCategoryPatchItem(QStringLiteral("N20"), QStringLiteral("更新工程类别"));
    // The numbers 8, -12 and -11 are PatchMode values of TFrm_AA_PatchEdit1, and the last argument
    // is the column that receives the choice. They have to agree with the cases in its showEvent.
    N3 = AddFieldPatchItem(QStringLiteral("N3"), QStringLiteral("更新工程区域"), 8, QStringLiteral("careaid"));
    N4 = AddFieldPatchItem(QStringLiteral("N4"), QStringLiteral("更新使用价格"), -12, QStringLiteral("useprice"));
    N2 = AddFieldPatchItem(QStringLiteral("N2"), QStringLiteral("更新工程标志"), -11, QStringLiteral("useflag"));
    cxGrid1->addCellStyler(DrawCompanyCell);
}

void TFrm_AA_CompanyList::OpenEditor(int editMode)
{
    TFrm_AA_CompanyEdit1 dlg(this);
    PrepareEditor(dlg, editMode);
    if (RunEditor)
        RunEditor(dlg);
    else
        dlg.exec();
}

QVector<ui::GridColumn> TFrm_AA_CompanyList::GridColumns(const QVector<GridColumnCfg> &cols) const
{
    QVector<ui::GridColumn> out = PagedCategoryList::GridColumns(cols);
    const QStringList policies = CompanyPricePolicies();
    for (int i = 0; i < out.size(); ++i) {
        ui::GridColumn &g = out[i];
        // Gives the policy names to each image combo column, with the list position as the value,
        // so a useprice of 6 shows 最新历史价. Another column of this kind would get the same names.
        if (g.editor == ui::EditorKind::ImageCombo)
            for (int v = 0; v < policies.size(); ++v)
                g.imageItems.push_back({v, policies[v], {}});
        if (g.editor == ui::EditorKind::Progress)
            g.progressMax = 100; // a delivered volume above the plan shows as overload
        // Only the first column gets this footer, and only if the configuration set none. The
        // format has no placeholder, so it is a plain caption for the totals row.
        if (i == 0 && g.footerKind == ui::SummaryKind::None) {
            g.footerKind = ui::SummaryKind::Count;
            g.footerFormat = QStringLiteral("合计");
        }
    }
    return out;
}
