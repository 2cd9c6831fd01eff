// The navigation page shows today's figures again after every refresh.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QTextBrowser>

#include "core/globals.h"
#include "shell/XT_Welcome.h"
#include "shell/shell_registration.h"
#include "test_env.h"

namespace {

// Starts a refresh and runs the event loop until the page reports that it has finished, so the
// text is read only when complete. Each pass handles events for at most 50 ms; the loop itself has
// no time limit, so a refresh that never ends hangs the test.
void refreshAndWait(TFrm_XT_Welcome &page)
{
    page.RefreshWelcomePage();
    while (page.isRefreshing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Quantities and amounts shown with two decimals and thousands commas; today's date as stored.
QString showTwoDecimals()
{
    // The formats are globals, so both tests call this before they build the page.
    InitShellResources();
    PointQty = 2;
    CommaQty = 1;
    PointAmt = 2;
    CommaAmt = 1;
    return QDate::currentDate().toString("yyyy-MM-dd");
}

} // namespace

// The page is read before the bill exists, after it is inserted and after it is changed. The first
// reading proves that 1,234.50 comes from the bill and was not on the page already.
TEST(WelcomePage, ARefreshShowsTheNewFigures)
{
    TestAppDir app;
    const QString today = showTwoDecimals();
    TFrm_XT_Welcome page;
    refreshAndWait(page);
    const QString before = page.CppWebBrowser1->toPlainText();
    EXPECT_FALSE(before.contains("1,234.50"));

    app.exec("insert into ss_sale (saleid,billstate,totalqty,totalamt,billdate) values (1,0,1234.5,98765.4,'" + today
             + "')");
    refreshAndWait(page);
    const QString shown = page.CppWebBrowser1->toPlainText();
    EXPECT_TRUE(shown.contains("1,234.50")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("98,765.40")) << shown.toStdString();

    // And again: every refresh reads the figures anew.
    app.exec("update ss_sale set totalqty=7 where saleid=1");
    // The new figure must appear and the old one must be gone; a page that only added text would
    // pass the first check alone.
    refreshAndWait(page);
    EXPECT_TRUE(page.CppWebBrowser1->toPlainText().contains("7.00"));
    EXPECT_FALSE(page.CppWebBrowser1->toPlainText().contains("1,234.50"));
}

// Today's figures are the exact totals of the bills and their lines: the doubles of these
// fifteen bills or lines add up to a cent low (15 x 66324.055 = 994860.82499999949).
TEST(WelcomePage, TodaysFiguresAreTheExactTotals)
{
    TestAppDir app;
    const QString today = showTwoDecimals();
    TFrm_XT_Welcome page;
    // Ties a figure of the page to the value stored on each of the fifteen rows, their exact
    // decimal total, and that total rounded half up to two decimals. For 66324.055 the total is
    // 994860.825, shown as 994,860.83; a sum slightly low would show .82.
    struct Case
    {
        double *figure;
        const char *line, *total, *shown;
    };
    const Case cases[] = {
        {&page.TodaySaleQty, "66324.055", "994860.825", "994,860.83"},
        {&page.TodaySaleAmt, "66486.805", "997302.075", "997,302.08"},
        {&page.TodayOutQty, "66585.055", "998775.825", "998,775.83"},
        {&page.TodayOutAmt, "65952.805", "989292.075", "989,292.08"},
        {&page.TodayInQty, "65753.555", "986303.325", "986,303.33"},
        {&page.TodayInAmt, "66094.555", "991418.325", "991,418.33"},
    };
    for (int i = 1; i <= 15; ++i) {
        const QString n = QString::number(i);
        app.exec("insert into ss_sale (saleid,billstate,totalqty,totalamt,billdate) values (" + n + ",0,"
                 + cases[0].line + "," + cases[1].line + ",'" + today + "')");
        // All fifteen delivery lines hang on sale 1, while each purchase line below has a bill of
        // its own, so totals are taken over both shapes.
        app.exec("insert into ss_goodsdetail (goodsdetailid,saleid,qty,amt) values (" + n + ",1," + cases[2].line
                 + "," + cases[3].line + ")");
        app.exec("insert into pp_purchase (purchaseid,billstate,billdate) values (" + n + ",0,'" + today + "')");
        app.exec("insert into pp_purchasedetail (purchasedetailid,purchaseid,qty,amt) values (" + n + "," + n + ","
                 + cases[4].line + "," + cases[5].line + ")");
    }
    refreshAndWait(page);
    const QString shown = page.CppWebBrowser1->toPlainText();
    for (const Case &c : cases) {
        // Compared without tolerance: the figure must be the very double that the decimal total
        // converts to, so even an error in the last bit fails.
        EXPECT_EQ(*c.figure, QString(c.total).toDouble()) << c.line;
        EXPECT_TRUE(shown.contains(c.shown)) << c.shown << "\n" << shown.toStdString();
    }
}
