/*
 * Keeps a number and its text in step while letting through only acceptable edits. An edit goes
 * first to the validator, which either refuses it or lets it stand; textChanged then re-reads the
 * text into value_. Text the program writes itself goes through setShownText, whose setting_ flag
 * makes both steps stand aside, so value_ keeps its full precision even when the pattern shows
 * fewer decimals.
 */
#include "number_edit.h"

#include <QToolTip>
#include <QValidator>
#include <cmath>
#include <limits>

#include "platform/format/delphi_format.h"
#include "platform/format/number_text.h"

namespace ui {

// Judges every change of the text that the program did not make itself.
class NumberValidator : public QValidator
{
public:
    explicit NumberValidator(NumberEdit *edit) : QValidator(edit), edit_(edit) {}

    State validate(QString &input, int &) const override
    {
        if (edit_->setting_)
            return Acceptable;
        const QString reason = edit_->refusalOf(input);
        if (reason.isEmpty())
            return Acceptable;
        // Invalid makes the line edit put its former text back; Intermediate would let the refused
        // text in.
        edit_->refuse(reason);
        return Invalid;
    }

private:
    NumberEdit *edit_;
};

NumberEdit::NumberEdit(QWidget *parent)
    : QLineEdit(parent), limitText_(tooLargeText(NumberLimit)), limit_(NumberLimit)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new NumberValidator(this));
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Connected first, so the owner's own handlers see the value of the new text.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (setting_)
            return;
        double v = 0;
        value_ = parseNumber(text(), &v) ? v : 0;
        // Text set from outside without focus is put into the display form at once.
        if (!hasFocus())
            showForm(false);
    });
}

QString NumberEdit::notANumberText() { return QStringLiteral("只能输入数字！"); }

QString NumberEdit::tooLargeText(double limit)
{
    return QStringLiteral("数值过大，不能超过") + formatFloat(QStringLiteral("#,##0.00"), limit - 0.01)
           + QStringLiteral("！");
}

bool NumberEdit::parseNumber(const QString &text, double *value)
{
    // Size is not judged here, so that refusalOf can answer a too large number with its own
    // message.
    const double unlimited = std::numeric_limits<double>::infinity();
    *value = 0;
    if (ReadNumberText(text, value, unlimited) == NumberReading::Ok)
        return true;
    // What a figure looks like while it is being typed: its first keys, or thousands commas
    // before all their digits are there ("1,2" on the way to "1,234"). Left, the box shows the
    // figure it read.
    QString t = PlainNumberForms(text);
    t.remove(QLatin1Char(','));
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String(".") || t == QLatin1String("-."))
        return true;
    // Tried again only if commas were removed: "1,2" becomes "12" and reads as 12.
    return t.size() < PlainNumberForms(text).size() && ReadNumberText(t, value, unlimited) == NumberReading::Ok;
}

QString NumberEdit::plainNumber(double v)
{
    if (v == 0 || !std::isfinite(v))
        return QStringLiteral("0");
    QString t = QString::number(v, 'g', 15);
    if (!t.contains(QLatin1Char('e')))
        return t;
    // Far from 1: the fixed form with the digits 'g' keeps, trailing zeros dropped.
    const int exponent = int(std::floor(std::log10(std::fabs(v))));
    // Keeps 15 significant digits: 0.00001234 has exponent -5, so 19 decimals are written and then
    // trimmed back to "0.00001234".
    t = QString::number(v, 'f', qBound(0, 14 - exponent, 30));
    // Without a point the zeros belong to the number: 1e20 must keep all of its own.
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

void NumberEdit::setLimit(double limit, const QString &refusal)
{
    limit_ = limit;
    limitText_ = refusal;
}

QString NumberEdit::refusalOf(QString &text) const
{
    text = PlainNumberForms(text);
    double v = 0;
    if (!parseNumber(text, &v))
        return notANumberText();
    if (limit_ > 0 && std::fabs(v) >= limit_)
        return limitText_.isEmpty() ? notANumberText() : limitText_;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // "1.25" counts 2 decimals; "12." counts 0 and passes even where only whole numbers are
    // allowed.
    if (maxDecimals_ >= 0 && point >= 0 && text.size() - point - 1 > maxDecimals_)
        return maxDecimals_ == 0 ? QStringLiteral("只能输入整数！")
                                 : QStringLiteral("最多只能输入%1位小数！").arg(maxDecimals_);
    return check_ ? check_(v) : QString();
}

void NumberEdit::refuse(const QString &reason)
{
    if (isVisible())
        QToolTip::showText(mapToGlobal(QPoint(0, height() + 2)), reason, this, QRect(), 4000);
    emit refused(reason);
}

void NumberEdit::setShownText(const QString &t)
{
    // Restored rather than cleared: a textChanged handler may call setValue inside setText, and
    // the outer call must stay guarded afterwards.
    const bool was = setting_;
    setting_ = true;
    setText(t);
    setting_ = was;
}

QString NumberEdit::formText(bool plain) const
{
    return plain || format_.isEmpty() ? plainNumber(value_) : formatShownNumber(format_, value_);
}

void NumberEdit::showForm(bool plain)
{
    if (emptyAllowed_ && isEmpty())
        return;
    const QString t = formText(plain);
    if (t == text())
        return;
    // Blocked signals hide the switch of form from owners, but the validator still runs and needs
    // the flag in setShownText.
    const QSignalBlocker block(this);
    setShownText(t);
}

void NumberEdit::setDisplayFormat(const QString &pattern)
{
    format_ = pattern;
    showForm(hasFocus());
}

// Neither the limit nor the owner's check applies here; a value that is not finite becomes 0.
void NumberEdit::setValue(double v)
{
    value_ = std::isfinite(v) ? v : 0;
    setShownText(formText(hasFocus()));
}

void NumberEdit::focusInEvent(QFocusEvent *e)
{
    // Before the base class, since replacing the text afterwards would drop the selection it makes
    // on tabbing in.
    showForm(true);
    QLineEdit::focusInEvent(e);
}

void NumberEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    showForm(false);
}

void NumberEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    selectAll();
}

} // namespace ui
