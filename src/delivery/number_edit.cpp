/*
 * Keeps a number apart from the text that shows it. Typed text is parsed into value_, while
 * setValue stores the number first and then writes its text; showForm swaps between plain and
 * formatted text with signals blocked.
 */
#include "number_edit.h"

#include <QSignalBlocker>

#include "core/money.h"
#include "platform/format/delphi_format.h"

NumberEdit::NumberEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Connected first, so the frame's own handlers see the value of the new text.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (setting_)
            return;
        value_ = StrToFloatLoose(text());
        if (!hasFocus())
            showForm(false);
    });
}

QString NumberEdit::plainText() const { return QString::number(value_, 'g', 15); }

void NumberEdit::showForm(bool plain)
{
    const QString t = plain || format_.isEmpty() ? plainText() : formatFloat(format_, value_);
    if (t == text())
        return;
    const QSignalBlocker block(this);
    setText(t);
}

void NumberEdit::setDisplayFormat(const QString &pattern)
{
    format_ = pattern;
    showForm(hasFocus());
}

void NumberEdit::setValue(double v)
{
    value_ = v;
    // Stops the textChanged handler from parsing the formatted text: 1.256 shown as 1.26 would
    // otherwise come back as 1.26. The signal itself still reaches the frame.
    setting_ = true;
    const QString t = hasFocus() || format_.isEmpty() ? plainText() : formatFloat(format_, v);
    setText(t);
    setting_ = false;
}

void NumberEdit::focusInEvent(QFocusEvent *e)
{
    showForm(true);
    QLineEdit::focusInEvent(e);
}

void NumberEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    showForm(false);
}
