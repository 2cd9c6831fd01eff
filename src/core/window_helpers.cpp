/*
 * Resizes windows from the main client area's size or from fixed minimums, leaving their position
 * alone.
 */
#include "window_helpers.h"

#include <QWidget>

#include "globals.h"

void EnsureMinFormSize(QWidget *w)
{
    if (!w)
        return;
    const int width = qMax(w->width(), 835), height = qMax(w->height(), 500);
    if (width != w->width() || height != w->height())
        w->resize(width, height);
}

void FitFormToScreen(QWidget *w)
{
    // Dividing first rounds down early: a width of 1003 gives 250 * 3 = 750, not 752.
    if (w)
        w->resize(MainClientWidth / 4 * 3, MainClientHeight / 4 * 3);
}

void FillMainClient(QWidget *w, int width, int height)
{
    if (MainClientWidth > 0 && MainClientHeight > 0)
        w->resize(MainClientWidth, MainClientHeight);
    else
        w->resize(width, height);
}
