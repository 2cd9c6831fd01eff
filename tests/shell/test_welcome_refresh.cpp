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

void refreshAndWait(TFrm_XT_Welcome &page)
{
    page.RefreshWelcomePage();
    while (page.isRefreshing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

TEST(WelcomePage, ARefreshShowsTheNewFigures)
{
    TestAppDir app;
    InitShellResources();
    PointQty = 2;
    CommaQty = 1;
    PointAmt = 2;
    CommaAmt = 1;
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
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
    refreshAndWait(page);
    EXPECT_TRUE(page.CppWebBrowser1->toPlainText().contains("7.00"));
    EXPECT_FALSE(page.CppWebBrowser1->toPlainText().contains("1,234.50"));
}
