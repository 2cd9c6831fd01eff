/*
 * Shows the stock warnings as a read-only, optionally grouped grid on top of the simple modal
 * list. On first show the column layout is loaded by a worker, the columns are applied on the
 * window's side, and only then does the query run. Changing the grouping, the subtotals or the
 * layout takes the same path again, while a search repeats only the query. Cell colours come from
 * a styler that reads the two stock type texts of each row, so those fields must stay in the grid
 * even when the layout omits them.
 */
#include "XT_WarnList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <memory>

#include "core/families/family_logic.h"
#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/grid/grid_cfg.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/rights.h"
#include "core/search_box.h"
#include "core/wait_step.h"
#include "platform/files/ini_file.h"
#include "platform/ui/grid/data_grid.h"
#include "printing/stat_report.h"
#include "stock/stock_warn.h"

namespace {

// TColor order is blue, green, red: 0x0000FF is pure red, and 0x9A35FF is red FF, green 35, blue
// 9A.
const QColor kGreen = ui::fromTColor(0x008000);
const QColor kRed = ui::fromTColor(0x0000FF);
const QColor kPink = ui::fromTColor(0x9A35FF);
const QColor kOrange = ui::fromTColor(0x1A8CFF);
const QColor kGrey = ui::fromTColor(0x808080);

SimpleListConfig warnConfig()
{
    SimpleListConfig c;
    c.caption = QStringLiteral("库存提醒");
    c.table = StockWarnSource();
    c.keyColumn = QStringLiteral("goodsid");
    c.listFields = StockWarnFields();
    c.listOrder = StockWarnOrder();
    c.listCond = StockWarnWhere(QString());
    c.moduleWord = QStringLiteral("库存提醒");
    // Module 24 (库存提醒), column 06 (导出) of the rights matrix.
    c.rightExport = QStringLiteral("0102406");
    c.fitToScreen = true;
    c.minSize = true;
    c.designSize = QSize(980, 600);
    c.columnsShareWidth = false;
    return c;
}

} // namespace

// Runs in two stages: the field's own colours first, then the grey for zeros, which overrides the
// text colour and weight set before it. The order of the stages therefore matters.
void DrawStockWarnCell(const ui::DataGrid &grid, int tableRow, const QString &fieldName, const QVariant &value,
                       ui::CellStyle &style)
{
    const QString f = fieldName.toLower();
    const QString text = value.isNull() ? QString() : value.toString();
    // An invalid colour means that the text names none of the three states; callers test for it
    // and leave the cell's colour alone.
    auto typeColour = [](const QString &t) {
        if (t.contains(QStringLiteral("正常")))
            return kGreen;
        if (t.contains(QStringLiteral("低于")))
            return kRed;
        if (t.contains(QStringLiteral("高于")))
            return kPink;
        return QColor();
    };
    if (f == QLatin1String("by_stocktype") || f == QLatin1String("by_f_stocktype")) {
        if (const QColor c = typeColour(text); c.isValid())
            style.text = c;
        style.bold = 1;
    } else if (f == QLatin1String("by_stockqty") || f == QLatin1String("by_f_stockqty")) {
        // A deviation of 0 gets no orange, and the white bold text set below is turned into plain
        // grey by the last step.
        if (text != QLatin1String("0"))
            style.background = kOrange;
        style.text = Qt::white;
        style.bold = 1;
    } else if ((f == QLatin1String("curstock") || f == QLatin1String("f_curstock")) && grid.table()) {
        // Either type being normal decides first, then below, then above.
        const QString book = grid.table()->value(tableRow, QStringLiteral("by_stocktype")).toString();
        const QString actual = grid.table()->value(tableRow, QStringLiteral("by_f_stocktype")).toString();
        QColor back;
        // The first word found in either type wins: book 低于 with actual 正常 gives green, book 高于
        // with actual 低于 gives red. Both stock cells of a row thus share one colour.
        for (const char *word : {"正常", "低于", "高于"})
            if (!back.isValid() && (book.contains(QString::fromUtf8(word)) || actual.contains(QString::fromUtf8(word))))
                back = typeColour(QString::fromUtf8(word));
        if (back.isValid()) {
            // A zero stock gets a white ground instead of the state colour, since its text ends up
            // grey.
            style.background = text == QLatin1String("0") ? QColor(Qt::white) : back;
            style.text = Qt::white;
            style.bold = 1;
        }
    }
    // Matches by part of the name, so minstock, maxstock, curstock and by_stockqty are all
    // covered.
    if ((f.contains(QLatin1String("price")) || f.contains(QLatin1String("stock"))) && text == QLatin1String("0")) {
        style.text = kGrey;
        style.bold = 0;
    }
}

