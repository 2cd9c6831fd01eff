#pragma once
// The category box of the large edit dialogs (类别 of projects, suppliers, products): a
// read-only drop-down box whose drop-down holds the category tree with 清空数据 and 退出. Its
// tag is the chosen category's key (0 none) and its text the category's name. A double click
// or Enter on a node chooses it (the root "全部" clears the box); a double click on the box
// clears it; the down-arrow key opens the drop-down.
//
//   Box_Goodstype = new CategoryBox(panel);
//   Box_Goodstype->LoadTree("aa_companytype", "companytypeid");   // at show, on a worker
//   connect(Box_Goodstype, &CategoryBox::chosen, this, [this] { Edit5->setFocus(); });
#include "platform/ui/popup_edit.h"

class QPushButton;
class QTreeWidget;
namespace ui { class BusyIndicator; class PopupHost; }

class CategoryBox : public ui::PopupEdit
{
    Q_OBJECT
public:
    explicit CategoryBox(QWidget *parent = nullptr);

    ui::PopupHost *PL_TreeView = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QPushButton *SpBtClear = nullptr, *SpBtClose = nullptr;
    ui::BusyIndicator *AID_Tree = nullptr; // turns while the tree loads (place it where it shows)

    // Loads every category of the table (by code) on a worker and builds the tree with the
    // root "全部"; treeLoaded when done (ok false: the read failed and was logged).
    void LoadTree(const QString &table, const QString &keyColumn);
    void SetCategory(int id, const QString &name);
    int categoryId() const { return int(tag()); }
    // Chooses the current node of the tree, as a double click does.
    void ChooseCurrentNode();

signals:
    void treeLoaded(bool ok);
    void chosen();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};

// A read-only drop-down box as the editors use it ("下拉选择或双击删除"): the down-arrow key
// opens its drop-down, a double click clears its text and tag.
void MakeDropDownBox(ui::PopupEdit *box);
