// The delivery-note entry window whose loads fail while another program holds the data file: it
// says so and closes instead of offering an empty note (no code, no print style).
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
#include "delivery/SS_SaleInfo1.h"
#include "platform/db/connection.h"
#include "platform/ui/mem_table_model.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/ui/message_box.h"
#include "platform/worker/worker.h"
#include "entry_window_test.h"
#include "held_file_child.h"
#include "test_env.h"
#include "wait_for.h"

HELD_FILE_CHILD(EntryFileHolder)

namespace {

class EntryLoadFailure : public EntryWindowTest
{
protected:
    void SetUp() override
    {
        EntryWindowTest::SetUp();
        app.exec("insert into aa_company(companyid,tablecode,name) values(1,'GC001','滨江花园三期')");
        app.exec("insert into ss_sale(saleid,billcode,billdate,companyid,billstate) "
                 "values(1,'SH-20260101-0001','2026-01-01',1,0)");
    }
};

} // namespace

TEST_F(EntryLoadFailure, WindowWhoseLoadsFailSaysSoAndCloses)
{
    // Every read waits a moment for the other program, then fails.
    db::setBusyLimits(200, 200);
    {
        heldfile::HeldByChild held(DataFilePath(), heldfile::Hold::MaintenanceExclusive,
                                   "EntryFileHolder.DISABLED_HoldsTheFile");
        ASSERT_TRUE(held.held());

        // 送货开单: a new note.
        QPointer<TFrm_AA_ModalAdd1> add = new TFrm_AA_ModalAdd1;
        add->setAttribute(Qt::WA_DeleteOnClose);
        add->show();
        EXPECT_TRUE(waitFor([&] { return !add || !add->isVisible(); }));
        EXPECT_EQ(messages, QStringList{ListLoadFailedText});
        delete add.data();

        // A stored note's change window.
        messages.clear();
        EXPECT_FALSE(OpenSaleEditDialog(nullptr, 1));
        EXPECT_EQ(messages, QStringList{ListLoadFailedText});
    }

    // Once the file is free the same window opens with its code and print style, saying nothing.
    messages.clear();
    auto add = std::make_unique<TFrm_AA_ModalAdd1>();
    add->show();
    ASSERT_TRUE(waitFor([&] { return add->Frame && !add->Frame->isLoading(); }));
    auto *frame = static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data());
    QApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(add->isVisible());
    EXPECT_FALSE(frame->Edit1->text().isEmpty());
    EXPECT_GT(frame->BoxPrintStyle->count(), 0);

    // The project picker opened while the file is held again reads as failed, not as empty; its
    // next load, the file free, lists the project.
    PickerFrame *picker = frame->Frm_AA_TwoQuery1;
    {
        heldfile::HeldByChild held(DataFilePath(), heldfile::Hold::MaintenanceExclusive,
                                   "EntryFileHolder.DISABLED_HoldsTheFile");
        ASSERT_TRUE(held.held());
        frame->Box_Company->showPopup();
        ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
        EXPECT_EQ(picker->cxGDBTV_Q->listModel()->rowCount(), 0);
        EXPECT_EQ(picker->cxGDBTV_Q->emptyText(), QStringLiteral("提示：数据加载失败！"));
        frame->Box_Company->closePopup();
    }
    frame->Box_Company->showPopup();
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    EXPECT_EQ(picker->cxGDBTV_Q->listModel()->rowCount(), 1);
    EXPECT_TRUE(picker->cxGDBTV_Q->emptyText().isNull());
    frame->Box_Company->closePopup();
}
