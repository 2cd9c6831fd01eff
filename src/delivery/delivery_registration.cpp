#include "delivery_registration.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "AA_ModalAdd1.h"
#include "shell/window_registry.h"

void RegisterDelivery()
{
    RegisterMdiWindow(QStringLiteral("送货开单"), [](QWidget *) -> QWidget * { return new TFrm_AA_ModalAdd1; });
    RegisterModalWindow(QStringLiteral("TFrm_AA_ModalEdit1"), [](QWidget *owner, const QVariantMap &args) {
        auto *w = new TFrm_AA_ModalEdit1(owner);
        w->BillId = args.value(QStringLiteral("billId")).toInt();
        w->BillKind = args.value(QStringLiteral("billKind")).toInt();
        w->exec();
        const bool changed = w->BillChanged != 0;
        delete w;
        return changed;
    });
    // Every open entry frame with typed input is brought forward and asked, one after the other.
    // A frame still saving here is one whose save the operator chose not to wait for (the exit
    // waits for saves otherwise): its input went into that save, and nothing is asked.
    ConfirmUnsavedInputHook = [](QWidget *mainWindow) {
        for (BillEntryFrame *frame : mainWindow->findChildren<BillEntryFrame *>()) {
            if (frame->isSaving())
                continue;
            for (QWidget *w = frame; w; w = w->parentWidget())
                if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
                    if (sub->mdiArea())
                        sub->mdiArea()->setActiveSubWindow(sub);
                    break;
                }
            if (!frame->confirmClose())
                return false;
        }
        return true;
    };
}
