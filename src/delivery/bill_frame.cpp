/*
 * Runs a bill entry frame around its inputs: reading and saving on workers, judging unsaved
 * changes, moving along the Enter chain and closing the host. RunInitReads and RunSaveWorker each
 * count a worker in running_ and update the frame on the user-interface thread; workerEnded counts
 * it down. SetEnterChain sets the widgets that both the key handling and the snapshots use, so it
 * has to run before MarkInputPristine. The free functions build header widgets, read print styles
 * and close the host.
 */
#include "bill_frame.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include "core/globals.h"
#include "core/info_box.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/wait_step.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/number_edit.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"

void BillEntryFrame::workerEnded()
{
    // The test keeps the count from going below zero. With two workers running, the first end only
    // emits workFinished; the second also calls workersIdle.
    if (running_ > 0 && --running_ == 0)
        workersIdle();
    emit workFinished();
}

void BillEntryFrame::RunSaveWorker(const QString &waitText, std::function<QString()> save,
                                   std::function<void(const QString &)> done)
{
    // Set before the worker starts, so the host finds the frame saving from the first moment.
    saving_ = true;
    workerStarted();
    const QPointer<BillEntryFrame> self(this);
    RunWindowWorker(
        this, waitText,
        [self, save = std::move(save)] {
            bool stored = false;
            // Settled on the user-interface thread before the work counts as done.
            auto settle = [&] {
                // The step works on locals by reference, so it must have run before runOnUi
                // returns.
                runOnUi(self, [&] {
                    self->saving_ = false;
                    if (stored)
                        self->MarkInputPristine();
                });
            };
            QString result;
            try {
                result = save();
            } catch (...) {
                // stored is still false here: the frame stops saving but its input stays unsaved.
                // The rethrow passes the failure on to RunWindowWorker.
                settle();
                throw;
            }
            // An empty result or "no" counts as stored; any other text keeps the input marked as
            // unsaved.
            stored = result.isEmpty() || result == QLatin1String("no");
            settle();
            return result;
        },
        std::move(done));
}

void BillEntryFrame::RunInitReads(std::function<bool()> read, std::function<void(bool)> done)
{
    const QPointer<BillEntryFrame> self(this);
    workerStarted();
    runWorker([self, read = std::move(read), done = std::move(done)] {
        runOnUi([&] {
            if (self)
                ShowWaitStep(self, WaitTextLoading);
        });
        bool ok = true;
        try {
            // Lives only as long as the read, so the patient waiting ends with it, also when the
            // read throws.
            const db::PatientWaits patient;
            ok = read();
        } catch (...) {
            ok = false;
        }
        db::endBusyWait();
        runOnUi([&] {
            if (!self)
                return;
            // Noted before done runs, so that done can already call ReportFailedLoads.
            self->NoteLoad(ok);
            done(ok);
            // done may close the host and destroy the frame, so the pointer is tested again.
            if (self)
                self->workerEnded();
        });
    });
}

QWidget *BillEntryFrame::nextInChain(QWidget *from) const
{
    const int i = int(chainWidgets_.indexOf(from));
    return i < 0 || i + 1 >= chainWidgets_.size() ? nullptr : chainWidgets_[i + 1];
}

QString BillEntryFrame::chainInputValue(const QWidget *w) const
{
    if (auto *n = qobject_cast<const ui::NumberEdit *>(w))
        return ui::NumberEdit::plainNumber(n->value());
    // The key is part of the value: text "A" with tag 7 gives "A#7", so picking another record of
    // the same name counts as a change.
    if (auto *p = qobject_cast<const ui::PopupEdit *>(w))
        return p->text() + QLatin1Char('#') + QString::number(p->tag());
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    // Also takes QDateEdit, which derives from QDateTimeEdit. Inputs of other kinds, such as
    // buttons, give an empty text and never count as changed.
    if (auto *d = qobject_cast<const QDateTimeEdit *>(w))
        return d->dateTime().toString(Qt::ISODate);
    return {};
}

QStringList BillEntryFrame::inputSnapshot() const
{
    QStringList s;
    for (const QWidget *w : chainWidgets_)
        s << chainInputValue(w);
    return s;
}

bool BillEntryFrame::hasUnsavedInput() const
{
    // Judged on the frame itself: a window disabled around it by a running worker still has the bill.
    const QWidget *save = saveButton();
    // The inputs are read again only when a snapshot exists and the bill can be saved. Without a
    // save button the snapshot alone decides.
    return !pristine_.isEmpty() && (!save || save->isEnabledTo(this)) && inputSnapshot() != pristine_;
}

namespace {

bool confirmLoss(BillEntryFrame *frame, const QString &question)
{
    return !frame->hasUnsavedInput() || AskYesNo(question, frame);
}

} // namespace

bool BillEntryFrame::confirmClose()
{
    commitPendingInput();
    return confirmLoss(this, QStringLiteral("当前单据尚未保存，是否确定关闭？"));
}

bool BillEntryFrame::confirmDiscard()
{
    commitPendingInput();
    return confirmLoss(this, QStringLiteral("当前单据尚未保存，是否确定放弃当前单据？"));
}

bool BillEntryFrame::ReportFailedLoads()
{
    if (!loadFailed_)
        return false;
    // Cleared before the message is queued, so a second call does not queue another. The timer is
    // bound to the frame and is dropped if the frame is destroyed first.
    loadFailed_ = false;
    // Told after the worker's step that ended the initialisation: the message is modal.
    QTimer::singleShot(0, this, [this] {
        ShowInfo(ListLoadFailedText);
        CloseBillHost(this);
    });
    return true;
}

