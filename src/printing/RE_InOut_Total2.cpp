/*
 * Shows opening stock, the movements of a date range and closing stock for the products, in a grid
 * with two levels of column bands. captureConditions first copies the page's inputs into members;
 * setupColumns and prepareRun then supply the base report with its columns and its query, the
 * query working from those copies. The run button, the date presets and the date type all end in
 * SpeedButton3Click, while the filter for products without business acts on the loaded rows and
 * starts no query.
 */
#include "RE_InOut_Total2.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "core/date_presets.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/rights.h"
#include "platform/ui/grid/data_grid.h"
#include "printing/stock_summary.h"

namespace {

// The numbers hold blue in the high byte and red in the low one: 0x1A8CFF is blue 1A, green 8C,
// red FF.
const QColor kQty = ui::fromTColor(0xFF0000);    // blue
const QColor kAmount = ui::fromTColor(0x1A8CFF); // orange
const QColor kGrey = ui::fromTColor(0x808080);

// Each text is at once the menu caption and the key given to SetDatePresetRange, so a reworded
// entry must still be one that function knows.
const char *const kPresets[] = {"今日", "昨日", "本周", "上周", "本月", "上月", "本季", "上季", "今年", "去年"};

} // namespace

void DrawStockSummaryCell(const ui::DataGrid &, int, const QString &fieldName, const QVariant &value,
                          ui::CellStyle &style)
{
    const QString f = fieldName.toLower();
    const QString text = value.isNull() ? QString() : value.toString();
    // Zero means exactly the text 0. A null gives an empty text and so goes with the non-zero
    // values; the grey of the last branch is left for a true zero in a quantity or amount column.
    const bool nonZero = text != QLatin1String("0");
    auto in = [&f](std::initializer_list<const char *> names) { return FieldIsOneOf(f, names); };
    if (nonZero && in({"by_start_qty", "by_start_f_qty", "by_end_qty", "by_end_f_qty"})) {
        style.text = kQty;
        style.bold = 1;
    } else if (nonZero && in({"by_start_amt", "by_start_f_amt", "by_end_amt", "by_end_f_amt"})) {
        style.text = Qt::white;
        style.background = kAmount;
        style.bold = 1;
    } else if (!nonZero && (f.contains(QLatin1String("_qty")) || f.contains(QLatin1String("_amt")))) {
        style.text = kGrey;
    }
}

// One column each without a band name, with 期初, with 本期/入库 and with 本期/出库 give the roots 产品, 期初
// and 本期, the last with two sub-bands. Columns are gathered by band, so the returned order can
// differ from cols, and the grid must take both parts of the result together.
StockSummaryLayout StockSummaryBands(const QVector<GridColumnCfg> &cols)
{
    // Root bands in the order the rows first name them; 本期 holds two sub-bands.
    struct Band
    {
        QString key, caption;
        int style;
        QVector<GridColumnCfg> cols;
        QVector<Band> subs;
    };
    QVector<Band> roots;
    QVector<GridColumnCfg> loose;
    const QString current = QStringLiteral("本期"), in = QStringLiteral("入库");
    for (const GridColumnCfg &c : cols) {
        const QString by = c.byField.trimmed();
        // A band name outside the known ones puts the column in no band; it is appended after the
        // banded columns.
        if (!by.isEmpty() && by != QStringLiteral("期初") && by != current && by != QStringLiteral("期末")) {
            loose << c;
            continue;
        }
        const QString key = by.isEmpty() ? QStringLiteral("产品") : by;
        auto it = std::find_if(roots.begin(), roots.end(), [&](const Band &b) { return b.key == key; });
        if (it == roots.end()) {
            roots.push_back({key, key, by.isEmpty() ? 1 : 2, {}, {}});
            // push_back may move the vector's storage, so the iterator is fetched again.
            it = roots.end() - 1;
        }
        if (by != current) {
            it->cols << c;
            continue;
        }
        const bool isIn = c.groupFormat.trimmed() == in;
        // Columns under 本期 that are not 入库 share one sub-band, captioned by the first of them.
        const QString subKey = isIn ? in : QStringLiteral("*");
        auto sub = std::find_if(it->subs.begin(), it->subs.end(), [&](const Band &b) { return b.key == subKey; });
        if (sub == it->subs.end()) {
            it->subs.push_back({subKey, isIn ? in : c.groupFormat.trimmed(), 4, {}, {}});
            sub = it->subs.end() - 1;
        }
        sub->cols << c;
    }
    StockSummaryLayout out;
    for (const Band &b : roots) {
        ui::GridBand root{b.caption, {}, b.style, 0};
        for (const GridColumnCfg &c : b.cols) {
            out.cols << c;
            root.fields << c.field;
        }
        for (const Band &s : b.subs) {
            ui::GridBand sub{s.caption, {}, s.style, 1};
            for (const GridColumnCfg &c : s.cols) {
                out.cols << c;
                root.fields << c.field;
                sub.fields << c.field;
            }
            out.bands << sub;
        }
        // The sub-bands were appended just above, so the root is inserted ahead of them. In the
        // example at the function's head, 本期 finds 4 bands, 2 of them its own, and lands at index
        // 2, right after 期初.
        out.bands.insert(out.bands.size() - int(b.subs.size()), root);
    }
    out.cols << loose;
    return out;
}

