// 送货开单 opened while another program holds the data file: one wait behind the wait box, which
// says why, the window answering meanwhile; the note is offered once the file is free.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "delivery/AA_ModalAdd1.h"
#include "delivery/SS_SaleInfo1.h"
#include "event_loop_gaps.h"
#include "held_file_child.h"
#include "platform/db/connection.h"
#include "platform/ui/message_box.h"
#include "platform/worker/worker.h"
#include "test_env.h"
#include "wait_for.h"

HELD_FILE_CHILD(EntryHeldFileHolder)

TEST(EntryHeldFile, ANewNoteWaitsOnceForAnotherProgramSayingWhyThenOpens)
{
    TestAppDir app;
    BuildSharedListQueries();
    Clt_DM1 = new TClt_DM1;
    CurUserRole = QStringLiteral("管理员权限");
    CurUserName = QStringLiteral("管理员");
    NewBillKind = 0;
    QStringList messages;
    ui::setMessageBoxHandler([&](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        messages << text;
        return true;
    });
    db::ConnectionPool::instance().closeAll();
    {
        heldfile::HeldByChild held(DataFilePath(), heldfile::Hold::Exclusive, "EntryHeldFileHolder.DISABLED_HoldsTheFile");
        ASSERT_TRUE(held.held());
        auto add = std::make_unique<TFrm_AA_ModalAdd1>();
        add->show();
        EventLoopGaps gaps; // from the window's first load on
        EXPECT_TRUE(waitFor([] { return heldfile::shownWaitText() == WaitTextBusyFile; }, 10000))
            << heldfile::shownWaitText().toStdString();
        waitFor([] { return false; }, 500); // the program goes on answering a while
        EXPECT_EQ(heldfile::shownWaitText(), WaitTextBusyFile);
        EXPECT_LT(gaps.longestMs(), 500);
        held.release();

        ASSERT_TRUE(waitFor([&] { return add->Frame && !add->Frame->isLoading(); }));
        QApplication::processEvents();
        auto *frame = static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data());
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_TRUE(add->isVisible());
        EXPECT_FALSE(frame->Edit1->text().isEmpty());
        EXPECT_GT(frame->BoxPrintStyle->count(), 0);
        EXPECT_EQ(frame->Edit2->count(), app.scalar("select count(*) from aa_remark where useflag=0 and typeflag=0").toInt());
        EXPECT_EQ(heldfile::shownWaitText(), "");
    }
    EXPECT_TRUE(waitForWorkers(10000));
    ui::setMessageBoxHandler({});
    delete Clt_DM1;
    Clt_DM1 = nullptr;
}
