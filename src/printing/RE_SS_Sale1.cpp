#include "RE_SS_Sale1.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include "Clt_SendActMail.h"
#include "core/data_module.h"
#include "core/date_presets.h"
#include "core/families/CategoryBox.h"
#include "core/globals.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/rights.h"
#include "core/wait_step.h"
#include "delivery/SS_SaleQuery1.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"
#include "printing/print_engine.h"

std::function<bool(QWidget *, int)> TFrm_RE_SS_Sale1::LargeLoadQuestion;
int TFrm_RE_SS_Sale1::RowLimit = SaleStatRowLimit;

namespace {

const QColor kQty = ui::fromTColor(0xFF0000);    // blue
const QColor kPrice = ui::fromTColor(0x0000FF);  // red
const QColor kAmount = ui::fromTColor(0x1A8CFF); // orange
const QColor kTeal = ui::fromTColor(0x808000);
const QColor kGreen = ui::fromTColor(0x53A600);
const QColor kPink = ui::fromTColor(0x9A35FF);
const QColor kGrey = ui::fromTColor(0x808080);

void paint(ui::CellStyle &s, const QColor &text, const QColor &back = QColor())
{
    s.text = text;
    if (back.isValid())
        s.background = back;
    s.bold = 1;
}

// The rights of each mode: 导出 and 打印 codes, and the module's name in the refusal.
struct ModeRights
{
    const char *exportCode, *printCode, *module;
};
const ModeRights kRights[] = {{"0102806", "0102807", "出库明细统计"},
                              {"0103206", "", "出库汇总统计"},
                              {"0101406", "0101407", "送货明细统计"},
                              {"0103106", "", "送货汇总统计"}};

} // namespace

std::function<void(TFrm_Clt_SendActMail &)> TFrm_RE_SS_Sale1::StatementMailShown;

void DrawSaleStatCell(int mode, const ui::DataGrid &grid, int tableRow, const QString &fieldName,
                      const QVariant &value, ui::CellStyle &style)
{
    if (mode == StatSaleDetail) {
        DrawSaleQueryCell(grid, tableRow, fieldName, value, style);
        return;
    }
    const QString f = fieldName.toLower();
    const QString text = value.isNull() ? QString() : value.toString();
    const bool nonZero = text != QLatin1String("0");
    auto in = [&f](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (f == QLatin1String(n))
                return true;
        return false;
    };
    if (mode == StatOutDetail) {
        if (in({"c_g_qty", "qty"}) && nonZero)
            paint(style, kQty);
        else if (in({"f_g_qty", "f_qty"}) && nonZero)
            paint(style, kTeal);
        else if (in({"price", "by_price"}) && nonZero)
            paint(style, kPrice);
        else if (in({"totalamt", "amt"}) && nonZero)
            paint(style, Qt::white, kAmount);
        else if (in({"f_totalamt", "f_amt"}) && nonZero)
            paint(style, kAmount);
        else if (f == QLatin1String("billstate") && text == QLatin1String("0"))
            paint(style, kPink);
        DrawVoidedRow(grid, tableRow, fieldName, value, style);
        if (!nonZero && in({"totalqty", "totalamt", "by_p_g_qty", "c_g_qty", "f_g_qty", "by_t_g_qty", "by_t_c_qty",
                            "totalcostamt", "totalprofit", "price", "f_totalqty", "f_totalamt", "f_totalcostamt",
                            "f_totalprofit", "qty", "f_qty", "by_price", "amt", "f_amt"}))
            style.text = kGrey;
    } else if (mode == StatOutSummary) {
        if (f == QLatin1String("by_t_qty") && nonZero)
            paint(style, kQty);
        else if (f == QLatin1String("by_t_amt") && nonZero)
            paint(style, Qt::white, kAmount);
        if (!nonZero && in({"by_t_qty", "by_t_amt", "by_t_f_qty", "by_t_f_amt"}))
            style.text = kGrey;
    } else {
        if (f == QLatin1String("by_t_g_qty") && nonZero)
            paint(style, kQty);
        else if (f == QLatin1String("by_t_f_g_qty") && nonZero)
            paint(style, kTeal);
        else if (f == QLatin1String("by_t_amt") && nonZero)
            paint(style, Qt::white, kAmount);
        else if (in({"by_t_profit", "by_t_f_profit"}) && nonZero)
            paint(style, Qt::white, kGreen);
        if (!nonZero && in({"by_t_c_qty", "by_t_g_qty", "by_t_amt", "by_t_costamt", "by_t_profit", "by_t_f_g_qty",
                            "by_t_f_amt", "by_t_f_costamt", "by_t_f_profit"}))
            style.text = kGrey;
    }
}

