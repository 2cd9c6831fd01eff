/*
 * Gives list windows their shared closing and keyboard behaviour. Esc goes through CloseWindow,
 * and closeEvent reports the caption to OpenMainTab with 0 on whatever route the close came. The
 * event filter passes everything on until watchSearchBar has stored the two boxes.
 */
#include "MdiListWindow.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "core/rights.h"
#include "list_look.h"
#include "platform/ui/mdi_tabs.h"

MdiListWindow::MdiListWindow(const QString &tabCaption, QWidget *owner) : QWidget(owner), tabCaption_(tabCaption)
{
    setWindowTitle(tabCaption);
    setAttribute(Qt::WA_DeleteOnClose);
}

void MdiListWindow::watchSearchBar(QComboBox *field, QLineEdit *condition)
{
    searchField_ = field;
    searchCondition_ = condition;
    // The filter sits on the field box alone; the condition box is just handed on to
    // SearchFieldEnter.
    field->installEventFilter(this);
}

void MdiListWindow::CloseWindow()
{
    ui::CloseMdiChild(this);
}

void MdiListWindow::closeEvent(QCloseEvent *e)
{
    OpenMainTab(0, tabCaption_);
    QWidget::closeEvent(e);
}

void MdiListWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        CloseWindow();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool MdiListWindow::eventFilter(QObject *o, QEvent *e)
{
    if (searchField_ && SearchFieldEnter(o, e, searchField_, searchCondition_))
        return true;
    return QWidget::eventFilter(o, e);
}