// ---------------------------------------------------------------------------------------------

TFrm_RE_InOut_Total2::TFrm_RE_InOut_Total2(QWidget *owner) : StatReport(owner)
{
    setWindowTitle(QStringLiteral("库存汇总统计"));
    GridName = QStringLiteral("库存汇总统计");
    ApplyBandedGridStyles(cxGrid1);
    cxGrid1->setCheckSelection(true);
    cxGrid1->addCellStyler(DrawStockSummaryCell);
    // Has to run before the connects below: it creates CB_Filter, one of their senders.
    buildConditions();
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(CB_Filter, &QCheckBox::clicked, this, [this] { CB_FilterClick(); });
    // The date type is a choice of its own here: it runs 统计 instead of regrouping.
    disconnect(RadioButtons, nullptr, this, nullptr);
    connect(RadioButtons, &QButtonGroup::idClicked, this, [this] {
        SpdSelDate->setText(RadioButtons->checkedButton()->text() + QStringLiteral("："));
        SpeedButton3Click();
    });
}

void TFrm_RE_InOut_Total2::buildConditions()
{
    // One condition page: the date range with its presets and the material search.
    PageControl1->removeTab(1);
    PageControl1->setTabText(0, QStringLiteral("统计条件"));
    SpeedButton26->hide();
    SpeedButton27->hide();
    SpeedButton1->hide();
    RadioGroup1->setTitle(QStringLiteral("日期类型"));
    CheckBox23->setText(QStringLiteral("类别分组小计"));
    CheckBox23->setChecked(false);
    CB_Filter = new QCheckBox(QStringLiteral("过滤无相关业务的产品"), CheckBox23->parentWidget());
    CB_Filter->setObjectName(QStringLiteral("CB_Filter"));
    CB_Filter->setChecked(true);
    barLayout()->insertWidget(0, CB_Filter);
    barLayout()->insertSpacing(1, 12);

    auto *g = new QGridLayout(Panel7);
    g->setContentsMargins(6, 6, 6, 6);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(6);
    CheckBox1 = new QCheckBox(Panel7);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Checked and locked, because the date range is part of each run.
    CheckBox1->setChecked(true);
    CheckBox1->setEnabled(false);
    SpdSelDate = new QPushButton(QStringLiteral("开单日期："), Panel7);
    SpdSelDate->setObjectName(QStringLiteral("SpdSelDate"));
    SpdSelDate->setToolTip(QStringLiteral("点击快捷选择日期范围"));
    SpdSelDate->setFlat(true);
    SpdSelDate->setCursor(Qt::PointingHandCursor);
    SpdSelDate->setAutoDefault(false);
    // A link, not a button: no frame, not even while it holds the focus.
    SpdSelDate->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #1d4ed8; "
                                             "text-decoration: underline; text-align: left; padding: 2px; }"
                                             "QPushButton:hover { color: #0d3f7d; }"));
    auto *head = new QHBoxLayout;
    head->setSpacing(2);
    head->addWidget(CheckBox1);
    head->addWidget(SpdSelDate);
    head->addStretch(1);
    g->addLayout(head, 0, 0, 1, 2);
    auto *range = new QHBoxLayout;
    range->setSpacing(3);
    DateTimePicker1 = dateBox("DateTimePicker1", Panel7);
    DateTimePicker2 = dateBox("DateTimePicker2", Panel7);
    range->addWidget(DateTimePicker1, 1);
    range->addWidget(new QLabel(QStringLiteral("至"), Panel7));
    range->addWidget(DateTimePicker2, 1);
    g->addLayout(range, 1, 0, 1, 2);
    CheckBox6 = new QCheckBox(QStringLiteral("产品资料："), Panel7);
    CheckBox6->setObjectName(QStringLiteral("CheckBox6"));
    Edit3 = textBox("Edit3", Panel7);
    Edit3->setPlaceholderText(QStringLiteral("编号/名称/规格型号/备注"));
    g->addWidget(CheckBox6, 2, 0);
    g->addWidget(Edit3, 2, 1);
    g->setColumnStretch(1, 1);
    g->setRowStretch(3, 1);

    PM_SelDate = new QMenu(this);
    PM_SelDate->setObjectName(QStringLiteral("PM_SelDate"));
    // The object names count on from 6: 今日 is N6 and 去年, the tenth, is N15.
    int n = 6;
    for (const char *p : kPresets) {
        QAction *a = PM_SelDate->addAction(QString::fromUtf8(p));
        a->setObjectName(QStringLiteral("N%1").arg(n++));
        const QString preset = a->text();
        connect(a, &QAction::triggered, this, [this, preset] { SelectDatePreset(preset); });
    }
    connect(SpdSelDate, &QPushButton::clicked, this, [this] { PopupUnder(SpdSelDate, PM_SelDate); });
    setGroupItems({QStringLiteral("开单日期")});
    setEnterChain({DateTimePicker1, DateTimePicker2, Edit3});
}

