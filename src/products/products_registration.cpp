#include "products_registration.h"

#include <QVariantMap>

#include "AA_BaseEdit1.h"
#include "AA_BaseList.h"
#include "AA_GoodsEdit1.h"
#include "AA_GoodsList.h"
#include "Clt_TreeList.h"
#include "core/families/family_hooks.h"
#include "core/pickers/picker_hooks.h"
#include "matchno_registration.h"
#include "shell/window_registry.h"
#include "stockin/Clt_GoodsSel1.h"

void RegisterProducts()
{
    RegisterModalWindow(QStringLiteral("TFrm_Clt_TreeList"), [](QWidget *owner, const QVariantMap &args) {
        TFrm_Clt_TreeList w(owner);
        w.ChooserMode = false;
        w.KeyColumn = args.value(QStringLiteral("keyColumn")).toString();
        w.TableName = args.value(QStringLiteral("table")).toString();
        w.setWindowTitle(args.value(QStringLiteral("caption")).toString());
        w.exec();
        return false;
    });
    RegisterModalWindow(QStringLiteral("TFrm_AA_BaseList"), [](QWidget *owner, const QVariantMap &) {
        TFrm_AA_BaseList w(owner);
        w.exec();
        return false;
    });
    CategoryChooserDialog = ChooseCategory;
    // Products: the list window and the product picker's 新增.
    RegisterMdiWindow(QStringLiteral("产品目录"), [](QWidget *) -> QWidget * { return new TFrm_AA_GoodsList; });
    // The multi-product picker's 新增 and 修改: the editor copies the saved product into its grid.
    GoodsSelEditor = [](const GoodsEditRequest &r) {
        TFrm_AA_GoodsEdit1 dlg(r.owner);
        dlg.EditMode = r.editMode;
        dlg.SetCallerGrid(r.callerGrid);
        dlg.PresetTypeId = r.typeId;
        dlg.PresetTypeName = r.typeName;
        dlg.PresetGoodsFlag = 1; // the selector lists materials only: a new one is a material too
        dlg.exec();
    };
    RegisterPickerEntryEditor(QStringLiteral("aa_goods"), [](const PickerEntryRequest &r) {
        TFrm_AA_GoodsEdit1 dlg(r.owner);
        // Added from a list of materials (stock-in lines, mix templates), it is one: else it
        // would leave the list it was picked from and every stock figure.
        dlg.PresetGoodsFlag = r.extraCondition.simplified().remove(' ') == QLatin1String("goodsflag=1") ? 1 : 0;
        ExecForPicker(dlg, r);
    });
    RegisterPickerEntryEditor(kPickerDictionaryEditor, [](const PickerEntryRequest &r) {
        TFrm_AA_BaseEdit1 dlg(r.owner);
        dlg.TableName = r.table;
        dlg.KeyColumn = r.keyField;
        dlg.ItemCaption = r.entryCaption;
        dlg.CategoryCaption = r.categoryCaption;
        ExecForPicker(dlg, r);
    });

    // Mix-ratio templates
    RegisterMatchno();
}
