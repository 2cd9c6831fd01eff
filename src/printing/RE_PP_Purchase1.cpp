/*
 * Runs the stock-in statistics window in a detail or a summary mode, fixed when the window is
 * constructed. The ticked conditions are gathered into one input record, turned into a where text
 * and kept in StatWhere, with the bill dates in StatPeriod. The base's grid rebuild then works
 * through the overrides here, which supply the columns, the query and the step after loading.
 * Printing reads the same StatWhere and StatPeriod, so a statement covers the conditions last
 * captured and not edits made in the boxes since. Print and mail commands act in detail mode only.
 */
#include "RE_PP_Purchase1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/families/CategoryBox.h"
#include "core/globals.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "printing/print_engine.h"

namespace {

// A TColor holds blue in its high byte and red in its low one, so 0x1A8CFF is red 255, green 140,
// blue 26.
const QColor kQty = ui::fromTColor(0xFF0000);    // blue
const QColor kPrice = ui::fromTColor(0x0000FF);  // red
const QColor kAmount = ui::fromTColor(0x1A8CFF); // orange
const QColor kPink = ui::fromTColor(0x9A35FF);
const QColor kGrey = ui::fromTColor(0x808080);

// Without a back colour the argument is an invalid QColor, and a background set earlier on the
// cell stays as it is.
void paint(ui::CellStyle &s, const QColor &text, const QColor &back = QColor())
{
    s.text = text;
    if (back.isValid())
        s.background = back;
    s.bold = 1;
}

// The names are UTF-8 bytes, so callers convert them with QString::fromUtf8 before handing them to
// the rights check or the mail.
const char *moduleOf(int mode) { return mode == PurchaseStatSummary ? "入库汇总统计" : "入库明细统计"; }

} // namespace

// Styles one cell in layers: first the colour of its column, then in detail mode the voided-row
// styling, and last the grey of zero figures. Field names are compared in lower case, so the names
// listed here must be lower case too.
void DrawPurchaseStatCell(int mode, const ui::DataGrid &grid, int tableRow, const QString &fieldName,
                          const QVariant &value, ui::CellStyle &style)
{
    const QString f = fieldName.toLower();
    const QString text = value.isNull() ? QString() : value.toString();
    // Zero is decided on the text: only exactly "0" counts. A null value gives an empty text and
    // so takes the non-zero branches.
    const bool nonZero = text != QLatin1String("0");
    if (mode == PurchaseStatDetail) {
        if (f == QLatin1String("qty") && nonZero)
            paint(style, kQty);
        else if (f == QLatin1String("price") && nonZero)
            paint(style, kPrice);
        else if (f == QLatin1String("amt") && nonZero)
            paint(style, Qt::white, kAmount);
        else if (f == QLatin1String("billstate") && text == QLatin1String("0"))
            paint(style, kPink);
        // Comes after the column colours and before the grey, so what it sets can replace a column
        // colour, while a zero figure still ends with grey text.
        DrawVoidedRow(grid, tableRow, fieldName, value, style);
        // The two totals are listed here only: they turn grey at zero but have no colour of their
        // own otherwise.
        if (!nonZero && (f == QLatin1String("price") || f == QLatin1String("qty") || f == QLatin1String("amt")
                         || f == QLatin1String("totalqty") || f == QLatin1String("totalamt")))
            style.text = kGrey;
    } else {
        if (f == QLatin1String("by_t_qty") && nonZero)
            paint(style, kQty);
        else if (f == QLatin1String("by_t_amt") && nonZero)
            paint(style, Qt::white, kAmount);
        if (!nonZero && (f == QLatin1String("by_t_qty") || f == QLatin1String("by_t_amt")))
            style.text = kGrey;
    }
}

TFrm_RE_PP_Purchase1::TFrm_RE_PP_Purchase1(QWidget *owner) : StatReport(owner)
{
    // The mode is read once and held to 0..1, so 5 becomes 1 and -3 becomes 0. Later changes of
    // PurchaseReportMode do not reach a window already built.
    StatMode = qBound(0, PurchaseReportMode, 1);
    setWindowTitle(PurchaseStatCaption(StatMode));
    ApplyGridStyles(cxGrid1);
    const int mode = StatMode;
    // The mode is captured by value, so the styler needs no pointer back to the window.
    cxGrid1->addCellStyler([mode](const ui::DataGrid &g, int r, const QString &f, const QVariant &v, ui::CellStyle &s) {
        DrawPurchaseStatCell(mode, g, r, f, v, s);
    });
    // Creates the boxes that ConditionInput dereferences without a null check, so it must run
    // before anything can ask for a query.
    buildConditions();
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    N6 = addMailItem("N6");
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
}

