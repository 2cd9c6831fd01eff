#pragma once
// A number box that keeps the value it was given: it holds more decimals than it shows, and
// shows at least `shownDecimals` of them (more only when the value has them). A plain spin box
// rounds a loaded 95.5 to 96 when it shows no decimals, so an unchanged record would be saved
// with a different number. Full-width digits of an input method read as digits, and a double
// click selects the whole number, as in every number box. Its range is that of the number rule
// (below NumberLimit in magnitude) until the owner narrows it.
#include <QDoubleSpinBox>

namespace ui {

class NumberBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit NumberBox(QWidget *parent = nullptr);
    void setShownDecimals(int decimals) { shown_ = qBound(0, decimals, 8); }

    QString textFromValue(double value) const override;
    QValidator::State validate(QString &input, int &pos) const override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    int shown_ = 0;
};

} // namespace ui
