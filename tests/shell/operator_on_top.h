#pragma once
// What the operator sees on top during an exit, and the clicks the operator gives: through the
// window system, so a window that another modal window blocks, or a disabled one, never gets them.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include "shell/Clt_LoginUser.h"

// The message box on top, when it says `text` (or contains it).
inline QMessageBox *boxOnTop(const QString &text)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->text().contains(text) ? box : nullptr;
}

// The lock on top, usable.
inline TFrm_Clt_LoginUser *lockOnTop()
{
    auto *lock = qobject_cast<TFrm_Clt_LoginUser *>(QApplication::activeModalWidget());
    return lock && lock->isVisible() && lock->isEnabled() ? lock : nullptr;
}

inline void clickOn(QWidget *w)
{
    if (w && w->window()->windowHandle())
        QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
}

inline void clickAnswer(QMessageBox *box, const QString &answer)
{
    if (!box)
        return;
    for (QAbstractButton *b : box->buttons())
        if (b->text() == answer)
            clickOn(b);
}
