/*
 * Builds and runs the entry form of one delivery note, for a new note as well as for changing a
 * stored one, which EditMode tells apart. InitSaleBill starts a note: a worker reads what is
 * needed into tables of its own, then the callback fills the boxes on the user-interface thread
 * and sets InputReady. Header values travel as SaleHeaderValues, which showHeader puts into the
 * boxes and headerValues collects again for a copy or a save. A typed figure goes through
 * onFigureEdit into fig_, the sale rules answer with a mask of the figures they changed, and
 * writeFigures shows those, with writing_ stopping the echo. After a save a new note makes the
 * form start over, while an edited note closes its host.
 */
#include "SS_SaleInfo1.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "core/globals.h"
#include "core/grid/label_cfg.h"
#include "core/grid/grid_cfg.h"
#include "core/grid/grid_helpers.h"
#include "core/bill_code.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/money.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/rights.h"
#include "core/wait_step.h"
#include "delivery/logic/sale_save_prep.h"
#include "delivery/logic/sale_save_request.h"
#include "delivery/SS_SaleQuery1_logic.h"
#include "platform/db/connection.h"
#include "platform/format/date_parse.h"
#include "platform/format/delphi_format.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/grid_types.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"
#include "printing/print_engine.h"
#include "save/save_engine.h"

// Empty until it is assigned; calling an empty std::function throws std::bad_function_call, so
// test it before use.
std::function<BillEntryFrame *(QWidget *host)> PurchaseFrameFactory;

