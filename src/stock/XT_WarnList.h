#pragma once
// The stock-warning list (库存提醒): every material in use with its book and actual stock,
// grouped by how it stands against its limits, with the deviation, coloured cells, a search,
// export and the switch that opens the list after each login. A simple modal list whose
// columns come from the grid layout "库存提醒主项".
#include "core/families/SimpleModalList.h"
#include "core/grid/grid_cfg.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
namespace ui { struct CellStyle; }

// Cell colours: the stock types green / red / pink, the deviations on orange, the stocks on the
// colour of their types, zero stocks, limits and prices grey.
void DrawStockWarnCell(const ui::DataGrid &grid, int tableRow, const QString &field, const QVariant &value,
                       ui::CellStyle &style);

// Writes warntype (1 ticked, 0 not) to config.ini section Other and into WarnType.
bool SaveWarnType(bool on);

class TFrm_XT_WarnList : public SimpleModalList
{
    Q_OBJECT
public:
    explicit TFrm_XT_WarnList(QWidget *owner = nullptr);

    QString GridName = QStringLiteral("库存提醒主项");
    QLineEdit *Edit1 = nullptr;
    QPushButton *SpeedButton28 = nullptr, *SpeedButton2 = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QButtonGroup *RadioButtons = nullptr;
    QCheckBox *CheckBox23 = nullptr, *CheckBox1 = nullptr;
    QAction *N5 = nullptr; // 表格列配置

    void RebuildWarnGrid();     // columns from the layout, then the list
    void RunWarnQuery();        // the list with the current search
    void CheckBox1Click();
    void SpeedButton2Click(); // 导出 (right 0102406)

signals:
    void gridRebuilt();

protected:
    void OpenEditor(int) override {}
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void applyColumns(const QVector<GridColumnCfg> &cols);
    bool shown_ = false;
};
