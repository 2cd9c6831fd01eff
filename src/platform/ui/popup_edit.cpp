/*
 * Opens and closes a drop-down that several boxes can share, so each box compares the host's
 * anchor with itself before it treats the drop-down as its own. The trailing button and the keys
 * both lead to showPopup. Without a host, opening and closing do nothing.
 */
#include "popup_edit.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "painted_icon.h"
#include "popup_host.h"

namespace ui {

namespace {

QIcon dropDownIcon(const QColor &c)
{
    return QIcon(paintedPixmap([&](QPainter &p) {
        p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath chevron;
        chevron.moveTo(4.5, 6.5);
        chevron.lineTo(8.0, 10.0);
        chevron.lineTo(11.5, 6.5);
        p.drawPath(chevron);
    }));
}

} // namespace

PopupEdit::PopupEdit(QWidget *parent) : QLineEdit(parent)
{
    QAction *drop = addAction(dropDownIcon(QColor(0x5a, 0x66, 0x73)), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("dropDown"));
    drop->setToolTip(QStringLiteral("选择"));
    connect(drop, &QAction::triggered, this, &PopupEdit::showPopup);
}

bool PopupEdit::isPopupVisible() const
{
    // The host keeps its anchor after it hides, so the anchor alone does not tell that the
    // drop-down is open.
    return host_ && host_->isVisible() && host_->anchor() == this;
}

void PopupEdit::showPopup()
{
    if (!host_ || !isEnabled())
        return;
    // Directly connected slots finish here, so showUnder sees the width and content they set.
    emit initPopup();
    host_->showUnder(this);
}

void PopupEdit::closePopup()
{
    if (host_ && host_->isVisible() && host_->anchor() == this)
        host_->hide();
}

void PopupEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        showPopup();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

} // namespace ui