namespace {

// LoadLabelCaptions reads the layout of this name and LB_FixedHintClick opens the same one for
// editing. The two must stay on one name, or the operator would change captions that the form does
// not load.
const QString LabelCfgName = QStringLiteral("单据查询主项");
// Stands for "no time" in the time boxes, since a QDateTimeEdit cannot be blank. It is also their
// minimum, so no real time can be entered before it.
const QDateTime EmptyDateTime(QDate(1900, 1, 1), QTime(0, 0, 0));

// The families are tried in order, so the first one installed is used. fitCapitalWords asks for
// the same 12 point bold font that buildLayout sets and shrinks from there.
QFont kaiFont(int pointSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"), QStringLiteral("楷体")});
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

// Reads the current row, so the table has to be positioned first, as FillSaleBill does with
// first(). A null value comes back as an empty string.
QString stored(const db::MemTable &m, const char *f) { return m.fieldValue(QLatin1String(f)).toString(); }

// Blank text, spaces included, gives an invalid QDateTime, which setBoxTime later shows as an
// empty box.
QDateTime storedTime(const db::MemTable &m, const char *f)
{
    const QString t = stored(m, f).trimmed();
    return t.isEmpty() ? QDateTime() : parseLooseDateTime(t);
}

// The stored note as the inputs show it (figures, bases, price rule and rates from the row).
SaleHeaderValues storedHeader(const db::MemTable &m)
{
    SaleHeaderValues h;
    // Just the date part is kept, because DateTimePicker1 takes a date and the times of the note
    // have fields of their own.
    h.billDate = parseLooseDateTime(stored(m, "billdate")).date();
    h.billCode = stored(m, "billcode");
    h.opName = stored(m, "op_name");
    ReadSaleHeaderTexts(h, m);
    h.fhTime = storedTime(m, "fh_time");
    h.ddTime = storedTime(m, "dd_time");
    h.xhTime = storedTime(m, "xh_time");
    h.xwTime = storedTime(m, "xw_time");
    h.hzTime = storedTime(m, "hz_time");
    h.figures = StoredSaleFigures(m);
    return h;
}

// Makes a time box that can look empty: Qt shows the special value text whenever the value equals
// the minimum. That text is one space because an empty string would switch the feature off and
// 1900-01-01 would appear.
QDateTimeEdit *newDateTimeBox(QWidget *parent, const char *name)
{
    auto *e = new QDateTimeEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    e->setCalendarPopup(true);
    e->setMinimumDateTime(EmptyDateTime);
    e->setSpecialValueText(QStringLiteral(" "));
    e->setDateTime(EmptyDateTime);
    return e;
}

// QDateTimeEdit ignores an invalid date-time, so without the clearing branch the box would go on
// showing the time of the note before.
void setBoxTime(QDateTimeEdit *e, const QDateTime &d)
{
    if (d.isValid())
        e->setDateTime(d);
    else
        ClearDateTimeBox(e);
}

// The counterpart of setBoxTime: an empty box gives an invalid value. Milliseconds are cut off
// because the live clock writes them though the box does not show them, so 14:05:09.730 is
// returned as 14:05:09.
QDateTime boxTime(const QDateTimeEdit *e)
{
    if (DateTimeBoxEmpty(e))
        return QDateTime();
    const QDateTime d = e->dateTime();
    return QDateTime(d.date(), QTime(d.time().hour(), d.time().minute(), d.time().second()));
}

// Decides which labels take part in caption storing and restoring. The class must be QLabel
// itself, so a subclass with its own meta-object is left out, and so is a label that was hidden.
// The empty spacer labels of the grid do pass and are stored with an empty caption.
bool isCustomisableLabel(QObject *o)
{
    auto *l = qobject_cast<QLabel *>(o);
    if (!l || l->metaObject() != &QLabel::staticMetaObject || l->isHidden())
        return false;
    const QString n = l->objectName();
    return n != QLatin1String("LB_UpdateLog") && n != QLatin1String("LB_GoodsItem")
        && n != QLatin1String("LB_BillTitle") && n != QLatin1String("LB_RightMsg")
        && !n.contains(QLatin1String("LB_Fixed"));
}

} // namespace

// Compares with the box's own minimum, so 1900-01-01 00:00:00 counts as empty and one second later
// counts as a time. Raising the minimum of a box would move this border with it.
bool DateTimeBoxEmpty(const QDateTimeEdit *box) { return box->dateTime() <= box->minimumDateTime(); }
void ClearDateTimeBox(QDateTimeEdit *box) { box->setDateTime(box->minimumDateTime()); }

TFrm_SS_SaleInfo1::TFrm_SS_SaleInfo1(QWidget *owner) : BillEntryFrame(owner)
{
    setObjectName(QStringLiteral("Frm_SS_SaleInfo1"));
    // The widgets have to exist before anything else here: wirePickers and connectInputs attach to
    // them, and StoreLabelCaptions reads their texts.
    buildLayout();
    wirePickers();
    connectInputs();
    FDM_Detail1.setBeforePost(SaleLineBeforePost);
    FDM_Detail2.setBeforePost(MaterialLineBeforePost);
    FDM_DefaultMatchno.setBeforePost(SaleLineBeforePost);
    fig_ = NewSaleFigures();

    BillChanged = 0;
    LastSavedBillId = 0;
    // Must run before LoadLabelCaptions, whose worker replaces the captions. What is stored here
    // is the set of built-in texts that RestoreLabelCaptions goes back to.
    StoreLabelCaptions(GridPanel1);
    LoadLabelCaptions();
    // A constructed form holds no note yet. The figure rules that depend on this flag stay off
    // until InitSaleBill has been called and its reads have filled the boxes.
    InputReady = false;
}

TFrm_SS_SaleInfo1::~TFrm_SS_SaleInfo1() { Start_FH_Time.stop(); }

// ---------------------------------------------------------------------------------------------
// Layout

void TFrm_SS_SaleInfo1::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setStyleSheet(QStringLiteral("QScrollArea#ScrollBox1 { background: #e8ecf1; }"
                                             "QWidget#ScrollBody { background: #e8ecf1; }"));
    outer->addWidget(ScrollBox1, 1);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("ScrollBody"));
    auto *bodyLay = new QVBoxLayout(body);
    bodyLay->setContentsMargins(12, 8, 12, 8);
    ScrollBox1->setWidget(body);

    // The note itself: a sheet of paper in the middle of the frame.
    Panel1 = new QWidget(body);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAttribute(Qt::WA_StyledBackground, true);
    Panel1->setStyleSheet(QStringLiteral(
        "QWidget#Panel1 { background: #ffffff; border: 1px solid #c9d2dd; border-radius: 6px; }"
        "QWidget#GridPanel1 { background: transparent; }"
        "QFrame[band=\"true\"] { background: #f4f7fb; border: 1px solid #e0e6ee; border-radius: 4px; }"
        "QFrame[band=\"money\"] { background: #fff8ef; border: 1px solid #f1dcc0; border-radius: 4px; }"
        "QLabel[caption=\"true\"] { color: #3c4a5c; }"));
    // Compact enough for the client area of a 1366x768 screen; on larger screens the rows open
    // up to a comfortable height (fitRows) and the sheet stays centred on its desk.
    Panel1->setMinimumWidth(940);
    Panel1->setMaximumWidth(1280);
    // With stretches of 1, 30 and 1 the sheet takes nearly the whole width, and once it reaches
    // its maximum of 1280 the two outer stretches share what is left.
    auto *sheetRow = new QHBoxLayout;
    sheetRow->addStretch(1);
    sheetRow->addWidget(Panel1, 30);
    sheetRow->addStretch(1);
    bodyLay->addStretch(1);
    bodyLay->addLayout(sheetRow);
    bodyLay->addStretch(1);

    auto *panelLay = new QVBoxLayout(Panel1);
    panelLay->setContentsMargins(18, 4, 18, 8);
    panelLay->setSpacing(4);

    auto *g = BillHeaderGrid(Panel1, GridPanel1, 0);
    panelLay->addWidget(GridPanel1, 1);

    // Title row
    LB_BillTitle = new QLabel(QStringLiteral("混泥土送货单"), GridPanel1);
    LB_BillTitle->setObjectName(QStringLiteral("LB_BillTitle"));
    LB_BillTitle->setFont(BillTitleFont(20));
    LB_BillTitle->setAlignment(Qt::AlignCenter);
    LB_BillTitle->setStyleSheet(QStringLiteral("color: #1d2b3a; letter-spacing: 6px;"));
    g->addWidget(LB_BillTitle, 0, 0, 1, 8);
    g->setRowMinimumHeight(0, 42);

    AID_Label = BillBusyIndicator(GridPanel1, "AID_Label");
    AID_Cmmon = BillBusyIndicator(GridPanel1, "AID_Cmmon");

    auto caption = [this](const QString &text, const char *name) { return BillCaption(GridPanel1, text, name); };
    auto line = [this](const char *name, int maxLen) { return BillLine(GridPanel1, name, maxLen); };
    auto number = [this](const char *name) {
        auto *e = new ui::NumberEdit(GridPanel1);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto box = [this](const char *name) { return BillPickBox(GridPanel1, name); };

    DateTimePicker1 = BillDateBox(GridPanel1, "DateTimePicker1");
    Edit1 = line("Edit1", 50);
    EditOP = line("EditOP", 0);
    EditOP->setReadOnly(true);
    Box_Company = box("Box_Company");
    {
        QFont f = Box_Company->font();
        f.setBold(true);
        Box_Company->setFont(f);
        QPalette p = Box_Company->palette();
        p.setColor(QPalette::Text, ui::fromTColor(5481984));
        Box_Company->setPalette(p);
        Box_Company->setStyleSheet(QStringLiteral("color: %1;").arg(ui::fromTColor(5481984).name()));
    }
    Edit5 = line("Edit5", 200);
    Box_Place = box("Box_Place");
    Box_Style = box("Box_Style");
    Box_Goods = box("Box_Goods");
    Box_Grade = box("Box_Grade");
    Box_Slumps = box("Box_Slumps");
    Box_Macthno = box("Box_Macthno");
    Box_Stone = box("Box_Stone");
    Box_Cement = box("Box_Cement");
    Edit3 = number("Edit3");
    Edit4 = number("Edit4");
    Edit41 = number("Edit41");
    Edit7 = number("Edit7");
    Edit8 = number("Edit8");
    // Read-only stops typing but not setValue, so the project pick and the figure rules can still
    // write these boxes, and their textChanged still reaches onFigureEdit.
    for (ui::NumberEdit *e : {Edit3, Edit7, Edit8}) {
        e->setReadOnly(true);
        e->setStyleSheet(QStringLiteral("QLineEdit { color: #808080; }"));
    }
    // Selectors keep the colours off the refusal balloons the boxes show.
    Edit4->setStyleSheet(QStringLiteral("QLineEdit { color: #0000ff; font-weight: bold; }"));
    Edit4->setPlaceholderText(QStringLiteral("请输入本车方量"));
    Edit4->setToolTip(QStringLiteral("请输入本车方量"));
    Edit41->setStyleSheet(QStringLiteral("QLineEdit { color: #008080; font-weight: bold; }"));
    Edit41->setPlaceholderText(QStringLiteral("请输入实际方量"));
    Edit41->setToolTip(QStringLiteral("请输入实际方量"));
    Edit11 = line("Edit11", 100);
    Box_Carno = box("Box_Carno");
    Edit9 = line("Edit9", 100);
    Edit10 = line("Edit10", 100);
    Edit6 = line("Edit6", 100);
    Box_ZJY = box("Box_ZJY");
    Edit_D1 = newDateTimeBox(GridPanel1, "Edit_D1");
    Edit_D2 = newDateTimeBox(GridPanel1, "Edit_D2");
    Edit_D3 = newDateTimeBox(GridPanel1, "Edit_D3");
    Edit_D4 = newDateTimeBox(GridPanel1, "Edit_D4");
    Edit_D5 = newDateTimeBox(GridPanel1, "Edit_D5");
    // An empty time box holds the minimum date; its calendar opens on the note's month instead.
    for (QDateTimeEdit *e : {Edit_D1, Edit_D2, Edit_D3, Edit_D4, Edit_D5}) {
        // The property leads eventFilter from the calendar back to its box. calendarWidget() gives
        // a widget only while the calendar popup is on and the format has date parts, both of
        // which newDateTimeBox sets up.
        e->calendarWidget()->setProperty("timeBox", QVariant::fromValue<QObject *>(e));
        e->calendarWidget()->installEventFilter(this);
    }
    CheckBox2 = new QCheckBox(QStringLiteral("实时时间"), GridPanel1);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    // Checked before connectInputs hooks up the toggled signal, so this does not start the clock.
    // FillNewSaleBill looks at the state and starts it, and the box stays hidden until then.
    CheckBox2->setChecked(true);
    CheckBox2->hide();
    Box_Line = box("Box_Line");
    Box_Department = box("Box_Department");
    Box_ZG = box("Box_ZG");
    Box_KJ = box("Box_KJ");
    Box_SKR = box("Box_SKR");
    Box_SKFS = box("Box_SKFS");
    Edit_Price = number("Edit_Price");
    Edit_Price->setStyleSheet(QStringLiteral("QLineEdit { color: #ff0000; font-weight: bold; }"));
    Edit_FAmt = number("Edit_FAmt");
    Edit_FAmt->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; font-weight: bold; }").arg(ui::fromTColor(1740031).name()));
    Edit_CnAmt = line("Edit_CnAmt", 0);
    Edit_CnAmt->setReadOnly(true);
    Edit_CnAmt->setFont(kaiFont(12, true));
    Edit_CnAmt->setStyleSheet(QStringLiteral("color: #8a3b12;"));
    Edit2 = new QComboBox(GridPanel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEditable(true);
    // Without this, Enter on a typed remark would add it to the list of offered remarks for as
    // long as the list is shown.
    Edit2->setInsertPolicy(QComboBox::NoInsert);
    Edit2->lineEdit()->setMaxLength(255);

    // Bands behind groups of rows: the project and product, the vehicle and times, the money.
    auto band = [&](int row, int rows, const char *kind) {
        auto *f = new QFrame(GridPanel1);
        f->setProperty("band", QLatin1String(kind));
        g->addWidget(f, row, 0, rows, 8);
        // The frame covers the same grid cells as the captions and inputs made before it. As a
        // later sibling it would be painted over them, so it is sent to the back.
        f->lower();
    };

    // Input rows (odd grid rows) separated by spacer rows.
    int row = 1;
    auto spacer = [&](const char *name) {
        auto *l = new QLabel(GridPanel1);
        l->setObjectName(QLatin1String(name));
        l->setFixedHeight(3); // an empty label would take a line of text
        g->addWidget(l, row, 0);
        ++row;
    };
    // Even columns hold captions and odd ones inputs: position 2 puts the caption in column 4 and
    // the input in column 5, and a span of 3 stretches that input to column 7. The eight columns 0
    // to 7 make four pairs, and column 8 is left for the copy legend.
    auto pair = [&](int r, int pos, QLabel *l, QWidget *w, int span = 1) {
        g->addWidget(l, r, pos * 2);
        g->addWidget(w, r, pos * 2 + 1, 1, span);
    };
    // Hands out the current row, moves the counter on and notes the row in inputRows_. Only rows
    // noted there are resized by fitRows, so a new line of inputs has to come through here.
    auto inputRow = [&]() {
        g->setRowMinimumHeight(row, rowHeight_);
        inputRows_ << row;
        return row++;
    };

    int r = inputRow();
    Label23 = caption(QStringLiteral("开单日期："), "Label23");
    pair(r, 0, Label23, DateTimePicker1);
    Label30 = caption(QStringLiteral("单据编号："), "Label30");
    pair(r, 1, Label30, Edit1);
    pair(r, 2, caption(QStringLiteral("开单人："), "Label_EditOP"), EditOP);
    {
        auto *holder = new QWidget(GridPanel1);
        auto *h = new QHBoxLayout(holder);
        h->setContentsMargins(8, 0, 0, 0);
        // The layout makes the holder the parent of both indicators, so they are no longer direct
        // children of GridPanel1 when StoreLabelCaptions goes through those children.
        h->addWidget(AID_Label);
        h->addWidget(AID_Cmmon);
        h->addStretch(1);
        g->addWidget(holder, r, 6, 1, 2);
    }
    spacer("Label2");
    const int bandStart1 = row;
    r = inputRow();
    Label1 = caption(QStringLiteral("工程名称："), "Label1");
    pair(r, 0, Label1, Box_Company, 3);
    pair(r, 2, caption(QStringLiteral("施工单位："), "Label_Edit5"), Edit5, 3);
    spacer("Label5");
    r = inputRow();
    pair(r, 0, caption(QStringLiteral("施工部位："), "Label_Box_Place"), Box_Place);
    pair(r, 1, caption(QStringLiteral("施工方式："), "Label_Box_Style"), Box_Style);
    LB_GoodsItem = caption(QStringLiteral("产品名称："), "LB_GoodsItem");
    pair(r, 2, LB_GoodsItem, Box_Goods);
    pair(r, 3, caption(QStringLiteral("强度等级："), "Label_Box_Grade"), Box_Grade);
    spacer("Label10");
    r = inputRow();
    pair(r, 0, caption(QStringLiteral("塌落度："), "Label_Box_Slumps"), Box_Slumps);
    pair(r, 1, caption(QStringLiteral("配比编号："), "Label_Box_Macthno"), Box_Macthno);
    pair(r, 2, caption(QStringLiteral("碎石规格："), "Label_Box_Stone"), Box_Stone);
    pair(r, 3, caption(QStringLiteral("水泥品种："), "Label_Box_Cement"), Box_Cement);
    // The row counter already points past the last input row here. The band starts at row 3 and
    // the counter stands at 8, so it spans five rows, 3 to 7: three input rows and the two spacers
    // between them. Calling it after the next spacer would make the band one row too tall.
    band(bandStart1, row - bandStart1, "true");
    spacer("Label13");
    r = inputRow();
    pair(r, 0, caption(QStringLiteral("计划方量："), "Label_Edit3"), Edit3);
    {
        // Both volumes share one cell. resizeEvent finds this holder as the parent of Edit4 and
        // gives Edit41 half its width; when Edit41 is hidden, the stretch lets Edit4 fill the
        // cell.
        auto *holder = new QWidget(GridPanel1);
        holder->setObjectName(QStringLiteral("Panel_Qty"));
        auto *h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(Edit4, 1);
        h->addWidget(Edit41, 1);
        pair(r, 1, caption(QStringLiteral("本车方量："), "Label_Edit4"), holder);
    }
    pair(r, 2, caption(QStringLiteral("累计方量："), "Label_Edit7"), Edit7);
    pair(r, 3, caption(QStringLiteral("累计车次："), "Label_Edit8"), Edit8);
    spacer("Label9");
    const int bandStart2 = row;
    r = inputRow();
    pair(r, 0, caption(QStringLiteral("合同编号："), "Label_Edit11"), Edit11);
    pair(r, 1, caption(QStringLiteral("车号："), "Label_Box_Carno"), Box_Carno);
    pair(r, 2, caption(QStringLiteral("驾驶员："), "Label_Edit9"), Edit9);
    pair(r, 3, caption(QStringLiteral("车次："), "Label_Edit10"), Edit10);
    spacer("Label11");
    r = inputRow();
    pair(r, 0, caption(QStringLiteral("运距："), "Label_Edit6"), Edit6);
    pair(r, 1, caption(QStringLiteral("质检员："), "Label_Box_ZJY"), Box_ZJY);
    {
        auto *holder = new QWidget(GridPanel1);
        holder->setObjectName(QStringLiteral("Panel_FhTime"));
        auto *h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(Edit_D1, 1);
        h->addWidget(CheckBox2);
        pair(r, 2, caption(QStringLiteral("发货时间："), "Label_Edit_D1"), holder);
    }
    pair(r, 3, caption(QStringLiteral("到达时间："), "Label_Edit_D2"), Edit_D2);
    spacer("Label12");
    r = inputRow();
    pair(r, 0, caption(QStringLiteral("卸货时间："), "Label_Edit_D3"), Edit_D3);
    pair(r, 1, caption(QStringLiteral("卸完时间："), "Label_Edit_D4"), Edit_D4);
    pair(r, 2, caption(QStringLiteral("回站时间："), "Label_Edit_D5"), Edit_D5);
    pair(r, 3, caption(QStringLiteral("生产线："), "Label_Box_Line"), Box_Line);
    band(bandStart2, row - bandStart2, "true");
    spacer("Label37");
    r = inputRow();
    pair(r, 0, caption(QStringLiteral("业务部门："), "Label_Box_Department"), Box_Department);
    pair(r, 1, caption(QStringLiteral("主管："), "Label_Box_ZG"), Box_ZG);
    pair(r, 2, caption(QStringLiteral("会计："), "Label_Box_KJ"), Box_KJ);
    pair(r, 3, caption(QStringLiteral("收款人："), "Label_Box_SKR"), Box_SKR);
    spacer("Label43");
    const int bandStart3 = row;
    r = inputRow();
    pair(r, 0, caption(QStringLiteral("收款方式："), "Label_Box_SKFS"), Box_SKFS);
    pair(r, 1, caption(QStringLiteral("单价："), "Label_Edit_Price"), Edit_Price);
    pair(r, 2, caption(QStringLiteral("总金额："), "Label_Edit_FAmt"), Edit_FAmt, 3);
    spacer("Label48");
    r = inputRow();
    pair(r, 0, caption(QStringLiteral("大写金额："), "Label_Edit_CnAmt"), Edit_CnAmt, 3);
    pair(r, 2, caption(QStringLiteral("备注："), "Label_Edit2"), Edit2, 3);
    band(bandStart3, row - bandStart3, "money");

    LB_RightMsg = new QLabel(GridPanel1);
    LB_RightMsg->setObjectName(QStringLiteral("LB_RightMsg"));
    LB_RightMsg->setText(QStringLiteral("①\r\n存\r\n根\r\n︵\r\n白\r\n︶\r\n\r\n②\r\n客\r\n户\r\n︵\r\n红\r\n︶\r\n\r\n③"
                                        "\r\n财\r\n务\r\n︵\r\n黄\r\n︶\r\n")
                             .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    LB_RightMsg->setStyleSheet(QStringLiteral("color: #9aa3ad;"));
    LB_RightMsg->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    g->addWidget(LB_RightMsg, 1, 8, row, 1);

    // Bottom bar
    PanelBottom = new QWidget(Panel1);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(44);
    PanelBottom->setAttribute(Qt::WA_StyledBackground, true);
    PanelBottom->setStyleSheet(QStringLiteral("QWidget#PanelBottom { border-top: 1px solid #e0e6ee; }"));
    auto *b = new QHBoxLayout(PanelBottom);
    b->setContentsMargins(4, 6, 4, 2);
    b->setSpacing(8);
    Label29 = new QLabel(QStringLiteral("打印样式："), PanelBottom);
    Label29->setObjectName(QStringLiteral("Label29"));
    BoxPrintStyle = new QComboBox(PanelBottom);
    BoxPrintStyle->setObjectName(QStringLiteral("BoxPrintStyle"));
    BoxPrintStyle->setMaxVisibleItems(50);
    b->addWidget(Label29);
    b->addWidget(BoxPrintStyle);
    b->addSpacing(12);
    LB_FixedHint = new QLabel(PanelBottom);
    LB_FixedHint->setObjectName(QStringLiteral("LB_FixedHint"));
    LB_FixedHint->setText(QStringLiteral("<a href=\"cfg\" style=\"color:#0000ff;\">提示：输入框的标题支持自定义配置</a>"));
    LB_FixedHint->setToolTip(QStringLiteral("点我进行配置"));
    LB_FixedHint->setCursor(Qt::PointingHandCursor);
    LB_FixedHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    b->addWidget(LB_FixedHint);
    b->addStretch(1);
    CheckBox1 = new QCheckBox(QStringLiteral("打印单据"), PanelBottom);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto button = [&](const QString &text, const char *name) {
        auto *p = new QPushButton(text, PanelBottom);
        p->setObjectName(QLatin1String(name));
        p->setMinimumSize(96, 32);
        return p;
    };
    BitBtn4 = button(QStringLiteral("新单(&N)"), "BitBtn4");
    BitBtn1 = button(QStringLiteral("保存(&S)"), "BitBtn1");
    BitBtn1->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2f6cb8; color: #ffffff; border: 1px solid #245a9c; font-weight: bold; }"
        "QPushButton:hover { background: #3a7bcc; } QPushButton:focus { border: 2px solid #173d6b; }"
        "QPushButton:disabled { background: #c9d4e2; color: #f3f5f8; border-color: #c9d4e2; }"));
    BitBtn2 = button(QStringLiteral("复制一单(&F)"), "BitBtn2");
    BitBtn2->setToolTip(QStringLiteral("点击复制上一单数据"));
    BitBtn3 = button(QStringLiteral("退出(&C)"), "BitBtn3");
    b->addWidget(CheckBox1);
    b->addSpacing(6);
    for (QPushButton *p : {BitBtn4, BitBtn1, BitBtn2, BitBtn3})
        b->addWidget(p);
    panelLay->addWidget(PanelBottom);

    // Tab order follows the Enter chain.
    chainWidgets_ = {DateTimePicker1, Edit1,     EditOP,     Box_Company, Edit5,     Box_Place,      Box_Style,
                     Box_Goods,       Box_Grade, Box_Slumps, Box_Macthno, Box_Stone, Box_Cement,     Edit3,
                     Edit4,           Edit41,    Edit7,      Edit8,       Edit11,    Box_Carno,      Edit9,
                     Edit10,          Edit6,     Box_ZJY,    Edit_D1,     Edit_D2,   Edit_D3,        Edit_D4,
                     Edit_D5,         Box_Line,  Box_Department, Box_ZG,  Box_KJ,    Box_SKR,        Box_SKFS,
                     Edit_Price,      Edit_FAmt, Edit_CnAmt, Edit2,       BitBtn1,   BitBtn3};
    // This list gives the fixed order. Jumps that depend on the state of the form, such as a
    // disabled project box or a hidden Edit41, are made in nextInChain, so a change of order may
    // have to be made in both places.
    SetEnterChain(chainWidgets_);
}

