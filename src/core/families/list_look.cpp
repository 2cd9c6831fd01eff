#include "list_look.h"

#include <QPushButton>

#include "platform/ui/dialog_parts.h"

QPushButton *ListBarButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::TabFocus);
    b->setMinimumWidth(64);
    return b;
}

QPushButton *PagerButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { color: #1f5fae; background: transparent; border: none; padding: 3px 8px; min-height: 18px; }"
        "QPushButton:hover { color: #0d3f7d; text-decoration: underline; background: #e6eefa; border-radius: 3px; }"
        "QPushButton:disabled { color: #a9b4c2; }"));
    return b;
}

QPushButton *EditorButton(const QString &name, const QString &text, QWidget *parent, bool primary)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumSize(120, 32);
    if (primary)
        b->setStyleSheet(PrimaryButtonStyle());
    return b;
}
