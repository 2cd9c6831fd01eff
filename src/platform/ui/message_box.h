#pragma once
// Message boxes in the program's style (Chinese buttons, information and question icons).
#include <QString>

class QWidget;

namespace ui {
void informationBox(QWidget *parent, const QString &caption, const QString &text);
bool questionBox(QWidget *parent, const QString &caption, const QString &text); // true on 是
}
