#pragma once
// Sizes of the windows, shared by the lists, editors and settings dialogs.
class QWidget;

void EnsureMinFormSize(QWidget *window);  // at least 835 x 500
void FitFormToScreen(QWidget *window);    // three quarters of the main client area
// A child window the size of the main client area, or `width` x `height` before the main window
// has measured it.
void FillMainClient(QWidget *window, int width, int height);
