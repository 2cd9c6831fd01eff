#pragma once
// The host windows of the bill entry frames. TFrm_AA_ModalAdd1 is the MDI child in which new
// bills are entered one after the other (送货开单, 入库开单); TFrm_AA_ModalEdit1 the modal
// window in which one stored bill is changed. Neither has controls of its own besides the
// hidden menu through which the copy opener re-initialises an open new-bill host.
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "bill_frame.h"
#include "delivery/logic/sale_copy.h"

class QAction;
class QMenu;

class TFrm_AA_ModalAdd1 : public QWidget
{
    Q_OBJECT
public:
    explicit TFrm_AA_ModalAdd1(QWidget *owner = nullptr);

    QMenu *Pop_CopyData = nullptr;
    QAction *N1 = nullptr; // 复制单据
    QPointer<BillEntryFrame> Frame;
    int BillKind = 0; // NewBillKind when created

    void N1Click();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void embedFrame();
    void closeHost();
    bool shown_ = false;
    SaleCopySource copy_; // taken over at creation, for the first note
};

class TFrm_AA_ModalEdit1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_AA_ModalEdit1(QWidget *owner = nullptr);

    int BillId = 0;
    int BillKind = 0;
    int BillChanged = 0;
    QPointer<BillEntryFrame> Frame;

    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool shown_ = false;
};

// Where the edit host opens: three quarters of the main window's client area, but at least
// what its frame needs to show every input and button and at most what the screen holds
// (room left for the title bar and borders; never below 835 x 500), centred on the screen's
// available area.
QRect EditHostGeometry(QSize mainClient, QSize frameHint, const QRect &screen);

// The edit host for one delivery note, shown modally; true when the note was saved.
bool OpenSaleEditDialog(QWidget *owner, int saleId);
