#pragma once
// What the bill host windows know of the entry frame they embed: which bill it holds, whether
// a stored bill was saved, its (re)initialisation and whether it may close. The delivery-note
// frame is one; the stock-in frame plugs in through PurchaseFrameFactory.
#include <QWidget>
#include <functional>

class BillEntryFrame : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    int BillId = 0;      // key of the bill, 0 for a new one
    int EditMode = 0;    // 0 new bill, otherwise a stored one
    int BillChanged = 0; // 1 after a stored bill was saved

    // InitSaleBill / InitPurchaseBill
    virtual void InitBill() = 0;
    // A save is running: the host must not close meanwhile.
    virtual bool isSaving() const { return false; }
    // Asked by the host before it closes: true when nothing typed would be lost, or when the
    // operator agrees to lose it.
    virtual bool confirmClose() { return true; }
};

// Builds the stock-in entry frame (kind 1) for a host; empty until that frame exists.
extern std::function<BillEntryFrame *(QWidget *host)> PurchaseFrameFactory;