bool SaveWarnType(bool on)
{
    IniFile ini(AppPath + QStringLiteral("/config.ini"));
    ini.writeInteger(QStringLiteral("Other"), QStringLiteral("warntype"), on ? 1 : 0);
    // Set before the file is written, so the running program follows the tick even if the save
    // fails.
    WarnType = on ? 1 : 0;
    return ini.save();
}

TFrm_XT_WarnList::TFrm_XT_WarnList(QWidget *owner) : SimpleModalList(warnConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_XT_WarnList"));
    // A read-only list: no record commands.
    SpBtAdd->hide();
    SpBtEdit->hide();
    SpBtDelete->hide();
    // Cuts the connections from row activation to this window, so activating a row opens no
    // editor.
    disconnect(cxGrid1, &ui::DataGrid::rowActivated, this, nullptr);
    cxGrid1->setSortingEnabled(true);
    cxGrid1->addCellStyler(DrawStockWarnCell);

    // The cast relies on the base class having given Panel2 a horizontal layout.
    auto *bar = static_cast<QHBoxLayout *>(Panel2->layout());
    // Running insert position: the search controls go in front of the buttons already on the bar.
    // The spacing takes a position too and is counted as well.
    int at = 0;
    auto *searchLabel = new QLabel(QStringLiteral("模糊查询："), Panel2);
    bar->insertWidget(at++, searchLabel);
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("输入编号/名称/规格型号/备注查询"));
    Edit1->setToolTip(Edit1->placeholderText());
    Edit1->setMinimumWidth(230);
    LimitSearchBox(Edit1);
    bar->insertWidget(at++, Edit1);
    SpeedButton28 = ListBarButton(QStringLiteral("SpeedButton28"), QStringLiteral("查询"), Panel2);
    bar->insertWidget(at++, SpeedButton28);
    bar->insertSpacing(at++, 10);
    RadioGroup1 = new QGroupBox(QStringLiteral("分组类型"), Panel2);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *rl = new QHBoxLayout(RadioGroup1);
    rl->setContentsMargins(8, 2, 8, 2);
    RadioButtons = new QButtonGroup(this);
    int id = 0;
    // The ids follow this order, 0 for book and 1 for actual stock; applyColumns picks the group
    // field by them.
    for (const QString &t : {QStringLiteral("帐面库存类型"), QStringLiteral("实际库存类型")}) {
        auto *r = new QRadioButton(t, RadioGroup1);
        RadioButtons->addButton(r, id++);
        rl->addWidget(r);
    }
    RadioButtons->button(0)->setChecked(true);
    bar->insertWidget(at++, RadioGroup1);
    CheckBox23 = new QCheckBox(QStringLiteral("分组小计"), Panel2);
    CheckBox23->setObjectName(QStringLiteral("CheckBox23"));
    CheckBox23->setChecked(true);
    bar->insertWidget(at++, CheckBox23);
    CheckBox1 = new QCheckBox(QStringLiteral("登陆后显示库存提醒"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    bar->insertWidget(at++, CheckBox1);
    SpeedButton2 = ListBarButton(QStringLiteral("SpeedButton2"), QStringLiteral("导出"), Panel2);
    bar->insertWidget(bar->indexOf(SpBtClose), SpeedButton2);

    // The menu: 刷新 and 表格列配置 (export is the bar's button).
    N8->setVisible(false);
    N5 = AutoResfreshPop1->addAction(QStringLiteral("表格列配置"));
    N5->setObjectName(QStringLiteral("N5"));

    // 刷新 and the family's reload use the search as typed now.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &t) {
        SetListSource(config().table, config().keyColumn, StockWarnWhere(t));
    });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { RunWarnQuery(); });
    connect(SpeedButton28, &QPushButton::clicked, this, [this] { RunWarnQuery(); });
    // These signals fire on user clicks only, so the setChecked calls here and in showEvent start
    // no rebuild and write no config file.
    connect(RadioButtons, &QButtonGroup::idClicked, this, [this] { RebuildWarnGrid(); });
    connect(CheckBox23, &QCheckBox::clicked, this, [this] { RebuildWarnGrid(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(N5, &QAction::triggered, this, [this] {
        if (OpenGridCfg(GridName))
            RebuildWarnGrid();
    });
    // Groups are opened after every load, so the rows are visible without a click.
    connect(this, &SimpleModalList::listLoaded, this, [this] { cxGrid1->expandAll(); });
}

void TFrm_XT_WarnList::showEvent(QShowEvent *e)
{
    // The family's first show would load before the columns exist: this list builds its grid first.
    QDialog::showEvent(e);
    // Showing the window again keeps its grid and search as they were.
    if (shown_)
        return;
    shown_ = true;
    CheckBox1->setChecked(WarnType != 0);
    RebuildWarnGrid();
}

// The line edit's own returnPressed has already started the query by the time the key arrives
// here; this handler only stops it from going further.
void TFrm_XT_WarnList::keyPressEvent(QKeyEvent *e)
{
    // Enter in the search runs 查询, never the dialog's default button.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && Edit1->hasFocus())
        return;
    SimpleModalList::keyPressEvent(e);
}

// Swaps the columns in a fixed order: data closed, grouping removed, columns replaced, hidden
// fields added, grouping set again. The group field may be one of the hidden columns, so it can be
// set only after they exist. The list is left closed, and the caller has to query again.
void TFrm_XT_WarnList::applyColumns(const QVector<GridColumnCfg> &cols)
{
    const bool grouped = CheckBox23->isChecked();
    FDM_Master1.close();
    cxGrid1->setGroupField(QString());
    QVector<ui::GridColumn> columns = StatReportColumns(true, grouped, cols);
    // cols is read by the position in columns, so StatReportColumns must return its columns in
    // step with the layout.
    for (int i = 0; i < columns.size(); ++i) {
        if (cols[i].editorKind == 3)
            columns[i].imageItems = {{0, QStringLiteral("成品"), {}}, {1, QStringLiteral("材料"), {}}};
    }
    cxGrid1->setColumns(columns);
    // Both stock types are in the view even when the layout leaves them out: the colours read them.
    AddHiddenColumn(cxGrid1, QStringLiteral("by_stocktype"));
    AddHiddenColumn(cxGrid1, QStringLiteral("by_f_stocktype"));
    if (grouped)
        cxGrid1->setGroupField(RadioButtons->checkedId() == 1 ? QStringLiteral("by_f_stocktype")
                                                              : QStringLiteral("by_stocktype"));
    // The policy doubles as a mark that the menu is connected. Without the test each rebuild would
    // add another connection and one right click would open the menu several times.
    if (QTreeView *tree = cxGrid1->treeView(); tree && tree->contextMenuPolicy() != Qt::CustomContextMenu) {
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this, tree](const QPoint &p) { AutoResfreshPop1->popup(tree->viewport()->mapToGlobal(p)); });
    }
}

