/*
 * Drives the stock-in entry window for a new bill, a copy of an earlier one or a stored bill being
 * changed. InitPurchaseBill sets what may be edited and takes over pending copy ids; one worker
 * then reads everything into a PurchaseInitReads, and the window is filled from it on the
 * user-interface thread. The lines live in FDM_Detail1, which the grid edits directly, while a
 * before-post hook and a table observer keep the amount at quantity times price. A save commits
 * open edits, checks the input and builds its request on a worker, then closes the window for a
 * stored bill or starts the next new one.
 */
#include "PP_Purchaseinfo1.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "core/bill_code.h"
#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/grid/label_cfg.h"
#include "core/grid/line_grid_ops.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/money.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/rights.h"
#include "core/wait_step.h"
#include "platform/format/date_parse.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"
#include "printing/print_engine.h"
#include "save/save_engine.h"
#include "save/save_request.h"
#include "stockin/Clt_GoodsSel1.h"
#include "stockin/logic/payment_text.h"

namespace {

const QString LabelCfgName = QStringLiteral("入库查询主项");
// Shared by the first read, the column dialog and the reload after it; they must name the same
// layout, or a change made in the dialog would not show up.
const QString LinesCfgName = QStringLiteral("入库查询明细1");
const QString GreyStyle = QStringLiteral("color: #808080;");

// Reads the current row, so callers go to the first row beforehand. A null field gives an empty
// string.
QString stored(const db::MemTable &m, const char *f) { return m.fieldValue(QLatin1String(f)).toString(); }

// `ok` turns false when the list could not be read.
QStringList remarkNames(int typeFlag, bool &ok)
{
    // The callers use typeFlag 0 for the bill's remark box and 1 for the remark column of the
    // lines.
    db::MemTable t;
    LoadDataSet(t, 0, QStringLiteral("aa_remark a"), QStringLiteral("name"), QStringLiteral("defaultflag asc,name asc"),
                0, "useflag=0 and typeflag=" + QString::number(typeFlag));
    // Joined with the earlier value, so one flag can run through several reads and a later success
    // does not hide an earlier failure.
    ok = ok && t.isActive();
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, 0).toString();
    return out;
}

// The shown columns of the lines grid; `ok` turns false when neither the operator's layout
// nor the default one could be read.
QVector<GridColumnCfg> lineColumns(bool &ok)
{
    db::MemTable t;
    // Reads into a table instead of calling LoadGridColumns, because the table's active state
    // shows whether the read worked.
    LoadGridCfgInto(t, LinesCfgName, true);
    ok = ok && t.isActive();
    return ReadGridColumns(t);
}

// Field names may differ in case between layout and database: "AMT" matches "amt".
bool sameField(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

} // namespace

TFrm_PP_Purchaseinfo1::TFrm_PP_Purchaseinfo1(QWidget *owner) : BillEntryFrame(owner)
{
    setObjectName(QStringLiteral("Frm_PP_PurchaseInfo1"));
    // Layout first: wirePickers connects the boxes made here and puts a helper widget inside the
    // grid's view.
    buildLayout();
    wirePickers();
    FDM_Detail1.setBeforePost(PurchaseLineBeforePost);
    // Cells typed in the grid write the row directly: the amount follows them too.
    FDM_Detail1.addObserver([this](db::MemTable::Event e, int row) {
        // A row still in edit state is left alone, because its own post will run the before-post
        // hook. Events other than a row change and tables without an amount column are ignored
        // too.
        if (e != db::MemTable::Event::RowChanged || row < 0 || row >= FDM_Detail1.rowCount()
            || FDM_Detail1.editState() != db::MemTable::EditState::Browse || !FDM_Detail1.hasField("amt"))
            return;
        // fieldValue, edit and post work on the current row, so the changed row is made current
        // and the user's row is put back at the end.
        const int keep = FDM_Detail1.currentRow();
        FDM_Detail1.setCurrentRow(row);
        const double before = PurchaseCellNumber(FDM_Detail1.fieldValue("amt"));
        // Example: quantity 3 and price 2.5 give 7.5. If 7.5 is already stored nothing is posted;
        // if 5 is stored the row is posted once, and a further change event then finds both
        // amounts equal and stops.
        const double amt = ToAmtPrecision(PurchaseCellNumber(FDM_Detail1.fieldValue("qty"))
                                          * PurchaseCellNumber(FDM_Detail1.fieldValue("price")));
        // A null amount can read as equal to a computed 0, so it is tested separately and still
        // gets written.
        const bool blank = FDM_Detail1.fieldValue("amt").isNull();
        if (before != amt || blank) {
            FDM_Detail1.edit();
            FDM_Detail1.post(); // the before-post hook writes the amount and its digits
        }
        FDM_Detail1.setCurrentRow(keep);
    });
    BillChanged = 0;
    LoadPurchaseLabels();
}

