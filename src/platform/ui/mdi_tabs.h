#pragma once
// Keeps a bottom tab bar in step with the sub-windows of an MDI area. A child is known by its
// caption: one tab per caption, the active tab carries the only close button, and one pinned
// caption (the home page) can be closed neither by its tab nor by the bulk commands.
#include <QObject>
#include <QPointer>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QTabBar;
class QWidget;

namespace ui {

class MdiTabs : public QObject
{
    Q_OBJECT
public:
    MdiTabs(QMdiArea *area, QTabBar *bar, const QString &pinnedCaption, QObject *parent = nullptr);

    // Brings the child of this caption forward (a minimised one comes back maximised) and
    // selects its tab; true when a tab or a child of that caption exists.
    bool findChild(const QString &caption);
    // Adds the tab of the active child (the one just created) and selects it.
    void addTabForActiveChild();
    void addTab(const QString &caption);
    void selectTab(const QString &caption);
    void removeTab(const QString &caption);
    void removeAllTabs();
    int indexOf(const QString &caption) const;

    QMdiSubWindow *childByCaption(const QString &caption) const;
    int childCount() const;
    void closeAllButPinned();
    void minimiseAllButPinned();

private:
    void onCurrentChanged(int index);
    void onCloseRequested(int index);
    void onSubWindowActivated(QMdiSubWindow *w);
    void showChild(QMdiSubWindow *w);
    void updateCloseButtons();

    QMdiArea *area_;
    QTabBar *bar_;
    QString pinned_;
    bool syncing_ = false;
};

// Closes `w`: inside an MDI area through its sub-window (which takes `w` with it), else itself.
void CloseMdiChild(QWidget *w);

} // namespace ui
