#pragma once
// Mouse input as a real window system delivers it.
#include <QApplication>
#include <QTest>
#include <QWidget>

// The events of a real double click: press, release, press, double click, release
// (QTest::mouseDClick alone sends only the double click, which an item view takes for a press).
inline void doubleClick(QWidget *w, const QPoint &at)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    QApplication::processEvents();
}
