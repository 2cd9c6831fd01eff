#pragma once
// Two-column record picker for projects, suppliers, products and materials, vehicles and
// staff: a searchable (code, name, mnemonic and more), paged (PageSize rows) drop-down list
// whose pick fills the box and the host's dependent boxes, and for a product the bill's line
// and a proposed unit price. One instance per host window, shared by all its boxes.
//
// Usage in an entry window (one picker and one drop-down host per window):
//   PL_TwoQuery = new ui::PopupHost(this);
//   Frm_AA_TwoQuery1 = new TFrm_AA_TwoQuery;
//   PL_TwoQuery->setContent(Frm_AA_TwoQuery1);
//   Box_Goods = new ui::PopupEdit(this);
//   Box_Goods->setPopupHost(PL_TwoQuery);
//   connect(Box_Goods, &ui::PopupEdit::initPopup, this, [this] {
//       SetTwoQueryPriceEdit(Frm_AA_TwoQuery1, Edit_Price);
//       ShowTwoQuery(Frm_AA_TwoQuery1, 0, &FDM_Detail1, nullptr, {}, PL_TwoQuery, Box_Goods,
//                    nullptr, nullptr, nullptr, nullptr, "aa_goods", "goodsid", "*", "goodsid", "goodsflag=0");
//   });
// After a pick Box_Goods shows the name, Box_Goods->tag() holds goodsid, FDM_Detail1 holds the
// line and Edit_Price the proposed price. A price the project's rule looks up (6 to 8) is read
// on a worker: the pick is made when it comes, the drop-down staying open and busy meanwhile
// (isPickingProduct). A project box registers its edits first with
// SetTwoQueryProjectEdits(frame, Edit3, Edit7, Edit8, Edit11, Edit6, Box_Company).
#include "picker_frame.h"

class TFrm_AA_TwoQuery : public PickerFrame
{
    Q_OBJECT
public:
    explicit TFrm_AA_TwoQuery(QWidget *parent = nullptr);

    // Host controls that a pick fills (any may be none)
    QPointer<QWidget> DependentEdit1, DependentEdit2, DependentEdit3, DependentEdit4;
    QPointer<QWidget> PriceEdit;
    QPointer<QWidget> PlanQtyEdit, TotalQtyEdit, TotalTripsEdit, ContractEdit, DistanceEdit;
    // The bill's project box: its tag is the project whose prices rules 7 and 8 read.
    QPointer<ui::PopupEdit> ProjectBox;

    void RefreshTwoQuery() { RefreshQuery(); }
    void ApplyTwoQueryPick() { ApplyPick(); }

    // A product pick waits for its price (rules 6 to 8 read it on a worker).
    bool isPickingProduct() const { return productPickPending_ != 0; }

protected:
    QString searchCondition(const QString &quoted) const override;
    void applyPick() override;
    void clearTarget() override;
    void addRecord() override;
    void hideEvent(QHideEvent *e) override;

private:
    struct ProductPick;
    void pickIntoBox();
    void pickIntoGrid();
    void pickProduct();
    void finishProductPick(const ProductPick &p, double price);
    void writeEmptyProductLine();

    int productPicks_ = 0;
    int productPickPending_ = 0; // the pick whose price is being read, 0 for none
};

void ShowTwoQuery(TFrm_AA_TwoQuery *frame, int mode, db::MemTable *targetTable, QTableView *targetView,
                  const QString &targetField, ui::PopupHost *popupPanel, ui::PopupEdit *popupEdit,
                  QWidget *dependentEdit1, QWidget *dependentEdit2, QWidget *dependentEdit3, QWidget *dependentEdit4,
                  const QString &table, const QString &keyField, const QString &fields, const QString &orderField,
                  const QString &extraCondition);

// The window's two-column picker in its own drop-down host, named PL_TwoQuery and
// Frm_AA_TwoQuery1 as the windows' members are.
ui::PopupHost *MakeTwoQueryHost(QWidget *owner, TFrm_AA_TwoQuery **frame);

// Registers the price edit that a product pick fills (stays registered).
void SetTwoQueryPriceEdit(TFrm_AA_TwoQuery *frame, QWidget *priceEdit);

// Registers the delivery note's project edits (planned volume, delivered volume, trip count,
// contract number, distance) and, optionally, its project box. With them registered a project
// pick also sets the note's price rule and project values.
void SetTwoQueryProjectEdits(TFrm_AA_TwoQuery *frame, QWidget *planQty, QWidget *totalQty, QWidget *totalTrips,
                             QWidget *contract, QWidget *distance, ui::PopupEdit *projectBox = nullptr);
