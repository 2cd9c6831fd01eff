#pragma once
// 入库查询: the bill query list of stock-in bills (pp_purchase with the supplier's name), its 18
// search items, and below the list the lines of the focused bill ("入库明细"), which follow the
// selection: each move starts a lines load on a worker, and only the load of the latest
// selection is shown.
#include <functional>

#include "delivery/BillQueryList.h"

class QAction;
class QMenu;
namespace ui { class BusyIndicator; struct CellStyle; }

// Replaces the change window of a stored bill (TFrm_AA_ModalEdit1, kind 1) when set; true when saved.
extern std::function<bool(QWidget *owner, int purchaseId)> PurchaseEditDialogHook;
// Called on the lines worker before a bill's lines are read (tests hold a load back with it).
extern std::function<void(qint64 purchaseId)> PurchaseLinesLoadStarting;

// Cell colours of the list: total quantity blue, total amount white on orange when not zero,
// normal bills' state pink, voided rows on the button face, zero totals grey.
void DrawPurchaseQueryCell(const ui::DataGrid &grid, int tableRow, const QString &field, const QVariant &value,
                           ui::CellStyle &style);
// The lines grid's columns from its layout rows: read-only, no footers.
QVector<ui::GridColumn> PurchaseLineColumns(const QVector<GridColumnCfg> &cols);

class TFrm_PP_PurchaseQuery1 : public BillQueryList
{
    Q_OBJECT
public:
    explicit TFrm_PP_PurchaseQuery1(QWidget *owner = nullptr);

    QTabWidget *PageControl2 = nullptr;
    ui::DataGrid *cxGrid2 = nullptr;
    ui::BusyIndicator *AID_Detail1 = nullptr;
    QMenu *DetailPop1 = nullptr;
    QAction *MenuItem1 = nullptr;             // 表格列配置 of the lines
    QAction *Excel1 = nullptr, *N10 = nullptr; // 导出数据, 导出打印图片

    db::MemTable FDM_Detail1{QStringLiteral("FDM_Detail1")};

    int GridCfgTarget = 0;    // 0 both grids, 1 the list, 2 the lines
    qint64 DetailBillId = 0;  // bill whose lines are shown or loading
    QString DetailSelectList;
    bool FollowSelection = false;

    void SetupColumns() override;
    void LoadPurchasePage() { LoadPage(); }
    void LoadPurchaseQueryLines();
    void N5Click() override;
    void MenuItem1Click();
    void Excel1Click() { ExportDataClick(); }
    void N10Click() { ExportImagesClick(); }
    void PrintSelectedPurchases(int styleId) { PrintSelectedBills(styleId); }

signals:
    void linesShown(qint64 purchaseId); // the lines of the latest selection are in FDM_Detail1

protected:
    BillSearchOutcome Search(int item, const QString &text) const override;
    bool OpenEditor(int billId) override;
    void PageLoadStarting() override;
    void PageShown() override;
    void BeforeStateBatch(int op) override;
    void AfterStateBatch() override;
    void RowsReloaded(const QVector<qint64> &ids) override;

private:
    void selectionMoved();
    void closeLines();

    int linesLoads_ = 0; // serial of the last lines load started (or closed)
};
