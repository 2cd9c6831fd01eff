/*
 * Shows a paged product list filtered by category, search mode and product flag, with a lower pane
 * holding the prices of the current product. The list's texts, keys, rights and search modes go to
 * the base class as a config, and the overrides supply columns, conditions and the editor.
 * Selecting a row starts a price query on a worker, and the result returns to the UI thread, where
 * it is copied into the table the price grid displays. A running load number ties each result to
 * the selection that asked for it, so late answers are dropped.
 */
#include "AA_GoodsList.h"

#include <QLayout>
#include <QPushButton>
#include <QTableView>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "AA_GoodsEdit1.h"
#include "core/families/family_logic.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/load_dataset.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/worker/worker.h"

namespace {
const QStringList kAnyColumns = {"a.tablecode", "a.name", "a.namecode", "a.goodsmodal", "a.unit_name", "a.remark"};
// Index into the searchModes list of GoodsListConfig, counted from 0; adding or moving a mode
// there means changing this number too.
constexpr int kStoppedSearch = 6; // 按停用查询

// Columns as the layout gives them, read-only; the product flag shows its words; no footers.
QVector<ui::GridColumn> productColumns(const QVector<GridColumnCfg> &cols, bool flagWords)
{
    QVector<ui::GridColumn> out;
    for (const GridColumnCfg &c : cols) {
        ui::GridColumn g = ToGridColumn(c);
        g.readOnly = true;
        // Both kinds fall back to plain text, as the cells are only displayed.
        if (g.editor == ui::EditorKind::Combo || g.editor == ui::EditorKind::Progress)
            g.editor = ui::EditorKind::Text;
        // Stored 0 and 1 appear as words. With flagWords false, as for the price grid, an image
        // combo keeps whatever items its layout gave it.
        if (g.editor == ui::EditorKind::ImageCombo && flagWords)
            g.imageItems = {{0, QStringLiteral("成品"), {}}, {1, QStringLiteral("材料"), {}}};
        g.footerKind = ui::SummaryKind::None;
        g.footerFormat.clear();
        out << g;
    }
    return out;
}
} // namespace

PagedListConfig GoodsListConfig()
{
    PagedListConfig c;
    c.caption = QStringLiteral("产品目录");
    c.gridName = GoodsGridName;
    c.table = QStringLiteral("aa_goods");
    c.keyColumn = QStringLiteral("goodsid");
    c.listFrom = GoodsListFrom;
    c.listFields = GoodsListFields;
    c.listOrder = QStringLiteral("goodsid asc");
    c.categoryTable = QStringLiteral("aa_goodstype");
    c.categoryKey = QStringLiteral("goodstypeid");
    c.categoryCaption = QStringLiteral("产品分类");
    c.categoryNameField = QStringLiteral("by_goodstype");
    // The position of an entry is the mode number that SearchCondition receives, and its columns
    // are the ones LikeAny gets. The a. prefix is the same table alias the useflag and goodsflag
    // conditions use.
    c.searchModes = {
        {QStringLiteral("模糊查询"), kAnyColumns},
        {QStringLiteral("按产品编号查询"), {"a.tablecode"}},
        {QStringLiteral("按产品名称查询"), {"a.name", "a.namecode"}},
        {QStringLiteral("按规格型号查询"), {"a.goodsmodal"}},
        {QStringLiteral("按单位查询"), {"a.unit_name"}},
        {QStringLiteral("按备注查询"), {"a.remark"}},
        {QStringLiteral("按停用查询"), kAnyColumns},
        {QStringLiteral("显示全部"), {}},
    };
    c.moduleWord = QStringLiteral("产品目录");
    c.rightAdd = QStringLiteral("0100903");
    c.rightEdit = QStringLiteral("0100904");
    c.rightDelete = QStringLiteral("0100905");
    c.rightExport = QStringLiteral("0100906");
    c.footer = false;
    // Products in use until the operator picks a category, a filter or 显示全部.
    c.startSearchCond = QStringLiteral("a.useflag=0");
    c.emptySearchCond = QStringLiteral(" a.useflag=0");
    return c;
}