QSize TFrm_SS_SaleInfo1::sizeHint() const
{
    // Takes off what the input rows have grown beyond the compact height, so the hint is the same
    // at any row height. With 11 rows each 4 pixels above compact, 44 pixels come off. Otherwise
    // grown rows would raise the hint, and fitRows would see less room and shrink them again.
    const int extra = (rowHeight_ - CompactRowHeight) * int(inputRows_.size());
    return ScrollBox1->widget()->sizeHint() - QSize(0, extra);
}

// The input rows share what the frame's height leaves, from compact to comfortable.
void TFrm_SS_SaleInfo1::fitRows()
{
    const int rows = int(inputRows_.size());
    const int spare = height() - sizeHint().height();
    // The spare height is divided in whole pixels: 60 pixels over 11 rows gives 5 more for each
    // and leaves 5 unused. Too little height gives the compact value, and the upper bound stops
    // the growth. The division needs inputRows_ to be filled, which buildLayout does.
    const int h = qBound(CompactRowHeight, CompactRowHeight + (spare > 0 ? spare / rows : 0), ComfortableRowHeight);
    // An unchanged height ends here, so a resize that alters nothing for the rows does not set off
    // another layout pass.
    if (h == rowHeight_)
        return;
    rowHeight_ = h;
    auto *g = static_cast<QGridLayout *>(GridPanel1->layout());
    for (int r : inputRows_)
        g->setRowMinimumHeight(r, h);
    // The sheet's size hints are cached by the layouts above it until the next layout pass.
    GridPanel1->updateGeometry();
    Panel1->updateGeometry();
}

