// The spin number box: a double click on its decimals selects the whole number.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "mouse_clicks.h"
#include "platform/ui/number_box.h"

TEST(SpinNumberBox, DoubleClickSelectsTheWholeNumber)
{
    ui::NumberBox box;
    box.setRange(0, 1e6);
    box.setShownDecimals(2);
    box.setSuffix(QStringLiteral("%"));
    box.resize(160, 28);
    box.setValue(100);
    box.show();
    QApplication::setActiveWindow(&box);
    box.setFocus();
    QLineEdit *e = box.findChild<QLineEdit *>();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->text(), "100.00%");
    const QPoint decimals(e->width() - 16, e->height() / 2);
    doubleClick(e, decimals);
    EXPECT_EQ(e->selectedText(), "100.00");
    // The keys replace the selected 100.00, so the field holds 95 instead of a mix of old and new
    // digits. interpretText then turns the typed text into the value, which makes the next check
    // independent of when editing ends.
    QTest::keyClicks(e, "95");
    box.interpretText();
    EXPECT_DOUBLE_EQ(box.value(), 95);
}
