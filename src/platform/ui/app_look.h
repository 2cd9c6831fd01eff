#pragma once
class QApplication;
namespace ui {
// Fonts, Chinese texts of the standard dialogs and the program's style sheet.
void applyApplicationLook(QApplication &app);
}