// The capital words of a large amount take a smaller type rather than run out of their box.
void TFrm_SS_SaleInfo1::fitCapitalWords()
{
    // Starts from 12 points on each call instead of from the current size, so the type grows back
    // when the text gets shorter or the box wider. It stops at 8 points even if the text still
    // does not fit.
    QFont f = kaiFont(12, true);
    const int room = Edit_CnAmt->contentsRect().width() - 8;
    while (f.pointSize() > 8 && QFontMetrics(f).horizontalAdvance(Edit_CnAmt->text()) > room)
        f.setPointSize(f.pointSize() - 1);
    if (f != Edit_CnAmt->font())
        Edit_CnAmt->setFont(f);
    // With the cursor at the start, a text that is still too long shows its beginning and loses
    // its end.
    Edit_CnAmt->setCursorPosition(0);
}

void TFrm_SS_SaleInfo1::resizeEvent(QResizeEvent *e)
{
    BillEntryFrame::resizeEvent(e);
    fitRows();
    BoxPrintStyle->setFixedWidth(qMax(160, Edit_Price->width()));
    // Edit41 has a fixed width, so the layout does not adjust it and it has to be set again with
    // each new size of the form.
    if (QWidget *holder = Edit4->parentWidget())
        Edit41->setFixedWidth(holder->width() / 2);
}

void TFrm_SS_SaleInfo1::setupBox(ui::PopupEdit *box, bool twoColumn)
{
    box->setPopupHost(twoColumn ? PL_TwoQuery : PL_OneQuery);
}

void TFrm_SS_SaleInfo1::wirePickers()
{
    MakePickers();

    struct One
    {
        ui::PopupEdit *box;
        const char *table, *key;
    };
    // One row for each box that picks from a plain dictionary: the table and its key column. A new
    // box of this sort needs a row here and nothing else in this method.
    const One ones[] = {{Box_Place, "aa_place", "placeid"},       {Box_Style, "aa_style", "styleid"},
                        {Box_Grade, "aa_grade", "gradeid"},       {Box_Slumps, "aa_slumps", "slumpsid"},
                        {Box_Macthno, "aa_matchno", "matchnoid"}, {Box_Stone, "aa_stone", "stoneid"},
                        {Box_Cement, "aa_cement", "cementid"},    {Box_Line, "aa_line", "lineid"},
                        {Box_Department, "aa_department", "departmentid"},
                        {Box_SKFS, "aa_chargetype", "chargetypeid"}};
    for (const One &o : ones) {
        setupBox(o.box, false);
        WireDictionaryBox(o.box, QLatin1String(o.table), QLatin1String(o.key));
    }

    struct Staff
    {
        ui::PopupEdit *box;
        const char *flag;
    };
    const Staff staff[] = {{Box_ZJY, "zjy_flag=1"}, {Box_ZG, "zg_flag=1"}, {Box_KJ, "kj_flag=1"}, {Box_SKR, "sk_flag=1"}};
    for (const Staff &s : staff) {
        setupBox(s.box, true);
        // The lambda below runs long after this method has returned, so it takes the box and the
        // condition by value; s refers to a local array that is gone by then.
        ui::PopupEdit *b = s.box;
        const QString cond = QLatin1String(s.flag);
        connect(b, &ui::PopupEdit::initPopup, this, [this, b, cond] {
            ShowTwoQuery(Frm_AA_TwoQuery1, 0, nullptr, nullptr, QString(), PL_TwoQuery, b, nullptr, nullptr, nullptr,
                         nullptr, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                         QStringLiteral("staffid,tablecode,name,namecode,department_name"),
                         QStringLiteral("staffid"), cond);
        });
    }

    setupBox(Box_Company, true);
    connect(Box_Company, &ui::PopupEdit::initPopup, this, [this] {
        // Frm_AA_TwoQuery1 serves several boxes, so the edits that a project pick fills are handed
        // to it right before each opening.
        SetTwoQueryProjectEdits(Frm_AA_TwoQuery1, Edit3, Edit7, Edit8, Edit11, Edit6, Box_Company);
        // Set before the popup opens, because the closed handler further down knows only by this
        // flag that it was the project box that closed.
        companyPopupOpen_ = true;
        ShowTwoQuery(Frm_AA_TwoQuery1, 0, nullptr, nullptr, QString(), PL_TwoQuery, Box_Company, Edit5, nullptr,
                     nullptr, nullptr, QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("*"),
                     QStringLiteral("companyid"), QString());
    });
    setupBox(Box_Goods, true);
    connect(Box_Goods, &ui::PopupEdit::initPopup, this, [this] {
        // The goods pick can also supply a price, so the picker is told the price box before it
        // opens. This is also the one call here that passes the line table FDM_Detail1 on.
        SetTwoQueryPriceEdit(Frm_AA_TwoQuery1, Edit_Price);
        ShowTwoQuery(Frm_AA_TwoQuery1, 0, &FDM_Detail1, nullptr, QString(), PL_TwoQuery, Box_Goods, nullptr, nullptr,
                     nullptr, nullptr, QStringLiteral("aa_goods"), QStringLiteral("goodsid"), QStringLiteral("*"),
                     QStringLiteral("goodsid"), QStringLiteral("goodsflag=0"));
    });
    setupBox(Box_Carno, true);
    connect(Box_Carno, &ui::PopupEdit::initPopup, this, [this] {
        ShowTwoQuery(Frm_AA_TwoQuery1, 0, nullptr, nullptr, QString(), PL_TwoQuery, Box_Carno, Edit9, nullptr,
                     nullptr, nullptr, QStringLiteral("aa_carno"), QStringLiteral("carnoid"), QStringLiteral("*"),
                     QStringLiteral("carnoid"), QString());
    });
    // The project's running figures are settled once the pick has put the key into the box.
    connect(PL_TwoQuery, &ui::PopupHost::closed, this, [this] {
        // PL_TwoQuery is shared by the staff, project, goods and vehicle boxes and its closed
        // signal does not say which one was open. The flag lets only the project box through and
        // is cleared first, so the next popup starts clean.
        if (companyPopupOpen_) {
            companyPopupOpen_ = false;
            projectPickClosed();
        }
    });
}

