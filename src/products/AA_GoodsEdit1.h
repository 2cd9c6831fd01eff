#pragma once
// 产品资料: adds and edits one product or material (aa_goods) with its per-project prices
// (aa_goodsprice). Opened by the product list (新增, 修改) and by the product picker's 新增. The
// product and its prices are saved together by the save engine; an empty code is numbered
// from numbering rule 1. Labels follow the captions of the product list's grid ("产品目录主项").
#include "core/families/RecordEditDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class CategoryBox;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;
struct ProductForm;
namespace ui { class DataGrid; class NumberEdit; class PopupEdit; class PopupHost; }

extern const QString GoodsGridName;       // "产品目录主项"
extern const QString GoodsPriceGridName;  // "产品目录明细1"

class TFrm_AA_GoodsEdit1 : public RecordEditDialog
{
    Q_OBJECT
public:
    explicit TFrm_AA_GoodsEdit1(QWidget *owner = nullptr);

    bool Saved = false; // true after any successful save
    int PresetGoodsFlag = 0; // 产品属性 of new records: 0 成品, 1 材料

    QWidget *GridPanel1 = nullptr;  // name, mnemonic, code, flag, model
    QTabWidget *PageControl1 = nullptr;
    QWidget *GridPanel2 = nullptr;  // page 基本信息
    QWidget *TabSheet2 = nullptr;   // page 工程价格
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    QComboBox *Box_Goodsflag = nullptr;
    CategoryBox *Box_Goodstype = nullptr;
    ui::PopupEdit *Box_Unit = nullptr;
    ui::PopupHost *PL_OneQuery = nullptr, *PL_TwoQuery = nullptr;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1 = nullptr;
    // 单价1..6 (Edit10, Edit8, Edit9, Edit11, Edit12, Edit13), 成本价, 帐面库存, 最小/最大库存
    ui::NumberEdit *Edit10 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit11 = nullptr, *Edit12 = nullptr,
                   *Edit13 = nullptr, *Edit14 = nullptr, *Edit30 = nullptr, *Edit31 = nullptr, *Edit32 = nullptr;
    QLineEdit *Edit16 = nullptr, *Edit17 = nullptr, *Edit18 = nullptr, *Edit19 = nullptr, *Edit20 = nullptr,
              *Edit21 = nullptr;
    QTextEdit *Memo1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLabel *LB_UpdateLog = nullptr;
    QLabel *Label11 = nullptr, *Label1 = nullptr; // 产品名称：, 产品编号：
    QPushButton *SpeedButton1 = nullptr, *SpeedButton3 = nullptr; // 添加(&A), 删除(&D)
    ui::DataGrid *cxGrid2 = nullptr;
    ui::BusyIndicator *AID_Price = nullptr;
    db::MemTable FDM_Detail1{QStringLiteral("FDM_Detail1")}; // the product's prices, changes logged

    // The six price boxes in price order (price, price2 .. price6).
    QList<ui::NumberEdit *> PriceEdits() const;
    ProductForm ReadForm() const;

    void SpeedButton1Click(); // a new price row, then the project picker
    void SpeedButton3Click(); // deletes the current price row after a question
    void OpenProjectPicker(); // for the current price row
    void LoadPrices();        // the prices of RecordId, on a worker

signals:
    void pricesLoaded();

protected:
    QWidget *NameEdit() const override;
    void FillControls(int mode) override;
    bool ValidateSave(int saveKind) override;
    WriteJob PrepareWrite(int saveKind) override;
    QList<QWidget *> LabelContainers() const override;
    void StartShowLoads() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildUi();
    QWidget *buildPricePage();
    int priceLoads_ = 0; // the last price load started; earlier ones are dropped
};