// Creates the editors on two panels, puts a tick before each condition, ties the ticks to the
// condition items and attaches the pop-up lists. A new condition needs its box, its row, its place
// in the Enter chain and its line in ConditionInput.
void TFrm_RE_PP_Purchase1::buildConditions()
{
    makePickers();
    auto box = [this](const char *name, QWidget *parent, bool two) { return pickerBox(name, parent, two); };
    DateTimePicker1 = dateBox("DateTimePicker1", Panel7);
    DateTimePicker2 = dateBox("DateTimePicker2", Panel7);
    DateTimePicker3 = dateBox("DateTimePicker3", Panel7);
    DateTimePicker4 = dateBox("DateTimePicker4", Panel7);
    Edit2 = textBox("Edit2", Panel7);
    Box_KDR = box("Box_KDR", Panel7, true);
    Box_Company = box("Box_Company", Panel7, true);
    Edit5 = textBox("Edit5", Panel7);
    Edit3 = textBox("Edit3", Panel7);
    Edit4 = textBox("Edit4", Panel7);
    Box_BillState = billStateBox(Panel7);
    Box_ZG = box("Box_ZG", Panel1, true);
    Box_KJ = box("Box_KJ", Panel1, true);
    Box_SKR = box("Box_SKR", Panel1, true);
    Box_YWY = box("Box_YWY", Panel1, true);
    Box_Department = box("Box_Department", Panel1, false);
    Box_SKFS = box("Box_SKFS", Panel1, false);
    Edit1 = textBox("Edit1", Panel1);
    Edit8 = textBox("Edit8", Panel1);

    // Row order matters: row i is tied to item number i below, so a moved row would make its tick
    // switch a different condition.
    const QVector<QCheckBox *> t1 = fillConditions(Panel7, {
                                                               {"CheckBox1", "开单日期：", DateTimePicker1, DateTimePicker2},
                                                               {"CheckBox9", "作废日期：", DateTimePicker3, DateTimePicker4},
                                                               {"CheckBox4", "单据编号：", Edit2},
                                                               {"CheckBox5", "开单人：", Box_KDR},
                                                               {"CheckBox3", "厂商名称：", Box_Company},
                                                               {"CheckBox8", "联系人：", Edit5},
                                                               {"CheckBox10", "联系电话：", Edit3},
                                                               {"CheckBox13", "地址：", Edit4},
                                                               {"CheckBox14", "单据状态：", Box_BillState},
                                                           });
    const QVector<QCheckBox *> t2 = fillConditions(Panel1, {
                                                               {"CheckBox6", "主管：", Box_ZG},
                                                               {"CheckBox11", "会计：", Box_KJ},
                                                               {"CheckBox12", "付款人：", Box_SKR},
                                                               {"CheckBox2", "业务员：", Box_YWY},
                                                               {"CheckBox7", "业务部门：", Box_Department},
                                                               {"CheckBox15", "付款方式：", Box_SKFS},
                                                               {"CheckBox16", "入库备注：", Edit1},
                                                               {"CheckBox18", "产品名称：", Edit8},
                                                           });
    for (int i = 0; i < t1.size(); ++i)
        Ticks[i] = t1[i];
    // The second panel continues the numbering at PStatManager. Its row 3, 业务员, lands on
    // PStatManager + 3, which therefore has to be PStatSalesman.
    for (int i = 0; i < t2.size(); ++i)
        Ticks[PStatManager + i] = t2[i];
    Ticks[PStatBillDate]->setChecked(true);
    Ticks[PStatBillState]->setChecked(true);

    // Pickers: the supplier also fills its contact, phone and address.
    const char *staff = kStaffPickFields;
    wireTwoPicker(Box_Company, "aa_provider", "providerid", "*", "", Edit5, Edit3, Edit4);
    // The five staff boxes read the same table and differ in the flag filter, so a person with
    // several flags set can be picked in several boxes.
    wireTwoPicker(Box_KDR, "aa_staff", "staffid", staff, "loginflag=1");
    wireTwoPicker(Box_ZG, "aa_staff", "staffid", staff, "zg_flag=1");
    wireTwoPicker(Box_KJ, "aa_staff", "staffid", staff, "kj_flag=1");
    wireTwoPicker(Box_SKR, "aa_staff", "staffid", staff, "fk_flag=1");
    wireTwoPicker(Box_YWY, "aa_staff", "staffid", staff, "ywy_flag=1");
    wireOnePicker(Box_Department, "aa_department", "departmentid");
    wireOnePicker(Box_SKFS, "aa_chargetype", "chargetypeid");

    setEnterChain({DateTimePicker1, DateTimePicker2, DateTimePicker3, DateTimePicker4, Edit2, Box_KDR, Box_Company,
                   Edit5, Edit3, Edit4, Box_BillState, Box_ZG, Box_KJ, Box_SKR, Box_YWY, Box_Department, Box_SKFS,
                   Edit1, Edit8});
}

void TFrm_RE_PP_Purchase1::firstShow()
{
    // The captions and grouping items depend on the mode and have to be in place before
    // RebuildGrid, since setupColumns and prepareRun read GroupItem and the switch.
    GridName = PurchaseStatGridName(StatMode);
    setGroupItems(PurchaseStatGroupCaptions(StatMode));
    CheckBox23->setText(PurchaseStatSwitchCaption(StatMode));
    SpeedButton1->setVisible(StatMode == PurchaseStatDetail);
    N6->setVisible(StatMode == PurchaseStatDetail);
    const auto [first, today] = setThisMonth(DateTimePicker1, DateTimePicker2, DateTimePicker3, DateTimePicker4);
    // The opening query is built from the two dates alone and does not pass through
    // ConditionInput.
    StatWhere = PurchaseStatOpeningWhere(first, today);
    StatPeriod = {first, today};
    RebuildGrid();
}