TFrm_PP_Purchaseinfo1::~TFrm_PP_Purchaseinfo1()
{
    // The table is a member and is destroyed before the base class deletes the child widgets.
    // Without this the grid would outlive the table it points to.
    if (cxGrid2)
        cxGrid2->setTable(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TFrm_PP_Purchaseinfo1::buildLayout()
{
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // first selector below matches the class by name, so it has to follow a rename.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("TFrm_PP_Purchaseinfo1 { background: #ffffff; }"
                                 "QLabel[caption=\"true\"] { color: #3c4a5c; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 4, 12, 4);
    outer->setSpacing(4);

    auto *g = BillHeaderGrid(this, GridPanel1, 4);
    outer->addWidget(GridPanel1);

    LB_BillTitle = new QLabel(QStringLiteral("材料入库单"), GridPanel1);
    LB_BillTitle->setObjectName(QStringLiteral("LB_BillTitle"));
    LB_BillTitle->setFont(BillTitleFont(22));
    // The title spans nine grid columns: four pairs of caption and field, and one more.
    LB_BillTitle->setAlignment(Qt::AlignCenter);
    LB_BillTitle->setStyleSheet(QStringLiteral("color: #000000; letter-spacing: 6px;"));
    g->addWidget(LB_BillTitle, 0, 0, 1, 9);
    g->setRowMinimumHeight(0, 56);

    AID_Label = BillBusyIndicator(GridPanel1, "AID_Label");
    AID_Cmmon = BillBusyIndicator(GridPanel1, "AID_Cmmon");

    auto caption = [this](const QString &text, const char *name) { return BillCaption(GridPanel1, text, name); };
    auto line = [this](const char *name, int maxLen) { return BillLine(GridPanel1, name, maxLen); };
    auto box = [this](const char *name) { return BillPickBox(GridPanel1, name); };
    DateTimePicker1 = BillDateBox(GridPanel1, "DateTimePicker1");
    Edit1 = line("Edit1", 50);
    EditOP = line("EditOP", 50);
    EditOP->setReadOnly(true);
    EditOP->setStyleSheet(GreyStyle);
    Box_Company = box("Box_Company");
    Box_Company->setStyleSheet(QStringLiteral("color: #c00000;"));
    Edit5 = line("Edit5", 50);
    Edit3 = line("Edit3", 100);
    Edit4 = line("Edit4", 100);
    Box_ZG = box("Box_ZG");
    Box_KJ = box("Box_KJ");
    Box_SKR = box("Box_SKR");
    Box_YWY = box("Box_YWY");
    Box_Department = box("Box_Department");
    Box_SKFS = box("Box_SKFS");
    Edit2 = new QComboBox(GridPanel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEditable(true);
    Edit2->lineEdit()->setMaxLength(255);
    // Keeps text typed by the user out of the drop-down list when Enter is pressed; the list holds
    // the stored remarks only.
    Edit2->setInsertPolicy(QComboBox::NoInsert);

    // A slot is a caption column followed by a field column. Slot 2 puts the caption in column 4
    // and the field in column 5; with span 3, as for the remark, the field covers columns 5 to 7.
    auto pair = [&](int row, int slot, QLabel *l, QWidget *w, int span = 1) {
        g->addWidget(l, row, slot * 2);
        g->addWidget(w, row, slot * 2 + 1, 1, span);
        w->setMinimumHeight(26);
    };
    Label23 = caption(QStringLiteral("开单日期："), "Label23");
    pair(1, 0, Label23, DateTimePicker1);
    Label30 = caption(QStringLiteral("单据编号："), "Label30");
    pair(1, 1, Label30, Edit1);
    QLabel *l31 = caption(QStringLiteral("开单人："), "Label31");
    l31->setStyleSheet(GreyStyle);
    pair(1, 2, l31, EditOP);
    {
        // The first row has only three pairs, so the two busy indicators share the free columns 6
        // to 8.
        auto *holder = new QWidget(GridPanel1);
        auto *h = new QHBoxLayout(holder);
        h->setContentsMargins(8, 0, 0, 0);
        h->addWidget(AID_Label);
        h->addWidget(AID_Cmmon);
        h->addStretch(1);
        g->addWidget(holder, 1, 6, 1, 3);
    }
    Label1 = caption(QStringLiteral("厂商名称："), "Label1");
    Label1->setStyleSheet(QStringLiteral("color: #c00000;"));
    pair(2, 0, Label1, Box_Company);
    pair(2, 1, caption(QStringLiteral("联系人："), "Label4"), Edit5);
    pair(2, 2, caption(QStringLiteral("联系电话："), "Label5"), Edit3);
    pair(2, 3, caption(QStringLiteral("地址："), "Label2"), Edit4);
    pair(3, 0, caption(QStringLiteral("主管："), "Label3"), Box_ZG);
    pair(3, 1, caption(QStringLiteral("会计："), "Label6"), Box_KJ);
    pair(3, 2, caption(QStringLiteral("付款人："), "Label7"), Box_SKR);
    pair(3, 3, caption(QStringLiteral("业务员："), "Label19"), Box_YWY);
    pair(4, 0, caption(QStringLiteral("业务部门："), "Label18"), Box_Department);
    pair(4, 1, caption(QStringLiteral("付款方式："), "Label8"), Box_SKFS);
    pair(4, 2, caption(QStringLiteral("备注："), "Label9"), Edit2, 3);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setStyleSheet(QStringLiteral("color: #dde4ee;"));
    outer->addWidget(bevel);

    // Creates Panel2 and cxGrid2, which the next two calls place. The grid alone has a stretch
    // factor, so it takes the spare height.
    buildLines(this);
    outer->addWidget(Panel2);
    outer->addWidget(cxGrid2, 1);

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(50);
    auto *b = new QHBoxLayout(PanelBottom);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(8);
    Label29 = new QLabel(QStringLiteral("打印样式："), PanelBottom);
    Label29->setObjectName(QStringLiteral("Label29"));
    Label29->setStyleSheet(GreyStyle);
    BoxPrintStyle = new QComboBox(PanelBottom);
    BoxPrintStyle->setObjectName(QStringLiteral("BoxPrintStyle"));
    BoxPrintStyle->setMaxVisibleItems(50);
    BoxPrintStyle->setFixedWidth(200);
    CheckBox1 = new QCheckBox(QStringLiteral("打印单据"), PanelBottom);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    b->addWidget(Label29);
    b->addWidget(BoxPrintStyle);
    b->addStretch(1);
    b->addWidget(CheckBox1);
    b->addSpacing(6);
    BitBtn4 = EditorButton(QStringLiteral("BitBtn4"), QStringLiteral("新单(&N)"), PanelBottom, false);
    BitBtn1 = EditorButton(QStringLiteral("BitBtn1"), QStringLiteral("保存(&S)"), PanelBottom, true);
    BitBtn3 = EditorButton(QStringLiteral("BitBtn3"), QStringLiteral("退出(&C)"), PanelBottom, false);
    for (QPushButton *p : {BitBtn4, BitBtn1, BitBtn3}) {
        p->setMinimumSize(96, 32);
        // In a dialog an auto-default button would react to Enter, which here moves along the
        // chain of input fields.
        p->setAutoDefault(false);
        b->addWidget(p);
    }
    outer->addWidget(PanelBottom);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });

    // This is the order in which Enter walks through the window, row by row through the header and
    // then to the buttons. BitBtn4 is left out, so Enter does not lead to a restart; nextInChain
    // handles the end of the list.
    chainWidgets_ = {DateTimePicker1, Edit1,  EditOP,  Box_Company, Edit5,          Edit3,    Edit4, Box_ZG,
                     Box_KJ,          Box_SKR, Box_YWY, Box_Department, Box_SKFS, Edit2,    BitBtn1, BitBtn3};
    SetEnterChain(chainWidgets_);
}

void TFrm_PP_Purchaseinfo1::buildLines(QWidget *parent)
{
    Panel2 = new QWidget(parent);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(40);
    auto *l = new QHBoxLayout(Panel2);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    SpBtAdd = ListBarButton(QStringLiteral("SpBtAdd"), QStringLiteral("添加(&A)"), Panel2);
    SpBtDelete = ListBarButton(QStringLiteral("SpBtDelete"), QStringLiteral("删除(&D)"), Panel2);
    SpdOperator = ListBarButton(QStringLiteral("SpdOperator"), QStringLiteral("其它操作"), Panel2);
    for (QPushButton *p : {SpBtAdd, SpBtDelete, SpdOperator}) {
        p->setMinimumWidth(80);
        l->addWidget(p);
    }
    l->addStretch(1);

    cxGrid2 = new ui::DataGrid(parent);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setTable(&FDM_Detail1);
    cxGrid2->setEditable(true);
    cxGrid2->setFooterVisible(true);
    // Rows keep the table's own order, so an inserted line stays where it was put.
    cxGrid2->setSortingEnabled(false);
    cxGrid2->setIndicatorCaption(QStringLiteral("序号"));
    // Without this policy the view would not send the signal that opens DetailPop1 on a right
    // click.
    cxGrid2->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    cxGrid2->view()->setWordWrap(true);
    ApplyGridStyles(cxGrid2);
    cxGrid2->addCellStyler(DrawNumberCell);

    DetailPop1 = new QMenu(this);
    DetailPop1->setObjectName(QStringLiteral("DetailPop1"));
    auto item = [this](const char *name, const QString &text, const QKeySequence &key) {
        return AddLineMenuItem(DetailPop1, this, name, text, key);
    };
    N1 = item("N1", QStringLiteral("表格列配置"), {});
    N12 = item("N12", QStringLiteral("产品历史价格"), {});
    DetailPop1->addSeparator();
    N3 = item("N3", QStringLiteral("新增一行"), QKeySequence(Qt::CTRL | Qt::Key_A));
    N4 = item("N4", QStringLiteral("插入一行"), QKeySequence(Qt::CTRL | Qt::Key_I));
    N5 = item("N5", QStringLiteral("删除一行"), QKeySequence(Qt::CTRL | Qt::Key_D));
    N13 = item("N13", QStringLiteral("删除全部行"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    DetailPop1->addSeparator();
    N11 = item("N11", QStringLiteral("批量选择产品"), QKeySequence(Qt::Key_F2));
    DetailPop1->addSeparator();
    N7 = item("N7", QStringLiteral("导出明细到文件"), {});
    N8 = item("N8", QStringLiteral("导出付款信息到粘贴板"), {});

    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N3, &QAction::triggered, this, [this] { SpBtAddClick(); });
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    connect(N5, &QAction::triggered, this, [this] { SpBtDeleteClick(); });
    connect(N13, &QAction::triggered, this, [this] { N13Click(); });
    connect(N11, &QAction::triggered, this, [this] { N11Click(); });
    connect(N7, &QAction::triggered, this, [this] { N7Click(); });
    connect(N8, &QAction::triggered, this, [this] { N8Click(); });
    connect(SpBtAdd, &QPushButton::clicked, this, [this] { SpBtAddClick(); });
    connect(SpBtDelete, &QPushButton::clicked, this, [this] { SpBtDeleteClick(); });
    connect(SpdOperator, &QPushButton::clicked, this, [this] { PopupUnder(SpdOperator, DetailPop1); });
    // A scroll area reports the click in coordinates of its viewport, so the viewport has to do
    // the mapping to the screen.
    connect(cxGrid2->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { DetailPop1->popup(cxGrid2->view()->viewport()->mapToGlobal(p)); });
}

void TFrm_PP_Purchaseinfo1::resizeEvent(QResizeEvent *e)
{
    BillEntryFrame::resizeEvent(e);
    // At least 160 wide: a supplier box of 140 gives 160, one of 260 gives 260. The event filter
    // applies the same rule when the box itself is resized.
    BoxPrintStyle->setFixedWidth(qMax(160, Box_Company->width()));
}

void TFrm_PP_Purchaseinfo1::wirePickers()
{
    // Has to run first, because the popup hosts and query forms used below come from it.
    MakePickers();

    struct One
    {
        ui::PopupEdit *box;
        const char *table, *key;
    };
    for (const One &o : {One{Box_Department, "aa_department", "departmentid"},
                         One{Box_SKFS, "aa_chargetype", "chargetypeid"}}) {
        o.box->setPopupHost(PL_OneQuery);
        WireDictionaryBox(o.box, QLatin1String(o.table), QLatin1String(o.key));
    }
    struct Staff
    {
        ui::PopupEdit *box;
        const char *flag;
    };
    // The four staff boxes share one query on aa_staff and differ only in the flag that picks out
    // the staff for the role.
    for (const Staff &s : {Staff{Box_ZG, "zg_flag=1"}, Staff{Box_KJ, "kj_flag=1"}, Staff{Box_SKR, "fk_flag=1"},
                           Staff{Box_YWY, "ywy_flag=1"}}) {
        s.box->setPopupHost(PL_TwoQuery);
        // Box and condition are copied for the lambda, since the temporary array is gone by the
        // time the popup opens.
        ui::PopupEdit *b = s.box;
        const QString cond = QLatin1String(s.flag);
        connect(b, &ui::PopupEdit::initPopup, this, [this, b, cond] {
            ShowTwoQuery(Frm_AA_TwoQuery1, 0, nullptr, nullptr, QString(), PL_TwoQuery, b, Edit5, Edit3, Edit4,
                         Box_Department, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                         QStringLiteral("staffid,tablecode,name,namecode,department_name"),
                         QStringLiteral("staffid"), cond);
        });
    }
    // A typed supplier name has no list to open. The setting is looked at on each opening, in
    // addition to the popup host that InitPurchaseBill takes away.
    connect(Box_Company, &ui::PopupEdit::initPopup, this, [this] {
        if (InputCompanyName)
            return;
        ShowTwoQuery(Frm_AA_TwoQuery1, 0, nullptr, nullptr, QString(), PL_TwoQuery, Box_Company, Edit5, Edit3, Edit4,
                     Box_Department, QStringLiteral("aa_provider"), QStringLiteral("providerid"),
                     QStringLiteral("providerid,tablecode,name,linkman,phone,adr"), QStringLiteral("providerid"),
                     QString());
    });

    // The line pickers drop down under the cell: a transparent stand-in marks its place.
    cellAnchor_ = new QWidget(cxGrid2->view()->viewport());
    // Lets clicks through to the cell beneath it. As a child of the viewport it uses the same
    // coordinates as the cells.
    cellAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cellAnchor_->hide();
    // Whichever of the two hosts closes, the marker goes with it.
    for (ui::PopupHost *h : {PL_OneQuery, PL_TwoQuery})
        connect(h, &ui::PopupHost::closed, cellAnchor_, &QWidget::hide);
    // The panel number passed last is not used; the field name is handed on to find the picker.
    cxGrid2->setPopupHandler([this](QWidget *editor, int row, const QString &field, int) {
        OpenCellPicker(editor, row, field);
    });
}

void TFrm_PP_Purchaseinfo1::workersIdle()
{
    // Works once per initialisation. Other workers, such as a column reload, may finish while the
    // user is typing, and taking a new snapshot then would make unsaved input look unchanged.
    // After a failed load no snapshot is taken.
    if (initPending_) {
        initPending_ = false;
        if (!ReportFailedLoads())
            MarkInputPristine();
    }
}

// ---------------------------------------------------------------------------------------------
// Initialisation

void TFrm_PP_Purchaseinfo1::InitPurchaseBill()
{
    // The old snapshot must go before the fields are refilled, as it describes the previous bill.
    ForgetPristine();
    initPending_ = true;
    if (InputCompanyName) {
        Box_Company->setPopupHost(nullptr);
        Box_Company->setReadOnly(false);
        // Cuts the colon off the caption: "厂商名称：" gives the hint "请输入厂商名称". An empty caption is
        // left uncut. The text is taken from the label because label settings can change it.
        Box_Company->setToolTip(QStringLiteral("请输入") + Label1->text().chopped(Label1->text().isEmpty() ? 0 : 1));
        Box_Company->setPlaceholderText(Box_Company->toolTip());
    } else {
        Box_Company->setPopupHost(PL_TwoQuery);
        // In this mode the name comes from the picker and not from the keyboard, which keeps it in
        // step with the supplier id in the box's tag.
        Box_Company->setReadOnly(true);
        Box_Company->setToolTip(QString());
        Box_Company->setPlaceholderText(QString());
    }
    const bool mayPrint = HasRight(QStringLiteral("0102507"));
    CheckBox1->setEnabled(mayPrint);
    // The default for printing counts only when the operator has the right; otherwise the box is
    // both off and disabled.
    CheckBox1->setChecked(mayPrint && DefaultPrint);
    DateTimePicker1->setEnabled(EditBillDate);
    Label23->setStyleSheet(EditBillDate ? QString() : GreyStyle);
    // Box and caption turn grey together, so a code that cannot be changed also looks that way.
    Edit1->setReadOnly(!EditBillCode);
    Edit1->setStyleSheet(EditBillCode ? QString() : GreyStyle);
    Label30->setStyleSheet(EditBillCode ? QString() : GreyStyle);
    // Filled again when the new code arrives. For a stored bill it stays empty.
    ProposedCode.clear();
    // The reads below tell a new bill from a stored one by this id alone, so one left from the
    // last save must be cleared.
    if (!EditMode)
        BillId = 0;
    // Taken over here, so they never wait for another bill.
    const int copyId = EditMode ? 0 : std::exchange(CopyFromPurchaseId, 0);
    // Lines to copy are taken in both modes and are added after the bill's own lines, while a
    // header is copied only into a new bill.
    const int copyLinesId = std::exchange(CopyFromPurchaseDetailId, 0);
    LoadPurchaseInit(BillId, copyId, copyLinesId);
}

namespace {

// What one initialisation of the entry window reads: the stored bill, or a new bill's code and
// print styles and the bill it copies; the lines' columns, the remarks offered, the lines and
// the lines copied.
struct PurchaseInitReads
{
    QString code;
    QVector<PrintStyleChoice> styles;
    QVector<GridColumnCfg> cols;
    QStringList billRemarks, lineRemarks;
    // A table that was not asked for stays inactive. LoadPurchaseInit relies on this to see
    // whether there is a header or there are lines to copy.
    db::MemTable master{QStringLiteral("FDM_Master1")}, copyHeader{QStringLiteral("FDM_CopyData_M")},
        lines{QStringLiteral("FDM_Detail1")}, copyLines{QStringLiteral("FDM_CopyData_D")};
};

void readPurchaseRow(db::MemTable &m, int id)
{
    // Uses the joined source and field list of the bill list, which is where names such as cs_name
    // and op_name come from.
    LoadDataSet(m, 0, PurchaseListFrom, PurchaseListFields, QStringLiteral("purchaseid asc"), 0,
                "purchaseid=" + QString::number(id));
}

void readPurchaseLines(db::MemTable &lines, int id)
{
    // Ordered by the line key, so the lines come back in the same order on each opening.
    LoadDataSet(lines, 0, QStringLiteral("pp_purchasedetail a"), QStringLiteral("*"),
                QStringLiteral("purchasedetailid asc"), 0, "purchaseid=" + QString::number(id));
}

// The reads one after the other, the first that fails ending them: false then.
bool readPurchaseInit(PurchaseInitReads &r, int billId, int copyId, int copyLinesId)
{
    if (billId > 0) {
        readPurchaseRow(r.master, billId);
        if (!r.master.isActive())
            return false;
    } else {
        // A code that could not be read leaves the box empty: no bill to offer.
        r.code = NewBillCode(6);
        // Both are needed for a new bill only: a stored bill has its code, and its print controls
        // are hidden.
        if (r.code.isEmpty() || !ReadPrintStyles(3, r.styles))
            return false;
        if (copyId > 0) {
            readPurchaseRow(r.copyHeader, copyId);
            if (!r.copyHeader.isActive())
                return false;
        }
    }
    // The three reads share one flag and all run before it is checked.
    bool ok = true;
    r.cols = lineColumns(ok);
    r.billRemarks = remarkNames(0, ok);
    r.lineRemarks = remarkNames(1, ok);
    if (!ok)
        return false;
    // For a new bill the id is 0, which leaves the table without rows but with the structure that
    // new and copied lines need.
    readPurchaseLines(r.lines, billId);
    if (!r.lines.isActive())
        return false;
    if (copyLinesId > 0) {
        readPurchaseLines(r.copyLines, copyLinesId);
        if (!r.copyLines.isActive())
            return false;
    }
    return true;
}

} // namespace

// Every read of the initialisation on one worker behind the wait box (RunInitReads), as the
// delivery-note window reads its own; the window is filled once all are read. A read that fails
// ends the reads: the initialisation reports it and the window closes.
void TFrm_PP_Purchaseinfo1::LoadPurchaseInit(int billId, int copyId, int copyLinesId)
{
    // Shared between worker and filling step; the worker is finished with it before the window
    // reads it.
    auto r = std::make_shared<PurchaseInitReads>();
    RunInitReads([r, billId, copyId, copyLinesId] { return readPurchaseInit(*r, billId, copyId, copyLinesId); },
                 [this, r, billId](bool ok) {
                     // The header part runs even when a read failed. FillPurchaseBill then returns
                     // on an inactive or empty table, and a missing code leaves its box empty.
                     if (billId > 0) {
                         FDM_Master1.copyFrom(r->master);
                         FillPurchaseBill();
                     } else {
                         FillNewPurchaseBill(r->code, r->styles);
                         // Comes after the new bill has been filled, so the copied values replace
                         // the defaults.
                         if (r->copyHeader.isActive()) {
                             FDM_CopyData_M.copyFrom(r->copyHeader);
                             ApplyCopiedPurchaseHeader();
                         }
                     }
                     if (ok) {
                         // Clearing an editable combo box also clears its text, and adding items
                         // selects the first one. The remark set just before is therefore kept
                         // aside, the selection removed and the text put back.
                         const QString text = Edit2->currentText();
                         Edit2->clear();
                         Edit2->addItems(r->billRemarks);
                         Edit2->setCurrentIndex(-1);
                         Edit2->setEditText(text);
                         // Columns are set before the rows arrive, so the lines appear in the
                         // right layout at once.
                         ApplyGridCfg(r->cols, r->lineRemarks);
                         FDM_Detail1.copyFrom(r->lines);
                         // Copied lines are appended, so the bill's own lines must already be in
                         // the table.
                         if (r->copyLines.isActive()) {
                             FDM_CopyData_D.copyFrom(r->copyLines);
                             ApplyCopiedPurchaseDetails();
                         }
                     }
                     // isEnabledTo: the frame itself is still disabled by the wait box here.
                     HideWaitStep(this, Box_Company->isEnabledTo(this) ? Box_Company : nullptr);
                     Box_Company->setCursorPosition(int(Box_Company->text().size()));
                 });
}

void TFrm_PP_Purchaseinfo1::FillPurchaseBill()
{
    // Leaves the window untouched when the bill could not be read or does not exist any more.
    if (!EditMode || !FDM_Master1.isActive() || FDM_Master1.rowCount() == 0)
        return;
    const db::MemTable &m = FDM_Master1;
    FDM_Master1.first();
    DateTimePicker1->setDate(parseLooseDateTime(stored(m, "billdate")).date());
    Edit1->setText(stored(m, "billcode"));
    EditOP->setText(stored(m, "op_name"));
    // The box holds the supplier twice: the id in the tag and the name as text, and the save takes
    // both. A null id becomes 0.
    Box_Company->setTag(m.fieldValue("providerid").toLongLong());
    Box_Company->setText(stored(m, "cs_name"));
    Edit5->setText(stored(m, "linkman"));
    Edit3->setText(stored(m, "phone"));
    Edit4->setText(stored(m, "adr"));
    Box_ZG->setText(stored(m, "zg_name"));
    Box_KJ->setText(stored(m, "kj_name"));
    Box_SKR->setText(stored(m, "fkr_name"));
    Box_YWY->setText(stored(m, "ywy_name"));
    Box_Department->setText(stored(m, "department_name"));
    Box_SKFS->setText(stored(m, "fkfs_name"));
    Edit2->setEditText(stored(m, "m_remark"));
    // From the bill's state, not from 保存's isEnabled(): the header may land while the lines'
    // wait box keeps the whole frame disabled.
    const bool valid = m.fieldValue("billstate").toInt() == 0;
    BitBtn1->setEnabled(valid);
    // Print style, the print tick and 新单 belong to new bills, and no print styles are read for a
    // stored one.
    for (QWidget *w : std::initializer_list<QWidget *>{Label29, BoxPrintStyle, CheckBox1, BitBtn4})
        w->hide();
    BitBtn1->setText(QStringLiteral("保存(&S)"));
    lockLines(!valid);
}

// Switches the commands that change lines or their layout, with the buttons and the grid editors.
// The two exports stay usable on a locked bill because they leave the lines as they are.
void TFrm_PP_Purchaseinfo1::lockLines(bool locked)
{
    for (QAction *a : {N1, N3, N4, N5, N13, N11})
        a->setEnabled(!locked);
    SpBtAdd->setEnabled(!locked);
    SpBtDelete->setEnabled(!locked);
    cxGrid2->setEditable(!locked);
}

void TFrm_PP_Purchaseinfo1::FillNewPurchaseBill(const QString &billCode, const QVector<PrintStyleChoice> &styles)
{
    // The window is reused after a save or a restart, so each header field is set or emptied here;
    // one left out would carry over from the previous bill.
    DateTimePicker1->setDate(QDate::currentDate());
    EditOP->setText(CurUserName);
    Box_Company->setTag(0);
    Box_Company->clear();
    Edit5->clear();
    Edit3->clear();
    Edit4->clear();
    Box_ZG->setText(DefaultZgName);
    Box_KJ->setText(DefaultKjName);
    Box_SKR->setText(DefaultFkrName);
    Box_YWY->setText(DefaultYwyName);
    Box_Department->setText(CurDepartment);
    Box_SKFS->setText(DefaultChargeType);
    Edit2->setEditText(QString());
    Edit1->setText(billCode);
    // Keeps the code as offered, so that the save can tell an untouched proposal from one the user
    // typed.
    ProposedCode = billCode;
    FillPrintStyleBox(BoxPrintStyle, styles);
}

void TFrm_PP_Purchaseinfo1::ApplyCopiedPurchaseHeader()
{
    // Date, bill code and operator are not copied: they stay those of the new bill.
    if (FDM_CopyData_M.isActive() && FDM_CopyData_M.rowCount() > 0) {
        const db::MemTable &m = FDM_CopyData_M;
        FDM_CopyData_M.first();
        Box_Company->setTag(m.fieldValue("providerid").toLongLong());
        Box_Company->setText(stored(m, "cs_name"));
        Edit5->setText(stored(m, "linkman"));
        Edit3->setText(stored(m, "phone"));
        Edit4->setText(stored(m, "adr"));
        Box_ZG->setText(stored(m, "zg_name"));
        Box_KJ->setText(stored(m, "kj_name"));
        Box_SKR->setText(stored(m, "fkr_name"));
        Box_YWY->setText(stored(m, "ywy_name"));
        Box_Department->setText(stored(m, "department_name"));
        Box_SKFS->setText(stored(m, "fkfs_name"));
        Edit2->setEditText(stored(m, "m_remark"));
    }
    // Closed after use, so the same header is not applied a second time.
    FDM_CopyData_M.close();
}

void TFrm_PP_Purchaseinfo1::ReloadPurchaseColumns()
{
    const QPointer<TFrm_PP_Purchaseinfo1> self(this);
    // Finishes an open cell editor before its column is replaced, so the typed value is not lost.
    cxGrid2->commitEdits();
    // Paired with workerEnded in the callback. If the window is gone by then, there is no count
    // left to restore.
    workerStarted();
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    auto remarks = std::make_shared<QStringList>();
    RunWindowWorker(
        this, WaitTextGridCfg,
        [cols, remarks] {
            *cols = LoadGridColumns(LinesCfgName);
            bool read = true; // a list that could not be read leaves the remark column's choices empty
            *remarks = remarkNames(1, read);
            return QString();
        },
        [self, cols, remarks](const QString &) {
            if (!self)
                return;
            // Only the columns change: the lines typed so far, and a stored bill's change log,
            // stay as they are.
            self->ApplyGridCfg(*cols, *remarks);
            self->workerEnded();
        });
}

void TFrm_PP_Purchaseinfo1::ApplyGridCfg(const QVector<GridColumnCfg> &cols, const QStringList &lineRemarks)
{
    QVector<ui::GridColumn> out;
    for (int i = 0; i < cols.size(); ++i) {
        ui::GridColumn g = ToGridColumn(cols[i]);
        // The remarks are offered only when the layout makes this column a combo box; with another
        // editor it stays as configured.
        if (g.editor == ui::EditorKind::Combo && sameField(g.field, "d_remark"))
            g.comboItems = lineRemarks;
        if (sameField(g.field, "amt"))
            g.readOnly = true; // always qty × price
        // The first column carries the word for the totals row. A column without a summary shows
        // no footer, so a count is set, and the fixed text as format shows the word instead of a
        // number. A summary chosen in the layout is kept.
        if (i == 0 && g.footerKind == ui::SummaryKind::None) {
            g.footerKind = ui::SummaryKind::Count;
            g.footerFormat = QStringLiteral("合计");
        }
        out << g;
    }
    cxGrid2->setColumns(out);
}

void TFrm_PP_Purchaseinfo1::ApplyCopiedPurchaseDetails()
{
    if (FDM_CopyData_D.isActive() && FDM_Detail1.isActive()) {
        // Goes by the target's fields, so columns that exist only in the copied table are ignored.
        const QVector<db::Field> fields = FDM_Detail1.fields();
        for (int r = 0; r < FDM_CopyData_D.rowCount(); ++r) {
            FDM_Detail1.append();
            for (const db::Field &f : fields) {
                // The keys are left out so that the copies become new lines of this bill and do
                // not point to the ones they came from. Fields absent from the source keep what
                // append gave them.
                if (sameField(f.name, "purchaseid") || sameField(f.name, "purchasedetailid")
                    || !FDM_CopyData_D.hasField(f.name))
                    continue;
                FDM_Detail1.setFieldValue(f.name, FDM_CopyData_D.value(r, f.name));
            }
            // Posting runs the before-post hook, so the amount is worked out again from the copied
            // quantity and price.
            FDM_Detail1.post();
        }
        // After the appends the last line would be current; the user starts at the first.
        if (FDM_Detail1.rowCount() > 0)
            FDM_Detail1.setCurrentRow(0);
    }
    FDM_CopyData_D.close();
}

void TFrm_PP_Purchaseinfo1::LoadPurchaseLabels()
{
    const QPointer<TFrm_PP_Purchaseinfo1> self(this);
    // Counted as a running worker from here until the last step below, which runs whether or not
    // the labels could be read.
    workerStarted();
    AID_Label->show();
    AID_Label->start();
    runWorker([self] {
        try {
            db::MemTable cfg;
            LoadLabelCfgInto(cfg, LabelCfgName);
            // The lambda borrows cfg from the worker's stack, which holds only while runOnUi waits
            // for it to finish.
            runOnUi(self, [&] { ApplyLabelCaptionsFrom(cfg, self->GridPanel1); });
        } catch (...) {
        }
        // Outside the try block, so a failed read also hides the indicator and ends the worker;
        // the captions then stay as built.
        runOnUi(self, [&] {
            self->AID_Label->hide();
            self->AID_Label->stop();
            self->workerEnded();
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Lines


void TFrm_PP_Purchaseinfo1::SpBtAddClick() { AddGridLine(cxGrid2, FDM_Detail1, false); }
// Same helper as the add button; the last argument turns adding a line into inserting one.
void TFrm_PP_Purchaseinfo1::N4Click() { AddGridLine(cxGrid2, FDM_Detail1, true); }

void TFrm_PP_Purchaseinfo1::SpBtDeleteClick() { DeleteGridLine(cxGrid2, FDM_Detail1, this); }

void TFrm_PP_Purchaseinfo1::N13Click() { DeleteAllGridLines(cxGrid2, FDM_Detail1, this); }

void TFrm_PP_Purchaseinfo1::N11Click()
{
    // The picker writes to the same table, so a cell still being typed has to be stored first.
    cxGrid2->commitEdits();
    // The action is disabled while the lines are locked, so checking it covers a call that did not
    // come from the menu.
    if (!FDM_Detail1.isActive() || !N11->isEnabled())
        return;
    TFrm_Clt_GoodsSel1 sel(this);
    sel.TargetGrid = cxGrid2;
    sel.TargetDataSet = &FDM_Detail1;
    // Modal, so the grid and table lent to the picker stay in place until it returns.
    sel.exec();
}

void TFrm_PP_Purchaseinfo1::N1Click()
{
    // The columns are read again only when the dialog reports a change; otherwise the grid keeps
    // its layout.
    if (OpenGridCfg(LinesCfgName))
        ReloadPurchaseColumns();
}

void TFrm_PP_Purchaseinfo1::N7Click()
{
    if (FDM_Detail1.rowCount() == 0) {
        ShowInfo(QStringLiteral("当前无数据！"));
        return;
    }
    ExportGridView(window(), cxGrid2);
}

void TFrm_PP_Purchaseinfo1::N8Click()
{
    // A cell still being typed belongs to the notice, with its amount.
    cxGrid2->commitEdits();
    if (FDM_Detail1.isActive() && FDM_Detail1.editState() != db::MemTable::EditState::Browse)
        FDM_Detail1.post();
    // The totals are worked out afresh from the lines, since the stored members date from the last
    // export or save.
    const PurchaseTotals totals = PurchaseLineTotals(FDM_Detail1);
    TotalQty = totals.qty;
    TotalAmt = totals.amt;
    const QString text = PaymentInfoText(headerValues(), FDM_Detail1);
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    ShowInfo(QStringLiteral("导出成功！"));
}

void TFrm_PP_Purchaseinfo1::OpenCellPicker(QWidget *anchor, int tableRow, const QString &field)
{
    // Both picker pairs are passed along, and the field decides which one opens for the cell.
    OpenLineCellPicker({cxGrid2, &FDM_Detail1, cellAnchor_, PL_OneQuery, PL_TwoQuery, Frm_AA_OneQuery1, Frm_AA_TwoQuery1},
                       anchor, tableRow, field);
}

// ---------------------------------------------------------------------------------------------
// Buttons and the save

void TFrm_PP_Purchaseinfo1::BitBtn4Click()
{
    // A yes discards the header and all lines, because the initialisation loads an empty line
    // table over them.
    if (AskYesNo(QStringLiteral("是否重新开单？"), this))
        InitPurchaseBill();
}

void TFrm_PP_Purchaseinfo1::BitBtn3Click() { CloseBillHost(this); }

void TFrm_PP_Purchaseinfo1::BitBtn1Click()
{
    // A second click or key press while a save is running must not send the bill twice.
    if (saving_)
        return;
    // Changing a stored bill and adding a new one are separate rights, so an operator may hold one
    // without the other.
    if (EditMode && !HasRight(QStringLiteral("0102504"))) {
        ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), QStringLiteral("入库开单"), QStringLiteral("修改")));
        return;
    }
    if (!EditMode && !HasRight(QStringLiteral("0102503"))) {
        ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), QStringLiteral("入库开单"), QStringLiteral("新增")));
        return;
    }
    SavePurchaseBill();
}

// Copies the header into plain values that the save worker can use without touching a widget. The
// payment text uses the same values, so both see what is on screen.
PurchaseHeaderValues TFrm_PP_Purchaseinfo1::headerValues() const
{
    PurchaseHeaderValues h;
    h.billDate = DateTimePicker1->date();
    h.billCode = Edit1->text();
    // A supplier typed by hand into a fresh bill has id 0 and is known by its name alone.
    h.providerId = Box_Company->tag();
    h.csName = Box_Company->text();
    h.linkman = Edit5->text();
    h.phone = Edit3->text();
    h.adr = Edit4->text();
    h.zgName = Box_ZG->text();
    h.kjName = Box_KJ->text();
    h.fkrName = Box_SKR->text();
    h.ywyName = Box_YWY->text();
    h.departmentName = Box_Department->text();
    h.fkfsName = Box_SKFS->text();
    h.remark = Edit2->currentText();
    return h;
}

void TFrm_PP_Purchaseinfo1::SavePurchaseBill()
{
    // The order counts: the open cell goes into its row, the row is posted, emptied numbers become
    // 0, and only then are the totals taken. A cleared quantity at price 5 thus adds 0.
    cxGrid2->commitEdits();
    if (FDM_Detail1.editState() != db::MemTable::EditState::Browse)
        FDM_Detail1.post();
    ZeroEmptiedNumbers(FDM_Detail1, {"qty", "price"});
    // Every input is read here, on the user-interface thread; the worker only gets the values.
    PurchaseSaveInput in;
    in.editMode = EditMode;
    in.billId = BillId;
    in.bill = headerValues();
    // Applies to new bills only: a stored bill keeps the code in its box, whatever was proposed
    // earlier.
    in.codeProposed = !EditMode && CodeIsProposal(in.bill.billCode);
    const PurchaseTotals totals = PurchaseLineTotals(FDM_Detail1);
    TotalQty = totals.qty;
    TotalAmt = totals.amt;
    // The caption is passed in so that a message can name the supplier field as the label shows
    // it.
    const QString refusal = PurchaseSaveRefusal(in.bill, FDM_Detail1, Label1->text(), totals);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        // Sent for a refusal too, so a listener gets an outcome even though no worker was started.
        // The input stays as typed.
        emit saveFinished(refusal);
        return;
    }
    in.totalQty = TotalQty;
    in.totalAmt = TotalAmt;
    // Filled by the worker and read in the callback. Shared pointers keep both values alive until
    // the callback is done.
    auto newId = std::make_shared<int>(0);
    auto savedCode = std::make_shared<QString>();
    const QPointer<TFrm_PP_Purchaseinfo1> self(this);
    // The frame stays disabled behind the wait box, so its line table and loaded header row do
    // not change while the worker reads them.
    const db::MemTable *master = &FDM_Master1, *lines = &FDM_Detail1;
    RunSaveWorker(
        WaitTextSaving,
        [in, master, lines, newId, savedCode] {
            return BuildPurchaseSaveRequest(in, *master, *lines, newId.get(), nullptr, savedCode.get());
        },
        [self, newId, savedCode, sentCode = in.bill.billCode](const QString &result) {
            if (!self)
                return;
            // An empty result and "no" both count as saved. Any other text is a failure, and the
            // window then keeps its input for another try.
            const bool saved = result.isEmpty() || result == QLatin1String("no");
            emit self->saveFinished(result);
            if (saved && self->EditMode) {
                self->BillChanged = 1;
                self->MarkInputPristine(); // saved: nothing to lose on the way out
                // The worker is ended before the window closes, since nothing of the window may be
                // used after the close; that is also why the branch returns at once.
                self->workerEnded();
                self->BitBtn3Click();
                return;
            }
            if (saved) {
                // Printing needs the new id, and InitPurchaseBill sets it back to 0, so the order
                // is id, print, next bill.
                self->BillId = *newId;
                // Compares the code sent with the code stored and tells the user when the save had
                // to take another one.
                if (const QString notice = CodeReplacedNotice(sentCode, *savedCode); !notice.isEmpty())
                    ShowInfo(notice);
                if (self->CheckBox1->isChecked() && self->BoxPrintStyle->count() > 0)
                    self->PrintSavedPurchase();
                self->InitPurchaseBill();
            }
            self->workerEnded();
        });
}

