#pragma once
// 分类资料: the small dialog that creates a category node (a sibling or a child of the
// selected node) or renames and recodes one. Opened by the category tree window, which reloads
// its tree when Saved is set. Numbering, inserts and updates run on a worker behind the wait
// box, each writer on its own connection; a changed dialog asks before it closes.
#include <functional>

#include "core/families/RecordEditDialog.h"

class QLabel;
class QLineEdit;

class TFrm_Clt_TreeEdit1 : public RecordEditDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_TreeEdit1(QWidget *owner = nullptr);

    // Set by the opener
    int NodeMode = 0;   // 0 new sibling, 1 new child, 2 edit NodeId
    int NodeId = 0;
    int ParentId = -1;  // -1 top level
    QString TableName, KeyColumn;
    // The dialog's own
    bool Saved = false;
    bool Cancelled = false;
    QString StoredName, StoredCode;

    QLabel *Label4 = nullptr, *Label1 = nullptr, *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr; // name
    QLineEdit *Edit2 = nullptr; // code

    // Validates the node and writes it on a worker behind the wait box; false when the
    // validation stopped it (its message shown). `then` runs on this thread once the write is
    // over, with whether it saved (at once when nothing had to be written).
    bool SaveCategoryNode(std::function<void(bool saved)> then = {});
    // The closing test of closing with result r: true closes. A changed node the operator
    // saves closes once it is saved.
    bool CanClose(int r = QDialog::Rejected);
    void SaveRecord(int saveKind) override;

protected:
    QWidget *NameEdit() const override;
    void FillControls(int mode) override;
    WriteJob PrepareWrite(int) override { return {}; }
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
};
