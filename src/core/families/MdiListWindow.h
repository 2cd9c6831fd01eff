#pragma once
// What every paged MDI list shares beside its grid: Esc and 退出 close it with its tab in the main
// window, and Enter in its search bar's field box moves on to the condition box.
#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;

class MdiListWindow : public QWidget
{
    Q_OBJECT
public:
    void CloseWindow();

protected:
    // Captioned `tabCaption`, freed when closed.
    MdiListWindow(const QString &tabCaption, QWidget *owner);
    // The search bar, once built: the field box's Enter is watched from then on.
    void watchSearchBar(QComboBox *field, QLineEdit *condition);

    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QString tabCaption_;
    QComboBox *searchField_ = nullptr;
    QLineEdit *searchCondition_ = nullptr;
};
