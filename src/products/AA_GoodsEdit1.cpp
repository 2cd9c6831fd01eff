/*
 * Edits a product together with its prices per project: the boxes hold the product's own row,
 * while the price grid works directly on the in-memory table FDM_Detail1. Showing starts two
 * loads, the category tree and the prices, and each reports its outcome through NoteLoad. On a
 * save ValidateSave settles pending grid edits and clamps the figures, then PrepareWrite packs
 * form and price table into one JSON request whose job writes it and reads the row back. Price
 * rows added or deleted in the grid therefore reach the database only with the product's save.
 */
#include "AA_GoodsEdit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/families/CategoryBox.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/text_routines.h"
#include "goods_save_request.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/number_edit.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"
#include "save/save_request.h"

const QString GoodsGridName = QStringLiteral("产品目录主项");
const QString GoodsPriceGridName = QStringLiteral("产品目录明细1");

namespace {
constexpr int kRemarkLimit = 255;
const QString kPriceCaption = QStringLiteral("客户价格");
} // namespace

TFrm_AA_GoodsEdit1::TFrm_AA_GoodsEdit1(QWidget *owner) : RecordEditDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_GoodsEdit1"));
    setWindowTitle(QStringLiteral("产品资料"));
    Setup({QStringLiteral("goodsid"), GoodsListFrom, GoodsListFields, QStringLiteral("0100903"),
           QStringLiteral("0100904"), GoodsGridName});
    ShowHeader(QStringLiteral(":/shell/goods.svg"), QStringLiteral("产品资料"),
               QStringLiteral("产品名称必填；产品编号为空时，保存新增由系统自动编号"));
    buildUi();
    setFixedSize(844, 530);
    // An empty result is a success and "no" means there was nothing to write; both count as saved.
    // Any other text is a failure and leaves Saved as it was, so an earlier success in the same
    // dialog still stands.
    connect(this, &RecordEditDialog::saveFinished, this, [this](const QString &r) {
        if (r.isEmpty() || r == QLatin1String("no"))
            Saved = true;
    });
}

