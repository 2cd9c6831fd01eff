#pragma once
// A number box: shows its value in a display pattern (formatFloat) while it does not have the
// focus, and the plain number while it is being typed. Switching between the two forms is not
// a change: only typed text and set values signal textChanged.
// It takes numbers only: digits, one decimal point, a leading minus and thousands commas
// (full-width forms from an input method are turned into these), read by the number rule the
// import shares (ReadNumberText). A keystroke or paste that makes anything else, a value whose
// magnitude reaches the limit (NumberLimit unless the owner sets another), or one the owner's
// check refuses is not taken: the box keeps its text, says why in a balloon under itself and
// signals refused(). A double click selects the whole number: a number is one word, and
// typing over half of it would store another figure.
#include <QLineEdit>
#include <functional>

namespace ui {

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

    // Typed values must stay below `limit` in magnitude; `refusal` says so to the operator.
    void setLimit(double limit, const QString &refusal);
    double limit() const { return limit_; }

    // At most `decimals` digits typed after the point (-1: any).
    void setMaxDecimals(int decimals) { maxDecimals_ = decimals; }
    int maxDecimals() const { return maxDecimals_; }

    // A box that may be left empty: an emptied text stays empty instead of showing 0, so that a
    // grid cell can tell "no value" from 0.
    void setEmptyAllowed(bool on) { emptyAllowed_ = on; }
    bool isEmpty() const { return text().trimmed().isEmpty(); }

    // A further test of a typed value: the refusal text, or empty to take it.
    using ValueCheck = std::function<QString(double)>;
    void setValueCheck(ValueCheck check) { check_ = std::move(check); }

    // A typed text as this box reads it: true with its value when it is a number (empty, "-"
    // and "." read as 0 while being typed).
    static bool parseNumber(const QString &text, double *value);
    // The plain form of a value: up to 15 significant digits, never an exponent.
    static QString plainNumber(double v);

    static QString notANumberText(); // "只能输入数字！"
    // "数值过大，不能超过999,999,999,999.99！" for a limit of 1e12.
    static QString tooLargeText(double limit);

signals:
    void refused(const QString &reason);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    friend class NumberValidator;
    // Why a typed text cannot stand (after turning full-width forms into plain ones); empty
    // when it can.
    QString refusalOf(QString &text) const;
    void refuse(const QString &reason);
    void setShownText(const QString &t);
    void showForm(bool plain);
    QString formText(bool plain) const; // the plain number, or the value in the display pattern

    QString format_;
    QString limitText_;
    ValueCheck check_;
    double value_ = 0;
    double limit_ = 0; // 0: none
    int maxDecimals_ = -1;
    bool emptyAllowed_ = false;
    bool setting_ = false;
};

} // namespace ui
