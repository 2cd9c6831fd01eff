/*
 * Couples a tab bar and an MDI area through their signals, matching tabs to children by window
 * title. A tab change raises the child in onCurrentChanged, and an activated child selects its tab
 * in onSubWindowActivated. Both directions would trigger each other, so syncing_ is set while the
 * code itself alters the bar and the tab handler then leaves the children alone. Tabs are removed
 * as a result of a child's destruction, not of the click on the close button.
 */
#include "mdi_tabs.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>

namespace ui {

MdiTabs::MdiTabs(QMdiArea *area, QTabBar *bar, const QString &pinnedCaption, QObject *parent)
    : QObject(parent), area_(area), bar_(bar), pinned_(pinnedCaption)
{
    bar_->setTabsClosable(true);
    bar_->setMovable(false);
    bar_->setExpanding(false);
    bar_->setDocumentMode(true);
    bar_->setFocusPolicy(Qt::NoFocus);
    connect(bar_, &QTabBar::currentChanged, this, &MdiTabs::onCurrentChanged);
    connect(bar_, &QTabBar::tabCloseRequested, this, &MdiTabs::onCloseRequested);
    connect(area_, &QMdiArea::subWindowActivated, this, &MdiTabs::onSubWindowActivated);
}

int MdiTabs::indexOf(const QString &caption) const
{
    for (int i = 0; i < bar_->count(); ++i)
        if (bar_->tabText(i) == caption)
            return i;
    return -1;
}

QMdiSubWindow *MdiTabs::childByCaption(const QString &caption) const
{
    for (QMdiSubWindow *w : area_->subWindowList(QMdiArea::CreationOrder))
        if (w->windowTitle() == caption)
            return w;
    return nullptr;
}

int MdiTabs::childCount() const { return area_->subWindowList().size(); }

void MdiTabs::showChild(QMdiSubWindow *w)
{
    // Painting of the area waits until the child is in front.
    area_->setUpdatesEnabled(false);
    if (w->isMinimized())
        w->showMaximized();
    else
        w->show();
    area_->setActiveSubWindow(w);
    area_->setUpdatesEnabled(true);
}

bool MdiTabs::findChild(const QString &caption)
{
    bool found = false;
    if (caption != pinned_) {
        const int i = indexOf(caption);
        if (i >= 0) {
            // When this changes the current tab, onCurrentChanged raises the child. An already
            // current tab emits nothing, which is why the child is also shown directly below.
            bar_->setCurrentIndex(i);
            found = true;
        }
    }
    if (QMdiSubWindow *w = childByCaption(caption)) {
        showChild(w);
        found = true;
    }
    return found;
}

void MdiTabs::addTabForActiveChild()
{
    // While the main window is inactive (behind a wait box) the area has no current child
    // yet: the child just created is then the last one.
    QMdiSubWindow *w = area_->currentSubWindow();
    if (!w) {
        const auto list = area_->subWindowList(QMdiArea::CreationOrder);
        if (!list.isEmpty())
            w = list.last();
    }
    if (w)
        addTab(w->windowTitle());
}

void MdiTabs::addTab(const QString &caption)
{
    int i = indexOf(caption);
    if (i < 0) {
        // The first tab put into an empty bar becomes current at once and emits currentChanged;
        // the flag keeps that from raising a child.
        syncing_ = true;
        i = bar_->addTab(caption);
        syncing_ = false;
    }
    bar_->setCurrentIndex(i);
    updateCloseButtons();
}

void MdiTabs::selectTab(const QString &caption)
{
    const int i = indexOf(caption);
    if (i >= 0 && bar_->currentIndex() != i) {
        syncing_ = true; // the child is already in front
        bar_->setCurrentIndex(i);
        syncing_ = false;
    }
    updateCloseButtons();
}

void MdiTabs::removeTab(const QString &caption)
{
    const int i = indexOf(caption);
    if (i >= 0) {
        // Removing the current tab makes the bar pick a neighbour. The flag stops that neighbour's
        // child from coming forward, and the tab of the area's current child is selected
        // afterwards instead.
        syncing_ = true;
        bar_->removeTab(i);
        syncing_ = false;
    }
    if (QMdiSubWindow *w = area_->currentSubWindow())
        selectTab(w->windowTitle());
    updateCloseButtons();
}

void MdiTabs::removeAllTabs()
{
    syncing_ = true;
    while (bar_->count() > 0)
        bar_->removeTab(0);
    syncing_ = false;
}

void MdiTabs::onCurrentChanged(int index)
{
    // Done before the syncing_ test, so the close button follows the current tab even when the
    // child must not be touched. The index is -1 once the bar is empty.
    updateCloseButtons();
    if (syncing_ || index < 0)
        return;
    if (QMdiSubWindow *w = childByCaption(bar_->tabText(index)))
        showChild(w);
}

void MdiTabs::onCloseRequested(int index)
{
    // The tab itself never closes: the child closes and takes its tab with it.
    Q_UNUSED(index);
    // Only the current tab shows a close button, so the current child is the one meant. If it
    // refuses to close, its tab stays.
    QMdiSubWindow *w = area_->currentSubWindow();
    if (w && w->windowTitle() != pinned_)
        w->close();
}

void MdiTabs::onSubWindowActivated(QMdiSubWindow *w)
{
    if (!w)
        return;
    selectTab(w->windowTitle());
    // A child that goes away takes its tab along.
    if (!w->property("kmxTabWatch").toBool()) {
        // Activation happens many times in a child's life; the property limits it to one destroyed
        // connection. The caption is copied because the title can no longer be read when destroyed
        // is emitted, and the tab stays if another child still bears that caption.
        w->setProperty("kmxTabWatch", true);
        const QString caption = w->windowTitle();
        QPointer<MdiTabs> self(this);
        connect(w, &QObject::destroyed, this, [self, caption] {
            if (self && !self->childByCaption(caption))
                self->removeTab(caption);
        });
    }
}

void MdiTabs::updateCloseButtons()
{
    for (int i = 0; i < bar_->count(); ++i) {
        // The style decides on which side the close button sits, so both are tried.
        QWidget *b = bar_->tabButton(i, QTabBar::RightSide);
        if (!b)
            b = bar_->tabButton(i, QTabBar::LeftSide);
        if (b)
            b->setVisible(i == bar_->currentIndex() && bar_->tabText(i) != pinned_);
    }
}

void MdiTabs::closeAllButPinned()
{
    const auto list = area_->subWindowList(QMdiArea::CreationOrder);
    for (int i = list.size() - 1; i >= 0; --i)
        if (list[i]->windowTitle() != pinned_)
            list[i]->close();
}

void MdiTabs::minimiseAllButPinned()
{
    const auto list = area_->subWindowList(QMdiArea::CreationOrder);
    for (int i = list.size() - 1; i >= 0; --i)
        if (!list[i]->isMinimized() && list[i]->windowTitle() != pinned_)
            list[i]->showMinimized();
    const int home = indexOf(pinned_);
    if (home >= 0) {
        // Setting the index that is already current emits no signal, so the handler is called
        // directly to bring the pinned child forward.
        if (bar_->currentIndex() == home)
            onCurrentChanged(home);
        else
            bar_->setCurrentIndex(home);
    }
}

void CloseMdiChild(QWidget *w)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->close();
    else
        w->close();
}

} // namespace ui