void TFrm_SS_SaleInfo1::projectPickClosed()
{
    if (!InputReady)
        return;
    // The picker was given the plan, cumulative and trip boxes, so fig_ is taken afresh from the
    // boxes before the project rule works on it. The rule's answer is a mask, and writeFigures
    // shows just those figures.
    readFigureEdits();
    writeFigures(OnSaleProjectPicked(fig_, int(Box_Company->tag()), Edit3->value(), ProjectQtyBase,
                                     ProjectTripsBase));
}

void TFrm_SS_SaleInfo1::connectInputs()
{
    for (ui::NumberEdit *e : {Edit3, Edit4, Edit41, Edit7})
        e->setDisplayFormat(NumberDisplayFormat(0));
    // Trips are whole loads, so this box gets a format without decimals and follows only the
    // thousands separator setting.
    Edit8->setDisplayFormat(CommaQty == 1 ? QStringLiteral("#,##0") : QStringLiteral("0")); // a count of loads
    Edit_Price->setDisplayFormat(NumberDisplayFormat(1));
    Edit_FAmt->setDisplayFormat(NumberDisplayFormat(2));

    // Typed figures stay inside what the note's amounts can hold: each box below the amount
    // limit, and the amount that volume × price makes too.
    const QString largest = formatFloat(QStringLiteral("#,##0.00"), AmountLimit - 0.01);
    const QString tooLarge = ui::NumberEdit::tooLargeText(AmountLimit);
    // The limit itself is refused, so the text names the largest amount that still passes, one
    // cent less. For a limit of 1000 it would read 999.99.
    const QString amountTooLarge = QStringLiteral("总金额不能超过") + largest + QStringLiteral("！");
    for (ui::NumberEdit *e : {Edit3, Edit4, Edit41, Edit7, Edit8, Edit_Price})
        e->setLimit(AmountLimit, tooLarge);
    Edit_FAmt->setLimit(AmountLimit, amountTooLarge);
    // Gives the refusal text, or an empty string when volume times price stays below the limit;
    // fabs applies the same limit to negative amounts. The text is captured by value because the
    // checks live on in the boxes after this method returns.
    auto amountCheck = [amountTooLarge](double qty, double price) {
        return std::fabs(SaleAmount(qty, price)) >= AmountLimit ? amountTooLarge : QString();
    };
    Edit4->setValueCheck([this, amountCheck](double v) { return amountCheck(v, Edit_Price->value()); });
    Edit41->setValueCheck([this, amountCheck](double v) { return amountCheck(v, Edit_Price->value()); });
    // The price is checked against both volumes, and each volume is checked against the price
    // above, because either side may be typed last. The refusal for Edit4 comes first, and Edit41
    // is looked at only when that one passes.
    Edit_Price->setValueCheck([this, amountCheck](double v) {
        QString r = amountCheck(Edit4->value(), v);
        return r.isEmpty() ? amountCheck(Edit41->value(), v) : r;
    });
    // textChanged also fires when code sets a text, so figures that a picker writes reach the
    // rules just like typed ones. What the form writes itself is held back by writing_ in
    // onFigureEdit.
    for (ui::NumberEdit *e : {Edit3, Edit4, Edit41, Edit7, Edit8, Edit_Price, Edit_FAmt})
        connect(e, &QLineEdit::textChanged, this, [this, e] { onFigureEdit(e); });
    connect(&Start_FH_Time, &QTimer::timeout, this, [this] {
        // The clock may fill the dispatch time of a new note only. In edit mode a tick would
        // overwrite the stored time.
        if (EditMode == 0)
            Edit_D1->setDateTime(QDateTime::currentDateTime());
    });
    Start_FH_Time.setInterval(1000);
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Start_FH_Time.start();
        else
            Start_FH_Time.stop();
    });
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_SS_SaleInfo1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_SS_SaleInfo1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrm_SS_SaleInfo1::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFrm_SS_SaleInfo1::BitBtn4Click);
    connect(LB_FixedHint, &QLabel::linkActivated, this, [this] { LB_FixedHintClick(); });
    connect(Edit_CnAmt, &QLineEdit::textChanged, this, &TFrm_SS_SaleInfo1::fitCapitalWords);
}

// ---------------------------------------------------------------------------------------------
// Figures

void TFrm_SS_SaleInfo1::readFigureEdits()
{
    fig_.planQty = Edit3->value();
    fig_.qty = Edit4->value();
    fig_.factQty = Edit41->value();
    fig_.cumulativeQty = Edit7->value();
    fig_.tripCount = Edit8->value();
    fig_.price = Edit_Price->value();
    fig_.amount = Edit_FAmt->value();
    fig_.cnAmt = Edit_CnAmt->text();
    fig_.projectId = int(Box_Company->tag());
}

void TFrm_SS_SaleInfo1::onFigureEdit(ui::NumberEdit *e)
{
    // Set while the form writes figures itself. Without this exit, showing a recalculated amount
    // would start the amount rule, and loading a note would recalculate its stored figures box by
    // box.
    if (writing_)
        return;
    const double v = e->value();
    // The project key sits in the tag of the box and can change without a figure being edited, so
    // it is fetched again before a rule uses it.
    fig_.projectId = int(Box_Company->tag());
    unsigned changed = 0;
    // The plan volume and the actual volume are just recorded. No rule is called for them, so the
    // mask stays 0 and writeFigures returns at once.
    if (e == Edit3) {
        fig_.planQty = v;
    } else if (e == Edit41) {
        fig_.factQty = v;
    } else if (e == Edit4) {
        fig_.qty = v;
        if (InputReady)
            changed = OnSaleQtyChanged(fig_);
    } else if (e == Edit_Price) {
        fig_.price = v;
        if (InputReady)
            changed = OnSalePriceChanged(fig_);
    } else if (e == Edit7) {
        fig_.cumulativeQty = v;
        if (InputReady)
            changed = OnSaleCumulativeQtyChanged(fig_);
    } else if (e == Edit8) {
        fig_.tripCount = v;
        if (InputReady)
            changed = OnSaleTripCountChanged(fig_);
    } else if (e == Edit_FAmt) {
        // Unlike the other rules this one does not wait for InputReady; only writing_ holds it
        // back.
        fig_.amount = v;
        changed = OnSaleAmountChanged(fig_);
    }
    writeFigures(changed);
}

void TFrm_SS_SaleInfo1::writeFigures(unsigned changed)
{
    if (!changed)
        return;
    // The old value is kept and put back instead of false, so a call made while an outer block is
    // already writing does not lift that block's guard too early.
    const bool was = writing_;
    writing_ = true;
    // Only the amount, its words, the cumulative volume and the trip count are ever written back.
    // A rule that starts to change another figure needs a flag and a branch here, or its result
    // stays in fig_ unseen.
    if (changed & FigAmount)
        Edit_FAmt->setValue(fig_.amount);
    if (changed & FigCnAmt)
        Edit_CnAmt->setText(fig_.cnAmt);
    if (changed & FigCumulativeQty)
        Edit7->setValue(fig_.cumulativeQty);
    if (changed & FigTripCount)
        Edit8->setValue(fig_.tripCount);
    writing_ = was;
}

// ---------------------------------------------------------------------------------------------
// Header values

SaleHeaderValues TFrm_SS_SaleInfo1::headerValues() const
{
    // Mirror image of showHeader. Copying a note reads the header here, changes it and shows it
    // again, so a field that is handled in only one of the two would be lost or reset on the way.
    SaleHeaderValues h;
    h.billDate = DateTimePicker1->date();
    h.billCode = Edit1->text();
    h.opName = EditOP->text();
    h.companyId = int(Box_Company->tag());
    h.khName = Box_Company->text();
    h.sgdwName = Edit5->text();
    h.sgbwName = Box_Place->text();
    h.sgfsName = Box_Style->text();
    h.goodsId = int(Box_Goods->tag());
    // The goods number has no box of its own and travels as the placeholder text of Box_Goods.
    // showHeader, FillNewSaleBill and ApplyCopiedSaleDetails write it there, so setting another
    // hint text on that box would end up in the saved note.
    h.goodsNo = Box_Goods->placeholderText();
    h.goodsName = Box_Goods->text();
    h.qddjName = Box_Grade->text();
    h.tldName = Box_Slumps->text();
    h.matchnoId = int(Box_Macthno->tag());
    h.matchnoName = Box_Macthno->text();
    h.stoneName = Box_Stone->text();
    h.cementName = Box_Cement->text();
    h.pactNo = Edit11->text();
    h.carnoName = Box_Carno->text();
    h.driverName = Edit9->text();
    h.carnoIndex = Edit10->text();
    h.carnoRange = Edit6->text();
    h.zjyName = Box_ZJY->text();
    h.fhTime = boxTime(Edit_D1);
    h.ddTime = boxTime(Edit_D2);
    h.xhTime = boxTime(Edit_D3);
    h.xwTime = boxTime(Edit_D4);
    h.hzTime = boxTime(Edit_D5);
    h.scxName = Box_Line->text();
    h.departmentName = Box_Department->text();
    h.zgName = Box_ZG->text();
    h.kjName = Box_KJ->text();
    h.skrName = Box_SKR->text();
    h.skfsName = Box_SKFS->text();
    h.remark = Edit2->currentText();
    SaleFigures &f = h.figures;
    f.planQty = Edit3->value();
    f.qty = Edit4->value();
    f.factQty = Edit41->value();
    f.cumulativeQty = Edit7->value();
    f.tripCount = Edit8->value();
    f.price = Edit_Price->value();
    f.amount = Edit_FAmt->value();
    f.cnAmt = Edit_CnAmt->text();
    f.projectId = h.companyId;
    return h;
}