QVector<ui::GridColumn> SaleStatColumns(int mode, bool monthSwitch, const QVector<GridColumnCfg> &cols)
{
    QVector<ui::GridColumn> out;
    for (int i = 0; i < cols.size(); ++i) {
        GridColumnCfg c = cols[i];
        ui::GridColumn g = ToGridColumn(c);
        g.readOnly = true;
        if (c.editorKind == 4 || c.editorKind == 7) {
            g.decimals = c.decimals;
            g.displayFormat = c.displayFormat;
        }
        if (c.editorKind == 3) {
            if (c.field.compare(QLatin1String("billstate"), Qt::CaseInsensitive) == 0)
                g.imageItems = {{2, QStringLiteral("已作废"), {}}, {0, QString(), {}}};
            else if (c.field.compare(QLatin1String("printqty"), Qt::CaseInsensitive) == 0)
                g.imageItems = {{0, QStringLiteral("待打印"), {}}};
        }
        // Summaries under the groups only while the grid is grouped.
        if (!monthSwitch) {
            g.groupKind = ui::SummaryKind::None;
            g.groupFormat.clear();
        } else if (c.groupFooter) {
            g.groupFormat = g.displayFormat;
        }
        if (c.footer)
            g.footerFormat = g.displayFormat;
        if (!IsSaleStatDetail(mode) && !monthSwitch && c.field.compare(QLatin1String("by_date"), Qt::CaseInsensitive) == 0)
            g.visible = false;
        // The first column carries the labels when it sums nothing of its own.
        if (i == 0) {
            if (g.footerKind == ui::SummaryKind::None) {
                g.footerKind = ui::SummaryKind::Count;
                g.footerFormat = QStringLiteral("合计");
            }
            if (monthSwitch && g.groupKind == ui::SummaryKind::None && !c.footer) {
                g.groupKind = ui::SummaryKind::Count;
                g.groupFormat = QStringLiteral("小计");
            }
        }
        out << g;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

TFrm_RE_SS_Sale1::TFrm_RE_SS_Sale1(QWidget *owner) : QWidget(owner)
{
    StatMode = qBound(0, SaleReportMode, 3);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(SaleStatCaption(StatMode));
    buildUi();
    ApplyGridStyles(cxGrid1);
    if (MainClientWidth > 0 && MainClientHeight > 0)
        resize(MainClientWidth, MainClientHeight);
    else
        resize(1200, 700);
}

TFrm_RE_SS_Sale1::~TFrm_RE_SS_Sale1()
{
    if (cxGrid1)
        cxGrid1->setTable(nullptr);
}

void TFrm_RE_SS_Sale1::buildUi()
{
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(8);

    // Left: the conditions, the grouping choice and the three buttons.
    auto *left = new QWidget(this);
    left->setFixedWidth(264); // the date pairs and boxes whole beside the scroll bar at 1366x768
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(6);
    PageControl1 = new QTabWidget(left);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Panel7 = new QWidget;
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // On a low screen the conditions scroll instead of squeezing together.
    auto scroll = [](QWidget *panel) {
        auto *area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(panel);
        return area;
    };
    PageControl1->addTab(scroll(Panel7), QStringLiteral("统计条件1"));
    PageControl1->addTab(scroll(Panel1), QStringLiteral("统计条件2"));
    ll->addWidget(PageControl1, 1);
    RadioGroup1 = new QGroupBox(QStringLiteral("统计类型"), left);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *rg = new QGridLayout(RadioGroup1);
    rg->setContentsMargins(6, 4, 6, 4);
    rg->setHorizontalSpacing(6);
    rg->setVerticalSpacing(3);
    RadioButtons = new QButtonGroup(this);
    ll->addWidget(RadioGroup1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto button = [left](const char *name, const QString &text) {
        auto *b = new QPushButton(text, left);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(30);
        b->setAutoDefault(false);
        return b;
    };
    SpeedButton26 = button("SpeedButton26", QStringLiteral("全勾"));
    SpeedButton27 = button("SpeedButton27", QStringLiteral("全清"));
    SpeedButton3 = button("SpeedButton3", QStringLiteral("统计"));
    SpeedButton26->setStyleSheet(QStringLiteral("color: #1d4ed8;"));
    SpeedButton27->setStyleSheet(QStringLiteral("color: #1d4ed8;"));
    SpeedButton3->setStyleSheet(QStringLiteral("color: #c81e1e; font-weight: bold;"));
    buttons->addWidget(SpeedButton26);
    buttons->addWidget(SpeedButton27);
    buttons->addWidget(SpeedButton3);
    ll->addLayout(buttons);
    root->addWidget(left);

    // Right: the top bar and the grid.
    auto *right = new QWidget(this);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(6);
    auto *bar = new QWidget(right);
    bar->setFixedHeight(50);
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(4, 0, 0, 0);
    CheckBox23 = new QCheckBox(QStringLiteral("分组小计"), bar);
    CheckBox23->setObjectName(QStringLiteral("CheckBox23"));
    CheckBox23->setChecked(true);
    LB_Msg = new QLabel(bar);
    LB_Msg->setObjectName(QStringLiteral("LB_Msg"));
    LB_Msg->setAlignment(Qt::AlignCenter);
    LB_Msg->setWordWrap(true);
    LB_Msg->setStyleSheet(QStringLiteral("color: #d01c1c; font-weight: bold; font-size: 16px;"));
    SpeedButton1 = button("SpeedButton1", QStringLiteral("打印"));
    SpeedButton2 = button("SpeedButton2", QStringLiteral("导出"));
    SpBtClose = button("SpBtClose", QStringLiteral("退出"));
    for (QPushButton *b : {SpeedButton1, SpeedButton2, SpBtClose}) {
        b->setParent(bar);
        b->setMinimumWidth(76);
    }
    bl->addWidget(CheckBox23);
    bl->addWidget(LB_Msg, 1);
    bl->addWidget(SpeedButton1);
    bl->addWidget(SpeedButton2);
    bl->addWidget(SpBtClose);
    rl->addWidget(bar);
    cxGrid1 = new ui::DataGrid(right);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setTable(&FDM_Master1);
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    const int mode = StatMode;
    cxGrid1->addCellStyler([mode](const ui::DataGrid &g, int r, const QString &f, const QVariant &v, ui::CellStyle &s) {
        DrawSaleStatCell(mode, g, r, f, v, s);
    });
    rl->addWidget(cxGrid1, 1);
    root->addWidget(right, 1);

    buildConditions();

    // Pop-up menu of the grid.
    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    Refresh1 = AutoResfreshPop1->addAction(QStringLiteral("刷新"));
    Refresh1->setObjectName(QStringLiteral("Refresh1"));
    Refresh1->setShortcut(QKeySequence(Qt::Key_F5));
    Refresh1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(Refresh1);
    AutoResfreshPop1->addSeparator();
    N2 = AutoResfreshPop1->addAction(QStringLiteral("收拢"));
    N2->setObjectName(QStringLiteral("N2"));
    N3 = AutoResfreshPop1->addAction(QStringLiteral("展开"));
    N3->setObjectName(QStringLiteral("N3"));
    AutoResfreshPop1->addSeparator();
    N8 = AutoResfreshPop1->addAction(QStringLiteral("发送邮件"));
    N8->setObjectName(QStringLiteral("N8"));
    N8->setVisible(false);
    AutoResfreshPop1->addSeparator();
    N6 = AutoResfreshPop1->addAction(QStringLiteral("刷新实际大写金额"));
    N6->setObjectName(QStringLiteral("N6"));
    N6->setVisible(false);
    AutoResfreshPop1->addSeparator();
    N5 = AutoResfreshPop1->addAction(QStringLiteral("表格列配置"));
    N5->setObjectName(QStringLiteral("N5"));
    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));

    connect(SpeedButton26, &QPushButton::clicked, this, [this] {
        SetPanelCheckBoxes(Panel7, true);
        SetPanelCheckBoxes(Panel1, true);
    });
    connect(SpeedButton27, &QPushButton::clicked, this, [this] {
        SetPanelCheckBoxes(Panel7, false);
        SetPanelCheckBoxes(Panel1, false);
    });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(RadioButtons, &QButtonGroup::idClicked, this, [this] { RebuildSaleStatGrid(); });
    connect(CheckBox23, &QCheckBox::clicked, this, [this] { RebuildSaleStatGrid(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpBtClose, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(Refresh1, &QAction::triggered, this, [this] { RunSaleStat(); });
    connect(N2, &QAction::triggered, this, [this] { cxGrid1->collapseAll(); });
    connect(N3, &QAction::triggered, this, [this] { cxGrid1->expandAll(); });
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    connect(N8, &QAction::triggered, this, [this] { N8Click(); });
    connect(N5, &QAction::triggered, this, [this] { N5Click(); });
    QTableView *table = cxGrid1->view();
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this,
            [this, table](const QPoint &p) { AutoResfreshPop1->popup(table->viewport()->mapToGlobal(p)); });
}

void TFrm_RE_SS_Sale1::buildConditions()
{
    auto date = [](const char *name, QWidget *parent) {
        auto *d = new QDateEdit(parent);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return d;
    };
    auto edit = [](const char *name, QWidget *parent) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(100);
        return e;
    };
    PL_OneQuery = new ui::PopupHost(this);
    PL_OneQuery->setObjectName(QStringLiteral("PL_OneQuery"));
    Frm_AA_OneQuery1 = new TFrm_AA_OneQuery;
    Frm_AA_OneQuery1->setObjectName(QStringLiteral("Frm_AA_OneQuery1"));
    PL_OneQuery->setContent(Frm_AA_OneQuery1);
    PL_TwoQuery = new ui::PopupHost(this);
    PL_TwoQuery->setObjectName(QStringLiteral("PL_TwoQuery"));
    Frm_AA_TwoQuery1 = new TFrm_AA_TwoQuery;
    Frm_AA_TwoQuery1->setObjectName(QStringLiteral("Frm_AA_TwoQuery1"));
    PL_TwoQuery->setContent(Frm_AA_TwoQuery1);
    auto box = [this](const char *name, QWidget *parent, bool two) {
        auto *b = new ui::PopupEdit(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setReadOnly(true);
        b->setPlaceholderText(QStringLiteral("下拉选择"));
        b->setToolTip(QStringLiteral("下拉选择"));
        b->setPopupHost(two ? PL_TwoQuery : PL_OneQuery);
        MakeDropDownBox(b);
        return b;
    };

    DateTimePicker1 = date("DateTimePicker1", Panel7);
    DateTimePicker2 = date("DateTimePicker2", Panel7);
    DateTimePicker3 = date("DateTimePicker3", Panel7);
    DateTimePicker4 = date("DateTimePicker4", Panel7);
    Edit2 = edit("Edit2", Panel7);
    Box_KDR = box("Box_KDR", Panel7, true);
    Box_Company = box("Box_Company", Panel7, true);
    Edit5 = edit("Edit5", Panel7);
    Box_Place = box("Box_Place", Panel7, false);
    Box_Style = box("Box_Style", Panel7, false);
    Box_BillState = new QComboBox(Panel7);
    Box_BillState->setObjectName(QStringLiteral("Box_BillState"));
    Box_BillState->addItems({QStringLiteral("全部"), QStringLiteral("未作废"), QStringLiteral("已作废")});
    Box_BillState->setCurrentIndex(1);
    Box_Carno = box("Box_Carno", Panel1, true);
    Edit9 = edit("Edit9", Panel1);
    Box_Line = box("Box_Line", Panel1, false);
    Box_ZG = box("Box_ZG", Panel1, true);
    Box_KJ = box("Box_KJ", Panel1, true);
    Box_SKR = box("Box_SKR", Panel1, true);
    Box_ZJY = box("Box_ZJY", Panel1, true);
    Box_Department = box("Box_Department", Panel1, false);
    Box_SKFS = box("Box_SKFS", Panel1, false);
    Edit1 = edit("Edit1", Panel1);
    Edit8 = edit("Edit8", Panel1);

    struct Row
    {
        SaleStatItem item;
        const char *tick, *caption;
        QWidget *value, *value2;
    };
    const Row tab1[] = {
        {StatBillDate, "CheckBox1", "开单日期：", DateTimePicker1, DateTimePicker2},
        {StatVoidDate, "CheckBox9", "作废日期：", DateTimePicker3, DateTimePicker4},
        {StatBillCode, "CheckBox4", "单据编号：", Edit2, nullptr},
        {StatOperator, "CheckBox5", "开单人：", Box_KDR, nullptr},
        {StatProject, "CheckBox3", "工程名称：", Box_Company, nullptr},
        {StatBuilder, "CheckBox8", "施工单位：", Edit5, nullptr},
        {StatPlace, "CheckBox10", "施工部位：", Box_Place, nullptr},
        {StatStyle, "CheckBox13", "施工方式：", Box_Style, nullptr},
        {StatBillState, "CheckBox14", "单据状态：", Box_BillState, nullptr},
    };
    const Row tab2[] = {
        {StatVehicle, "CheckBox20", "车号：", Box_Carno, nullptr},
        {StatDriver, "CheckBox21", "驾驶员：", Edit9, nullptr},
        {StatLine, "CheckBox22", "生产线：", Box_Line, nullptr},
        {StatManager, "CheckBox6", "主管：", Box_ZG, nullptr},
        {StatAccountant, "CheckBox11", "会计：", Box_KJ, nullptr},
        {StatCashier, "CheckBox12", "收款人：", Box_SKR, nullptr},
        {StatInspector, "CheckBox2", "质检员：", Box_ZJY, nullptr},
        {StatDepartment, "CheckBox7", "业务部门：", Box_Department, nullptr},
        {StatChargeType, "CheckBox15", "收款方式：", Box_SKFS, nullptr},
        {StatRemark, "CheckBox16", "送货备注：", Edit1, nullptr},
        {StatProduct, "CheckBox18", "产品名称：", Edit8, nullptr},
    };
    auto fill = [this](QWidget *panel, const Row *rows, int n) {
        // A tick box with its value beside it; a date range on its own line below its box.
        auto *g = new QGridLayout(panel);
        g->setContentsMargins(6, 4, 6, 4);
        g->setHorizontalSpacing(4);
        g->setVerticalSpacing(2);
        int line = 0;
        for (int i = 0; i < n; ++i) {
            const Row &r = rows[i];
            auto *tick = new QCheckBox(QString::fromUtf8(r.caption), panel);
            tick->setObjectName(QString::fromLatin1(r.tick));
            Ticks[r.item] = tick;
            if (r.value2) {
                g->addWidget(tick, line++, 0, 1, 2);
                auto *range = new QWidget(panel);
                auto *h = new QHBoxLayout(range);
                h->setContentsMargins(0, 0, 0, 0);
                h->setSpacing(3);
                r.value->setParent(range);
                r.value2->setParent(range);
                h->addWidget(r.value, 1);
                h->addWidget(new QLabel(QStringLiteral("至"), range));
                h->addWidget(r.value2, 1);
                g->addWidget(range, line++, 0, 1, 2);
            } else {
                g->addWidget(tick, line, 0);
                g->addWidget(r.value, line++, 1);
            }
        }
        g->setColumnStretch(1, 1);
        g->setRowStretch(line, 1);
    };
    fill(Panel7, tab1, int(std::size(tab1)));
    fill(Panel1, tab2, int(std::size(tab2)));
    Ticks[StatBillDate]->setChecked(true);
    Ticks[StatBillState]->setChecked(true);

    // Pickers: the box's pop-up lists its table; the project fills the builder, the vehicle
    // its driver.
    auto two = [this](ui::PopupEdit *b, const char *table, const char *key, const char *fields, const char *cond,
                      QWidget *dep = nullptr) {
        connect(b, &ui::PopupEdit::initPopup, this, [=, this] {
            ShowTwoQuery(Frm_AA_TwoQuery1, 0, nullptr, nullptr, QString(), PL_TwoQuery, b, dep, nullptr, nullptr,
                         nullptr, QString::fromLatin1(table), QString::fromLatin1(key), QString::fromLatin1(fields),
                         QString::fromLatin1(key), QString::fromLatin1(cond));
        });
    };
    auto one = [this](ui::PopupEdit *b, const char *table, const char *key) {
        connect(b, &ui::PopupEdit::initPopup, this, [=, this] {
            ShowOneQuery(Frm_AA_OneQuery1, 0, nullptr, nullptr, QString(), PL_OneQuery, b, QString::fromLatin1(table),
                         QString::fromLatin1(key), QStringLiteral("*"), QString::fromLatin1(key), QString());
        });
    };
    const char *staff = "staffid,tablecode,name,namecode,department_name";
    two(Box_Company, "aa_company", "companyid", "*", "", Edit5);
    two(Box_Carno, "aa_carno", "carnoid", "*", "", Edit9);
    two(Box_KDR, "aa_staff", "staffid", staff, "loginflag=1");
    two(Box_ZG, "aa_staff", "staffid", staff, "zg_flag=1");
    two(Box_KJ, "aa_staff", "staffid", staff, "kj_flag=1");
    two(Box_SKR, "aa_staff", "staffid", staff, "sk_flag=1");
    two(Box_ZJY, "aa_staff", "staffid", staff, "zjy_flag=1");
    one(Box_Place, "aa_place", "placeid");
    one(Box_Style, "aa_style", "styleid");
    one(Box_Line, "aa_line", "lineid");
    one(Box_Department, "aa_department", "departmentid");
    one(Box_SKFS, "aa_chargetype", "chargetypeid");

    enterChain_ = {DateTimePicker1, DateTimePicker2, DateTimePicker3, DateTimePicker4, Edit2,    Box_KDR,
                   Box_Company,     Edit5,           Box_Place,       Box_Style,       Box_BillState, Box_Carno,
                   Edit9,           Box_Line,        Box_ZG,          Box_KJ,          Box_SKR,  Box_ZJY,
                   Box_Department,  Box_SKFS,        Edit1,           Edit8};
    for (QWidget *w : enterChain_)
        w->installEventFilter(this);
}

// ---- life ----

void TFrm_RE_SS_Sale1::applyMode()
{
    setWindowTitle(SaleStatCaption(StatMode));
    GridName = SaleStatGridName(StatMode);
    auto *lay = static_cast<QGridLayout *>(RadioGroup1->layout());
    for (QAbstractButton *b : RadioButtons->buttons()) {
        RadioButtons->removeButton(b);
        delete b;
    }
    const QStringList items = SaleStatGroupCaptions(StatMode);
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], RadioGroup1);
        RadioButtons->addButton(r, i);
        lay->addWidget(r, i / 2, i % 2);
    }
    CheckBox23->setText(SaleStatSwitchCaption(StatMode));
    SpeedButton1->setVisible(IsSaleStatDetail(StatMode));
    N6->setVisible(StatMode == StatSaleDetail);
    N8->setVisible(StatMode == StatSaleDetail);
}

