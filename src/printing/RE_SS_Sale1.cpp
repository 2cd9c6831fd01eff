/*
 * Runs the statistics window for stock-out (出库) and delivery (送货), each as detail or summary, with
 * the mode fixed at construction. The conditions become a where text in StatWhere and a date range
 * in StatPeriod, which both the grid query and the printed statement use. Each rebuild works
 * through the overrides here: setupColumns has to come before prepareRun, because the query is
 * given the field names of the grid's current columns. The query lambda works on copied values and
 * goes back to the window only to ask whether a large result should be loaded.
 */
#include "RE_SS_Sale1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include "core/families/CategoryBox.h"
#include "core/globals.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/wait_step.h"
#include "delivery/SS_SaleQuery1.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/window_cover.h"
#include "platform/worker/worker.h"
#include "printing/print_engine.h"

// When set, this replaces the yes/no box shown for a large result; left empty, prepareRun falls
// back to AskYesNo. It gets the window, which is the parent for a dialog, and the row count, and
// returns true to go on loading.
std::function<bool(QWidget *, int)> TFrm_RE_SS_Sale1::LargeLoadQuestion;
// Shared by all windows of this class and read when a query starts, so a change applies from the
// next run on.
int TFrm_RE_SS_Sale1::RowLimit = SaleStatRowLimit;

namespace {

// The TColor byte order is blue, green, red: 0x53A600 is blue 83, green 166, red 0, and 0x808000
// has equal blue and green without red, which gives teal.
const QColor kQty = ui::fromTColor(0xFF0000);    // blue
const QColor kPrice = ui::fromTColor(0x0000FF);  // red
const QColor kAmount = ui::fromTColor(0x1A8CFF); // orange
const QColor kTeal = ui::fromTColor(0x808000);
const QColor kGreen = ui::fromTColor(0x53A600);
const QColor kPink = ui::fromTColor(0x9A35FF);
const QColor kGrey = ui::fromTColor(0x808080);

// The background changes only when a valid colour is passed; the text colour and bold are set on
// every call.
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
// Indexed by StatMode, so the rows must stay in the order of the mode numbers 0 to 3; the clamp in
// the constructor keeps the index inside the table. The print code is read in the detail modes
// only, as SpeedButton1Click returns earlier in the others.
const ModeRights kRights[] = {{"0102806", "0102807", "出库明细统计"},
                              {"0103206", "", "出库汇总统计"},
                              {"0101406", "0101407", "送货明细统计"},
                              {"0103106", "", "送货汇总统计"}};

} // namespace

