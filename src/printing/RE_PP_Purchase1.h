#pragma once
// The stock-in statistics (入库明细统计, 入库汇总统计): the conditions, grouping items and
// statements of its two modes on the statistics-report base; the detail mode prints the
// stock-in statement.
#include "printing/purchase_stat.h"
#include "printing/stat_report.h"

class QComboBox;
class QCheckBox;
namespace ui { class PopupEdit; class PopupHost; struct CellStyle; class DataGrid; }

// Cell colours of a mode: figures when not zero, zero figures grey, voided bills' rows.
void DrawPurchaseStatCell(int mode, const ui::DataGrid &grid, int tableRow, const QString &field,
                          const QVariant &value, ui::CellStyle &style);

class TFrm_RE_PP_Purchase1 : public StatReport
{
    Q_OBJECT
public:
    explicit TFrm_RE_PP_Purchase1(QWidget *owner = nullptr);

    int StatMode = 0;
    QString ProviderMail; // e-mail of the supplier on the first row of the last detail result

    QCheckBox *Ticks[PurchaseStatItemCount] = {};
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr, *DateTimePicker3 = nullptr,
              *DateTimePicker4 = nullptr;
    QLineEdit *Edit2 = nullptr, *Edit5 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit1 = nullptr,
              *Edit8 = nullptr;
    ui::PopupEdit *Box_KDR = nullptr, *Box_Company = nullptr, *Box_ZG = nullptr, *Box_KJ = nullptr,
                  *Box_SKR = nullptr, *Box_YWY = nullptr, *Box_Department = nullptr, *Box_SKFS = nullptr;
    QComboBox *Box_BillState = nullptr;

    PurchaseStatInput ConditionInput() const;

    void SpeedButton3Click(); // 统计
    void SpeedButton2Click(); // 导出
    void SpeedButton1Click(); // 打印: the stock-in statement styles
    void PrintPurchaseStatement(int styleId);
    void N6Click(); // 发送邮件: the stock-in statement e-mail (入库明细统计)

    QAction *N6 = nullptr;

protected:
    void firstShow() override;
    void setupColumns(const QVector<GridColumnCfg> &cols) override;
    Run prepareRun() override;
    void afterLoad() override;

private:
    void buildConditions();
};
