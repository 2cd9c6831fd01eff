#include "window_hold.h"

#include <QCloseEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace {

const char *const kHolds = "kmxWorkerHolds";

class CloseRefuser : public QObject
{
public:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Close && o->property(kHolds).toInt() > 0) {
            e->ignore(); // QWidget::close() answers false, and an MDI frame stays open with it
            return true;
        }
        return false;
    }
};

// The held windows, one entry each however often held; user-interface thread only.
std::vector<QPointer<QWidget>> &held()
{
    static auto *h = new std::vector<QPointer<QWidget>>;
    return *h;
}

CloseRefuser *refuser()
{
    static auto *r = new CloseRefuser; // lives on the user-interface thread for the whole run
    return r;
}

} // namespace

void HoldWindowOpen(QWidget *window)
{
    if (!window)
        return;
    const int holds = window->property(kHolds).toInt();
    if (holds == 0) {
        window->installEventFilter(refuser()); // installing twice keeps one entry
        held().emplace_back(window);
    }
    window->setProperty(kHolds, holds + 1);
}

void ReleaseWindowHold(QWidget *window)
{
    if (!window)
        return;
    const int holds = window->property(kHolds).toInt() - 1;
    window->setProperty(kHolds, holds > 0 ? holds : 0);
    if (holds <= 0) {
        window->removeEventFilter(refuser());
        std::erase_if(held(), [window](const QPointer<QWidget> &w) { return !w || w == window; });
    }
}

bool IsHeldOpen(const QWidget *window)
{
    if (!window)
        return false;
    for (const QPointer<QWidget> &w : held())
        if (w && (w == window || window->isAncestorOf(w)))
            return true;
    return false;
}