TFrm_AA_GoodsList::TFrm_AA_GoodsList(QWidget *owner) : PagedCategoryList(GoodsListConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_AA_GoodsList"));
    setMinimumSize(835, 500);
    // The captions must match BuildListCond, which turns RadioButton2 into goodsflag 0 and
    // RadioButton3 into goodsflag 1; RadioButton1 adds no flag condition.
    RadioButton2->setText(QStringLiteral("成品"));
    RadioButton3->setText(QStringLiteral("材料"));
    // Checked before the loop below, which reads isChecked to decide the font.
    RadioButton1->setChecked(true);
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3}) { // the chosen filter shows bold
        QFont f = r->font();
        f.setBold(r->isChecked());
        r->setFont(f);
    }
    N20 = AddCategoryPatchItem(QStringLiteral("N20"), QStringLiteral("更新产品类别"));
    N9 = AddFieldPatchItem(QStringLiteral("N9"), QStringLiteral("更新产品单位"), 2, QStringLiteral("unitid"));
    N21 = AddFieldPatchItem(QStringLiteral("N21"), QStringLiteral("更新产品标志"), -10, QStringLiteral("useflag"));
    cxGrid1->addCellStyler(DrawNumberCell);
    // Must come before the connections below: LoadPriceDetail and closePrices use the busy
    // indicator created here.
    buildPricePane();

    // While the list is being replaced, row changes start no price query; one load follows when
    // the list is complete.
    connect(this, &PagedCategoryList::listLoadStarted, this, [this] { ListLoaded = false; });
    connect(this, &PagedCategoryList::listLoaded, this, [this] {
        ListLoaded = true;
        LoadPriceDetail();
    });
    connect(cxGrid1, &ui::DataGrid::currentRowChanged, this, [this](int) {
        if (ListLoaded)
            LoadPriceDetail();
    });
    // Deletes and batch updates move the selection through many rows: the pane shows the row
    // the walk ends on.
    connect(this, &PagedCategoryList::batchFinished, this, [this] { LoadPriceDetail(); });
}

void TFrm_AA_GoodsList::buildPricePane()
{
    // The list grid moves into a vertical splitter above the price pane.
    QLayout *holder = cxGrid1->parentWidget()->layout();
    Splitter2 = new QSplitter(Qt::Vertical, cxGrid1->parentWidget());
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    // replaceWidget hands back the layout item that held the grid, and the caller owns it.
    // Deleting it frees only that item; the grid itself lives on and moves into the splitter
    // below.
    delete holder->replaceWidget(cxGrid1, Splitter2);
    if (auto *box = qobject_cast<QBoxLayout *>(holder))
        box->setStretchFactor(Splitter2, 1);
    Splitter2->addWidget(cxGrid1);

    Panel6 = new QWidget(Splitter2);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto *pl = new QVBoxLayout(Panel6);
    pl->setContentsMargins(0, 0, 0, 0);
    PageControl2 = new QTabWidget(Panel6);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    auto *TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *tl = new QVBoxLayout(TabSheet2);
    tl->setContentsMargins(0, 0, 0, 0);
    cxGrid2 = new ui::DataGrid(TabSheet2);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setToolTip(QStringLiteral("单击右键更多操作......"));
    // The grid stays bound to this one member table, so a new result is copied into it instead of
    // being set as another table.
    cxGrid2->setTable(&FDM_Detail1);
    cxGrid2->setCheckSelection(true);
    cxGrid2->setSortingEnabled(false);
    cxGrid2->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid2->setEmptyText(QStringLiteral("该产品没有工程价格"));
    ApplyGridStyles(cxGrid2);
    cxGrid2->addCellStyler(DrawNumberCell);
    tl->addWidget(cxGrid2);
    // A child of the grid outside any layout, hence the explicit size and position.
    AID_Detail1 = new ui::BusyIndicator(cxGrid2);
    AID_Detail1->setIndicatorSize(28);
    AID_Detail1->resize(AID_Detail1->sizeHint());
    AID_Detail1->move(48, 36);
    ShowActivityIndicator(AID_Detail1, false);
    PageControl2->addTab(TabSheet2, QStringLiteral("工程价格"));
    pl->addWidget(PageControl2);
    Splitter2->addWidget(Panel6);
    // Extra height goes to the product list, while the price pane keeps its size until the
    // operator drags the handle.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    Splitter2->setSizes({400, 204});
}

void TFrm_AA_GoodsList::showEvent(QShowEvent *e)
{
    PagedCategoryList::showEvent(e);
    // Show events come again whenever the window is reshown, so the flag limits the column load to
    // the first one.
    if (!priceColumnsLoaded_) {
        priceColumnsLoaded_ = true;
        loadPriceColumns();
    }
}