// Freezes the inputs for the next run. prepareRun reads these copies, so a rebuild for another
// reason keeps the conditions last asked for, even if the operator has edited the boxes since.
// With withSearch false the material search is left out whatever its box says.
void TFrm_RE_InOut_Total2::captureConditions(bool withSearch)
{
    GoodsWhere = StockGoodsWhere(withSearch && CheckBox6->isChecked(), Edit3->text());
    MoveWhere = QStringLiteral(" and 1=1");
    BeginDateText = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"));
    EndDateText = DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd"));
}

void TFrm_RE_InOut_Total2::firstShow()
{
    // Opened on 17 May, the report covers 1 May to 17 May.
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
    captureConditions(false);
    RebuildGrid();
}

void TFrm_RE_InOut_Total2::SpeedButton3Click()
{
    captureConditions(true);
    RebuildGrid();
}

void TFrm_RE_InOut_Total2::SelectDatePreset(const QString &preset)
{
    // The pickers are filled first because SpeedButton3Click captures its dates from them.
    SetDatePresetRange(preset, DateTimePicker1, DateTimePicker2);
    SpeedButton3Click();
}

void TFrm_RE_InOut_Total2::CB_FilterClick() { StockIdleFilter(FDM_Master1, CB_Filter->isChecked()); }

void TFrm_RE_InOut_Total2::setupColumns(const QVector<GridColumnCfg> &cols)
{
    const bool grouped = CheckBox23->isChecked();
    // The columns are built from layout.cols, not cols, so that the fields of a band stand side by
    // side under it.
    const StockSummaryLayout layout = StockSummaryBands(cols);
    QVector<ui::GridColumn> columns = StatReportColumns(true, grouped, layout.cols);
    // The stored 0 and 1 of goodsflag appear as 成品 and 材料; the field name is compared without
    // regard to case.
    for (ui::GridColumn &c : columns)
        if (c.field.compare(QLatin1String("goodsflag"), Qt::CaseInsensitive) == 0)
            c.imageItems = {{0, QStringLiteral("成品"), {}}, {1, QStringLiteral("材料"), {}}};
    cxGrid1->setColumns(columns);
    cxGrid1->setBands(layout.bands);
    cxGrid1->setGroupField(grouped ? QStringLiteral("by_goodstype") : QString());
}

StatReport::Run TFrm_RE_InOut_Total2::prepareRun()
{
    // The filter is in place before the rows arrive.
    StockIdleFilter(FDM_Master1, CB_Filter->isChecked());
    const QString where = GoodsWhere;
    // The format must stay the one captureConditions writes; with another the text could give an
    // invalid date.
    const QDate begin = QDate::fromString(BeginDateText, QStringLiteral("yyyy-MM-dd"));
    const QDate end = QDate::fromString(EndDateText, QStringLiteral("yyyy-MM-dd"));
    Run run;
    run.heading = StockSummaryHeading(RadioButtons->checkedButton() ? RadioButtons->checkedButton()->text()
                                                                     : QStringLiteral("开单日期"));
    // The query holds copies of the condition and the dates and touches neither widgets nor
    // members, so later changes on the page do not reach a run already started.
    run.query = [where, begin, end](db::ResultSet *out, bool *) { return QueryStockSummary(where, begin, end, out); };
    return run;
}

void TFrm_RE_InOut_Total2::SpeedButton2Click()
{
    if (!checkRight(QStringLiteral("0103006"), QStringLiteral("库存汇总统计"), QStringLiteral("导出")))
        return;
    // Works on the grid as it stands; the report is not run again for the export.
    ExportBandedGridView(this, cxGrid1);
}