void TFrm_RE_SS_Sale1::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    OpenMainTab(1, windowTitle().isEmpty() ? SaleStatCaption(StatMode) : windowTitle());
    if (shown_)
        return;
    shown_ = true;
    applyMode();
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    DateTimePicker1->setDate(first);
    DateTimePicker3->setDate(first);
    DateTimePicker2->setDate(today);
    DateTimePicker4->setDate(today);
    StatWhere = SaleStatOpeningWhere(first, today);
    RadioButtons->button(0)->setChecked(true);
    RebuildSaleStatGrid();
}

void TFrm_RE_SS_Sale1::closeEvent(QCloseEvent *e)
{
    OpenMainTab(0, windowTitle());
    QWidget::closeEvent(e);
}

void TFrm_RE_SS_Sale1::closeWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void TFrm_RE_SS_Sale1::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        closeWindow();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TFrm_RE_SS_Sale1::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(o);
        const int key = static_cast<QKeyEvent *>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && enterChain_.contains(w)) {
            focusNext(w);
            return true;
        }
        if (key == Qt::Key_Down) {
            if (auto *b = qobject_cast<ui::PopupEdit *>(o)) {
                b->showPopup();
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

void TFrm_RE_SS_Sale1::focusNext(QWidget *from)
{
    const int i = int(enterChain_.indexOf(from));
    if (i < 0)
        return;
    if (i + 1 >= enterChain_.size()) {
        SpeedButton3Click(); // Enter in the last condition runs the statistics
        return;
    }
    QWidget *next = enterChain_[i + 1];
    if (Panel1->isAncestorOf(next) && Panel7->isAncestorOf(from))
        PageControl1->setCurrentIndex(1);
    next->setFocus();
}

// ---- conditions and runs ----

SaleStatInput TFrm_RE_SS_Sale1::ConditionInput() const
{
    SaleStatInput in;
    for (int i = 0; i < SaleStatItemCount; ++i)
        in.ticked[i] = Ticks[i] && Ticks[i]->isChecked();
    in.billFrom = DateTimePicker1->date();
    in.billTo = DateTimePicker2->date();
    in.voidFrom = DateTimePicker3->date();
    in.voidTo = DateTimePicker4->date();
    const QPair<SaleStatItem, QString> texts[] = {
        {StatBillCode, Edit2->text()},       {StatOperator, Box_KDR->text()},     {StatProject, Box_Company->text()},
        {StatBuilder, Edit5->text()},        {StatPlace, Box_Place->text()},      {StatStyle, Box_Style->text()},
        {StatBillState, Box_BillState->currentText()},                           {StatVehicle, Box_Carno->text()},
        {StatDriver, Edit9->text()},         {StatLine, Box_Line->text()},        {StatManager, Box_ZG->text()},
        {StatAccountant, Box_KJ->text()},    {StatCashier, Box_SKR->text()},      {StatInspector, Box_ZJY->text()},
        {StatDepartment, Box_Department->text()},                                 {StatChargeType, Box_SKFS->text()},
        {StatRemark, Edit1->text()},         {StatProduct, Edit8->text()},
    };
    for (const auto &t : texts)
        in.text[t.first] = t.second;
    return in;
}

int TFrm_RE_SS_Sale1::GroupItem() const { return qMax(0, RadioButtons->checkedId()); }

void TFrm_RE_SS_Sale1::SpeedButton3Click()
{
    StatWhere = SaleStatWhere(StatMode, ConditionInput());
    RebuildSaleStatGrid();
}

void TFrm_RE_SS_Sale1::RebuildSaleStatGrid() { startRun(true); }

void TFrm_RE_SS_Sale1::RunSaleStat() { startRun(false); }

void TFrm_RE_SS_Sale1::setupColumns(const QVector<GridColumnCfg> &cols)
{
    const bool sw = CheckBox23->isChecked();
    FDM_Master1.close();
    cxGrid1->setGroupField(QString());
    cxGrid1->setColumns(SaleStatColumns(StatMode, sw, cols));
    if (IsSaleStatDetail(StatMode))
        AddHiddenColumn(cxGrid1, QStringLiteral("billstate"));
    QString group;
    if (sw)
        group = IsSaleStatDetail(StatMode) ? SaleStatGroupField(StatMode, GroupItem()) : QStringLiteral("by_date");
    cxGrid1->setGroupField(group);
    // The grouped view is made on first use: it gets the same pop-up menu.
    if (QTreeView *tree = cxGrid1->treeView(); tree && tree->contextMenuPolicy() != Qt::CustomContextMenu) {
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this, tree](const QPoint &p) { AutoResfreshPop1->popup(tree->viewport()->mapToGlobal(p)); });
    }
}

