/*
 * Builds the header and the button bar as plain widgets with their own style sheets, for a dialog
 * to place in its layout. MakeButtonBar hands out the layout that AddBarButton then fills, so the
 * bar must be made first.
 */
#include "platform/ui/dialog_parts.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QWidget *MakeDialogHeader(QWidget *parent, const QString &icon, const QString &title, const QString &subtitle)
{
    auto *w = new QWidget(parent);
    // The style sheet selects by this name, which keeps the gradient off the labels inside.
    w->setObjectName(QStringLiteral("DialogHeader"));
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QStringLiteral("QWidget#DialogHeader { background: qlineargradient(x1:0,y1:0,x2:1,y2:0,"
                                    " stop:0 #245a9e, stop:1 #3b7fd1); }"));
    auto *lay = new QHBoxLayout(w);
    lay->setContentsMargins(18, 12, 18, 12);
    lay->setSpacing(12);
    auto *pic = new QLabel(w);
    pic->setPixmap(QIcon(icon).pixmap(32, 32));
    // Larger than the 32-pixel picture, leaving a white rim of 4 pixels around it.
    pic->setFixedSize(40, 40);
    pic->setAlignment(Qt::AlignCenter);
    pic->setStyleSheet(QStringLiteral("background: #ffffff; border-radius: 8px;"));
    lay->addWidget(pic);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *t = new QLabel(title, w);
    t->setStyleSheet(QStringLiteral("color: #ffffff; font-size: 13pt; font-weight: bold; background: transparent;"));
    auto *s = new QLabel(subtitle, w);
    s->setStyleSheet(QStringLiteral("color: #d6e4f6; background: transparent;"));
    texts->addWidget(t);
    texts->addWidget(s);
    lay->addLayout(texts, 1);
    return w;
}

// `layout` must not be null: it is written unconditionally. The bar keeps ownership of the layout.
QWidget *MakeButtonBar(QWidget *parent, QHBoxLayout **layout)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("ButtonBar"));
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QStringLiteral("QWidget#ButtonBar { background: #f3f6fa; border-top: 1px solid #dde4ee; }"));
    auto *lay = new QHBoxLayout(w);
    lay->setContentsMargins(16, 10, 16, 10);
    lay->setSpacing(10);
    // Added before any button, the stretch takes up the spare width and pushes the buttons to the
    // right.
    lay->addStretch(1);
    *layout = lay;
    return w;
}

QString PrimaryButtonStyle()
{
    return QStringLiteral(
        "QPushButton { color: white; font-weight: bold; border: 1px solid #245a9e; border-radius: 4px; padding: 5px 18px;"
        " background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3b7fd1, stop:1 #2f6cb8); }"
        "QPushButton:hover { background: #3f86db; } QPushButton:pressed { background: #245a9e; }"
        "QPushButton:disabled { background: #9db8dc; border-color: #9db8dc; }");
}

// Buttons appear from left to right in the order of the calls.
QPushButton *AddBarButton(QHBoxLayout *bar, QWidget *parent, const QString &name, const QString &caption, bool primary)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (primary)
        b->setStyleSheet(PrimaryButtonStyle());
    // Otherwise a button in a QDialog could become the target of the Enter key merely by having
    // focus.
    b->setAutoDefault(false);
    // Also makes the button a child of the bar's widget if `parent` was a different one.
    bar->addWidget(b);
    return b;
}