void TFrm_XT_WarnList::RebuildWarnGrid()
{
    // Columns and grid name are held apart from the window, so the worker never touches a window
    // that may be closed meanwhile.
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    const QString name = GridName;
    QPointer<TFrm_XT_WarnList> self(this);
    RunWindowWorker(
        this, WaitTextGridCfg,
        [cols, name] {
            try {
                *cols = LoadGridColumns(name);
            } catch (const std::exception &) {
                // No layout: only the two hidden stock types; the list still loads.
            }
            return QString();
        },
        [self, cols](const QString &) {
            // The window may have been destroyed while the layout was loading.
            if (!self)
                return;
            // Columns first, then the signal, then the query: a listener of gridRebuilt sees the
            // new columns but not yet the rows.
            self->applyColumns(*cols);
            emit self->gridRebuilt();
            self->RunWarnQuery();
        });
}

void TFrm_XT_WarnList::RunWarnQuery()
{
    SetListSource(config().table, config().keyColumn, StockWarnWhere(Edit1->text()));
    RefreshList();
}

void TFrm_XT_WarnList::SpeedButton2Click()
{
    if (!CheckRightOrRefuse(config().rightExport, config().moduleWord, QStringLiteral("导出"),
                            QStringLiteral("员工目录->员工资料")))
        return;
    ExportGridView(this, cxGrid1);
}

void TFrm_XT_WarnList::CheckBox1Click()
{
    if (!SaveWarnType(CheckBox1->isChecked()))
        ShowInfo(QStringLiteral("保存失败！"));
}