// Builds the header boxes, then the page of basic data and the page of project prices. The order
// of the pages matters, since eventFilter brings the basic page forward by its index 0.
void TFrm_AA_GoodsEdit1::buildUi()
{
    QVBoxLayout *lay = BodyLayout();

    GridPanel1 = new QWidget(Body);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    QGridLayout *top = EditorGrid(GridPanel1, 18, 12, 18, 6, 8);
    Edit1 = EditorLineEdit(QStringLiteral("Edit1"), 200, GridPanel1);
    MarkRequired(Edit1);
    Edit2 = EditorLineEdit(QStringLiteral("Edit2"), 200, GridPanel1);
    Edit3 = EditorLineEdit(QStringLiteral("Edit3"), 50, GridPanel1);
    Edit3->setToolTip(QStringLiteral("产品编号为空，保存新增时系统自动编号"));
    Edit3->setPlaceholderText(QStringLiteral("为空时系统自动编号"));
    Edit4 = EditorLineEdit(QStringLiteral("Edit4"), 100, GridPanel1);
    Box_Goodsflag = new QComboBox(GridPanel1);
    Box_Goodsflag->setObjectName(QStringLiteral("Box_Goodsflag"));
    MarkRequired(Box_Goodsflag);
    Label11 = EditorLabel(QStringLiteral("产品名称："), QStringLiteral("Label11"), GridPanel1);
    MarkRequired(Label11);
    Label1 = EditorLabel(QStringLiteral("产品编号："), QStringLiteral("Label1"), GridPanel1);
    MarkRequired(Label1);
    auto *label3 = EditorLabel(QStringLiteral("产品属性："), QStringLiteral("Label3"), GridPanel1);
    MarkRequired(label3);
    top->addWidget(Label11, 0, 0);
    top->addWidget(Edit1, 0, 1, 1, 3);
    top->addWidget(EditorLabel(QStringLiteral("助记码："), GridPanel1), 0, 4);
    top->addWidget(Edit2, 0, 5);
    top->addWidget(Label1, 1, 0);
    top->addWidget(Edit3, 1, 1);
    top->addWidget(label3, 1, 2);
    top->addWidget(Box_Goodsflag, 1, 3);
    top->addWidget(EditorLabel(QStringLiteral("规格型号："), GridPanel1), 1, 4);
    top->addWidget(Edit4, 1, 5);
    // The flag needs only its two words.
    Box_Goodsflag->setFixedWidth(96);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(5, 1);
    lay->addWidget(GridPanel1);

    PageControl1 = EditorPages(Body);
    GridPanel2 = new QWidget;
    GridPanel2->setObjectName(QStringLiteral("GridPanel2"));
    QGridLayout *g = EditorGrid(GridPanel2, 12, 10, 12, 8, 6);

    Box_Goodstype = new CategoryBox(GridPanel2);
    Box_Goodstype->setObjectName(QStringLiteral("Box_Goodstype"));
    Box_Goodstype->setMinimumHeight(26);
    // The boxes of three columns are too narrow for the hint: it is the tool tip.
    Box_Goodstype->setToolTip(Box_Goodstype->placeholderText());
    Box_Goodstype->setPlaceholderText(QString());
    Box_Unit = new ui::PopupEdit(GridPanel2);
    Box_Unit->setObjectName(QStringLiteral("Box_Unit"));
    Box_Unit->setReadOnly(true);
    Box_Unit->setToolTip(QStringLiteral("下拉选择或双击删除"));
    PL_OneQuery = new ui::PopupHost(this);
    PL_OneQuery->setObjectName(QStringLiteral("PL_OneQuery"));
    Frm_AA_OneQuery1 = new TFrm_AA_OneQuery;
    Frm_AA_OneQuery1->setObjectName(QStringLiteral("Frm_AA_OneQuery1"));
    PL_OneQuery->setContent(Frm_AA_OneQuery1);
    Box_Unit->setPopupHost(PL_OneQuery);
    MakeDropDownBox(Box_Unit);

    // Kind 1 is used for the prices and the cost, kind 0 for the three stock figures; the kind
    // picks the display format only.
    auto number = [this](const char *name, int kind) {
        auto *e = new ui::NumberEdit(GridPanel2);
        e->setObjectName(QString::fromLatin1(name));
        e->setDisplayFormat(NumberDisplayFormat(kind));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return e;
    };
    // The first price is in Edit10, ahead of Edit8 and Edit9. PriceEdits repeats this order, so a
    // box moved here has to move there too.
    Edit10 = number("Edit10", 1);
    Edit8 = number("Edit8", 1);
    Edit9 = number("Edit9", 1);
    Edit11 = number("Edit11", 1);
    Edit12 = number("Edit12", 1);
    Edit13 = number("Edit13", 1);
    Edit14 = number("Edit14", 1);
    Edit14->setStyleSheet(QStringLiteral("font-weight: bold; color: #ff359a;")); // 0x9A35FF
    Edit30 = number("Edit30", 0);
    // The book stock is shown but not entered: ReadForm leaves this box out. With click focus
    // only, Tab passes over it while its text can still be selected with the mouse.
    Edit30->setReadOnly(true);
    Edit30->setFocusPolicy(Qt::ClickFocus);
    Edit31 = number("Edit31", 0);
    Edit32 = number("Edit32", 0);
    Edit16 = EditorLineEdit(QStringLiteral("Edit16"), 50, GridPanel2);
    Edit17 = EditorLineEdit(QStringLiteral("Edit17"), 50, GridPanel2);
    Edit18 = EditorLineEdit(QStringLiteral("Edit18"), 50, GridPanel2);
    Edit19 = EditorLineEdit(QStringLiteral("Edit19"), 50, GridPanel2);
    Edit20 = EditorLineEdit(QStringLiteral("Edit20"), 50, GridPanel2);
    Edit21 = EditorLineEdit(QStringLiteral("Edit21"), 50, GridPanel2);
    Memo1 = EditorMemo(64, kRemarkLimit, GridPanel2); // the column holds 255 characters
    CheckBox1 = new QCheckBox(QStringLiteral("停用标志"), GridPanel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    LB_UpdateLog = EditorUpdateLog(GridPanel2);

    int row = AddEditorCells(g, GridPanel2,
                             {
                                 {{"类别：", Box_Goodstype}, {"单位：", Box_Unit}, {"单价1：", Edit10}},
                                 {{"单价2：", Edit8}, {"单价3：", Edit9}, {"单价4：", Edit11}},
                                 {{"单价5：", Edit12}, {"单价6：", Edit13}, {"成本价：", Edit14}},
                                 {{"帐面库存：", Edit30}, {"最小库存：", Edit31}, {"最大库存：", Edit32}},
                                 {{"自定义1：", Edit16}, {"自定义2：", Edit17}, {"自定义3：", Edit18}},
                                 {{"自定义4：", Edit19}, {"自定义5：", Edit20}, {"自定义6：", Edit21}},
                             });
    AddEditorMemoRow(g, row, Memo1, 5);
    ++row;
    g->addWidget(CheckBox1, row, 1);
    g->addWidget(LB_UpdateLog, row, 3, 1, 3);
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);
    g->setRowStretch(row + 1, 1);
    PageControl1->addTab(GridPanel2, QStringLiteral("基本信息"));
    PageControl1->addTab(buildPricePage(), QStringLiteral("工程价格"));

    AddEditorPages(lay, PageControl1);

    SetEnterOrder({Edit1, Edit2, Edit3, Box_Goodsflag, Edit4, Box_Goodstype, Box_Unit, Edit10, Edit8, Edit9, Edit11,
                   Edit12, Edit13, Edit14, Edit30, Edit31, Edit32, Edit16, Edit17, Edit18, Edit19, Edit20, Edit21});
    // The name is stored as typed (no upper-casing for products).
    BindNameAndMnemonic(Edit1, Edit2, false);
    connect(Box_Goodstype, &CategoryBox::chosen, this, [this] { Box_Unit->setFocus(); });
    // The picker is set up each time the drop-down opens, with the unit table as its source and
    // Box_Unit as the box it serves.
    connect(Box_Unit, &ui::PopupEdit::initPopup, this, [this] {
        ShowOneQuery(Frm_AA_OneQuery1, 0, nullptr, nullptr, QString(), PL_OneQuery, Box_Unit,
                     QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("*"),
                     QStringLiteral("unitid"), QString());
    });
}

