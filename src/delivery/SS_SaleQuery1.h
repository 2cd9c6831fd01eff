#pragma once
// 送货查询: the bill query list of delivery notes (ss_sale rows with their project and vehicle
// data), with its nine search items, its rights and its cell colours.
#include <functional>

#include "delivery/BillQueryList.h"

namespace ui { class DataGrid; struct CellStyle; }

// Replaces the change window of a stored note (OpenSaleEditDialog) when set; true when saved.
extern std::function<bool(QWidget *owner, int saleId)> SaleEditDialogHook;

// Cell colours of the list: volumes, prices, amounts and profits when not zero, normal notes
// state, voided rows on the button face, zero figures grey.
void DrawSaleQueryCell(const ui::DataGrid &grid, int tableRow, const QString &field, const QVariant &value,
                       ui::CellStyle &style);
// The grid columns of the list's layout rows: state and print-state texts, the first column's
// "合计" footer, and a hidden state column when the layout shows none.
QVector<ui::GridColumn> SaleQueryColumns(const QVector<GridColumnCfg> &cols);
// The ticked notes, or the focused one when none is ticked.
QVector<SelectedBill> SaleQuerySelection(const ui::DataGrid &grid);

class TFrm_SS_SaleQuery1 : public BillQueryList
{
    Q_OBJECT
public:
    explicit TFrm_SS_SaleQuery1(QWidget *owner = nullptr);

    QAction *N12 = nullptr, *N11 = nullptr; // 导出数据, 导出打印图片

    void SetupSaleQueryColumns() { SetupColumns(); }
    void LoadSalePage() { LoadPage(); }
    void N12Click() { ExportDataClick(); }
    void N11Click() { ExportImagesClick(); }
    void PrintSelectedSales(int styleId) { PrintSelectedBills(styleId); }
    void SetSelectedSalesState(int op) { SetSelectedBillsState(op); }

protected:
    BillSearchOutcome Search(int item, const QString &text) const override;
    bool OpenEditor(int billId) override;
};