void TFrm_SS_SaleInfo1::showHeader(const SaleHeaderValues &h)
{
    const bool was = writing_;
    // Keeps the figure rules quiet while the boxes are filled one after the other. A stored amount
    // therefore appears as it was saved and is not worked out again from volume and price.
    writing_ = true;
    DateTimePicker1->setDate(h.billDate);
    Edit1->setText(h.billCode);
    EditOP->setText(h.opName);
    Box_Company->setTag(h.companyId);
    Box_Company->setText(h.khName);
    Edit5->setText(h.sgdwName);
    Box_Place->setText(h.sgbwName);
    Box_Style->setText(h.sgfsName);
    Box_Goods->setTag(h.goodsId);
    Box_Goods->setPlaceholderText(h.goodsNo);
    Box_Goods->setText(h.goodsName);
    Box_Grade->setText(h.qddjName);
    Box_Slumps->setText(h.tldName);
    Box_Macthno->setTag(h.matchnoId);
    Box_Macthno->setText(h.matchnoName);
    Box_Stone->setText(h.stoneName);
    Box_Cement->setText(h.cementName);
    Edit11->setText(h.pactNo);
    Box_Carno->setText(h.carnoName);
    Edit9->setText(h.driverName);
    Edit10->setText(h.carnoIndex);
    Edit6->setText(h.carnoRange);
    Box_ZJY->setText(h.zjyName);
    setBoxTime(Edit_D1, h.fhTime);
    setBoxTime(Edit_D2, h.ddTime);
    setBoxTime(Edit_D3, h.xhTime);
    setBoxTime(Edit_D4, h.xwTime);
    setBoxTime(Edit_D5, h.hzTime);
    Box_Line->setText(h.scxName);
    Box_Department->setText(h.departmentName);
    Box_ZG->setText(h.zgName);
    Box_KJ->setText(h.kjName);
    Box_SKR->setText(h.skrName);
    Box_SKFS->setText(h.skfsName);
    // Dropping the selection also empties the edit field of the combo box, so the remark has to be
    // set after it and not before.
    Edit2->setCurrentIndex(-1);
    Edit2->setEditText(h.remark);
    fig_ = h.figures;
    // headerValues takes both keys from the same tag, so they are brought into line here too,
    // whatever project the figures carried.
    fig_.projectId = h.companyId;
    Edit3->setValue(fig_.planQty);
    Edit4->setValue(fig_.qty);
    Edit41->setValue(fig_.factQty);
    Edit7->setValue(fig_.cumulativeQty);
    Edit8->setValue(fig_.tripCount);
    Edit_Price->setValue(fig_.price);
    Edit_FAmt->setValue(fig_.amount);
    Edit_CnAmt->setText(fig_.cnAmt);
    writing_ = was;
}

// ---------------------------------------------------------------------------------------------
// Initialisation and loading

void TFrm_SS_SaleInfo1::applyProjectBoxMode()
{
    // Two ways to enter the project. As free text the box loses its popup and becomes writable;
    // otherwise it is read-only and can be filled through the picker alone.
    if (InputCompanyName) {
        Box_Company->setPopupHost(nullptr);
        Box_Company->setReadOnly(false);
        Box_Company->setPlaceholderText(QString());
        // The prompt is made from the caption without its last character, the colon: 工程名称： becomes
        // 请输入工程名称. An empty caption is possible, as captions can be configured, and chopping a
        // character off it is not allowed, hence the 0.
        Box_Company->setToolTip(QStringLiteral("请输入") + Label1->text().chopped(Label1->text().isEmpty() ? 0 : 1));
        Box_Company->setPlaceholderText(Box_Company->toolTip());
    } else {
        Box_Company->setPopupHost(PL_TwoQuery);
        Box_Company->setReadOnly(true);
        Box_Company->setToolTip(QString());
        Box_Company->setPlaceholderText(QString());
    }
}

void TFrm_SS_SaleInfo1::InitSaleBill(const SaleCopySource &copy)
{
    InputReady = false;
    // One step is outstanding until the reads have been shown. initStepDone counts it down and
    // only then takes the filled form as the unchanged state.
    initSteps_ = 1;
    ForgetPristine();
    applyProjectBoxMode();
    if (HasRight(QStringLiteral("0101107"))) {
        CheckBox1->setEnabled(true);
        CheckBox1->setChecked(DefaultPrint);
    } else {
        CheckBox1->setEnabled(false);
        CheckBox1->setChecked(false);
    }
    DateTimePicker1->setEnabled(EditBillDate);
    Label23->setStyleSheet(EditBillDate ? QString() : QStringLiteral("color: #808080;"));
    Edit1->setReadOnly(!EditBillCode);
    const QString codeStyle = EditBillCode ? QString() : QStringLiteral("color: #808080;");
    Edit1->setStyleSheet(codeStyle);
    Label30->setStyleSheet(codeStyle);
    // Copying needs a note saved earlier in this form; before the first save there is none.
    // FillSaleBill switches the button off again in edit mode.
    BitBtn2->setEnabled(LastSavedBillId != 0);
    ProposedCode.clear();
    // In edit mode BillId names the note to load and must survive. For a new note it is reset,
    // because 0 is what makes the reads below take the new-note path.
    if (!EditMode)
        BillId = 0;
    // A stored note is never overlaid with a copy, so the source is dropped in edit mode.
    LoadSaleInit(BillId, EditMode ? SaleCopySource{} : copy);
}

namespace {

// What one initialisation of the entry window reads: the stored note, or a new note's code and
// print styles and the note it copies; the lines; the remarks offered.
struct SaleInitReads
{
    QString code;
    QVector<PrintStyleChoice> styles;
    // Tables for the worker alone. The form's own tables are filled from them later on the
    // user-interface thread, so nothing the window shows is touched while the reads run.
    db::MemTable master{QStringLiteral("FDM_Master1")}, copyHeader{QStringLiteral("FDM_CopyData_M")},
        lines{QStringLiteral("FDM_Detail1")}, materials{QStringLiteral("FDM_Detail2")},
        copyLines{QStringLiteral("FDM_CopyData_D")}, remarks{QStringLiteral("FDM_DefaultData")};
};

// The reads one after the other, the first that fails ending them: false then.
bool readSaleInit(SaleInitReads &r, int billId, const SaleCopySource &copy)
{
    // A positive key means a stored note, anything else a new one. A table that is not active
    // after its read counts as a failed read.
    if (billId > 0) {
        ReadSaleRows(r.master, {billId});
        if (!r.master.isActive())
            return false;
    } else {
        r.code = NewBillCode(4);
        if (r.code.isEmpty() || !ReadPrintStyles(0, r.styles))
            return false;
        if (copy.headerId > 0) {
            ReadSaleRows(r.copyHeader, {copy.headerId});
            if (!r.copyHeader.isActive())
                return false;
        }
    }
    // For a new note this reads saleid=0. That still opens both line tables with their columns,
    // and they hold no rows as long as no stored line carries the key 0.
    const QString cond = "saleid=" + QString::number(billId);
    LoadDataSet(r.lines, 0, QStringLiteral("ss_saledetail a"), QStringLiteral("*"), QStringLiteral("saledetailid asc"),
                0, cond);
    LoadDataSet(r.materials, 0, QStringLiteral("ss_goodsdetail a"), QStringLiteral("*"),
                QStringLiteral("goodsdetailid asc"), 0, cond);
    if (!r.lines.isActive() || !r.materials.isActive())
        return false;
    // The lines to copy go into a table of their own, because CopySaleDetailLines carries them
    // over into the new note's lines later. Header and lines of a copy have separate keys, so
    // either can be asked for without the other.
    if (billId <= 0 && copy.linesId > 0) {
        LoadDataSet(r.copyLines, 0, QStringLiteral("ss_saledetail a"), QStringLiteral("*"),
                    QStringLiteral("saledetailid asc"), 0, "saleid=" + QString::number(copy.linesId));
        if (!r.copyLines.isActive())
            return false;
    }
    LoadDataSet(r.remarks, 0, QStringLiteral("aa_remark a"), QStringLiteral("name"),
                QStringLiteral("defaultflag asc,name asc"), 0, QStringLiteral("useflag=0 and typeflag=0"));
    return r.remarks.isActive();
}

} // namespace

