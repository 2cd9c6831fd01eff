// 送货开单 while another program holds the data file: what the window reads (the new note, a
// product's price) it reads on a worker behind the wait box, which says why, the window
// answering meanwhile; what was read comes once the file is free.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/list_load_result.h"
#include "core/pickers/AA_TwoQuery.h"
#include "delivery/AA_ModalAdd1.h"
#include "delivery/SS_SaleInfo1.h"
#include "entry_window_test.h"
#include "event_loop_gaps.h"
#include "held_file_child.h"
#include "platform/db/connection.h"
#include "platform/ui/message_box.h"
#include "platform/ui/number_edit.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"
#include "test_env.h"
#include "wait_for.h"

HELD_FILE_CHILD(EntryHeldFileHolder)

namespace {

class EntryHeldFile : public EntryWindowTest
{
protected:
    void SetUp() override
    {
        EntryWindowTest::SetUp();
        InputCompanyName = false;
    }
    static std::unique_ptr<heldfile::HeldByChild> hold()
    {
        db::ConnectionPool::instance().closeAll(); // no connection keeps pages read before the hold
        auto held = std::make_unique<heldfile::HeldByChild>(DataFilePath(), heldfile::Hold::Exclusive,
                                                            "EntryHeldFileHolder.DISABLED_HoldsTheFile");
        EXPECT_TRUE(held->held());
        return held;
    }
};

void key(QWidget *w, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Return ? QStringLiteral("\r") : QString());
    QCoreApplication::sendEvent(w, &press);
}

} // namespace

TEST_F(EntryHeldFile, ANewNoteWaitsOnceForAnotherProgramSayingWhyThenOpens)
{
    std::unique_ptr<heldfile::HeldByChild> held = hold();
    auto add = std::make_unique<TFrm_AA_ModalAdd1>();
    add->show();
    EventLoopGaps gaps; // from the window's first load on
    EXPECT_TRUE(waitFor([] { return heldfile::shownWaitText() == WaitTextBusyFile; }, 10000))
        << heldfile::shownWaitText().toStdString();
    waitFor([] { return false; }, 500); // the program goes on answering a while
    EXPECT_EQ(heldfile::shownWaitText(), WaitTextBusyFile);
    EXPECT_LT(gaps.longestMs(), 500);
    held->release();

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

// The project's own price of a product (rule 7) is looked up as the product is picked.
TEST_F(EntryHeldFile, AProductPickedWhileAnotherProgramHoldsTheFileGetsItsPriceOnceTheFileIsFree)
{
    app.exec("insert into aa_company(companyid,tablecode,name,useprice,changerate) values(20,'G002','城西大道',7,100)");
    app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag,unit_name,price,costprice) values"
             "(1,'C30','C30商品混凝土',0,'方',365.5,280),(2,'C35','C35细石',0,'方',380,300)");
    app.exec("insert into aa_goodsprice(goodspriceid,goodsid,companyid,price) values(1,1,20,288),(2,2,20,299)");
    auto add = std::make_unique<TFrm_AA_ModalAdd1>();
    add->show();
    ASSERT_TRUE(waitFor([&] { return add->Frame && !add->Frame->isLoading(); }));
    auto *f = static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data());
    TFrm_AA_TwoQuery *picker = f->Frm_AA_TwoQuery1;
    auto openList = [&](ui::PopupEdit *box) {
        box->showPopup();
        ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    };
    openList(f->Box_Company);
    key(picker->Edit1, Qt::Key_Return);
    ASSERT_EQ(f->Box_Company->tag(), 20);

    // Enter on the first product: the drop-down stays, busy, the window answering, the wait box
    // saying why; the price, the line and the box come once the file is free.
    openList(f->Box_Goods);
    std::unique_ptr<heldfile::HeldByChild> held = hold();
    EventLoopGaps gaps;
    key(picker->Edit1, Qt::Key_Return);
    EXPECT_TRUE(waitFor([] { return heldfile::shownWaitText() == WaitTextBusyFile; }, 10000))
        << heldfile::shownWaitText().toStdString();
    waitFor([] { return false; }, 500);
    EXPECT_LT(gaps.longestMs(), 500);
    EXPECT_TRUE(picker->isPickingProduct());
    EXPECT_TRUE(f->PL_TwoQuery->isVisible());
    EXPECT_EQ(f->Box_Goods->text(), "");
    EXPECT_EQ(f->FDM_Detail1.rowCount(), 0);
    held->release();
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    EXPECT_FALSE(f->PL_TwoQuery->isVisible());
    EXPECT_EQ(f->Box_Goods->text(), "C30商品混凝土");
    EXPECT_EQ(f->Box_Goods->tag(), 1);
    EXPECT_DOUBLE_EQ(f->Edit_Price->value(), 288);
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 1);
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(0, "price").toDouble(), 288);
    EXPECT_EQ(heldfile::shownWaitText(), "");

    // Esc while the price is read drops the pick: nothing changes when it comes.
    openList(f->Box_Goods);
    held = hold();
    key(picker->Edit1, Qt::Key_Down);
    key(picker->Edit1, Qt::Key_Return);
    ASSERT_TRUE(picker->isPickingProduct());
    key(picker->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(f->PL_TwoQuery->isVisible());
    held->release();
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    EXPECT_EQ(f->Box_Goods->text(), "C30商品混凝土");
    EXPECT_DOUBLE_EQ(f->Edit_Price->value(), 288);
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(0, "price").toDouble(), 288);

    // A price that cannot be read is told, and picks nothing: no price of 0 that looks read.
    db::setBusyLimits(200, 200);
    openList(f->Box_Goods);
    held = hold();
    key(picker->Edit1, Qt::Key_Down);
    key(picker->Edit1, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !messages.isEmpty() && !picker->isLoading(); }));
    EXPECT_EQ(messages, QStringList{ListLoadFailedText});
    EXPECT_TRUE(f->PL_TwoQuery->isVisible()); // for another try
    EXPECT_EQ(f->Box_Goods->text(), "C30商品混凝土");
    EXPECT_DOUBLE_EQ(f->Edit_Price->value(), 288);
    held->release();
    key(picker->Edit1, Qt::Key_Return);
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    EXPECT_EQ(f->Box_Goods->text(), "C35细石");
    EXPECT_DOUBLE_EQ(f->Edit_Price->value(), 299);
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(0, "price").toDouble(), 299);
}