void TFrm_PP_Purchaseinfo1::PrintSavedPurchase()
{
    // The style id is kept as data of the chosen entry; the visible text is only its name.
    PrintBill(0, BillId, QString(), nullptr, 0, BoxPrintStyle->currentData().toInt(), false);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

QWidget *TFrm_PP_Purchaseinfo1::nextInChain(QWidget *from) const
{
    // After the remark Enter goes to the save button, or to the exit button when saving is
    // disabled, as on a locked bill.
    if (from == Edit2)
        return BitBtn1->isEnabled() ? BitBtn1 : BitBtn3;
    // The chain ends at the two buttons, so there is no next widget to move to.
    if (from == BitBtn1 || from == BitBtn3)
        return nullptr;
    return BillEntryFrame::nextInChain(from);
}

QStringList TFrm_PP_Purchaseinfo1::inputSnapshot() const
{
    QStringList s = BillEntryFrame::inputSnapshot();
    // Adds the line count and then each cell as text: two lines of three fields give 1 + 6 = 7
    // entries. An added, removed or changed line thus makes the snapshot differ. A null and an
    // empty text look the same here.
    s << QString::number(FDM_Detail1.rowCount());
    for (int r = 0; r < FDM_Detail1.rowCount(); ++r)
        for (int c = 0; c < FDM_Detail1.fieldCount(); ++c)
            s << FDM_Detail1.value(r, c).toString();
    return s;
}

const QWidget *TFrm_PP_Purchaseinfo1::saveButton() const { return BitBtn1; }

void TFrm_PP_Purchaseinfo1::commitPendingInput()
{
    // Two steps, as in the save: the cell editor writes into the row, then the row is posted.
    // Without them the last typed value would be missing from the snapshot.
    cxGrid2->commitEdits();
    if (FDM_Detail1.isActive() && FDM_Detail1.editState() != db::MemTable::EditState::Browse)
        FDM_Detail1.post();
}

bool TFrm_PP_Purchaseinfo1::eventFilter(QObject *watched, QEvent *event)
{
    // The print-style box follows the supplier box once the layout has placed it.
    if (watched == Box_Company && event->type() == QEvent::Resize)
        BoxPrintStyle->setFixedWidth(qMax(160, Box_Company->width()));
    // The resize is not consumed and goes on like any other event. Keys of the Enter chain are
    // tried first, and the base class sees only what the chain leaves.
    return HandleChainKey(watched, event) || BillEntryFrame::eventFilter(watched, event);
}
