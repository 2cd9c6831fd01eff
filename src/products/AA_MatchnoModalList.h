#pragma once
// 配比编号模板: the mix-ratio codes in use on the left, the read-only template lines of the
// selected code on the right (laid out by "配比编号模板1"); 编辑模板明细 opens the editor of the
// selected code and reloads its lines after a save. A simple modal list with a chooser.
#include "core/families/SimpleModalList.h"

class QLabel;
class QMenu;
class QTabWidget;
class QTreeWidget;
class TFrm_AA_MatchnoModalEdit1;
namespace ui { class BusyIndicator; }

class TFrm_AA_MatchnoModalList : public SimpleModalList
{
    Q_OBJECT
public:
    explicit TFrm_AA_MatchnoModalList(QWidget *owner = nullptr);

    QTabWidget *PageControl1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    ui::BusyIndicator *AID_Tree = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *SpeedButton3 = nullptr;
    QMenu *PopupMenu1 = nullptr;

    QString BaseCond = QStringLiteral("1=1");
    QString ListCond;

    void LoadCodes();
    void BuildListColumns();
    void LoadLines();
    void TreeView1Click();
    void SpeedButton3Click();

    // Tests: runs the editor instead of exec().
    std::function<void(TFrm_AA_MatchnoModalEdit1 &)> RunEditor;

signals:
    void codesLoaded();

protected:
    void OpenEditor(int) override {}
    void showEvent(QShowEvent *e) override;

private:
    bool firstShow_ = true;
};
