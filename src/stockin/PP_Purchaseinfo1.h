#pragma once
// The stock-in entry frame: one stock-in bill (材料入库单) typed, shown and changed, a header of
// labelled inputs above a grid of lines laid out by "入库查询明细1", docked in a bill host
// window. A new-bill host gets a fresh proposal after every save; an edit host shows one
// stored bill and closes after its save. The checks, amounts and request live in
// stockin/logic; the frame wires its inputs to them.
#include <QVector>

#include "core/grid/grid_cfg.h"
#include "delivery/bill_frame.h"
#include "platform/db/mem_table.h"
#include "stockin/logic/purchase_save.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;
namespace ui { class BusyIndicator; class DataGrid; class PopupEdit; class PopupHost; }

class TFrm_PP_Purchaseinfo1 : public BillEntryFrame
{
    Q_OBJECT
public:
    explicit TFrm_PP_Purchaseinfo1(QWidget *owner = nullptr);
    ~TFrm_PP_Purchaseinfo1() override;

    void InitBill() override { InitPurchaseBill(); }

    // Components
    QWidget *GridPanel1 = nullptr, *Panel2 = nullptr, *PanelBottom = nullptr;
    QLabel *LB_BillTitle = nullptr, *Label1 = nullptr, *Label23 = nullptr, *Label30 = nullptr, *Label29 = nullptr;
    ui::BusyIndicator *AID_Label = nullptr, *AID_Cmmon = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QLineEdit *Edit1 = nullptr, *EditOP = nullptr, *Edit5 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    ui::PopupEdit *Box_Company = nullptr, *Box_ZG = nullptr, *Box_KJ = nullptr, *Box_SKR = nullptr,
                  *Box_YWY = nullptr, *Box_Department = nullptr, *Box_SKFS = nullptr;
    QComboBox *Edit2 = nullptr; // 备注
    QPushButton *SpBtAdd = nullptr, *SpBtDelete = nullptr, *SpdOperator = nullptr;
    ui::DataGrid *cxGrid2 = nullptr;
    QMenu *DetailPop1 = nullptr;
    QAction *N1 = nullptr, *N12 = nullptr, *N3 = nullptr, *N4 = nullptr, *N5 = nullptr, *N13 = nullptr,
            *N11 = nullptr, *N7 = nullptr, *N8 = nullptr;
    QComboBox *BoxPrintStyle = nullptr;
    QCheckBox *CheckBox1 = nullptr; // 打印单据
    QPushButton *BitBtn4 = nullptr, *BitBtn1 = nullptr, *BitBtn3 = nullptr;

    db::MemTable FDM_Master1{"FDM_Master1"}, FDM_Detail1{"FDM_Detail1"}, FDM_CopyData_M{"FDM_CopyData_M"},
        FDM_CopyData_D{"FDM_CopyData_D"};

    double TotalQty = 0, TotalAmt = 0;

    void InitPurchaseBill();
    // The stored bill (billId > 0) or a new one copying the bill copyId's header and the bill
    // copyLinesId's lines (0: none).
    void LoadPurchaseInit(int billId, int copyId, int copyLinesId);
    // Rebuilds the columns after a changed configuration; the lines on screen stay.
    void ReloadPurchaseColumns();
    void FillPurchaseBill();
    void FillNewPurchaseBill(const QString &billCode, const QVector<PrintStyleChoice> &styles);
    void ApplyCopiedPurchaseHeader();
    void ApplyCopiedPurchaseDetails();
    void ApplyGridCfg(const QVector<GridColumnCfg> &cols, const QStringList &lineRemarks);
    void LoadPurchaseLabels();

    void BitBtn1Click(); // 保存
    void BitBtn3Click(); // 退出
    void BitBtn4Click(); // 新单
    void SavePurchaseBill();
    void PrintSavedPurchase();
    void SpBtAddClick();    // also N3
    void N4Click();         // 插入一行
    void SpBtDeleteClick(); // also N5
    void N13Click();        // 删除全部行
    void N11Click();        // 批量选择产品 (F2)
    void N1Click();         // 表格列配置
    void N7Click();         // 导出明细到文件
    void N8Click();         // 导出付款信息到粘贴板
    void OpenCellPicker(QWidget *anchor, int tableRow, const QString &field);

    // The header inputs as values.
    PurchaseHeaderValues headerValues() const;
    QWidget *nextInChain(QWidget *from) const override;

signals:
    void saveFinished(const QString &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The header inputs and every value of every line.
    QStringList inputSnapshot() const override;
    const QWidget *saveButton() const override;
    void commitPendingInput() override;
    void workersIdle() override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildLayout();
    void buildLines(QWidget *parent);
    void wirePickers();
    void lockLines(bool locked);
    bool initPending_ = false; // an initialisation runs: its end marks the inputs as pristine
    QWidget *cellAnchor_ = nullptr;
};
