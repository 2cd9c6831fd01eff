#pragma once
// 产品目录: the paged list of products and materials by product category, with the per-project
// prices of the selected product in a pane under the list. Products are added, edited,
// deleted (not while they have stock), moved to another category, given another unit or
// stopped in batches, and exported.
#include <functional>

#include "core/families/PagedCategoryList.h"

class TFrm_AA_GoodsEdit1;

class TFrm_AA_GoodsList : public PagedCategoryList
{
    Q_OBJECT
public:
    explicit TFrm_AA_GoodsList(QWidget *owner = nullptr);

    QAction *N20 = nullptr, *N9 = nullptr, *N21 = nullptr;
    QSplitter *Splitter2 = nullptr;
    QWidget *Panel6 = nullptr;
    QTabWidget *PageControl2 = nullptr;
    ui::DataGrid *cxGrid2 = nullptr;
    ui::BusyIndicator *AID_Detail1 = nullptr;
    db::MemTable FDM_Detail1{QStringLiteral("FDM_Detail1")}; // prices of CurGoodsId, for reading

    qint64 CurGoodsId = 0;  // the product whose prices the pane shows (or is loading)
    bool ListLoaded = false; // no list load running: the pane follows the selection

    // Shows the prices of the current row's product (none: the pane empties). Loads run on
    // workers; only the last one started is applied, on the user-interface thread.
    void LoadPriceDetail();
    int PriceLoadsRunning() const { return priceLoadsRunning_; }

    // Tests may run the edit dialog themselves (it is shown modally otherwise).
    std::function<void(TFrm_AA_GoodsEdit1 &)> RunEditor;

signals:
    void pricesShown(qint64 goodsid); // a price load was applied

protected:
    void OpenEditor(int editMode) override;
    QVector<ui::GridColumn> GridColumns(const QVector<GridColumnCfg> &cols) const override;
    QString SearchCondition(int mode, const QString &text) const override;
    QString BuildListCond() const override;
    void showEvent(QShowEvent *e) override;

private:
    void buildPricePane();
    void closePrices();
    void loadPriceColumns();
    int priceLoads_ = 0; // serial of the last price load started
    int priceLoadsRunning_ = 0;
    bool priceColumnsLoaded_ = false;
};

PagedListConfig GoodsListConfig();
