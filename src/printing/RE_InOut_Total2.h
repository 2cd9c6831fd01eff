#pragma once
// The stock summary (库存汇总统计): per raw material the opening, stock-in, stock-out and
// closing quantities and amounts of a date range, in a banded grid (产品, 期初, 本期 with its
// sub-bands, 期末), with date presets, a material search, the filter that hides materials
// without movement and subtotals by category. On the statistics-report base.
#include <QDate>

#include "printing/stat_report.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
namespace ui { struct CellStyle; struct GridBand; class DataGrid; }

// Cell colours: opening and closing figures when not zero, zero figures grey.
void DrawStockSummaryCell(const ui::DataGrid &grid, int tableRow, const QString &field, const QVariant &value,
                          ui::CellStyle &style);

// The layout rows in band order (a band's columns together, root bands in the order the rows
// first name them; under 本期 the sub-band 入库 and the other one), with the bands: s_bycolname
// empty → 产品, 期初 / 本期 / 期末 → a band of that caption, 本期's columns in a sub-band by
// d_groupfooterformat ("入库", or the caption of the first row of the other one); a column
// naming none of them comes last, under no band.
struct StockSummaryLayout
{
    QVector<GridColumnCfg> cols;
    QVector<ui::GridBand> bands;
};
StockSummaryLayout StockSummaryBands(const QVector<GridColumnCfg> &cols);

class TFrm_RE_InOut_Total2 : public StatReport
{
    Q_OBJECT
public:
    explicit TFrm_RE_InOut_Total2(QWidget *owner = nullptr);

    QString BeginDateText, EndDateText;
    QString DateField = QStringLiteral("billdate");
    QString GoodsWhere, MoveWhere;

    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox6 = nullptr, *CB_Filter = nullptr;
    QLineEdit *Edit3 = nullptr;
    QPushButton *SpdSelDate = nullptr;
    QMenu *PM_SelDate = nullptr;

    void SpeedButton3Click(); // 统计: captures the conditions, rebuilds, queries
    void SpeedButton2Click(); // 导出
    void CB_FilterClick();
    void SelectDatePreset(const QString &preset); // 今日 .. 去年, then 统计

protected:
    void firstShow() override;
    void setupColumns(const QVector<GridColumnCfg> &cols) override;
    Run prepareRun() override;

private:
    void buildConditions();
    void captureConditions(bool withSearch);
};
