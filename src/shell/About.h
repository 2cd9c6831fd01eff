#pragma once
// The about box: banner, version line and the maker's contact rows.
#include <QDialog>

class QLabel;

class TFrm_About : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_About(QWidget *parent = nullptr);
    QLabel *LB_Ver = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
};