// Copies each box whether its tick is set or not; the ticked flags tell which values are meant to
// count.
PurchaseStatInput TFrm_RE_PP_Purchase1::ConditionInput() const
{
    PurchaseStatInput in;
    // A tick pointer that is still null counts as not ticked.
    for (int i = 0; i < PurchaseStatItemCount; ++i)
        in.ticked[i] = Ticks[i] && Ticks[i]->isChecked();
    in.billFrom = DateTimePicker1->date();
    in.billTo = DateTimePicker2->date();
    in.voidFrom = DateTimePicker3->date();
    in.voidTo = DateTimePicker4->date();
    in.text[PStatBillCode] = Edit2->text();
    in.text[PStatOperator] = Box_KDR->text();
    in.text[PStatSupplier] = Box_Company->text();
    in.text[PStatLinkman] = Edit5->text();
    in.text[PStatPhone] = Edit3->text();
    in.text[PStatAdr] = Edit4->text();
    in.text[PStatBillState] = Box_BillState->currentText();
    in.text[PStatManager] = Box_ZG->text();
    in.text[PStatAccountant] = Box_KJ->text();
    in.text[PStatPayer] = Box_SKR->text();
    in.text[PStatSalesman] = Box_YWY->text();
    in.text[PStatDepartment] = Box_Department->text();
    in.text[PStatPayType] = Box_SKFS->text();
    in.text[PStatRemark] = Edit1->text();
    in.text[PStatProduct] = Edit8->text();
    return in;
}

void TFrm_RE_PP_Purchase1::SpeedButton3Click()
{
    const PurchaseStatInput in = ConditionInput();
    StatWhere = PurchaseStatWhere(in);
    // Without the bill-date tick the period stays empty, so a statement is not given dates that
    // did not limit the query. The void dates never enter the period.
    StatPeriod = in.ticked[PStatBillDate] ? StatementPeriod{in.billFrom, in.billTo} : StatementPeriod{};
    RebuildGrid();
}

void TFrm_RE_PP_Purchase1::setupColumns(const QVector<GridColumnCfg> &cols)
{
    setStatColumns(StatMode == PurchaseStatDetail, cols, PurchaseStatGroupField(GroupItem()));
}

// Copies the widget state into plain values first, so the query lambda holds no pointer to the
// window or its widgets, which Qt allows to be used on the GUI thread only. The load flag is left
// untouched: this report asks nothing about large results.
StatReport::Run TFrm_RE_PP_Purchase1::prepareRun()
{
    const int mode = StatMode, item = GroupItem();
    const bool sw = CheckBox23->isChecked();
    const QString where = StatWhere;
    Run run;
    run.heading = PurchaseStatHeading(mode, item, sw);
    run.query = [mode, item, sw, where](db::ResultSet *out, bool *) {
        return QueryPurchaseStat(mode, item, sw, where, out);
    };
    return run;
}

void TFrm_RE_PP_Purchase1::afterLoad()
{
    // With several suppliers in the result, the first row decides which address N6Click passes on.
    if (StatMode == PurchaseStatDetail)
        ProviderMail = firstRowMail();
}

void TFrm_RE_PP_Purchase1::SpeedButton2Click()
{
    // Each mode has its own export code; the module name must come from the same mode.
    const QString code = StatMode == PurchaseStatSummary ? QStringLiteral("0103306") : QStringLiteral("0102706");
    if (!checkRight(code, QString::fromUtf8(moduleOf(StatMode)), QStringLiteral("导出")))
        return;
    ExportGridView(this, cxGrid1);
}

void TFrm_RE_PP_Purchase1::SpeedButton1Click()
{
    // firstShow hides the button in summary mode, but the method is public and so checks the mode
    // itself.
    if (StatMode != PurchaseStatDetail)
        return;
    if (!checkRight(QStringLiteral("0102707"), QString::fromUtf8(moduleOf(StatMode)), QStringLiteral("打印")))
        return;
    showPrintStyles(QStringLiteral("flag=4"), [this](int id) { PrintPurchaseStatement(id); });
}

void TFrm_RE_PP_Purchase1::N6Click()
{
    // Passes the same code that detail export uses, so mailing and exporting hang on one right.
    if (StatMode == PurchaseStatDetail)
        sendStatementMail(QStringLiteral("0102706"), QString::fromUtf8(moduleOf(StatMode)), 1, ProviderMail);
}

// Selects by the captured where text and period, so the user must run 统计 again before changed
// conditions reach the paper.
void TFrm_RE_PP_Purchase1::PrintPurchaseStatement(int styleId)
{
    // An empty statement is answered by the engine, as on every path that prints one.
    PrintBill(0, 0, StatWhere, nullptr, 0, styleId, false, StatPeriod);
}