// Edit4 is the last header box in the Enter order and the next one, Box_Goodstype, sits on the
// first page. If the price page were in front, the focus would go to a box that is not visible, so
// the page is switched before the base class handles the key.
bool TFrm_AA_GoodsEdit1::eventFilter(QObject *o, QEvent *e)
{
    // Enter from the header onto the page: 基本信息 comes forward first.
    if (o == Edit4 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            PageControl1->setCurrentIndex(0);
    }
    return RecordEditDialog::eventFilter(o, e);
}

QWidget *TFrm_AA_GoodsEdit1::buildPricePage()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *v = new QVBoxLayout(TabSheet2);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);
    auto *bar = new QHBoxLayout;
    SpeedButton1 = new QPushButton(QStringLiteral("添加(&A)"), TabSheet2);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton3 = new QPushButton(QStringLiteral("删除(&D)"), TabSheet2);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    for (QPushButton *b : {SpeedButton1, SpeedButton3}) {
        b->setMinimumWidth(88);
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    auto *hint = new QLabel(QStringLiteral("双击客户名称选择工程；单价为该工程使用“工程价格”时开单建议的单价"), TabSheet2);
    hint->setStyleSheet(QStringLiteral("color: #8a96a3;"));
    bar->addSpacing(10);
    bar->addWidget(hint, 1);
    v->addLayout(bar);

    cxGrid2 = new ui::DataGrid(TabSheet2);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    // The grid keeps a pointer to the dialog's own table, so later loads replace that table's
    // content and not the table.
    cxGrid2->setTable(&FDM_Detail1);
    cxGrid2->setEditable(true);
    cxGrid2->setSortingEnabled(false);
    cxGrid2->setEmptyText(QStringLiteral("没有工程价格，单击“添加”为某个工程设定单价"));
    ApplyGridStyles(cxGrid2);
    cxGrid2->addCellStyler(DrawNumberCell);
    ui::GridColumn project;
    project.field = QStringLiteral("by_companyname");
    project.caption = QStringLiteral("客户名称");
    project.width = 260;
    project.readOnly = true; // chosen with the project picker
    ui::GridColumn price;
    price.field = QStringLiteral("price");
    price.caption = QStringLiteral("单价");
    price.width = 90;
    price.editor = ui::EditorKind::Currency;
    price.decimals = 10;
    price.displayFormat = QStringLiteral("#.##########");
    ui::GridColumn remark;
    remark.field = QStringLiteral("remark");
    remark.caption = QStringLiteral("备注");
    remark.width = 250;
    remark.editor = ui::EditorKind::Text;
    cxGrid2->setColumns({project, price, remark});
    v->addWidget(cxGrid2, 1);
    AID_Price = new ui::BusyIndicator(cxGrid2);
    AID_Price->setIndicatorSize(28);
    AID_Price->resize(AID_Price->sizeHint());
    AID_Price->move(40, 40);
    AID_Price->hide();

    PL_TwoQuery = new ui::PopupHost(this);
    PL_TwoQuery->setObjectName(QStringLiteral("PL_TwoQuery"));
    Frm_AA_TwoQuery1 = new TFrm_AA_TwoQuery;
    Frm_AA_TwoQuery1->setObjectName(QStringLiteral("Frm_AA_TwoQuery1"));
    PL_TwoQuery->setContent(Frm_AA_TwoQuery1);

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    // Only the project name opens the picker; activating a price or remark cell is left to the
    // grid's own editing.
    connect(cxGrid2, &ui::DataGrid::rowActivated, this, [this](int) {
        const QModelIndex at = cxGrid2->view()->currentIndex();
        if (at.isValid() && at.column() == cxGrid2->modelColumn(QStringLiteral("by_companyname")))
            OpenProjectPicker();
    });
    return TabSheet2;
}

