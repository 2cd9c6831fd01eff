// 全部关闭 while the delivery query's merged print runs: the list cannot close before the print
// is over, so the command says so instead of asking and then keeping the window.
#include "../printing/print_fixture.h"
#include "core/globals.h"
#include "platform/worker/worker.h"
#include "query_in_main_window.h"

namespace {

class CloseAllDuringPrint : public printfx::PrintTest
{
};

TEST_F(CloseAllDuringPrint, SaysTheListIsBusyInsteadOfAskingAndClosesAfterThePrint)
{
    const QString savedRole = CurUserRole;
    CurUserRole = QStringLiteral("管理员权限");
    PrintFixed = true;
    {
        QueryInMainWindow q(app);
        ASSERT_TRUE(q.open());
        messages.clear();
        q.list->PrintSelectedSales(1);
        // The worker cannot have ended: its last step waits for this thread.
        q.main.RunCommand(QStringLiteral("B_C_Qbgb"));
        EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("【送货查询】的操作尚未完成，请稍后再关闭！")});
        ASSERT_TRUE(waitFor([&] { return !previews.empty() && q.list && q.list->isEnabled(); }));
        EXPECT_EQ(q.main.mdiArea->subWindowList().size(), 2);
        ASSERT_TRUE(waitForWorkers(60000));

        // Once the print is over the command asks and closes as usual.
        messages.clear();
        q.main.RunCommand(QStringLiteral("B_C_Qbgb"));
        EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("是否确定全部关闭当前子窗口？")});
        for (int i = 0; i < 5 && q.list; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_FALSE(q.list);
        EXPECT_EQ(q.main.mdiArea->subWindowList().size(), 1);
    }
    CurUserRole = savedRole;
}

} // namespace