// Chooses the colour rules by mode and applies them in layers, with the grey of zero figures last.
// Field names are lowered once, so the names in the lists must be written in lower case.
void DrawSaleStatCell(int mode, const ui::DataGrid &grid, int tableRow, const QString &fieldName,
                      const QVariant &value, ui::CellStyle &style)
{
    // This mode leaves its cells entirely to DrawSaleQueryCell; none of the rules below, the grey
    // zeros included, is applied here.
    if (mode == StatSaleDetail) {
        DrawSaleQueryCell(grid, tableRow, fieldName, value, style);
        return;
    }
    const QString f = fieldName.toLower();
    const QString text = value.isNull() ? QString() : value.toString();
    // The comparison is on text, so only exactly "0" is zero. A null value becomes an empty text
    // and counts as non-zero here.
    const bool nonZero = text != QLatin1String("0");
    auto in = [&f](std::initializer_list<const char *> names) { return FieldIsOneOf(f, names); };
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
        // The order matters: voided-row styling may replace the column colour just set, and the
        // grey below still has the last word on the text of zero figures.
        DrawVoidedRow(grid, tableRow, fieldName, value, style);
        // The list is wider than the colour rules above: totals such as totalcostamt and
        // totalprofit stay plain when non-zero and only turn grey at zero.
        if (!nonZero && in({"totalqty", "totalamt", "by_p_g_qty", "c_g_qty", "f_g_qty", "by_t_g_qty", "by_t_c_qty",
                            "totalcostamt", "totalprofit", "price", "f_totalqty", "f_totalamt", "f_totalcostamt",
                            "f_totalprofit", "qty", "f_qty", "by_price", "amt", "f_amt"}))
            style.text = kGrey;
    } else if (mode == StatOutSummary) {
        if (f == QLatin1String("by_t_qty") && nonZero)
            paint(style, kQty);
        else if (f == QLatin1String("by_t_amt") && nonZero)
            paint(style, Qt::white, kAmount);
        // The two f_ fields appear here only, so they get no colour unless they are zero. Grey
        // changes the text colour alone and leaves bold and background as they were.
        if (!nonZero && in({"by_t_qty", "by_t_amt", "by_t_f_qty", "by_t_f_amt"}))
            style.text = kGrey;
    } else {
        // Reached by the one mode not tested above, the delivery summary. A mode added later would
        // also fall in here unless it gets its own branch.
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

// Takes the mode and switch as arguments instead of reading the window, so the column set can be
// built without one.
QVector<ui::GridColumn> SaleStatColumns(int mode, bool monthSwitch, const QVector<GridColumnCfg> &cols)
{
    return StatReportColumns(IsSaleStatDetail(mode), monthSwitch, cols);
}

// ---------------------------------------------------------------------------------------------

TFrm_RE_SS_Sale1::TFrm_RE_SS_Sale1(QWidget *owner) : StatReport(owner)
{
    // Read once and held to 0..3, so 7 becomes 3. The range must match the rows of kRights, which
    // is indexed with this value unchecked.
    StatMode = qBound(0, SaleReportMode, 3);
    setWindowTitle(SaleStatCaption(StatMode));
    ApplyGridStyles(cxGrid1);
    const int mode = StatMode;
    // The mode is copied into the styler, which is valid because StatMode is not changed after
    // this point in the class.
    cxGrid1->addCellStyler([mode](const ui::DataGrid &g, int r, const QString &f, const QVariant &v, ui::CellStyle &s) {
        DrawSaleStatCell(mode, g, r, f, v, s);
    });
    N8 = addMailItem("N8");
    N6 = new QAction(QStringLiteral("刷新实际大写金额"), AutoResfreshPop1);
    N6->setObjectName(QStringLiteral("N6"));
    N6->setVisible(false);
    // Both inserts go directly before N5, so the menu ends up as N6, separator, N5. Swapping the
    // two lines would put the separator above N6 instead.
    AutoResfreshPop1->insertAction(N5, N6);
    AutoResfreshPop1->insertSeparator(N5);
    // Has to precede any query, because ConditionInput uses the boxes created here without
    // checking them for null.
    buildConditions();
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    connect(N8, &QAction::triggered, this, [this] { N8Click(); });
}

// Builds the editors, ticks, pickers and Enter order of both condition panels. A new condition
// needs an item and a row at the same position, an entry in ConditionInput and a place in the
// Enter chain.
void TFrm_RE_SS_Sale1::buildConditions()
{
    auto date = [this](const char *name, QWidget *parent) { return dateBox(name, parent); };
    auto edit = [this](const char *name, QWidget *parent) { return textBox(name, parent); };
    makePickers();
    auto box = [this](const char *name, QWidget *parent, bool two) { return pickerBox(name, parent, two); };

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
    Box_BillState = billStateBox(Panel7);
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

    // Runs parallel to the rows of tab1: the item at a position names the condition of the row at
    // that position. For example items1[6], StatPlace, belongs to 施工部位.
    const QVector<SaleStatItem> items1{StatBillDate, StatVoidDate, StatBillCode, StatOperator, StatProject,
                                        StatBuilder,  StatPlace,    StatStyle,    StatBillState};
    const QVector<ConditionRow> tab1{
        {"CheckBox1", "开单日期：", DateTimePicker1, DateTimePicker2},
        {"CheckBox9", "作废日期：", DateTimePicker3, DateTimePicker4},
        {"CheckBox4", "单据编号：", Edit2, nullptr},
        {"CheckBox5", "开单人：", Box_KDR, nullptr},
        {"CheckBox3", "工程名称：", Box_Company, nullptr},
        {"CheckBox8", "施工单位：", Edit5, nullptr},
        {"CheckBox10", "施工部位：", Box_Place, nullptr},
        {"CheckBox13", "施工方式：", Box_Style, nullptr},
        {"CheckBox14", "单据状态：", Box_BillState, nullptr},
    };
    // The same pairing for the second panel: items2[6], StatInspector, belongs to the 质检员 row.
    const QVector<SaleStatItem> items2{StatVehicle, StatDriver,    StatLine,       StatManager,    StatAccountant, StatCashier,
                                        StatInspector, StatDepartment, StatChargeType, StatRemark, StatProduct};
    const QVector<ConditionRow> tab2{
        {"CheckBox20", "车号：", Box_Carno, nullptr},
        {"CheckBox21", "驾驶员：", Edit9, nullptr},
        {"CheckBox22", "生产线：", Box_Line, nullptr},
        {"CheckBox6", "主管：", Box_ZG, nullptr},
        {"CheckBox11", "会计：", Box_KJ, nullptr},
        {"CheckBox12", "收款人：", Box_SKR, nullptr},
        {"CheckBox2", "质检员：", Box_ZJY, nullptr},
        {"CheckBox7", "业务部门：", Box_Department, nullptr},
        {"CheckBox15", "收款方式：", Box_SKFS, nullptr},
        {"CheckBox16", "送货备注：", Edit1, nullptr},
        {"CheckBox18", "产品名称：", Edit8, nullptr},
    };
    const QVector<QCheckBox *> t1 = fillConditions(Panel7, tab1), t2 = fillConditions(Panel1, tab2);
    // The item lists set the loop counts, so each row table must be at least as long as its list,
    // or the index would run past the returned ticks. Going through the items makes the row order
    // independent of the enum's numbering.
    for (int i = 0; i < items1.size(); ++i)
        Ticks[items1[i]] = t1[i];
    for (int i = 0; i < items2.size(); ++i)
        Ticks[items2[i]] = t2[i];
    Ticks[StatBillDate]->setChecked(true);
    Ticks[StatBillState]->setChecked(true);

    // Pickers: the box's pop-up lists its table; the project fills the builder, the vehicle
    // its driver.
    const char *staff = kStaffPickFields;
    wireTwoPicker(Box_Company, "aa_company", "companyid", "*", "", Edit5);
    wireTwoPicker(Box_Carno, "aa_carno", "carnoid", "*", "", Edit9);
    // The staff boxes share one table and are told apart by the flag filter, so a new role needs a
    // flag column in aa_staff and not a table of its own.
    wireTwoPicker(Box_KDR, "aa_staff", "staffid", staff, "loginflag=1");
    wireTwoPicker(Box_ZG, "aa_staff", "staffid", staff, "zg_flag=1");
    wireTwoPicker(Box_KJ, "aa_staff", "staffid", staff, "kj_flag=1");
    wireTwoPicker(Box_SKR, "aa_staff", "staffid", staff, "sk_flag=1");
    wireTwoPicker(Box_ZJY, "aa_staff", "staffid", staff, "zjy_flag=1");
    wireOnePicker(Box_Place, "aa_place", "placeid");
    wireOnePicker(Box_Style, "aa_style", "styleid");
    wireOnePicker(Box_Line, "aa_line", "lineid");
    wireOnePicker(Box_Department, "aa_department", "departmentid");
    wireOnePicker(Box_SKFS, "aa_chargetype", "chargetypeid");

    // Lists the boxes in the order they are laid out, Panel7 first and then Panel1, so Enter moves
    // on from the last box of one panel to the first of the other.
    setEnterChain({DateTimePicker1, DateTimePicker2, DateTimePicker3, DateTimePicker4, Edit2,    Box_KDR,
                   Box_Company,     Edit5,           Box_Place,       Box_Style,       Box_BillState, Box_Carno,
                   Edit9,           Box_Line,        Box_ZG,          Box_KJ,          Box_SKR,  Box_ZJY,
                   Box_Department,  Box_SKFS,        Edit1,           Edit8});
}

// ---- life ----

void TFrm_RE_SS_Sale1::firstShow()
{
    // Everything that depends on the mode is set before the rebuild at the end, because the column
    // setup and the query read the grouping item and the switch.
    GridName = SaleStatGridName(StatMode);
    setGroupItems(SaleStatGroupCaptions(StatMode));
    CheckBox23->setText(SaleStatSwitchCaption(StatMode));
    SpeedButton1->setVisible(IsSaleStatDetail(StatMode));
    // The action was created hidden; the capital-amount refresh and the mail are offered for
    // delivery detail alone.
    N6->setVisible(StatMode == StatSaleDetail);
    N8->setVisible(StatMode == StatSaleDetail);
    const auto [first, today] = setThisMonth(DateTimePicker1, DateTimePicker2, DateTimePicker3, DateTimePicker4);
    // The first result is limited by the month's first day and today, passed straight in and not
    // read back from the condition boxes.
    StatWhere = SaleStatOpeningWhere(first, today);
    StatPeriod = {first, today};
    RebuildSaleStatGrid();
}

// ---- conditions and runs ----

SaleStatInput TFrm_RE_SS_Sale1::ConditionInput() const
{
    SaleStatInput in;
    // A missing tick is treated as off, so an item that no panel row claims can never become
    // active.
    for (int i = 0; i < SaleStatItemCount; ++i)
        in.ticked[i] = Ticks[i] && Ticks[i]->isChecked();
    in.billFrom = DateTimePicker1->date();
    in.billTo = DateTimePicker2->date();
    in.voidFrom = DateTimePicker3->date();
    in.voidTo = DateTimePicker4->date();
    // Each text is paired with its item, so the order of entries is free. StatBillDate and
    // StatVoidDate have none, as their values travel in the four date fields.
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

// Captures the conditions at the moment of the click; later edits in the boxes have no effect on
// the grid or on a print until the next click.
void TFrm_RE_SS_Sale1::SpeedButton3Click()
{
    const SaleStatInput in = ConditionInput();
    StatWhere = SaleStatWhere(StatMode, in);
    // The period is filled only when the bill date is a condition. Otherwise it stays empty, so a
    // statement carries no range that the query did not apply.
    StatPeriod = in.ticked[StatBillDate] ? StatementPeriod{in.billFrom, in.billTo} : StatementPeriod{};
    RebuildSaleStatGrid();
}

void TFrm_RE_SS_Sale1::setupColumns(const QVector<GridColumnCfg> &cols)
{
    setStatColumns(IsSaleStatDetail(StatMode), cols, SaleStatGroupField(StatMode, GroupItem()));
}

// Reads all widget state here and hands the query copies, so a change of grouping or switch during
// a run does not alter that run.
StatReport::Run TFrm_RE_SS_Sale1::prepareRun()
{
    const int mode = StatMode, item = GroupItem();
    const bool sw = CheckBox23->isChecked();
    const QString where = StatWhere;
    // Taken from the columns as they stand now, so setupColumns must already have run for this
    // mode and grouping.
    QStringList fields;
    for (const ui::GridColumn &c : cxGrid1->columns())
        fields << c.field;
    // A QPointer turns null when the window is destroyed, which can happen while the query is
    // still running; a plain pointer would then dangle.
    QPointer<TFrm_RE_SS_Sale1> self(this);
    Run run;
    run.heading = SaleStatHeading(mode, item, sw);
    run.query = [self, mode, item, sw, where, fields](db::ResultSet *out, bool *load) -> QString {
        // A large load is the operator's choice, asked once the read has passed the limit and
        // ended (no count is read before; a yes reads every row again).
        const int limit = RowLimit;
        // Called back by the query with the number of rows read. The same local limit goes to the
        // query and into the message, so the two agree even if RowLimit changes meanwhile.
        auto ask = [&](int rows) {
            *load = false; // no answer from a window gone meanwhile
            // Not above the lock: the question waits for it to be lifted.
            runOnUiWhenUncovered(self, [&] {
                *load = LargeLoadQuestion ? LargeLoadQuestion(self, rows)
                                          : AskYesNo(QStringLiteral("符合条件的记录超过 %1 行，加载可能需要较长时间，是否继续？")
                                                         .arg(limit),
                                                     self);
            });
            // Needs the question to have been answered or dropped before the call above returns,
            // since the inner lambda uses local variables by reference. If nobody answers, the
            // false set at the top stands and the load is declined.
            return *load;
        };
        return QuerySaleStat(mode, item, sw, where, fields, out, limit, ask, true);
    };
    return run;
}

void TFrm_RE_SS_Sale1::afterLoad()
{
    // Kept for N8Click, so the address belongs to the first row of the last delivery-detail
    // result, even when the result spans several projects.
    if (StatMode == StatSaleDetail)
        ProjectMail = firstRowMail();
}

// ---- commands ----

bool TFrm_RE_SS_Sale1::checkModeRight(const QString &code, const QString &word)
{
    // The code and the module name shown in a refusal must belong to the same mode, which is why
    // the name is looked up here and not passed in.
    return checkRight(code, QString::fromUtf8(kRights[StatMode].module), word);
}

void TFrm_RE_SS_Sale1::SpeedButton2Click()
{
    if (!checkModeRight(QString::fromLatin1(kRights[StatMode].exportCode), QStringLiteral("导出")))
        return;
    ExportGridView(this, cxGrid1);
}

void TFrm_RE_SS_Sale1::SpeedButton1Click()
{
    // firstShow hides the button in the summary modes; the check here also covers direct calls to
    // this public method.
    if (!IsSaleStatDetail(StatMode))
        return;
    if (!checkModeRight(QString::fromLatin1(kRights[StatMode].printCode), QStringLiteral("打印")))
        return;
    // Stock-out detail and delivery detail have separate sets of print styles. The chosen style id
    // comes back through the callback, and printing starts from there.
    showPrintStyles(StatMode == StatOutDetail ? QStringLiteral("flag=2") : QStringLiteral("flag=1"),
                    [this](int id) { PrintSaleStatement(id); });
}

// Uses the where text and period of the last capture, so the statement matches the conditions
// behind the grid and not the boxes as they are now.
void TFrm_RE_SS_Sale1::PrintSaleStatement(int styleId)
{
    // An empty statement is answered by the engine, as on every path that prints one.
    PrintBill(0, 0, StatWhere, nullptr, 0, styleId, false, StatPeriod);
}

void TFrm_RE_SS_Sale1::N8Click()
{
    // Mailing is tied to the export code of the mode, not the print code, so a user who may print
    // but not export is judged by the export right.
    if (StatMode == StatSaleDetail)
        sendStatementMail(QString::fromLatin1(kRights[StatMode].exportCode), QString::fromUtf8(kRights[StatMode].module), 0,
                          ProjectMail);
}

void TFrm_RE_SS_Sale1::N6Click()
{
    // Does nothing while a statistics query is running, as a successful refresh ends by starting a
    // new run of its own.
    if (isRunning())
        return;
    QPointer<TFrm_RE_SS_Sale1> self(this);
    RunWindowWorker(
        this, QStringLiteral("正在刷新，请稍候......"),
        [] {
            // An empty return means success and is replaced by the success text; any other text is
            // passed on as the message.
            const QString r = RefreshCapitalAmounts();
            return r.isEmpty() ? QStringLiteral("刷新成功！") : r;
        },
        [self](const QString &result) {
            // The worker can finish after the window is gone; self is then null and there is no
            // grid left to reload.
            if (!self)
                return;
            // Success is recognised by this exact text, so it must stay identical to the one
            // returned by the worker above. After any other result the grid keeps its present
            // rows.
            if (result == QStringLiteral("刷新成功！"))
                self->RunSaleStat();
        });
}