void TFrm_AA_GoodsList::loadPriceColumns()
{
    // Shared by both lambdas, so the columns outlive this method and the worker step. The window
    // may be destroyed meanwhile; the QPointer is then null and the result is discarded.
    auto cols = std::make_shared<QVector<GridColumnCfg>>();
    QPointer<TFrm_AA_GoodsList> self(this);
    runWorker([self, cols] {
        *cols = ::LoadGridColumns(GoodsPriceGridName);
        runOnUi([self, cols] {
            if (self)
                self->cxGrid2->setColumns(productColumns(*cols, false));
        });
    });
}

void TFrm_AA_GoodsList::closePrices()
{
    ++priceLoads_; // a load still running is not applied
    CurGoodsId = 0;
    FDM_Detail1.close();
    ShowActivityIndicator(AID_Detail1, false);
}

// Loads the prices of the current list row, or empties the pane when there is no row or its
// goodsid is not positive.
void TFrm_AA_GoodsList::LoadPriceDetail()
{
    const int tr = cxGrid1->currentTableRow();
    const qint64 id = tr >= 0 && tr < FDM_Master1.rowCount() ? FDM_Master1.value(tr, QStringLiteral("goodsid")).toLongLong() : 0;
    if (id <= 0) {
        closePrices();
        return;
    }
    CurGoodsId = id;
    // Example: row A starts load 7, then row B starts load 8. When 7 returns, it differs from
    // priceLoads_ and is dropped, and the indicator keeps running until 8 arrives.
    const int load = ++priceLoads_;
    ShowActivityIndicator(AID_Detail1, true);
    // The worker fills its own table, because FDM_Detail1 is bound to the visible grid.
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Detail1"));
    ++priceLoadsRunning_;
    QPointer<TFrm_AA_GoodsList> self(this);
    runWorker([self, rows, id, load] {
        LoadDataSet(*rows, 0, GoodsPriceListFrom, GoodsPriceListFields, QStringLiteral("b.tablecode asc"), 1,
                    "goodsid=" + QString::number(id));
        runOnUi([self, rows, id, load] {
            if (!self)
                return;
            // Counted down before the stale check, so dropped loads are counted off as well;
            // otherwise the counter would never return to zero after a quick change of rows.
            --self->priceLoadsRunning_;
            // Only the last selection's prices are shown; the table changes on this thread only.
            if (load != self->priceLoads_)
                return;
            self->FDM_Detail1.copyFrom(*rows);
            ShowActivityIndicator(self->AID_Detail1, false);
            // Emitted just for a load that was applied, not for a dropped one or for a pane
            // emptied by closePrices.
            emit self->pricesShown(id);
        });
    });
}

QVector<ui::GridColumn> TFrm_AA_GoodsList::GridColumns(const QVector<GridColumnCfg> &cols) const
{
    return productColumns(cols, true);
}

QString TFrm_AA_GoodsList::SearchCondition(int mode, const QString &text) const
{
    // A mode outside the list, such as -1 for no selection in a combo box, gives an empty
    // condition.
    if (mode < 0 || mode >= config().searchModes.size())
        return {};
    // Mode 6 searches stopped products and the other modes those in use: mode 1 gives "
    // a.useflag=0 and " followed by the match on a.tablecode.
    const QString state = mode == kStoppedSearch ? QStringLiteral(" a.useflag=1 and ") : QStringLiteral(" a.useflag=0 and ");
    return state + LikeAny(config().searchModes[mode].columns, text);
}

QString TFrm_AA_GoodsList::BuildListCond() const
{
    // The flag filter is appended with a leading "and", so it relies on SearchCond already holding
    // a condition. With " a.useflag=0" and RadioButton3 chosen, the result is " a.useflag=0 and
    // a.goodsflag=1".
    QString cond = SearchCond;
    if (!RadioButton1->isChecked())
        cond += RadioButton2->isChecked() ? QStringLiteral(" and a.goodsflag=0") : QStringLiteral(" and a.goodsflag=1");
    return CategoryListCondition(cond, ListStateAll, SelectedLevelcode(), config().categoryTable,
                                 config().categoryKey);
}

void TFrm_AA_GoodsList::OpenEditor(int editMode)
{
    // The dialog lives on the stack and is gone when this method returns, so RunEditor, which
    // takes the place of exec when set, must not keep the reference.
    TFrm_AA_GoodsEdit1 dlg(this);
    PrepareEditor(dlg, editMode);
    if (editMode == 1)
        dlg.BitBtn1->hide();
    if (RunEditor)
        RunEditor(dlg);
    else
        dlg.exec();
    // Saved prices may belong to the row that is already current, where no row change would reload
    // the pane.
    if (dlg.Saved)
        LoadPriceDetail();
}
