#pragma once
// Simple modal list: one grid over a whole table (no paging, no search), loaded on a worker
// behind the wait box; 新增/修改 open the record's edit dialog, which copies the saved row
// back; 删除 deletes the ticked rows on a worker and lists the failed ones; 刷新 (F5) reloads;
// 导出数据 exports the grid. Vehicles, the system dictionary and departments are members.
//
// A member gives its table, columns and rights, and opens its dialog:
//
//   class TFrm_AA_CarList : public SimpleModalList {
//   public:
//       explicit TFrm_AA_CarList(QWidget *owner = nullptr) : SimpleModalList(listConfig(), owner) {}
//   protected:
//       void OpenEditor(int editMode) override {
//           TFrm_AA_CarEdit1 dlg(this);
//           PrepareEditor(dlg, editMode);
//           dlg.exec();
//       }
//   };
//   listConfig(): caption "车辆目录", table "aa_carno", key "carnoid", order "name asc", the
//   columns (ui::GridColumn: field, caption, width, editor), module word "车辆目录", the rights
//   "0100203".."0100206", fitToScreen/minSize as the window asks.
// A list with a chooser on its left (the dictionary's tree) puts it in SidePanel and calls
// SetListSource() before RefreshList() when the choice changes.
#include <QDialog>
#include <QVector>

#include "platform/db/mem_table.h"
#include "platform/ui/grid/grid_types.h"

class QAction;
class QMenu;
class QPushButton;
class QSplitter;
class RecordEditDialog;
namespace ui { class DataGrid; }

struct SimpleListConfig
{
    QString caption;
    QString table;
    QString keyColumn;
    QString listFields = QStringLiteral("*");
    QString listOrder;
    QString listCond;               // "" lists every row
    QVector<ui::GridColumn> columns;
    QString moduleWord;             // module in the refusal texts
    QString rightAdd, rightEdit, rightDelete, rightExport;
    QString deleteQuestion = QStringLiteral("是否确定删除？");
    bool fitToScreen = false;       // three quarters of the main window's client area at show
    bool minSize = false;           // at least 835 x 500
    QSize designSize = QSize(728, 542);
    bool columnsShareWidth = true;  // the columns fill the grid's width between them
};

// A fixed column of a simple list (header centred, read-only).
ui::GridColumn ListColumn(const QString &field, const QString &caption, int width,
                          ui::EditorKind editor = ui::EditorKind::Text);

class SimpleModalList : public QDialog
{
    Q_OBJECT
public:
    explicit SimpleModalList(const SimpleListConfig &config, QWidget *owner = nullptr);

    const SimpleListConfig &config() const { return cfg_; }

    QWidget *Panel2 = nullptr;      // top bar
    QWidget *SidePanel = nullptr;   // left of the grid, hidden unless a member fills it
    QSplitter *Splitter1 = nullptr;
    QPushButton *SpBtAdd = nullptr, *SpBtEdit = nullptr, *SpBtDelete = nullptr, *SpBtClose = nullptr;
    ui::DataGrid *cxGrid1 = nullptr;
    QMenu *AutoResfreshPop1 = nullptr;
    QAction *N6 = nullptr, *N8 = nullptr;
    db::MemTable FDM_Master1{QStringLiteral("FDM_Master1")};

    void RefreshList();
    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N8Click();

signals:
    void listLoaded();
    void batchFinished();

protected:
    virtual void OpenEditor(int editMode) = 0;
    void PrepareEditor(RecordEditDialog &dialog, int editMode);
    // Changes what the list shows (the key field of the grid follows).
    void SetListSource(const QString &table, const QString &keyColumn, const QString &condition);
    bool CheckRight(const QString &code, const QString &word) const;
    bool ListEmpty() const { return FDM_Master1.rowCount() == 0; }

    void setVisible(bool visible) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    SimpleListConfig cfg_;
    bool shown_ = false;
    bool fitted_ = false;
};
