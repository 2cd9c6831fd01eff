#pragma once
// 工程分类 / 产品分类 / 厂商分类: the modal window of one category tree. Opened from the ribbon
// it maintains the tree (新增同级, 新增下级, 修改, 删除, 全部删除); opened by a list's batch
// category change in its choosing mode it hands back the chosen node (开始更新 or a double
// click; the root "全部" stands for no category).
#include <QDialog>
#include <functional>

#include "core/category_tree.h"
#include "platform/db/mem_table.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFrm_Clt_TreeEdit1;

class TFrm_Clt_TreeList : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_TreeList(QWidget *owner = nullptr);
    ~TFrm_Clt_TreeList() override;

    // Set by the opener
    QString TableName, KeyColumn;
    bool ChooserMode = false;
    // Read by the opener
    bool Chosen = false;
    NODEDATA ChosenNode() const;

    QWidget *Panel1 = nullptr;
    QPushButton *SpBtAdd1 = nullptr, *SpBtAdd2 = nullptr, *SpBtEdit = nullptr, *SpBtDelete = nullptr;
    QPushButton *SpeedButton1 = nullptr, *SpBtClose = nullptr;
    QLabel *LB_Hint = nullptr; // choosing mode: what to do
    QTreeWidget *TreeView1 = nullptr;
    QMenu *AutoResfreshPop1 = nullptr;
    QAction *N6 = nullptr, *N4 = nullptr, *N8 = nullptr, *N9 = nullptr;
    db::MemTable FDM_Master1{QStringLiteral("FDM_Master1")};

    // Tests and callers may look at the node dialog before it runs.
    std::function<void(TFrm_Clt_TreeEdit1 &)> BeforeNodeDialog;

    void LoadTree();
    void SpBtAdd1Click();
    void SpBtAdd2Click();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click();
    void SpeedButton1Click();
    // The node the commands use: the selected one (nullptr for none).
    QTreeWidgetItem *SelectedNode() const;

signals:
    void treeLoaded();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void openNodeDialog(int mode, int parentId, const QTreeWidgetItem *node);
    bool shown_ = false;
};

// The choosing opening of a list's batch category change: true and the chosen node when one
// was chosen (the root "全部" has id -1).
bool ChooseCategory(QWidget *owner, const QString &table, const QString &keyColumn, const QString &caption,
                    NODEDATA *chosen);
