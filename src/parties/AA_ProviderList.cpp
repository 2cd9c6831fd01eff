/*
 * Describes the supplier list to the general paged list and opens the supplier dialog from it.
 * ProviderListConfig gathers table, query, categories, search modes and rights, and the
 * constructor passes them to the base class before adding two batch update items. From then on the
 * base class runs the list and comes back here through OpenEditor.
 */
#include "AA_ProviderList.h"

#include "AA_ProviderEdit1.h"
#include "core/globals.h"

PagedListConfig ProviderListConfig()
{
    PagedListConfig c;
    c.caption = QStringLiteral("厂商目录");
    c.gridName = ProviderGridName;
    c.table = QStringLiteral("aa_provider");
    c.keyColumn = QStringLiteral("providerid");
    c.listFrom = ProviderListFrom;
    c.listFields = ProviderListFields;
    c.listOrder = QStringLiteral("providerid asc");
    c.categoryTable = QStringLiteral("aa_providertype");
    c.categoryKey = QStringLiteral("providertypeid");
    c.categoryCaption = QStringLiteral("厂商分类");
    c.categoryNameField = QStringLiteral("by_providertype");
    // The fields carry the alias a, so ProviderListFrom must give aa_provider that alias. The last
    // mode names no fields, as it shows everything.
    c.searchModes = {
        {QStringLiteral("模糊查询"),
         {"a.name", "a.namecode", "a.tablecode", "a.linkman", "a.phone", "a.adr", "a.bank_name", "a.bank_no",
          "a.tax_no", "a.remark"}},
        {QStringLiteral("按厂商编号查询"), {"a.tablecode"}},
        {QStringLiteral("按厂商名称查询"), {"a.name", "a.namecode"}},
        {QStringLiteral("按联系人查询"), {"a.linkman"}},
        {QStringLiteral("按联系电话查询"), {"a.phone"}},
        {QStringLiteral("按地址查询"), {"a.adr"}},
        {QStringLiteral("按开户银行查询"), {"a.bank_name"}},
        {QStringLiteral("按开户账号查询"), {"a.bank_no"}},
        {QStringLiteral("按税号查询"), {"a.tax_no"}},
        {QStringLiteral("按备注查询"), {"a.remark"}},
        {QStringLiteral("显示全部"), {}},
    };
    c.moduleWord = QStringLiteral("厂商目录");
    c.rightAdd = QStringLiteral("0102303");
    c.rightEdit = QStringLiteral("0102304");
    c.rightDelete = QStringLiteral("0102305");
    c.rightExport = QStringLiteral("0102306");
    c.footer = false;
    return c;
}

TFrm_AA_ProviderList::TFrm_AA_ProviderList(QWidget *owner) : PagedCategoryList(ProviderListConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_AA_ProviderList"));
    N20 = AddCategoryPatchItem(QStringLiteral("N20"), QStringLiteral("更新厂商类别"));
    N2 = AddFieldPatchItem(QStringLiteral("N2"), QStringLiteral("更新厂商标志"), -13, QStringLiteral("useflag"));
}

void TFrm_AA_ProviderList::OpenEditor(int editMode)
{
    // The dialog lives on the stack and is gone when this method returns, so RunEditor must finish
    // with the reference before it returns.
    TFrm_AA_ProviderEdit1 dlg(this);
    PrepareEditor(dlg, editMode);
    if (RunEditor)
        RunEditor(dlg);
    else
        dlg.exec();
}
