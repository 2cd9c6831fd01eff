#pragma once
// Pieces shared by the shell's dialogs so they look alike: a header band with an icon, a title
// and a line of explanation, and a button bar.
#include <QString>

class QWidget;
class QHBoxLayout;

QWidget *MakeDialogHeader(QWidget *parent, const QString &icon, const QString &title, const QString &subtitle);
// A bar with a light background; buttons go to the right of its stretch.
QWidget *MakeButtonBar(QWidget *parent, QHBoxLayout **layout);
QString PrimaryButtonStyle();