void TFrm_RE_SS_Sale1::startRun(bool rebuild)
{
    if (running_)
        return;
    running_ = true;
    // Everything the worker needs, read here on the user-interface thread.
    const int mode = StatMode;
    const QString gridName = GridName;
    const QString where = StatWhere;
    QPointer<TFrm_RE_SS_Sale1> self(this);
    RunWindowWorker(
        this, rebuild ? WaitTextGridCfg : WaitTextLoading,
        [self, mode, gridName, where, rebuild]() -> QString {
            QVector<GridColumnCfg> cols;
            if (rebuild) {
                try {
                    cols = LoadGridColumns(gridName);
                } catch (const std::exception &) {
                    // The grid is rebuilt from no rows (empty); the run goes on, as it always does.
                }
                runOnUi(self, [&] { self->setupColumns(cols); });
                runOnUi(self, [&] { ShowWaitStep(self, WaitTextLoading); });
            }
            // The statement's parts and the heading come from the window as it is now.
            int item = 0;
            bool sw = false;
            QStringList fields;
            bool alive = false;
            runOnUi(self, [&] {
                alive = true;
                item = self->GroupItem();
                sw = self->CheckBox23->isChecked();
                self->LB_Msg->setText(SaleStatHeading(mode, item, sw));
                for (const ui::GridColumn &c : self->cxGrid1->columns())
                    fields << c.field;
            });
            if (!alive)
                return {};
            QString error;
            bool load = true;
            if (IsSaleStatDetail(mode)) {
                // A large load is the operator's choice, asked before anything is read.
                int rows = 0;
                const int limit = RowLimit;
                try {
                    rows = CountSaleStatRows(mode, where, limit);
                } catch (const std::exception &e) {
                    error = QString::fromUtf8(e.what());
                }
                if (error.isEmpty() && rows > limit)
                    runOnUi(self, [&] {
                        load = LargeLoadQuestion
                                   ? LargeLoadQuestion(self, rows)
                                   : AskYesNo(QStringLiteral("符合条件的记录超过 %1 行，加载可能需要较长时间，是否继续？")
                                                  .arg(limit),
                                              self);
                    });
            }
            db::ResultSet rs;
            if (error.isEmpty() && load)
                error = QuerySaleStat(mode, item, sw, where, fields, &rs);
            runOnUi(self, [&] {
                if (!error.isEmpty()) {
                    // No old result may stand under the new heading.
                    self->FDM_Master1.close();
                    self->LB_Msg->clear();
                } else if (load) {
                    self->FDM_Master1.load(std::move(rs));
                } else {
                    self->FDM_Master1.close(); // the operator chose not to load
                }
                if (mode == StatSaleDetail)
                    self->ProjectMail = self->FDM_Master1.rowCount() > 0
                                            ? self->FDM_Master1.value(0, QStringLiteral("by_e_mail")).toString()
                                            : QString();
                ClearGridSort(self->cxGrid1);
                self->cxGrid1->expandAll();
            });
            return {}; // failures are logged, not shown
        },
        [self](const QString &) {
            if (!self)
                return;
            self->running_ = false;
            FocusFirstRow(self->cxGrid1);
            emit self->statLoaded();
        });
}

