// The stock-in entry window opened while another program holds the data file: it waits behind
// the wait box that says why, the window answering, and offers the bill once the file is free;
// loads that fail say so and close it instead of offering an empty bill (no code, no print
// style, no lines grid).
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/list_load_result.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/pickers/picker_list_view.h"
#include "delivery/AA_ModalAdd1.h"
#include "platform/db/connection.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/mem_table_model.h"
#include "platform/ui/message_box.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"
#include "stockin/PP_Purchaseinfo1.h"
#include "stockin/stockin_registration.h"
#include "event_loop_gaps.h"
#include "held_file_child.h"
#include "test_env.h"
#include "wait_for.h"

HELD_FILE_CHILD(PurchaseFileHolder)

namespace {

class PurchaseLoadFailure : public ::testing::Test
{
protected:
    TestAppDir app;
    QStringList messages;
    int savedKind = 0;

    void SetUp() override
    {
        BuildSharedListQueries();
        RegisterStockIn();
        Clt_DM1 = new TClt_DM1;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        InputCompanyName = false;
        savedKind = NewBillKind;
        NewBillKind = 1;
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            messages << text;
            return true;
        });
        app.exec("insert into aa_provider(providerid,tablecode,name) values(3,'GYS003','华通建材')");
        app.exec("insert into pp_purchase(purchaseid,billcode,billdate,providerid,cs_name,billstate) "
                 "values(1,'RK-20260101-0001','2026-01-01',3,'华通建材',0)");
    }
    void TearDown() override
    {
        db::setBusyLimits(0, 0);
        EXPECT_TRUE(waitForWorkers(10000));
        ui::setMessageBoxHandler({});
        NewBillKind = savedKind;
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }
    static void holdFile(std::unique_ptr<heldfile::HeldByChild> &held)
    {
        held = std::make_unique<heldfile::HeldByChild>(DataFilePath(), heldfile::Hold::MaintenanceExclusive,
                                                       "PurchaseFileHolder.DISABLED_HoldsTheFile");
        ASSERT_TRUE(held->held());
    }
};

} // namespace

TEST_F(PurchaseLoadFailure, WindowWhoseLoadsFailSaysSoAndCloses)
{
    // Every read waits a moment for the other program, then fails.
    db::setBusyLimits(200, 200);
    std::unique_ptr<heldfile::HeldByChild> held;
    holdFile(held);

    // 入库开单: a new bill.
    QPointer<TFrm_AA_ModalAdd1> add = new TFrm_AA_ModalAdd1;
    add->setAttribute(Qt::WA_DeleteOnClose);
    add->show();
    EXPECT_TRUE(waitFor([&] { return !add || !add->isVisible(); }));
    EXPECT_EQ(messages, QStringList{ListLoadFailedText});
    delete add.data();

    // A stored bill's change window.
    messages.clear();
    auto *edit = new TFrm_AA_ModalEdit1;
    edit->BillId = 1;
    edit->BillKind = 1;
    edit->exec();
    EXPECT_EQ(edit->BillChanged, 0);
    delete edit;
    EXPECT_EQ(messages, QStringList{ListLoadFailedText});
    held.reset();

    // Once the file is free the same windows open with their bill, saying nothing.
    messages.clear();
    auto fresh = std::make_unique<TFrm_AA_ModalAdd1>();
    fresh->show();
    ASSERT_TRUE(waitFor([&] { return fresh->Frame && !fresh->Frame->isLoading(); }));
    auto *frame = static_cast<TFrm_PP_Purchaseinfo1 *>(fresh->Frame.data());
    QApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_FALSE(frame->Edit1->text().isEmpty());
    EXPECT_GT(frame->BoxPrintStyle->count(), 0);
    EXPECT_FALSE(frame->cxGrid2->columns().isEmpty());

    // The supplier picker opened while the file is held again reads as failed, not as empty; its
    // next load, the file free, lists the supplier.
    PickerFrame *picker = frame->Frm_AA_TwoQuery1;
    holdFile(held);
    frame->Box_Company->showPopup();
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    EXPECT_EQ(picker->cxGDBTV_Q->listModel()->rowCount(), 0);
    EXPECT_EQ(picker->cxGDBTV_Q->emptyText(), QStringLiteral("提示：数据加载失败！"));
    frame->Box_Company->closePopup();
    held.reset();
    frame->Box_Company->showPopup();
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    EXPECT_EQ(picker->cxGDBTV_Q->listModel()->rowCount(), 1);
    frame->Box_Company->closePopup();
    fresh.reset();

    // The stored bill's change window shows the bill; closed untouched, nothing was saved.
    QString code;
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &code] {
        auto *d = qobject_cast<TFrm_AA_ModalEdit1 *>(QApplication::activeModalWidget());
        auto *f = d ? static_cast<TFrm_PP_Purchaseinfo1 *>(d->Frame.data()) : nullptr;
        if (!f || f->isLoading())
            return;
        timer->stop();
        timer->deleteLater();
        code = f->Edit1->text();
        d->reject();
    });
    timer->start(10);
    auto *stored = new TFrm_AA_ModalEdit1;
    stored->BillId = 1;
    stored->BillKind = 1;
    stored->exec();
    EXPECT_EQ(stored->BillChanged, 0);
    delete stored;
    EXPECT_EQ(code, "RK-20260101-0001");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(PurchaseLoadFailure, ANewBillCopiedWhileAnotherProgramHoldsTheFileWaitsSayingWhyThenOpens)
{
    CopyFromPurchaseId = CopyFromPurchaseDetailId = 1; // 复制 of the stored bill
    db::ConnectionPool::instance().closeAll(); // no connection keeps pages read before the hold
    heldfile::HeldByChild held(DataFilePath(), heldfile::Hold::Exclusive, "PurchaseFileHolder.DISABLED_HoldsTheFile");
    ASSERT_TRUE(held.held());
    auto add = std::make_unique<TFrm_AA_ModalAdd1>();
    add->show();
    EventLoopGaps gaps;
    EXPECT_TRUE(waitFor([] { return heldfile::shownWaitText() == WaitTextBusyFile; }, 10000))
        << heldfile::shownWaitText().toStdString();
    waitFor([] { return false; }, 500); // the program goes on answering a while
    EXPECT_EQ(heldfile::shownWaitText(), WaitTextBusyFile);
    EXPECT_LT(gaps.longestMs(), 500);
    ASSERT_TRUE(add->Frame);
    EXPECT_TRUE(add->Frame->isLoading());
    held.release();

    ASSERT_TRUE(waitFor([&] { return !add->Frame->isLoading(); }));
    QApplication::processEvents();
    auto *frame = static_cast<TFrm_PP_Purchaseinfo1 *>(add->Frame.data());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(add->isVisible());
    EXPECT_FALSE(frame->Edit1->text().isEmpty());
    EXPECT_GT(frame->BoxPrintStyle->count(), 0);
    EXPECT_FALSE(frame->cxGrid2->columns().isEmpty());
    EXPECT_EQ(frame->Box_Company->text(), "华通建材"); // the copied header
    EXPECT_EQ(heldfile::shownWaitText(), "");
}
