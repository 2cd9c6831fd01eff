#include "AA_ModalAdd1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

#include "SS_SaleInfo1.h"
#include "core/globals.h"
#include "core/rights.h"

namespace {

const int MinWidth = 835, MinHeight = 500;

QString captionOfKind(int kind) { return kind == 1 ? QStringLiteral("入库开单") : QStringLiteral("送货开单"); }

// Creates the frame of a kind, docked over the host; nullptr when that kind has no frame yet.
BillEntryFrame *makeFrame(QWidget *host, int kind, int editMode, int billId)
{
    BillEntryFrame *f = nullptr;
    if (kind == 0)
        f = new TFrm_SS_SaleInfo1(host);
    else if (kind == 1 && PurchaseFrameFactory)
        f = PurchaseFrameFactory(host);
    if (!f)
        return nullptr;
    f->EditMode = editMode;
    if (auto *lay = host->layout())
        lay->addWidget(f);
    f->BillId = billId;
    f->InitBill();
    return f;
}

} // namespace

TFrm_AA_ModalAdd1::TFrm_AA_ModalAdd1(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Frm_AA_ModalAdd1"));
    setAttribute(Qt::WA_DeleteOnClose);
    BillKind = NewBillKind;
    setWindowTitle(captionOfKind(BillKind));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    Pop_CopyData = new QMenu(this);
    Pop_CopyData->setObjectName(QStringLiteral("Pop_CopyData"));
    N1 = Pop_CopyData->addAction(QStringLiteral("复制单据"));
    N1->setObjectName(QStringLiteral("N1"));
    connect(N1, &QAction::triggered, this, &TFrm_AA_ModalAdd1::N1Click);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] {
        // Esc in an open drop-down (picker, calendar) closes only the drop-down.
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        closeHost();
    });
    setMinimumSize(MinWidth, MinHeight);
    resize(qMax(MainClientWidth, MinWidth), qMax(MainClientHeight, MinHeight));
}

void TFrm_AA_ModalAdd1::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    BillKind = NewBillKind;
    setWindowTitle(captionOfKind(BillKind));
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        sub->setMinimumSize(MinWidth, MinHeight);
        sub->setWindowTitle(windowTitle());
        connect(sub, &QMdiSubWindow::aboutToActivate, this, [this] { OpenMainTab(1, windowTitle()); });
    }
    embedFrame();
}

void TFrm_AA_ModalAdd1::embedFrame()
{
    Frame = makeFrame(this, BillKind, 0, 0);
}

void TFrm_AA_ModalAdd1::N1Click()
{
    if (Frame)
        Frame->InitBill();
}

void TFrm_AA_ModalAdd1::closeHost()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void TFrm_AA_ModalAdd1::closeEvent(QCloseEvent *e)
{
    if (Frame && (Frame->isSaving() || !Frame->confirmClose())) {
        e->ignore();
        return;
    }
    OpenMainTab(0, windowTitle());
    QWidget::closeEvent(e);
}

TFrm_AA_ModalEdit1::TFrm_AA_ModalEdit1(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_ModalEdit1"));
    setWindowTitle(QStringLiteral("修改单据"));
    BillChanged = 0;
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    setMinimumSize(MinWidth, MinHeight);
    resize(751, 417);
}

void TFrm_AA_ModalEdit1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    Frame = makeFrame(this, BillKind, 1, BillId);
    setWindowTitle(QStringLiteral("修改单据"));
    FitFormToScreen(this);
}

void TFrm_AA_ModalEdit1::done(int r)
{
    if (Frame && (Frame->isSaving() || !Frame->confirmClose()))
        return;
    if (Frame)
        BillChanged = Frame->BillChanged;
    QDialog::done(r);
}

bool OpenSaleEditDialog(QWidget *owner, int saleId)
{
    auto *w = new TFrm_AA_ModalEdit1(owner);
    w->BillId = saleId;
    w->BillKind = 0;
    w->exec();
    const bool changed = w->BillChanged != 0;
    delete w;
    return changed;
}
