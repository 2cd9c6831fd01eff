#pragma once
// Buttons of the family windows, so every list and editor looks alike: the command buttons of
// a list's top bar, the flat blue pager buttons of its status bar, and the save buttons of an
// edit dialog.
#include <QString>

class QPushButton;
class QWidget;

QPushButton *ListBarButton(const QString &name, const QString &text, QWidget *parent);
QPushButton *PagerButton(const QString &name, const QString &text, QWidget *parent);
// primary: the accent colour of the dialog's main action.
QPushButton *EditorButton(const QString &name, const QString &text, QWidget *parent, bool primary);