// ---- commands ----

bool TFrm_RE_SS_Sale1::checkRight(const QString &code, const QString &word)
{
    if (HasRight(code))
        return true;
    ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), QString::fromUtf8(kRights[StatMode].module), word));
    return false;
}

void TFrm_RE_SS_Sale1::SpeedButton2Click()
{
    if (!checkRight(QString::fromLatin1(kRights[StatMode].exportCode), QStringLiteral("导出")))
        return;
    ExportGridView(this, cxGrid1);
}

void TFrm_RE_SS_Sale1::SpeedButton1Click()
{
    if (!IsSaleStatDetail(StatMode))
        return;
    if (!checkRight(QString::fromLatin1(kRights[StatMode].printCode), QStringLiteral("打印")))
        return;
    PM_Print->clear();
    LoadPrintStyles(StatMode == StatOutDetail ? QStringLiteral("flag=2") : QStringLiteral("flag=1"));
    const db::MemTable &styles = Clt_DM1->FDM_PrintFile;
    for (int i = 0; i < styles.rowCount(); ++i) {
        const int id = styles.value(i, QStringLiteral("printcfgid")).toInt();
        QAction *a = PM_Print->addAction(styles.value(i, QStringLiteral("stylename")).toString());
        a->setObjectName("DefaultName_" + QString::number(id));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { PrintSaleStatement(id); });
    }
    PopupUnder(SpeedButton1, PM_Print);
}

