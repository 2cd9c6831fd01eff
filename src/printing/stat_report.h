#pragma once
// The base of the statistics reports: the condition column on the left (condition tabs, the
// grouping choice and 全勾 / 全清 / 统计), the top bar (subtotal switch, red heading, 打印 /
// 导出 / 退出), the grid and its pop-up menu 刷新 / 收拢 / 展开 / 表格列配置, Esc, Enter along
// the conditions, the window's tab, and the run: one press of 统计, a new grouping or the
// switch rebuilds the columns from the grid layout and loads the statistics behind the wait
// box without letting the operator in between.
//
// A report gives its captions, conditions and grouping items (firstShow), its columns
// (setupColumns) and its statement (prepareRun: the heading and the load run on the worker).
#include <QDateEdit>
#include <QWidget>

#include <functional>

#include "core/grid/grid_cfg.h"
#include "platform/db/mem_table.h"
#include "platform/db/result_set.h"
#include "print_engine.h"

class QAction;
class TFrm_Clt_SendActMail;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;
namespace ui { class DataGrid; class PopupEdit; class PopupHost; }

// The grid columns of a report from its layout rows: summaries under the groups only while the
// grid is grouped, "合计" / "小计" labels on the first column when it sums nothing of its own,
// the month column (by_date) of a summary hidden without the month switch, read-only cells.
QVector<ui::GridColumn> StatReportColumns(bool detailMode, bool groupSwitch, const QVector<GridColumnCfg> &cols);

// Whether the (lower-case) field name is one of `names`: the cell colourings' field sets.
bool FieldIsOneOf(const QString &field, std::initializer_list<const char *> names);

class StatReport : public QWidget
{
    Q_OBJECT
public:
    explicit StatReport(QWidget *owner = nullptr);
    ~StatReport() override;

    QString StatWhere;
    StatementPeriod StatPeriod; // the bill dates StatWhere was asked for, printed on statements
    QString GridName;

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
    QAction *Refresh1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N5 = nullptr;

    // The condition boxes' pickers (made by makePickers).
    ui::PopupHost *PL_OneQuery = nullptr, *PL_TwoQuery = nullptr;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1 = nullptr;

    db::MemTable FDM_Master1{"FDM_Master1"};

    int GroupItem() const;
    bool isRunning() const { return running_; }

    void RebuildGrid(); // columns, then the statistics: one run
    void RunQuery();    // the statistics only (刷新)
    void N5Click();     // 表格列配置

    // Shows the statement e-mail dialog modally (tests replace it to drive the dialog).
    static std::function<void(TFrm_Clt_SendActMail &)> StatementMailShown;

signals:
    void statLoaded(); // after every run, also a failed one (tests wait for it)

protected:
    // What a run loads: the heading set before it, and the load on the worker (`load` false:
    // the operator chose not to load; the grid is then emptied). The load answers "" or its
    // failure, logged with the statement; one it throws is logged by the run. A failure empties
    // the grid and is told as "数据加载失败！" with the reason.
    struct Run
    {
        QString heading;
        std::function<QString(db::ResultSet *out, bool *load)> query;
    };
    virtual void firstShow() = 0;                                   // captions, dates, first run
    virtual void setupColumns(const QVector<GridColumnCfg> &cols) = 0; // UI thread
    virtual Run prepareRun() = 0;                                   // UI thread
    virtual void afterLoad() {}                                     // UI thread, after the rows

    // Condition rows of a panel: a tick box with its value beside it, or a date range on its
    // own line below its box. Returns the tick boxes in the order of the rows.
    struct ConditionRow
    {
        const char *tick, *caption;
        QWidget *value, *value2 = nullptr;
    };
    QVector<QCheckBox *> fillConditions(QWidget *panel, const QVector<ConditionRow> &rows);
    void setGroupItems(const QStringList &items); // the grouping choice, first item checked
    // Enter moves along `chain`; in the last one it presses 统计. Down opens a pop-up box.
    void setEnterChain(const QList<QWidget *> &chain);
    QDateEdit *dateBox(const char *name, QWidget *parent) const;
    QLineEdit *textBox(const char *name, QWidget *parent, int maxLength = 100) const;
    bool checkRight(const QString &code, const QString &module, const QString &word);
    // The columns of a detail report (billstate hidden beside them for the voided rows' colour)
    // or a summary; with the switch on, grouped by `detailGroup` or, in a summary, by month.
    void setStatColumns(bool detail, const QVector<GridColumnCfg> &cols, const QString &detailGroup);
    QString firstRowMail() const; // by_e_mail of the first row shown, "" when none
    // 单据状态: 全部 / 未作废 / 已作废, 未作废 chosen.
    QComboBox *billStateBox(QWidget *parent) const;
    // Both date ranges from the first of this month to today; returns {first, today}.
    QPair<QDate, QDate> setThisMonth(QDateEdit *from1, QDateEdit *to1, QDateEdit *from2, QDateEdit *to2) const;

    // Pickers: makePickers first; a read-only drop-down box on the one- or two-column picker;
    // its pop-up lists `table` (the two-column one `fields` under `cond`, a pick also filling
    // the dependent boxes).
    static constexpr const char *kStaffPickFields = "staffid,tablecode,name,namecode,department_name";
    void makePickers();
    ui::PopupEdit *pickerBox(const char *name, QWidget *parent, bool two);
    void wireTwoPicker(ui::PopupEdit *box, const char *table, const char *key, const char *fields, const char *cond,
                       QWidget *dep1 = nullptr, QWidget *dep2 = nullptr, QWidget *dep3 = nullptr);
    void wireOnePicker(ui::PopupEdit *box, const char *table, const char *key);
    // A hidden pop-up item 发送邮件 named `name`, placed before 表格列配置.
    QAction *addMailItem(const char *name);
    // 发送邮件: right `code` (refused as `module`'s 导出), then the statement e-mail of the rows
    // shown, of statement type `actType`, proposed to `address`.
    void sendStatementMail(const QString &code, const QString &module, int actType, const QString &address);
    void closeWindow();
    void showPrintStyles(const QString &flagCond, const std::function<void(int styleId)> &print);
    QHBoxLayout *barLayout() const { return barLayout_; }

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildUi();
    void startRun(bool rebuild);
    void focusNext(QWidget *from);

    QHBoxLayout *barLayout_ = nullptr;
    QList<QWidget *> enterChain_;
    bool shown_ = false;
    bool running_ = false;
};
