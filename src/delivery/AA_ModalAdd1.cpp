#include "AA_ModalAdd1.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include "SS_SaleInfo1.h"
#include "core/globals.h"
#include "core/rights.h"

namespace {

const int MinWidth = 835, MinHeight = 500;

// The main window's client area as it is now: the MDI area that holds `w`, or the one of its
// window. The size noted at the main window's last resize may predate its final size.
QSize mainClientSize(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(p); sub && sub->mdiArea())
            return sub->mdiArea()->size();
    if (w)
        if (auto *area = w->window()->findChild<QMdiArea *>())
            return area->size();
    return {MainClientWidth, MainClientHeight};
}

} // namespace

QRect EditHostGeometry(QSize mainClient, QSize frameHint, const QRect &screen)
{
    QSize s(mainClient.width() / 4 * 3, mainClient.height() / 4 * 3);
    s = s.expandedTo(frameHint).expandedTo(QSize(MinWidth, MinHeight));
    if (!screen.isValid())
        return QRect(QPoint(0, 0), s);
    // Room for the title bar and borders; the window's minimum size still holds on a smaller screen.
    s = s.boundedTo(screen.size() - QSize(16, 48)).expandedTo(QSize(MinWidth, MinHeight));
    return QRect(screen.left() + qMax(0, (screen.width() - s.width()) / 2),
                 screen.top() + qMax(0, (screen.height() - s.height() - 32) / 2), s.width(), s.height());
}

namespace {

QString captionOfKind(int kind) { return kind == 1 ? QStringLiteral("入库开单") : QStringLiteral("送货开单"); }

// Creates the frame of a kind, docked over the host, and starts it (a new delivery note with
// `copy`); nullptr when that kind has no frame yet.
BillEntryFrame *makeFrame(QWidget *host, int kind, int editMode, int billId, const SaleCopySource &copy = {})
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
    if (kind == 0)
        static_cast<TFrm_SS_SaleInfo1 *>(f)->InitSaleBill(copy);
    else
        f->InitBill();
    return f;
}

} // namespace

TFrm_AA_ModalAdd1::TFrm_AA_ModalAdd1(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Frm_AA_ModalAdd1"));
    setAttribute(Qt::WA_DeleteOnClose);
    BillKind = NewBillKind;
    // A copy opened from a list is taken over at once, so it cannot wait in the process-wide
    // values for another note; the frame starts with it when the window is first shown.
    if (BillKind == 0)
        copy_ = TakeSaleCopySource();
    setWindowTitle(captionOfKind(BillKind));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    Pop_CopyData = new QMenu(this);
    Pop_CopyData->setObjectName(QStringLiteral("Pop_CopyData"));
    N1 = Pop_CopyData->addAction(QStringLiteral("复制单据"));
    N1->setObjectName(QStringLiteral("N1"));
    connect(N1, &QAction::triggered, this, &TFrm_AA_ModalAdd1::N1Click);
    setMinimumSize(MinWidth, MinHeight);
    const QSize client = mainClientSize(owner);
    resize(qMax(client.width(), MinWidth), qMax(client.height(), MinHeight));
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
    Frame = makeFrame(this, BillKind, 0, 0, copy_);
    copy_ = {};
}

void TFrm_AA_ModalAdd1::keyPressEvent(QKeyEvent *e)
{
    // Esc that no input took closes the window. Keys of an open drop-down (picker, calendar,
    // list) stay in it, so there Esc closes only the drop-down.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        closeHost();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFrm_AA_ModalAdd1::N1Click()
{
    if (!Frame)
        return;
    // The copy replaces the bill in the frame: typed input is never lost without a word. A
    // refused copy is dropped, so it never reaches a later bill.
    if (Frame->isSaving() || !Frame->confirmDiscard()) {
        if (BillKind == 0)
            TakeSaleCopySource();
        else
            CopyFromPurchaseId = CopyFromPurchaseDetailId = 0;
        return;
    }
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
    if (!shown_) {
        shown_ = true;
        Frame = makeFrame(this, BillKind, 1, BillId);
        setWindowTitle(QStringLiteral("修改单据"));
        // Sized and centred on the screen here, in place of the dialog's own placement.
        QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
        setGeometry(EditHostGeometry(mainClientSize(parentWidget()), Frame ? Frame->sizeHint() : QSize(),
                                     screen ? screen->availableGeometry() : QRect()));
        setAttribute(Qt::WA_Moved);
    }
    QDialog::showEvent(e);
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
