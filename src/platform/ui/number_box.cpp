#include "number_box.h"

#include <QEvent>
#include <QLineEdit>
#include <cmath>

#include "platform/format/number_text.h"

namespace ui {

NumberBox::NumberBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    setDecimals(8);
    const double largest = std::nextafter(NumberLimit, 0.0);
    setRange(-largest, largest);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter); // figures line up as in the entry boxes
    lineEdit()->installEventFilter(this);
}

bool NumberBox::eventFilter(QObject *o, QEvent *e)
{
    // The line edit would select the word under the mouse: the digits after the point only.
    if (o == lineEdit() && e->type() == QEvent::MouseButtonDblClick) {
        selectAll();
        return true;
    }
    return QDoubleSpinBox::eventFilter(o, e);
}

QString NumberBox::textFromValue(double value) const
{
    QString t = locale().toString(value, 'f', decimals());
    const QChar point = locale().decimalPoint().at(0);
    const int dot = int(t.indexOf(point));
    if (dot < 0)
        return t;
    int keep = int(t.size());
    while (keep > dot + 1 + shown_ && t.at(keep - 1) == QLatin1Char('0'))
        --keep;
    if (keep == dot + 1)
        --keep; // no decimals left: no point either
    t.truncate(keep);
    if (!isGroupSeparatorShown())
        t.remove(locale().groupSeparator());
    return t;
}

QValidator::State NumberBox::validate(QString &input, int &pos) const
{
    for (QChar &c : input)
        c = PlainNumberChar(c);
    return QDoubleSpinBox::validate(input, pos);
}

} // namespace ui
