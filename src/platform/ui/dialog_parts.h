#pragma once
// Pieces shared by the program's dialogs so they look alike: a header band with an icon, a
// title and a line of explanation, and a button bar.
#include <QString>

class QWidget;
class QHBoxLayout;
class QPushButton;

// `icon`: the file or resource path of the picture.
QWidget *MakeDialogHeader(QWidget *parent, const QString &icon, const QString &title, const QString &subtitle);
// A bar with a light background; buttons go to the right of its stretch.
QWidget *MakeButtonBar(QWidget *parent, QHBoxLayout **layout);
QString PrimaryButtonStyle();
// A button of the bar, named as the form's component, primary ones in the accent colour.
QPushButton *AddBarButton(QHBoxLayout *bar, QWidget *parent, const QString &name, const QString &caption,
                          bool primary = false);
