#pragma once
// One-column record picker: a searchable, paged drop-down list of a name dictionary
// (area, unit, site part, grade, slump, department ...). One instance per host window,
// shared by all of the window's dictionary boxes; see AA_TwoQuery.h for a usage example
// (the calls are the same, without the dependent edits).
#include "picker_frame.h"

class TFrm_AA_OneQuery : public PickerFrame
{
    Q_OBJECT
public:
    explicit TFrm_AA_OneQuery(QWidget *parent = nullptr);

    QString EntryTable, EntryKeyField, EntryNameField, EntryCaption, CategoryCaption;

    void RefreshOneQuery() { RefreshQuery(); }
    void ApplyOneQueryPick() { ApplyPick(); }


protected:
    QString searchCondition(const QString &quoted) const override;
    void applyPick() override;
    void addRecord() override;
};

// Configures the picker for one box (mode 0: popupEdit) or one grid column (mode 1:
// targetTable/targetView/targetField) and starts the first load. Call from the box's
// initPopup. The list is `table a` with `fields`, rows in use (useflag=0) and the extra
// condition, ordered by the key column.
void ShowOneQuery(TFrm_AA_OneQuery *frame, int mode, db::MemTable *targetTable, QTableView *targetView,
                  const QString &targetField, ui::PopupHost *popupPanel, ui::PopupEdit *popupEdit,
                  const QString &table, const QString &keyField, const QString &fields, const QString &orderField,
                  const QString &extraCondition);

// The window's one-column picker in its own drop-down host, named PL_OneQuery and
// Frm_AA_OneQuery1 as the windows' members are.
ui::PopupHost *MakeOneQueryHost(QWidget *owner, TFrm_AA_OneQuery **frame);
