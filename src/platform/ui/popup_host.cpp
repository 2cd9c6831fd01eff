#include "popup_host.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace ui {

PopupHost::PopupHost(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("PopupHost"));
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_WindowPropagation);
    setStyleSheet(QStringLiteral("#PopupHost { background: palette(base); border: 1px solid #b8c2cc; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->setSpacing(0);
}

void PopupHost::setContent(QWidget *content)
{
    if (content_ == content)
        return;
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
    }
}

void PopupHost::showUnder(QWidget *anchor)
{
    anchor_ = anchor;
    const QSize size(qMax(width_, 200), qMax(height_, 120));
    QPoint pos = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QPoint(0, 0);
    QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        if (pos.y() + size.height() > avail.bottom() && anchor)
            pos.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - size.height());
        pos.setX(qBound(avail.left(), pos.x(), qMax(avail.left(), avail.right() - size.width())));
        pos.setY(qMax(avail.top(), pos.y()));
    }
    resize(size);
    move(pos);
    show();
    raise();
    activateWindow();
    if (content_)
        content_->setFocus(Qt::PopupFocusReason); // typing goes to the content's search box
}

bool PopupHost::event(QEvent *e)
{
    // Esc belongs to the drop-down: a window's Esc shortcut must not see it and close the window.
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
        e->accept();
        return true;
    }
    return QFrame::event(e);
}

void PopupHost::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        hide();
        if (anchor_)
            anchor_->setFocus(Qt::PopupFocusReason);
        e->accept();
        return;
    }
    QFrame::keyPressEvent(e);
}

void PopupHost::hideEvent(QHideEvent *e)
{
    QFrame::hideEvent(e);
    emit closed();
}

} // namespace ui