// Index i stands for the column price, price2 and so on up to price6. FillControls, ReadForm and
// ValidateSave pair boxes and values by this index, so a changed order would store prices in the
// wrong columns.
QList<ui::NumberEdit *> TFrm_AA_GoodsEdit1::PriceEdits() const { return {Edit10, Edit8, Edit9, Edit11, Edit12, Edit13}; }

QWidget *TFrm_AA_GoodsEdit1::NameEdit() const { return Edit1; }

QList<QWidget *> TFrm_AA_GoodsEdit1::LabelContainers() const { return {GridPanel1, GridPanel2}; }

void TFrm_AA_GoodsEdit1::StartShowLoads()
{
    // Connected before the tree load is started, so its result cannot be missed.
    connect(Box_Goodstype, &CategoryBox::treeLoaded, this, [this](bool ok) { NoteLoad(ok); });
    Box_Goodstype->LoadTree(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"));
    LoadPrices();
}

void TFrm_AA_GoodsEdit1::LoadPrices()
{
    // Each load takes a new number and only the latest may fill the grid. If load 1 is still
    // running when load 2 starts, priceLoads_ is 2 and the rows of load 1 are dropped on arrival,
    // whichever finishes first.
    const int load = ++priceLoads_;
    ShowActivityIndicator(AID_Price, true);
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Detail1"));
    // The condition is made here, before the worker starts, so the worker reads nothing from the
    // dialog. The rows go into a table of their own, which the shared pointer keeps alive until
    // the last of the two lambdas is done.
    const QString cond = "goodsid=" + QString::number(RecordId);
    QPointer<TFrm_AA_GoodsEdit1> self(this);
    runWorker([self, rows, cond, load] {
        LoadDataSet(*rows, 0, GoodsPriceListFrom, GoodsPriceListFields, QStringLiteral("b.tablecode asc"), 1, cond);
        runOnUi([self, rows, load] {
            // The dialog may have been closed during the read; the QPointer is null then. It is
            // tested in the UI thread, where widgets are destroyed, so the dialog cannot vanish
            // between the test and its use.
            if (!self || load != self->priceLoads_)
                return;
            self->NoteLoad(rows->isActive());
            // The grid writes the project name into by_companyname: no field stays read-only.
            self->FDM_Detail1.copyFrom(*rows);
            ShowActivityIndicator(self->AID_Price, false);
            emit self->pricesLoaded();
        });
    });
}

// Adds a row with price 0 and goes straight on to choosing its project. If nothing is chosen the
// row stays without a companyid, and ValidateSave refuses the save until it is filled or deleted.
void TFrm_AA_GoodsEdit1::SpeedButton1Click()
{
    // Before the price load has filled the table it is not open and cannot take a row.
    if (!FDM_Detail1.isActive())
        return;
    // A cell still being edited is written to its own row first, and that row is posted, before
    // the append moves the table on to another row.
    cxGrid2->commitEdits();
    if (FDM_Detail1.editState() != db::MemTable::EditState::Browse)
        FDM_Detail1.post();
    FDM_Detail1.append();
    FDM_Detail1.setFieldValue(QStringLiteral("price"), 0);
    FDM_Detail1.post();
    // The appended row is the last one of the table; viewRow gives its place in the grid.
    // OpenProjectPicker takes both row and position from the view's current index, so that is set
    // before the call.
    const int v = cxGrid2->viewRow(FDM_Detail1.rowCount() - 1);
    cxGrid2->setFocus();
    QTableView *view = cxGrid2->view();
    view->setCurrentIndex(view->model()->index(v, cxGrid2->modelColumn(QStringLiteral("by_companyname"))));
    OpenProjectPicker();
}

void TFrm_AA_GoodsEdit1::OpenProjectPicker()
{
    const int tr = cxGrid2->currentTableRow();
    if (tr < 0)
        return;
    // The picker works on the table's current row, which need not be the row selected in the grid;
    // without this step the project could land in another row.
    FDM_Detail1.setCurrentRow(tr);
    ShowTwoQuery(Frm_AA_TwoQuery1, 1, &FDM_Detail1, cxGrid2->view(), QStringLiteral("by_companyname"), PL_TwoQuery,
                 nullptr, nullptr, nullptr, nullptr, nullptr, QStringLiteral("aa_company"), QStringLiteral("companyid"),
                 QStringLiteral("companyid,tablecode,name,linkman,phone,adr,disc,useprice"),
                 QStringLiteral("companyid"), QString());
    QTableView *view = cxGrid2->view();
    // Shown under the whole grid area first, then moved to the cell. When the cell has no visible
    // rectangle, the first position stands.
    PL_TwoQuery->showUnder(view->viewport());
    const QRect cell = view->visualRect(view->currentIndex());
    if (cell.isValid()) {
        const QPoint at = view->viewport()->mapToGlobal(cell.bottomLeft());
        // QRect's bottom is the last pixel row inside the cell, so one more is added: a cell from
        // y 100 with height 30 ends at 129 and the popup starts at 130, leaving the project name
        // uncovered.
        PL_TwoQuery->move(at.x(), at.y() + 1);
    }
}

void TFrm_AA_GoodsEdit1::SpeedButton3Click()
{
    if (FDM_Detail1.rowCount() == 0 || cxGrid2->currentTableRow() < 0)
        return;
    if (!AskYesNo(QStringLiteral("是否确定删除数据？"), this))
        return;
    // Open edits are settled before the delete, so the table is back in its browse state and no
    // half-entered row is pending. The current row is set after that, because posting comes first
    // and the delete acts on whatever row is current.
    cxGrid2->commitEdits();
    if (FDM_Detail1.editState() != db::MemTable::EditState::Browse)
        FDM_Detail1.post();
    FDM_Detail1.setCurrentRow(cxGrid2->currentTableRow());
    FDM_Detail1.deleteCurrent();
}

void TFrm_AA_GoodsEdit1::FillControls(int mode)
{
    // The list is rebuilt on each fill. ReadForm stores the index itself as goodsflag, so 成品 must
    // stay at 0 and 材料 at 1.
    Box_Goodsflag->clear();
    Box_Goodsflag->addItem(QStringLiteral("成品"), 0);
    Box_Goodsflag->addItem(QStringLiteral("材料"), 1);
    // A blank form takes the preset name once, while the preset category and flag remain for the
    // next new product. Prices left in the table are cleared as well, also when no row is left but
    // changes are still recorded; otherwise they would go into the next product's request.
    if (mode == 0) {
        Edit1->setText(PresetName);
        PresetName.clear();
        // The cast gives the list a single element type, as the unit box is a class derived from
        // QLineEdit.
        for (QLineEdit *e : {Edit2, Edit3, Edit4, static_cast<QLineEdit *>(Box_Unit), Edit16, Edit17, Edit18, Edit19,
                             Edit20, Edit21})
            e->clear();
        Box_Unit->setTag(0);
        Box_Goodsflag->setCurrentIndex(PresetGoodsFlag == 1 ? 1 : 0);
        for (ui::NumberEdit *e : PriceEdits())
            e->setValue(0);
        for (ui::NumberEdit *e : {Edit14, Edit30, Edit31, Edit32})
            e->setValue(0);
        Memo1->clear();
        CheckBox1->setChecked(false);
        Box_Goodstype->SetCategory(PresetTypeId, PresetTypeName);
        LB_UpdateLog->hide();
        // A save with 保存新增 starts the next product without prices.
        if (FDM_Detail1.isActive() && (FDM_Detail1.rowCount() > 0 || FDM_Detail1.hasChanges()))
            FDM_Detail1.setFields(FDM_Detail1.fields());
        return;
    }
    auto text = [this](const char *f) { return Loaded(QString::fromLatin1(f)).toString(); };
    auto num = [this](const char *f) { return Loaded(QString::fromLatin1(f)).toDouble(); };
    Edit1->setText(text("name"));
    Edit2->setText(text("namecode"));
    Edit3->setText(text("tablecode"));
    // Any stored flag other than 1 is shown as 成品, and a save then reads it back as 0.
    Box_Goodsflag->setCurrentIndex(Loaded("goodsflag").toInt() == 1 ? 1 : 0);
    Edit4->setText(text("goodsmodal"));
    Box_Goodstype->SetCategory(Loaded("goodstypeid").toInt(), text("by_goodstype"));
    Box_Unit->setText(text("unit_name"));
    // The first column carries no number, so the names are listed and not composed as those of the
    // user-defined fields are.
    const char *prices[6] = {"price", "price2", "price3", "price4", "price5", "price6"};
    for (int i = 0; i < 6; ++i)
        PriceEdits()[i]->setValue(num(prices[i]));
    Edit14->setValue(num("costprice"));
    Edit30->setValue(num("curstock"));
    Edit31->setValue(num("minstock"));
    Edit32->setValue(num("maxstock"));
    QLineEdit *user[6] = {Edit16, Edit17, Edit18, Edit19, Edit20, Edit21};
    // The columns count from 1 and the array from 0: index 0 is suserdef1, index 5 is suserdef6.
    for (int i = 0; i < 6; ++i)
        user[i]->setText(Loaded("suserdef" + QString::number(i + 1)).toString());
    Memo1->setPlainText(text("remark"));
    CheckBox1->setChecked(Loaded("useflag").toInt() != 0);
    LB_UpdateLog->setText(text("updateop") + "最后更新于" + text("updatetime"));
    LB_UpdateLog->show();
}

// Collects the boxes as they stand, without checks or limits; both callers pass the result through
// ClampProductForm before they use it.
ProductForm TFrm_AA_GoodsEdit1::ReadForm() const
{
    ProductForm f;
    f.name = Edit1->text();
    f.namecode = Edit2->text();
    f.code = Edit3->text();
    // A combo box with nothing selected has index -1, which becomes 0 here.
    f.goodsflag = qMax(0, Box_Goodsflag->currentIndex());
    f.goodsmodal = Edit4->text();
    f.goodstypeid = Box_Goodstype->categoryId();
    f.unit = Box_Unit->text();
    const auto prices = PriceEdits();
    for (int i = 0; i < 6; ++i)
        f.prices[i] = prices[i]->value();
    f.costprice = Edit14->value();
    f.minstock = Edit31->value();
    f.maxstock = Edit32->value();
    const QLineEdit *user[6] = {Edit16, Edit17, Edit18, Edit19, Edit20, Edit21};
    for (int i = 0; i < 6; ++i)
        f.userdef[i] = user[i]->text();
    f.remark = Memo1->toPlainText();
    f.stopped = CheckBox1->isChecked();
    return f;
}

bool TFrm_AA_GoodsEdit1::ValidateSave(int saveKind)
{
    // A price still being typed in the grid is brought into the table first, since the checks
    // below and the request built afterwards read the table and not the cell editor.
    cxGrid2->commitEdits();
    if (FDM_Detail1.editState() != db::MemTable::EditState::Browse)
        FDM_Detail1.post();
    // The name is needed for each save, the code only when saveKind is 2. For the other kinds an
    // empty code is let through, as the system numbers the product itself.
    if (!RequireText(Edit1, Label11) || (saveKind == 2 && !RequireText(Edit3, Label1)))
        return false;
    // The boxes show what will be stored.
    ProductForm f = ReadForm();
    ClampProductForm(f, AmtMinus);
    // Only boxes whose value differs from the clamped one are set again. This happens before the
    // price rows are checked, so the corrected figures stay visible even when the save is then
    // refused.
    const auto prices = PriceEdits();
    for (int i = 0; i < 6; ++i)
        if (prices[i]->value() != f.prices[i])
            prices[i]->setValue(f.prices[i]);
    if (Edit31->value() != f.minstock)
        Edit31->setValue(f.minstock);
    if (Edit32->value() != f.maxstock)
        Edit32->setValue(f.maxstock);
    // A price row without a companyid belongs to no project. The price page is brought forward
    // after the message, because the user may be looking at the other page.
    const QString empty = CheckEmptyDetailRows(FDM_Detail1, QStringLiteral("companyid"), kPriceCaption);
    if (!empty.isEmpty()) {
        ShowInfo(empty);
        PageControl1->setCurrentWidget(TabSheet2);
        return false;
    }
    return true;
}

// Everything taken from the dialog is read here; the returned job holds only the JSON request and
// the record's key. The form is read and clamped again because ValidateSave keeps no copy of it.
RecordEditDialog::WriteJob TFrm_AA_GoodsEdit1::PrepareWrite(int saveKind)
{
    ProductForm f = ReadForm();
    ClampProductForm(f, AmtMinus);
    QJsonObject request;
    try {
        // The request gets the loaded row and the price table besides the form. If building it
        // throws, the user is told and an empty job is returned, so there is nothing to run.
        request = ProductSaveRequest(f, saveKind, RecordId, FDM_Edit1, FDM_Detail1);
    } catch (const std::exception &) {
        ShowInfo(QStringLiteral("保存失败！"));
        return {};
    }
    const qint64 edited = RecordId;
    return [request, edited](db::MemTable &saved) {
        // Starts as the key of the edited record; BuildProductSaveRequest gets its address and can
        // put the key of the stored product there.
        qint64 key = edited;
        const QString result = BuildProductSaveRequest(request, &key);
        // The row is read back by its key only after a real write. For "no" or a failure the
        // result is passed on with the saved table left alone, and the outcome of this read does
        // not alter the result.
        if (result.isEmpty() && key > 0)
            LoadDataSet(saved, 0, GoodsListFrom, GoodsListFields, QStringLiteral("goodsid asc"), 1,
                        "goodsid=" + QString::number(key));
        return result;
    };
}
