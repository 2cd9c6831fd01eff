#pragma once
#include <QColor>
#include <QString>
class QApplication;
namespace ui {
// Fonts, Chinese texts of the standard dialogs whatever the system's locale (Qt's own dialogs
// rather than the desktop's), the Fusion style with the program's palette and its style sheet.
void applyApplicationLook(QApplication &app);

// The program's accent colour and its style sheet (for windows that build on them).
QColor accentColour();
QString applicationStyleSheet();
}