void TFrm_RE_SS_Sale1::PrintSaleStatement(int styleId)
{
    if (FDM_Master1.rowCount() == 0)
        return;
    PrintBill(0, 0, StatWhere, nullptr, 0, styleId, false);
}

void TFrm_RE_SS_Sale1::N8Click()
{
    if (StatMode != StatSaleDetail)
        return;
    if (!HasRight(QStringLiteral("0101406"))) {
        ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), QStringLiteral("单据明细统计"), QStringLiteral("导出")));
        return;
    }
    if (FDM_Master1.rowCount() == 0) {
        ShowInfo(QStringLiteral("当前没有对账明细！"));
        return;
    }
    TFrm_Clt_SendActMail dlg(this);
    dlg.ActWhere = StatWhere;
    dlg.RcvMail = ProjectMail;
    dlg.ActType = 0;
    if (StatementMailShown)
        StatementMailShown(dlg);
    else
        dlg.exec();
}

void TFrm_RE_SS_Sale1::N6Click()
{
    if (running_)
        return;
    running_ = true;
    QPointer<TFrm_RE_SS_Sale1> self(this);
    RunWindowWorker(
        this, QStringLiteral("正在刷新，请稍候......"),
        [] {
            const QString r = RefreshCapitalAmounts();
            return r.isEmpty() ? QStringLiteral("刷新成功！") : r;
        },
        [self](const QString &result) {
            if (!self)
                return;
            self->running_ = false;
            if (result == QStringLiteral("刷新成功！"))
                self->RunSaleStat();
        });
}

void TFrm_RE_SS_Sale1::N5Click()
{
    if (OpenGridCfg(GridName))
        RebuildSaleStatGrid();
}