// Every read of the initialisation on one worker behind the wait box (RunInitReads); the window
// is filled on the user-interface thread once all are read. A read that fails ends the reads:
// the initialisation reports it and the window closes.
void TFrm_SS_SaleInfo1::LoadSaleInit(int billId, const SaleCopySource &copy)
{
    // Shared by the worker and the callback, so the tables live until both have finished with
    // them, even though this method returns at once.
    auto r = std::make_shared<SaleInitReads>();
    RunInitReads([r, billId, copy] { return readSaleInit(*r, billId, copy); },
                 [this, r, billId](bool ok) {
                     // This part also runs after a failed read. FillSaleBill then leaves at once
                     // if the note is not there, and a new note is shown with whatever code and
                     // styles were read.
                     if (billId > 0) {
                         FDM_Master1.copyFrom(r->master);
                         FillSaleBill();
                     } else {
                         FillNewSaleBill(r->code, r->styles);
                         // Active only if a copy was asked for and read. The copy goes over the
                         // freshly filled new note, so it has to come after FillNewSaleBill.
                         if (r->copyHeader.isActive()) {
                             FDM_CopyData_M.copyFrom(r->copyHeader);
                             ApplyCopiedSaleHeader();
                         }
                     }
                     if (ok) {
                         // The new note's own line tables are taken over first, since
                         // ApplyCopiedSaleDetails below works on FDM_Detail1 and a later copyFrom
                         // would replace its result.
                         FDM_Detail1.copyFrom(r->lines);
                         FDM_Detail2.copyFrom(r->materials);
                         FillRemarkList(r->remarks);
                         if (r->copyLines.isActive()) {
                             FDM_CopyData_D.copyFrom(r->copyLines);
                             ApplyCopiedSaleDetails();
                         }
                     }
                     HideWaitStep(this, nullptr);
                     focusFirstInput();
                     // Has to be the last step: it may record the present input as unchanged, and
                     // anything filled in afterwards would look like an edit by the operator.
                     initStepDone();
                 });
}

void TFrm_SS_SaleInfo1::FillSaleBill()
{
    // Without a loaded row nothing is shown and InputReady stays false, so the rules behind it
    // stay off on a form without a note.
    if (!EditMode || !FDM_Master1.isActive() || FDM_Master1.rowCount() == 0)
        return;
    FDM_Master1.first();
    showHeader(storedHeader(FDM_Master1));
    Edit41->setVisible(FactQtyType == 1);
    // The dispatch time of a stored note is part of the note, so the live clock must not run over
    // it.
    Start_FH_Time.stop();
    CheckBox2->hide();
    // Only a note in state 0 can be saved; in any other state it is shown with the button off, and
    // the Enter chain then ends on BitBtn3.
    BitBtn1->setEnabled(FDM_Master1.fieldValue("billstate").toInt() == 0);
    for (QWidget *w : std::initializer_list<QWidget *>{Label29, BoxPrintStyle, CheckBox1, BitBtn4, LB_FixedHint})
        w->hide();
    BitBtn1->setText(QStringLiteral("保存(&S)"));
    BitBtn2->setEnabled(false);
    // The project of a stored note cannot be changed. focusFirstInput and nextInChain look at this
    // state and go to Edit5 instead.
    Box_Company->setEnabled(false);
    InputReady = true;
}

void TFrm_SS_SaleInfo1::FillNewSaleBill(const QString &billCode, const QVector<PrintStyleChoice> &styles)
{
    SaleHeaderValues h = NewSaleHeader(billCode, QDateTime::currentDateTime());
    showHeader(h);
    // Kept so that the save can tell an untouched proposal from a code the operator typed;
    // PrepareSaleSaveInput passes that on as codeProposed.
    ProposedCode = billCode;
    Box_Goods->setPlaceholderText(QString());
    Edit41->setVisible(FactQtyType == 1);
    ClearDateTimeBox(Edit_D2);
    ClearDateTimeBox(Edit_D3);
    ClearDateTimeBox(Edit_D4);
    ClearDateTimeBox(Edit_D5);

    FillPrintStyleBox(BoxPrintStyle, styles);

    CheckBox2->show();
    // Started only after showHeader has filled the box. The check mark keeps its state from the
    // note before, so an operator who switched the live time off does not get it back with each
    // new note.
    if (CheckBox2->isChecked())
        Start_FH_Time.start();
    else
        Start_FH_Time.stop();
    InputReady = true;
}

void TFrm_SS_SaleInfo1::ApplyCopiedSaleHeader()
{
    if (!FDM_CopyData_M.isActive() || FDM_CopyData_M.rowCount() == 0) {
        FDM_CopyData_M.close();
        return;
    }
    FDM_CopyData_M.first();
    // Starts from what the new note already shows, so a field that the copy does not set keeps its
    // new value. The call below needs the leading :: because inside the class the plain name would
    // find this method.
    SaleHeaderValues h = headerValues();
    ::ApplyCopiedSaleHeader(h, FDM_CopyData_M);
    showHeader(h);
    FDM_CopyData_M.close();
}

void TFrm_SS_SaleInfo1::focusFirstInput()
{
    QLineEdit *target = Box_Company->isEnabled() ? static_cast<QLineEdit *>(Box_Company) : Edit5;
    target->setFocus();
    target->setCursorPosition(int(target->text().size()));
}

void TFrm_SS_SaleInfo1::initStepDone()
{
    // The failure report is made only when the last step is done, and the input is marked as
    // unchanged only if there was nothing to report. The test for more than 0 keeps a surplus call
    // from counting below zero.
    if (initSteps_ > 0 && --initSteps_ == 0 && !ReportFailedLoads())
        MarkInputPristine();
}

// The live dispatch time is no input of the operator's.
QString TFrm_SS_SaleInfo1::chainInputValue(const QWidget *w) const
{
    return w == Edit_D1 && Start_FH_Time.isActive() ? QString() : BillEntryFrame::chainInputValue(w);
}

const QWidget *TFrm_SS_SaleInfo1::saveButton() const { return BitBtn1; }

void TFrm_SS_SaleInfo1::FillRemarkList(const db::MemTable &remarks)
{
    // Clearing an editable combo box also clears its edit field, and the first item added to an
    // empty one becomes the selection. The remark is therefore saved here and put back after the
    // selection has been dropped.
    const QString text = Edit2->currentText();
    Edit2->clear();
    FDM_DefaultData.copyFrom(remarks);
    for (int r = 0; r < FDM_DefaultData.rowCount(); ++r)
        Edit2->addItem(FDM_DefaultData.value(r, "name").toString());
    Edit2->setCurrentIndex(-1);
    Edit2->setEditText(text);
}

void TFrm_SS_SaleInfo1::ApplyCopiedSaleDetails()
{
    QString code, name;
    // Number and name of the goods come back through the last two arguments and are shown only on
    // success; otherwise the box keeps what the copied header put there.
    if (CopySaleDetailLines(FDM_CopyData_D, FDM_Detail1, code, name)) {
        Box_Goods->setPlaceholderText(code);
        Box_Goods->setText(name);
    }
    FDM_CopyData_D.close();
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TFrm_SS_SaleInfo1::BitBtn4Click()
{
    if (AskYesNo(QStringLiteral("是否重新开单？"), this))
        InitSaleBill();
}

void TFrm_SS_SaleInfo1::BitBtn3Click() { CloseBillHost(this); }

void TFrm_SS_SaleInfo1::BitBtn2Click()
{
    if (!AskYesNo(QStringLiteral("是否确定复制上一单数据？"), this))
        return;
    // The first key is for the header, the second for the lines; both come from the note saved
    // last in this form.
    InitSaleBill({LastSavedBillId, LastSavedBillId});
}

void TFrm_SS_SaleInfo1::BitBtn1Click()
{
    // A second click or shortcut during a running save is ignored, so one note is not sent twice.
    if (saving_)
        return;
    // Changing and adding are separate rights with codes of their own, so each mode checks just
    // the one it needs.
    if (EditMode && !HasRight(QStringLiteral("0101104"))) {
        ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), QStringLiteral("送货开单"), QStringLiteral("修改")));
        return;
    }
    if (!EditMode && !HasRight(QStringLiteral("0101103"))) {
        ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), QStringLiteral("送货开单"), QStringLiteral("新增")));
        return;
    }
    PrepareSaleSave();
}

