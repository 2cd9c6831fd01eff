/*
 * Lets the user choose one entry of a name-and-code table and delivers it to an edit box or to the
 * current row of a target data set. MakeOneQueryHost builds the frame inside its popup;
 * ShowOneQuery then points it at a table, loads the first page and records what addRecord later
 * needs to open an editor. The search text becomes a condition in searchCondition, and applyPick
 * hands over the choice.
 */
#include "AA_OneQuery.h"

#include <QLineEdit>
#include <QPushButton>

#include "core/globals.h"
#include "core/sql_like.h"
#include "picker_hooks.h"
#include "picker_list_view.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"

namespace {

struct KnownDictionary
{
    const char *table, *key, *entryCaption, *categoryCaption;
};

// Looked up by table name in ShowOneQuery. A table missing here still works as a picker, but keeps
// the caller's key field and has empty captions.
const KnownDictionary kDictionaries[] = {
    {"aa_carea", "careaid", "区域", "工程区域"},     {"aa_unit", "unitid", "单位", "计量单位"},
    {"aa_place", "placeid", "部位", "施工部位"},     {"aa_style", "styleid", "方式", "施工方式"},
    {"aa_grade", "gradeid", "等级", "强度等级"},     {"aa_slumps", "slumpsid", "塌落度", "塌落度"},
    {"aa_line", "lineid", "生产线", "生产线"},       {"aa_matchno", "matchnoid", "编号", "配比编号"},
    {"aa_cement", "cementid", "品种", "水泥品种"},   {"aa_stone", "stoneid", "规格", "碎石规格"},
    {"aa_chargetype", "chargetypeid", "方式", "收款方式"},
};

} // namespace

TFrm_AA_OneQuery::TFrm_AA_OneQuery(QWidget *parent) : PickerFrame(parent)
{
    setObjectName(QStringLiteral("Frm_AA_OneQuery1"));
    cxGDBTV_Q->setHeaderShown(false);
    using K = PickerColumn::Kind;
    using C = PickerColumn::Colour;
    cxGDBTV_Q->setColumns({{QStringLiteral("name"), QStringLiteral("名称"), 165, K::Text, {}, C::None},
                           {QStringLiteral("namecode"), QStringLiteral("助记码"), 90, K::Text, {}, C::Muted}});
}

void ShowOneQuery(TFrm_AA_OneQuery *frame, int mode, db::MemTable *targetTable, QTableView *targetView,
                  const QString &targetField, ui::PopupHost *popupPanel, ui::PopupEdit *popupEdit,
                  const QString &table, const QString &keyField, const QString &fields, const QString &orderField,
                  const QString &extraCondition)
{
    if (!frame)
        return;
    // Stays set through the common setup and the first load, and is cleared only after
    // RefreshOneQuery returns.
    frame->PickerConfiguring = true;
    frame->configureCommon(mode, targetTable, targetView, targetField, popupPanel, popupEdit, table, keyField,
                           fields, orderField, extraCondition);
    if (popupPanel)
        popupPanel->setPopupWidth(400);
    frame->CurrentPage = 1;
    frame->PagedLoad = 1;
    frame->LastPagerAction = 0;
    frame->RefreshOneQuery();
    frame->PickerConfiguring = false;
    frame->EntryTable = table;
    frame->EntryKeyField = keyField;
    // Cleared before the lookup because a frame can be shown again for another table: after
    // aa_unit, an unlisted table would otherwise keep the caption 单位.
    frame->EntryCaption.clear();
    frame->CategoryCaption.clear();
    for (const KnownDictionary &d : kDictionaries)
        if (table == QLatin1String(d.table)) {
            frame->EntryKeyField = QString::fromUtf8(d.key);
            frame->EntryCaption = QString::fromUtf8(d.entryCaption);
            frame->CategoryCaption = QString::fromUtf8(d.categoryCaption);
        }
    frame->EntryNameField = QStringLiteral("name");
}

QString TFrm_AA_OneQuery::searchCondition(const QString &t) const
{
    // The brackets keep the "or" together when this is joined to other conditions with "and". The
    // query's source must carry the alias a.
    return " (" + SqlLikeContains("a.name", t) + " or " + SqlLikeContains("a.namecode", t) + ")";
}

void TFrm_AA_OneQuery::applyPick()
{
    // Without a current row the typed text survives only if AutoSaveBillBoxData is on; the key is
    // 0 either way, marking a name not taken from the table.
    if (!currentPopRow()) {
        PickedName = AutoSaveBillBoxData ? Edit1->text() : QString();
        PickedKey = 0;
    } else {
        PickedName = popValue(QStringLiteral("name")).toString();
        PickedKey = popValue(PickerKeyField).toLongLong();
    }
    if (PickerMode == 0) {
        finishBoxPick();
        return;
    }
    if (TargetDataSet && TargetDataSet->isActive()) {
        // An empty data set has no row to edit, so one is appended first. Only the name is written
        // here, not the key.
        if (TargetDataSet->rowCount() == 0)
            TargetDataSet->append();
        else
            TargetDataSet->edit();
        PutPickField(*TargetDataSet, PickerTargetField, PickedName);
        TargetDataSet->post();
    }
    moveTargetGridOn();
}

void TFrm_AA_OneQuery::addRecord()
{
    // Departments have their own editor, which takes no captions. Other tables share the
    // dictionary editor, told apart by the key field and captions ShowOneQuery stored.
    if (EntryTable == QLatin1String("aa_department")) {
        openEntryEditor(QStringLiteral("aa_department"), QStringLiteral("0100303"), QStringLiteral("部门目录"),
                        EntryKeyField);
        return;
    }
    openEntryEditor(kPickerDictionaryEditor, QStringLiteral("0100103"), QStringLiteral("系统字典"), EntryKeyField,
                    EntryCaption, CategoryCaption);
}

// The new frame is returned through the second argument, which must not be null as it is written
// unchecked.
ui::PopupHost *MakeOneQueryHost(QWidget *owner, TFrm_AA_OneQuery **frame)
{
    auto *host = new ui::PopupHost(owner);
    host->setObjectName(QStringLiteral("PL_OneQuery"));
    *frame = new TFrm_AA_OneQuery;
    (*frame)->setObjectName(QStringLiteral("Frm_AA_OneQuery1"));
    host->setContent(*frame);
    return host;
}
