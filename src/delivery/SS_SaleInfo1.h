#pragma once
// The delivery-note entry frame: one delivery note typed, shown and changed in labelled
// inputs, docked in a bill host window. A new-bill host gets a fresh proposal after every
// save; an edit host shows one stored note and closes after its save. The figures, the save
// preparation, the request and the copy rules live in delivery/logic; the frame wires its
// inputs to them.
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include "bill_frame.h"
#include "platform/ui/number_edit.h"
#include "delivery/logic/sale_copy.h"
#include "delivery/logic/sale_figures.h"
#include "delivery/logic/sale_save_request.h"
#include "platform/db/mem_table.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;
namespace ui { class BusyIndicator; class PopupEdit; class PopupHost; }

class TFrm_SS_SaleInfo1 : public BillEntryFrame
{
    Q_OBJECT
public:
    explicit TFrm_SS_SaleInfo1(QWidget *owner = nullptr);
    ~TFrm_SS_SaleInfo1() override;

    void InitBill() override { InitSaleBill(TakeSaleCopySource()); }
    // The whole note without scrolling, rows at their compact height.
    QSize sizeHint() const override;

    // Components
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *Panel1 = nullptr, *GridPanel1 = nullptr, *PanelBottom = nullptr;
    QLabel *LB_BillTitle = nullptr, *LB_RightMsg = nullptr, *LB_GoodsItem = nullptr, *LB_FixedHint = nullptr;
    QLabel *Label1 = nullptr, *Label23 = nullptr, *Label30 = nullptr, *Label29 = nullptr;
    ui::BusyIndicator *AID_Label = nullptr, *AID_Cmmon = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QLineEdit *Edit1 = nullptr, *EditOP = nullptr, *Edit5 = nullptr;
    ui::PopupEdit *Box_Company = nullptr, *Box_Place = nullptr, *Box_Style = nullptr, *Box_Goods = nullptr,
                  *Box_Grade = nullptr, *Box_Slumps = nullptr, *Box_Macthno = nullptr, *Box_Stone = nullptr,
                  *Box_Cement = nullptr, *Box_Carno = nullptr, *Box_ZJY = nullptr, *Box_Line = nullptr,
                  *Box_Department = nullptr, *Box_ZG = nullptr, *Box_KJ = nullptr, *Box_SKR = nullptr,
                  *Box_SKFS = nullptr;
    ui::NumberEdit *Edit3 = nullptr, *Edit4 = nullptr, *Edit41 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr;
    QLineEdit *Edit11 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr, *Edit6 = nullptr;
    QDateTimeEdit *Edit_D1 = nullptr, *Edit_D2 = nullptr, *Edit_D3 = nullptr, *Edit_D4 = nullptr,
                  *Edit_D5 = nullptr;
    QCheckBox *CheckBox2 = nullptr; // 实时时间
    ui::NumberEdit *Edit_Price = nullptr, *Edit_FAmt = nullptr;
    QLineEdit *Edit_CnAmt = nullptr;
    QComboBox *Edit2 = nullptr; // 备注
    QComboBox *BoxPrintStyle = nullptr;
    QCheckBox *CheckBox1 = nullptr; // 打印单据
    QPushButton *BitBtn4 = nullptr, *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
    QTimer Start_FH_Time;

    db::MemTable FDM_Master1{"FDM_Master1"}, FDM_Detail1{"FDM_Detail1"}, FDM_Detail2{"FDM_Detail2"},
        FDM_DefaultData{"FDM_DefaultData"}, FDM_CopyData_M{"FDM_CopyData_M"}, FDM_CopyData_D{"FDM_CopyData_D"},
        FDM_DefaultMatchno{"FDM_DefaultMatchno"};

    // Members
    int LastSavedBillId = 0;
    double TotalAmt = 0, TotalCostAmt = 0, TotalProfit = 0, FTotalAmt = 0, FTotalCostAmt = 0, FTotalProfit = 0;
    bool InputReady = false;
    QStringList LabelNames, LabelCaptions;

    // Starts a new note, copying `copy` when it names one, or shows the opened note (which
    // never takes a copy).
    void InitSaleBill(const SaleCopySource &copy = {});
    // Reads the stored note (billId > 0) or a new note's code, print styles and copy, then the
    // lines and remarks, and fills the window.
    void LoadSaleInit(int billId, const SaleCopySource &copy);
    void FillSaleBill();
    void FillNewSaleBill(const QString &billCode, const QVector<PrintStyleChoice> &styles);
    void ApplyCopiedSaleHeader();
    void ApplyCopiedSaleDetails();
    void FillRemarkList(const db::MemTable &remarks);

    void BitBtn1Click(); // 保存
    void BitBtn2Click(); // 复制一单
    void BitBtn3Click(); // 退出
    void BitBtn4Click(); // 新单
    void LB_FixedHintClick();
    void PrepareSaleSave();
    // The first half of PrepareSaleSave: checks, lines and totals; false after a refusal.
    bool PrepareSaleSaveInput(SaleSaveInput &in);
    void PrintSavedSale();

    void StoreLabelCaptions(QWidget *panel);
    void RestoreLabelCaptions(QWidget *panel);
    void LoadLabelCaptions();

    // The header inputs as values, and the other way round.
    SaleHeaderValues headerValues() const;
    void showHeader(const SaleHeaderValues &h);

    // The input that Enter on `from` moves to (nullptr when `from` is not in the chain).
    QWidget *nextInChain(QWidget *from) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildLayout();
    void fitRows();
    void fitCapitalWords();
    void connectInputs();
    void wirePickers();
    void setupBox(ui::PopupEdit *box, bool twoColumn);
    void writeFigures(unsigned changed);
    void readFigureEdits();
    void onFigureEdit(ui::NumberEdit *edit);
    void projectPickClosed();
    void applyProjectBoxMode();
    void focusFirstInput();
    void initStepDone();
    QString chainInputValue(const QWidget *w) const override;
    const QWidget *saveButton() const override;

    SaleFigures fig_;
    bool writing_ = false;
    bool companyPopupOpen_ = false;
    static constexpr int CompactRowHeight = 30, ComfortableRowHeight = 38;
    int rowHeight_ = CompactRowHeight;
    QVector<int> inputRows_; // grid rows of the inputs (the others are title and spacers)
    int initSteps_ = 0;      // steps of the running initialisation
};

// Empty date-time box value: shown blank, saved as no value.
bool DateTimeBoxEmpty(const QDateTimeEdit *box);
void ClearDateTimeBox(QDateTimeEdit *box);