bool TFrm_SS_SaleInfo1::PrepareSaleSaveInput(SaleSaveInput &in)
{
    SaleHeaderValues note = headerValues();
    // Closed on every save, so lines of a mix chosen earlier cannot slip into this one. It is
    // loaded again only when a mix is set and the amount is acceptable, which spares a read for a
    // note that will be refused.
    FDM_DefaultMatchno.close();
    if (note.matchnoId > 0 && SaleAmountRefusal(note.figures.amount).isEmpty())
        LoadDataSet(FDM_DefaultMatchno, 0, QStringLiteral("aa_matchnodetail a"), QStringLiteral("*"),
                    QStringLiteral("tablecode asc"), 0, "matchnoid=" + QString::number(note.matchnoId));
    const SaleSavePreparation p = ::PrepareSaleSave(note, FDM_DefaultMatchno, FDM_Detail1, FDM_Detail2);
    TotalAmt = p.totals.totalAmt;
    if (!p.refusal.isEmpty()) {
        // On a refusal the input stays as it is and in is not filled, so the caller must stop on
        // false.
        ShowInfo(p.refusal);
        return false;
    }
    note.figures.factQty = p.factQty;
    {
        // The volume settled by the preparation is shown without running the figure handler; the
        // note that is sent already has the same value from the line above.
        const bool was = writing_;
        writing_ = true;
        Edit41->setValue(p.factQty);
        writing_ = was;
    }
    TotalCostAmt = p.totals.totalCostAmt;
    TotalProfit = p.totals.totalProfit;
    FTotalAmt = p.totals.fTotalAmt;
    FTotalCostAmt = p.totals.fTotalCostAmt;
    FTotalProfit = p.totals.fTotalProfit;

    in.editMode = EditMode;
    in.billId = BillId;
    // True only for a new note whose code is still the proposed one. A stored note already owns
    // its code.
    in.codeProposed = !EditMode && CodeIsProposal(note.billCode);
    in.note = note;
    in.totals = p.totals;
    return true;
}

void TFrm_SS_SaleInfo1::PrepareSaleSave()
{
    SaleSaveInput in;
    if (!PrepareSaleSaveInput(in))
        return;
    // The worker writes the new key and the final code through these, and the callback reads them.
    // The shared pointers in both lambdas keep the targets alive for the raw pointers passed to
    // BuildSaleSaveRequest.
    auto newId = std::make_shared<int>(0);
    auto savedCode = std::make_shared<QString>();
    RunSaveWorker(
        WaitTextSaving,
        [this, in, newId, savedCode] {
            // The frame stays disabled behind the wait box and its host refuses to close.
            return BuildSaleSaveRequest(in, FDM_Master1, FDM_Detail1, FDM_Detail2, newId.get(), nullptr,
                                        savedCode.get());
        },
        [this, newId, savedCode, sentCode = in.note.billCode](const QString &result) {
            // Both an empty result and "no" count as saved. With any other text the note stays in
            // the form with its input, and only workerEnded is called.
            const bool saved = result.isEmpty() || result == QLatin1String("no");
            if (saved) {
                if (EditMode) {
                    BillChanged = 1;
                    // The order matters on the way out: the input is marked unchanged and the
                    // worker is signed off before the close, because the host refuses to close
                    // during a running save. The return keeps workerEnded from being called a
                    // second time.
                    MarkInputPristine(); // saved: nothing to lose on the way out
                    workerEnded();
                    BitBtn3Click();
                    return;
                }
                // Printing takes the key from BillId, so it is set first. InitSaleBill below
                // resets it to 0 for the next note.
                BillId = *newId;
                if (const QString notice = CodeReplacedNotice(sentCode, *savedCode); !notice.isEmpty())
                    ShowInfo(notice);
                if (CheckBox1->isChecked() && BoxPrintStyle->count() > 0)
                    PrintSavedSale();
                // Must come before InitSaleBill, which enables the copy button according to this
                // key.
                LastSavedBillId = BillId;
                InitSaleBill();
            }
            workerEnded();
        });
}

void TFrm_SS_SaleInfo1::PrintSavedSale()
{
    PrintBill(0, BillId, QString(), nullptr, 0, BoxPrintStyle->currentData().toInt(), false);
}

// ---------------------------------------------------------------------------------------------
// Label captions

void TFrm_SS_SaleInfo1::StoreLabelCaptions(QWidget *panel)
{
    // Both lists get one slot for each child of the panel, in the order of the children, and slots
    // of other widgets stay empty. RestoreLabelCaptions relies on these positions.
    const QObjectList kids = panel->children();
    LabelNames = QStringList(kids.size());
    LabelCaptions = QStringList(kids.size());
    for (int i = 0; i < kids.size(); ++i)
        if (isCustomisableLabel(kids[i])) {
            LabelNames[i] = kids[i]->objectName();
            LabelCaptions[i] = static_cast<QLabel *>(kids[i])->text();
        }
}

void TFrm_SS_SaleInfo1::RestoreLabelCaptions(QWidget *panel)
{
    const QObjectList kids = panel->children();
    // A caption goes back only if the same position still holds a label of the same name, so a
    // changed order of children leaves a text alone instead of mixing captions up. Children added
    // later lie beyond the stored lists and are skipped.
    for (int i = 0; i < kids.size() && i < LabelNames.size(); ++i)
        if (isCustomisableLabel(kids[i]) && kids[i]->objectName() == LabelNames[i])
            static_cast<QLabel *>(kids[i])->setText(LabelCaptions[i]);
}

void TFrm_SS_SaleInfo1::LoadLabelCaptions()
{
    // The form may be destroyed while the worker runs. The pointer turns null then, and it is
    // tested on the user-interface thread, where the form is also destroyed.
    const QPointer<TFrm_SS_SaleInfo1> self(this);
    workerStarted();
    AID_Label->show();
    AID_Label->start();
    runWorker([self] {
        try {
            db::MemTable cfg;
            LoadLabelCfgInto(cfg, LabelCfgName);
            // cfg is captured by reference, so this relies on runOnUi not returning before the
            // lambda has run. If the load throws, the captions stay as they are and the lambda
            // after the catch still runs.
            runOnUi([&] {
                if (self)
                    ApplyLabelCaptionsFrom(cfg, self->GridPanel1);
            });
        } catch (...) {
        }
        // Outside the try block, so that the busy indicator goes away and workerEnded balances
        // workerStarted after a failure too.
        runOnUi([&] {
            if (self) {
                self->AID_Label->hide();
                self->AID_Label->stop();
                self->workerEnded();
            }
        });
    });
}

void TFrm_SS_SaleInfo1::LB_FixedHintClick()
{
    if (OpenGridCfg(LabelCfgName)) {
        // The built-in captions come back first. A label whose entry was removed from the layout
        // would otherwise keep its former custom text, as the reload might not mention it.
        RestoreLabelCaptions(GridPanel1);
        LoadLabelCaptions();
    }
}

// ---------------------------------------------------------------------------------------------
// Keyboard

QWidget *TFrm_SS_SaleInfo1::nextInChain(QWidget *from) const
{
    // Handles the jumps that depend on the state of the form and leaves the rest to the order
    // given to SetEnterChain. From Edit4, for instance, Enter goes to Edit41 when it is shown and
    // straight to Edit7 when it is not.
    if (from == EditOP)
        return Box_Company->isEnabled() ? static_cast<QWidget *>(Box_Company) : Edit5;
    if (from == Edit4)
        return !Edit41->isHidden() ? static_cast<QWidget *>(Edit41) : Edit7;
    if (from == Edit2)
        return BitBtn1->isEnabled() ? BitBtn1 : BitBtn3;
    // Null ends the chain: on the two buttons there is no next input to move to.
    if (from == BitBtn1 || from == BitBtn3)
        return nullptr;
    if (from == Edit41 && chainWidgets_.contains(from))
        return Edit7;
    return BillEntryFrame::nextInChain(from);
}

bool TFrm_SS_SaleInfo1::eventFilter(QObject *watched, QEvent *event)
{
    // Text changes already refit the words through connectInputs; this covers a box that changes
    // its width while the text stays the same. The event is not consumed.
    if (watched == Edit_CnAmt && event->type() == QEvent::Resize)
        fitCapitalWords();
    if (event->type() == QEvent::Show) {
        // The property set in buildLayout tells whose calendar is being shown. If the box is
        // empty, the calendar would open in January 1900, so it is turned to the month of the
        // note; a box with a time keeps its own month.
        auto *calendar = qobject_cast<QCalendarWidget *>(watched);
        auto *box = calendar ? qobject_cast<QDateTimeEdit *>(calendar->property("timeBox").value<QObject *>()) : nullptr;
        if (box && DateTimeBoxEmpty(box))
            calendar->setCurrentPage(DateTimePicker1->date().year(), DateTimePicker1->date().month());
    }
    // A key that the chain has handled is reported as consumed and does not reach the base filter;
    // anything else goes on to it.
    return HandleChainKey(watched, event) || BillEntryFrame::eventFilter(watched, event);
}
