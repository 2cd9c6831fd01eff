#pragma once
// The delivery and outbound statistics report (出库明细统计, 出库汇总统计, 送货明细统计,
// 送货汇总统计): the conditions, grouping items and statements of its four modes on the
// statistics-report base.
#include <functional>

#include "printing/sale_stat.h"
#include "printing/stat_report.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;
namespace ui { class DataGrid; class PopupEdit; class PopupHost; }

// Cell colours of a mode (figures when not zero, zero figures grey, voided notes' rows).
void DrawSaleStatCell(int mode, const ui::DataGrid &grid, int tableRow, const QString &field, const QVariant &value,
                      ui::CellStyle &style);
// The grid columns of a mode from its layout rows: summaries, "合计" / "小计" labels on the
// first column when it has none, the month column hidden without the switch.
QVector<ui::GridColumn> SaleStatColumns(int mode, bool monthSwitch, const QVector<GridColumnCfg> &cols);

class TFrm_RE_SS_Sale1 : public StatReport
{
    Q_OBJECT
public:
    explicit TFrm_RE_SS_Sale1(QWidget *owner = nullptr);

    int StatMode = 0;
    QString ProjectMail;

    // Controls
    QAction *N6 = nullptr, *N8 = nullptr;
    QCheckBox *Ticks[SaleStatItemCount] = {};
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr, *DateTimePicker3 = nullptr,
              *DateTimePicker4 = nullptr;
    QLineEdit *Edit2 = nullptr, *Edit5 = nullptr, *Edit9 = nullptr, *Edit1 = nullptr, *Edit8 = nullptr;
    ui::PopupEdit *Box_KDR = nullptr, *Box_Company = nullptr, *Box_Place = nullptr, *Box_Style = nullptr,
                  *Box_Carno = nullptr, *Box_Line = nullptr, *Box_ZG = nullptr, *Box_KJ = nullptr,
                  *Box_SKR = nullptr, *Box_ZJY = nullptr, *Box_Department = nullptr, *Box_SKFS = nullptr;
    QComboBox *Box_BillState = nullptr;

    // The controls' conditions as the statement reads them.
    SaleStatInput ConditionInput() const;

    // Commands
    void SpeedButton3Click();                   // 统计
    void RebuildSaleStatGrid() { RebuildGrid(); } // columns, then the statistics: one run
    void RunSaleStat() { RunQuery(); }          // the statistics only (刷新)
    void SpeedButton2Click();                   // 导出
    void SpeedButton1Click();                   // 打印: the statement styles
    void PrintSaleStatement(int styleId);
    void N8Click();                             // 发送邮件: the statement e-mail (送货明细统计)
    void N6Click();                             // 刷新实际大写金额

    // Answers the question asked before a large load (tests replace it).
    static std::function<bool(QWidget *owner, int rows)> LargeLoadQuestion;
    static int RowLimit; // SaleStatRowLimit; tests lower it

protected:
    void firstShow() override;
    void setupColumns(const QVector<GridColumnCfg> &cols) override;
    Run prepareRun() override;
    void afterLoad() override;

private:
    void buildConditions();
    bool checkModeRight(const QString &code, const QString &word);
};
