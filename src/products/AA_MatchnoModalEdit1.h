#pragma once
// 编辑模板明细: the modal editor of one mix-ratio code's template lines (aa_matchnodetail) in an
// editable grid laid out by "配比编号模板1". Materials are picked in the 产品编号 cell or
// several at once with 批量选择产品 (F2); 保存 sends the changed lines in one save request.
// Closing or reconfiguring the grid with unsaved lines asks first.
#include <QDialog>

#include "core/grid/grid_cfg.h"
#include "platform/db/mem_table.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;
namespace ui { class DataGrid; class PopupHost; }

class TFrm_AA_MatchnoModalEdit1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_AA_MatchnoModalEdit1(QWidget *owner = nullptr);

    // Set by the opener
    int MatchnoId = 0;
    QString MatchnoName;
    // True after a successful save
    bool Saved = false;

    // Components
    QWidget *Panel1 = nullptr, *Panel7 = nullptr, *Panel8 = nullptr;
    QLabel *Label1 = nullptr, *LB_Hint = nullptr;
    QPushButton *SpBtAdd = nullptr, *SpBtDelete = nullptr, *SpdOperator = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn3 = nullptr;
    ui::DataGrid *cxGrid2 = nullptr;
    ui::PopupHost *PL_OneQuery = nullptr, *PL_TwoQuery = nullptr;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1 = nullptr;
    QMenu *DetailPop1 = nullptr;
    QAction *N1 = nullptr, *N3 = nullptr, *N4 = nullptr, *N5 = nullptr, *N13 = nullptr, *N11 = nullptr;
    db::MemTable FDM_Detail1{QStringLiteral("FDM_Detail1")};

    void LoadTemplate();
    void BuildTemplateColumns(const QVector<GridColumnCfg> &cols, const QStringList &remarks);
    void SaveTemplate();

    // Handlers
    void SpBtAddClick();   // also N3 新增一行
    void N4Click();        // 插入一行
    void SpBtDeleteClick(); // also N5 删除一行
    void N13Click();       // 删除全部行
    void N11Click();       // 批量选择产品 (F2)
    void N1Click();        // 表格列配置 (also LB_Hint)
    void SpdOperatorClick();
    // Opens the picker of a pop-up cell (产品编号: materials, 单位: units) under `anchor`.
    void OpenCellPicker(QWidget *anchor, int tableRow, const QString &field);

    // Lines added, changed or deleted since the load (an open cell editor is committed first).
    bool HasUnsavedLines();

signals:
    void templateLoaded();
    void saveFinished(const QString &result);

public slots:
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildUi();
    void recomputeAmount(int row);
    bool shown_ = false;
    bool closeConfirmed_ = false;
    bool recomputing_ = false;
    QWidget *cellAnchor_ = nullptr;
};