void BillEntryFrame::MakePickers()
{
    PL_OneQuery = MakeOneQueryHost(this, &Frm_AA_OneQuery1);
    PL_TwoQuery = MakeTwoQueryHost(this, &Frm_AA_TwoQuery1);
}

void BillEntryFrame::WireDictionaryBox(ui::PopupEdit *box, const QString &table, const QString &key)
{
    connect(box, &ui::PopupEdit::initPopup, this, [this, box, table, key] {
        // The picker is looked up when the pop-up opens, so MakePickers may run after the wiring
        // but must run before the first opening.
        ShowOneQuery(Frm_AA_OneQuery1, 0, nullptr, nullptr, QString(), PL_OneQuery, box, table, key,
                     QStringLiteral("*"), key, QString());
    });
}

void BillEntryFrame::SetEnterChain(const QVector<QWidget *> &chain)
{
    chainWidgets_ = chain;
    for (int i = 1; i < chainWidgets_.size(); ++i)
        QWidget::setTabOrder(chainWidgets_[i - 1], chainWidgets_[i]);
    for (QWidget *w : chainWidgets_) {
        w->installEventFilter(this);
        // Key events go to the inner part that has the focus, so the parts are watched as well.
        // Only children existing at this call are covered.
        for (QWidget *c : w->findChildren<QWidget *>())
            c->installEventFilter(this);
    }
}

bool BillEntryFrame::HandleChainKey(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    QWidget *w = qobject_cast<QWidget *>(watched);
    // Climbs from the inner part to the chain input that holds it; widgets outside the chain end
    // at null and keep their keys.
    while (w && !chainWidgets_.contains(w))
        w = w->parentWidget();
    if (!w || ke->modifiers() != Qt::NoModifier)
        return false;
    if (ke->key() == Qt::Key_Down) {
        if (auto *box = qobject_cast<ui::PopupEdit *>(w); box && box->popupHost()) {
            box->showPopup();
            return true;
        }
    }
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(w)) {
            button->click();
            return true;
        }
        // nextInChain is virtual, so a frame can skip inputs. At the end of the chain the key is
        // not taken and goes on to the widget.
        if (QWidget *next = nextInChain(w)) {
            next->setFocus(Qt::TabFocusReason);
            if (auto *e = qobject_cast<QLineEdit *>(next))
                e->selectAll();
            return true;
        }
    }
    return false;
}

void CloseBillHost(QWidget *frame)
{
    for (QWidget *w = frame; w; w = w->parentWidget()) {
        // Tested before isWindow: a sub-window inside an MDI area is not a window itself, so the
        // climb would otherwise reach and close the main window.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
            sub->close();
            return;
        }
        if (w->isWindow()) {
            w->close();
            return;
        }
    }
}

bool ReadPrintStyles(int styleType, QVector<PrintStyleChoice> &out)
{
    out.clear();
    db::MemTable styles;
    // Default styles first (yes is stored as 1 here).
    LoadDataSet(styles, 0, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,stylename"),
                QStringLiteral("defaultstyle desc,curno asc"), 0, "flag=" + QString::number(styleType));
    for (int r = 0; r < styles.rowCount(); ++r)
        out.push_back({styles.value(r, "stylename").toString(), styles.value(r, "printcfgid").toInt()});
    // A type without styles gives true with an empty list; only a failed load gives false.
    return styles.isActive();
}

void FillPrintStyleBox(QComboBox *box, const QVector<PrintStyleChoice> &styles)
{
    box->clear();
    for (const PrintStyleChoice &s : styles)
        box->addItem(s.name, s.printcfgId);
    // ReadPrintStyles puts default styles first, so the first item is the default when there is
    // one.
    if (box->count() > 0)
        box->setCurrentIndex(0);
}

QFont BillTitleFont(int pointSize)
{
    QFont f;
    // Qt tries the families in this order and takes the next when one is not installed.
    f.setFamilies({QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"), QStringLiteral("楷体")});
    f.setPointSize(pointSize);
    f.setBold(true);
    f.setUnderline(true);
    return f;
}

QGridLayout *BillHeaderGrid(QWidget *parent, QWidget *&panel, int verticalSpacing)
{
    panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("GridPanel1"));
    auto *g = new QGridLayout(panel);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(verticalSpacing);
    // The stretches add up to 100, four times 7 + 17 plus 4, so each reads as a percentage of the
    // spare width.
    const int widths[9] = {7, 17, 7, 17, 7, 17, 7, 17, 4};
    for (int c = 0; c < 9; ++c)
        g->setColumnStretch(c, widths[c]);
    return g;
}

QLabel *BillCaption(QWidget *parent, const QString &text, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setProperty("caption", true);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QLineEdit *BillLine(QWidget *parent, const char *name, int maxLen)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // With 0 the line keeps Qt's own default limit.
    if (maxLen > 0)
        e->setMaxLength(maxLen);
    return e;
}

ui::PopupEdit *BillPickBox(QWidget *parent, const char *name)
{
    auto *b = new ui::PopupEdit(parent);
    b->setObjectName(QLatin1String(name));
    b->setReadOnly(true);
    b->setToolTip(QStringLiteral("下拉选择"));
    return b;
}

QDateEdit *BillDateBox(QWidget *parent, const char *name)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

ui::BusyIndicator *BillBusyIndicator(QWidget *parent, const char *name)
{
    auto *b = new ui::BusyIndicator(parent);
    b->setObjectName(QLatin1String(name));
    b->setIndicatorSize(16);
    b->setColor(QColor(0x2f, 0x6c, 0xb8));
    // Hidden explicitly, so showing the parent does not bring it up.
    b->hide();
    return b;
}
