// Where a drop-down goes: under its box, above it when there is no room below, always whole on
// the screen.
#include <QRect>
#include <gtest/gtest.h>

#include "platform/ui/popup_host.h"

TEST(PopupPlacement, UnderAboveAndInsideTheScreen)
{
    const QRect screen(0, 0, 1366, 768);
    struct Case
    {
        QRect anchor;
        QSize size;
        QRect want;
    };
    const Case cases[] = {
        {{100, 200, 300, 24}, {880, 340}, {100, 224, 880, 340}},   // under the box, wider than it
        {{1200, 200, 160, 24}, {880, 340}, {486, 224, 880, 340}},  // moved left to stay whole
        {{100, 600, 300, 24}, {400, 340}, {100, 260, 400, 340}},   // no room below: above the box
        {{100, 200, 300, 24}, {2000, 340}, {0, 224, 1366, 340}},   // never wider than the screen
        {{100, 300, 300, 24}, {400, 900}, {100, 0, 400, 768}},     // nor taller
    };
    for (const Case &c : cases)
        EXPECT_EQ(ui::PopupHost::placement(c.anchor, c.size, screen), c.want)
            << c.anchor.x() << "," << c.anchor.y() << " " << c.size.width() << "x" << c.size.height();
}
