#pragma once
// A number box of an entry frame: shows its value in the settings' display format while it
// does not have the focus, and the plain number while it is being typed. Switching between
// the two forms is not a change: only typed text and set values signal textChanged.
#include <QLineEdit>

class NumberEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
public:
    explicit NumberEdit(QWidget *parent = nullptr);

    void setDisplayFormat(const QString &pattern);
    QString displayFormat() const { return format_; }

    double value() const { return value_; }
    void setValue(double v);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void showForm(bool plain);
    QString plainText() const;

    QString format_;
    double value_ = 0;
    bool setting_ = false;
};
