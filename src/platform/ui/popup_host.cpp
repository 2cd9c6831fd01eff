/*
 * Sizes a pop-up frame around one content widget, places it by an anchor and gives the content the
 * keyboard. showUnder works out the wanted size and placement fits it to the screen. Hiding the
 * host emits closed, while the anchor stays stored until the next showUnder.
 */
#include "popup_host.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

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
    // Deletion waits for the event loop, so the content can be replaced from one of its own signal
    // handlers.
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
    }
}

QRect PopupHost::placement(const QRect &anchor, QSize size, const QRect &avail)
{
    size.setWidth(qMin(size.width(), avail.width()));
    size.setHeight(qMin(size.height(), avail.height()));
    QPoint pos(anchor.left(), anchor.bottom() + 1);
    // With 1080 rows available from 0, a 340-high drop-down for an anchor with top 900 and bottom
    // 923 would end at 924 + 340 = 1264, so it moves up to 900 − 340 = 560.
    if (pos.y() + size.height() > avail.bottom() + 1)
        pos.setY(anchor.top() - size.height()); // no room below: above the anchor
    // Shrinking the size first keeps the upper limit of both qBound calls from falling below the
    // lower one.
    pos.setX(qBound(avail.left(), pos.x(), avail.left() + avail.width() - size.width()));
    pos.setY(qBound(avail.top(), pos.y(), avail.top() + avail.height() - size.height()));
    return QRect(pos, size);
}

void PopupHost::showUnder(QWidget *anchor)
{
    anchor_ = anchor;
    // At least as wide as the content needs to show its columns whole.
    const int contentWidth = content_ ? content_->sizeHint().width() + 2 * (frameWidth() + 1) : 0;
    const QSize size(std::max({width_, 200, contentWidth}), qMax(height_, 120));
    const QRect anchorRect = anchor ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()) : QRect();
    QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect r = screen ? placement(anchorRect, size, screen->availableGeometry()) : QRect(anchorRect.bottomLeft(), size);
    resize(r.size());
    move(r.topLeft());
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
        // Accepting the override makes Qt deliver Esc as an ordinary key press, which
        // keyPressEvent turns into hiding.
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
    // Sits in the hide event so that Esc, a click outside and a plain hide() all report the close.
    emit closed();
}

} // namespace ui
