// The number box: typed numbers only, a limit and an owner's check on typed values, the
// display pattern outside typing.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "mouse_clicks.h"
#include "platform/ui/number_box.h"
#include "platform/ui/number_edit.h"

namespace {

void type(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}

class NumberBox : public testing::Test
{
protected:
    QStringList refusals; // outlives the window: a box judges its text once more as it goes
    QWidget window;
    ui::NumberEdit *box = nullptr;
    ui::NumberEdit *other = nullptr;

    void SetUp() override
    {
        box = new ui::NumberEdit(&window);
        other = new ui::NumberEdit(&window);
        other->move(0, 40);
        QObject::connect(box, &ui::NumberEdit::refused, [this](const QString &r) { refusals << r; });
        window.show();
        QApplication::setActiveWindow(&window);
        box->setFocus();
        QApplication::processEvents();
    }
};

TEST_F(NumberBox, TakesNumbersOnly)
{
    struct Case
    {
        QString typed, text;
        double value;
        int refused;
    };
    const Case cases[] = {
        {"12a3", "123", 123, 1},
        {"abc", "0", 0, 3},             // the box keeps what it had: nothing becomes 0 silently
        {"-1,200.5", "-1,200.5", -1200.5, 0},
        {"1.2.3", "1.23", 1.23, 1},     // one decimal point
        {"1e15", "115", 115, 1},        // no exponent
        {QString::fromUtf8("１２．５"), "12.5", 12.5, 0}, // full-width forms of an input method
        {"--5", "-5", -5, 1},
    };
    for (const Case &c : cases) {
        box->setValue(0);
        box->selectAll();
        refusals.clear();
        type(box, c.typed);
        EXPECT_EQ(box->text(), c.text) << c.typed.toStdString();
        EXPECT_DOUBLE_EQ(box->value(), c.value) << c.typed.toStdString();
        EXPECT_EQ(refusals.size(), c.refused) << c.typed.toStdString();
        if (!refusals.isEmpty()) {
            EXPECT_EQ(refusals.front(), "只能输入数字！");
        }
    }

    // A pasted text is judged whole.
    box->clear();
    refusals.clear();
    box->insert("12元");
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(refusals, QStringList{"只能输入数字！"});
}

TEST_F(NumberBox, RefusesValuesBeyondItsLimitAndItsOwnersCheck)
{
    // Without a limit of its owner's, a box keeps below the number limit.
    box->clear();
    type(box, "1000000000000");
    EXPECT_EQ(box->text(), "100000000000");
    EXPECT_EQ(refusals, QStringList{"数值过大，不能超过999,999,999,999.99！"});

    refusals.clear();
    box->setLimit(1e12, "太大了！");
    box->clear();
    type(box, "9999999999999");
    EXPECT_EQ(box->text(), "999999999999");
    EXPECT_EQ(refusals, QStringList{"太大了！"});
    type(box, ".995");
    EXPECT_DOUBLE_EQ(box->value(), 999999999999.995);

    box->clear();
    refusals.clear();
    box->setValueCheck([](double v) { return v > 50 ? QStringLiteral("超过50！") : QString(); });
    type(box, "77");
    EXPECT_EQ(box->text(), "7");
    EXPECT_EQ(refusals, QStringList{"超过50！"});

    // What the program sets is shown as it is, never refused.
    refusals.clear();
    box->setValue(1e15);
    EXPECT_EQ(box->text(), "1000000000000000");
    EXPECT_TRUE(refusals.isEmpty());
}

// The spin box of ratios and planned volumes reads an input method's digits as well.
TEST_F(NumberBox, TheSpinBoxReadsFullWidthDigits)
{
    auto *ratio = new ui::NumberBox(&window);
    ratio->setRange(0, 1e6);
    ratio->show();
    ratio->setFocus();
    ratio->selectAll();
    type(ratio, QString::fromUtf8("９５．５"));
    EXPECT_DOUBLE_EQ(ratio->value(), 95.5);
}

TEST_F(NumberBox, ShowsThePatternOutsideTyping)
{
    box->setDisplayFormat("#,##0.00");
    box->clear();
    type(box, "1234.5");
    EXPECT_EQ(box->text(), "1234.5");
    int changes = 0;
    QObject::connect(box, &QLineEdit::textChanged, [&changes] { ++changes; });
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(box->text(), "1,234.50");
    box->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(box->text(), "1234.5");
    EXPECT_EQ(changes, 0); // switching forms is not a change

    EXPECT_EQ(ui::NumberEdit::plainNumber(1e-5), "0.00001");
    EXPECT_EQ(ui::NumberEdit::plainNumber(-2.5e16), "-25000000000000000");
    EXPECT_EQ(ui::NumberEdit::plainNumber(0.1 + 0.2), "0.3");
}

// A double click on the digits after the point selects the whole number, so typing over it
// replaces the figure; a free pattern still shows the units digit.
TEST_F(NumberBox, DoubleClickSelectsTheWholeNumber)
{
    box->setDisplayFormat("#.####");
    box->setValue(1234.5);
    const QPoint fraction(box->width() - 6, box->height() / 2);
    doubleClick(box, fraction);
    EXPECT_EQ(box->selectedText(), "1234.5");
    QTest::keyClicks(box, "360");
    EXPECT_DOUBLE_EQ(box->value(), 360);

    box->setValue(0.4);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(box->text(), "0.4");
}

} // namespace
