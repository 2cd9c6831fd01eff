#pragma once
// The delivery and outbound statistics report (出库明细统计, 出库汇总统计, 送货明细统计,
// 送货汇总统计) and the base of the statistics reports: conditions on two tabs, a grouping
// choice with its subtotal switch, a heading, a grouped grid from the grid layout, print /
// export / close and the pop-up menu 刷新 / 收拢 / 展开 / 表格列配置.
//
// One press of 统计, a new grouping or the switch is one run behind the wait box: the grid's
// columns are rebuilt and the statistics loaded without letting the operator in between.
#include <QDateEdit>
#include <QWidget>

#include <functional>

#include "core/grid/grid_cfg.h"
#include "platform/db/mem_table.h"
#include "printing/sale_stat.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class TFrm_AA_OneQuery;
class TFrm_Clt_SendActMail;
class TFrm_AA_TwoQuery;
namespace ui { class DataGrid; class PopupEdit; class PopupHost; }

// Cell colours of a mode (figures when not zero, zero figures grey, voided notes' rows).
void DrawSaleStatCell(int mode, const ui::DataGrid &grid, int tableRow, const QString &field, const QVariant &value,
                      ui::CellStyle &style);
// The grid columns of a mode from its layout rows: summaries, "合计" / "小计" labels on the
// first column when it has none, the month column hidden without the switch.
QVector<ui::GridColumn> SaleStatColumns(int mode, bool monthSwitch, const QVector<GridColumnCfg> &cols);

class TFrm_RE_SS_Sale1 : public QWidget
{
    Q_OBJECT
public:
    explicit TFrm_RE_SS_Sale1(QWidget *owner = nullptr);
    ~TFrm_RE_SS_Sale1() override;

    int StatMode = 0;
    QString StatWhere;
    QString GridName;
    QString ProjectMail;

    // Controls
    QTabWidget *PageControl1 = nullptr;
    QWidget *Panel7 = nullptr, *Panel1 = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QButtonGroup *RadioButtons = nullptr;
    QPushButton *SpeedButton26 = nullptr, *SpeedButton27 = nullptr, *SpeedButton3 = nullptr;
    QCheckBox *CheckBox23 = nullptr;
    QLabel *LB_Msg = nullptr;
    QPushButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpBtClose = nullptr;
    ui::DataGrid *cxGrid1 = nullptr;
    QMenu *AutoResfreshPop1 = nullptr, *PM_Print = nullptr;
    QAction *Refresh1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N6 = nullptr, *N8 = nullptr, *N5 = nullptr;
    QCheckBox *Ticks[SaleStatItemCount] = {};
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr, *DateTimePicker3 = nullptr,
              *DateTimePicker4 = nullptr;
    QLineEdit *Edit2 = nullptr, *Edit5 = nullptr, *Edit9 = nullptr, *Edit1 = nullptr, *Edit8 = nullptr;
    ui::PopupEdit *Box_KDR = nullptr, *Box_Company = nullptr, *Box_Place = nullptr, *Box_Style = nullptr,
                  *Box_Carno = nullptr, *Box_Line = nullptr, *Box_ZG = nullptr, *Box_KJ = nullptr,
                  *Box_SKR = nullptr, *Box_ZJY = nullptr, *Box_Department = nullptr, *Box_SKFS = nullptr;
    QComboBox *Box_BillState = nullptr;
    ui::PopupHost *PL_OneQuery = nullptr, *PL_TwoQuery = nullptr;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1 = nullptr;

    db::MemTable FDM_Master1{"FDM_Master1"};

    // The controls' conditions as the statement reads them.
    SaleStatInput ConditionInput() const;
    int GroupItem() const;

    // Commands
    void SpeedButton3Click();                   // 统计
    void RebuildSaleStatGrid();                 // columns, then the statistics: one run
    void RunSaleStat();                         // the statistics only (刷新)
    void SpeedButton2Click();                   // 导出
    void SpeedButton1Click();                   // 打印: the statement styles
    void PrintSaleStatement(int styleId);
    void N8Click();                             // 发送邮件: the statement e-mail (送货明细统计)
    void N6Click();                             // 刷新实际大写金额
    void N5Click();                             // 表格列配置

    // Answers the question asked before a large load (tests replace it).
    static std::function<bool(QWidget *owner, int rows)> LargeLoadQuestion;
    static int RowLimit; // SaleStatRowLimit; tests lower it
    // Shows the statement e-mail dialog modally (tests replace it to drive the dialog).
    static std::function<void(TFrm_Clt_SendActMail &)> StatementMailShown;

signals:
    void statLoaded(); // after every run, also a failed one (tests wait for it)

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

    // What a subclass report changes: its captions, grouping items and statements.
    virtual void applyMode();

private:
    void buildUi();
    void buildConditions();
    void startRun(bool rebuild);
    void setupColumns(const QVector<GridColumnCfg> &cols);
    bool checkRight(const QString &code, const QString &word);
    void closeWindow();
    void focusNext(QWidget *from);

    QList<QWidget *> enterChain_;
    bool shown_ = false;
    bool running_ = false;
};
