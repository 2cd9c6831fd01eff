// A picker opened while another program holds the data file: its list is read on a worker, the
// window keeps answering, the wait box says why, and the list comes once the file is free.
#include <QApplication>
#include <gtest/gtest.h>

#include "core/WaitLoading1.h"
#include "core/conn_pool.h"
#include "core/globals.h"
#include "core/pickers/picker_list_view.h"
#include "event_loop_gaps.h"
#include "held_file_child.h"
#include "one_query_host.h"
#include "platform/db/connection.h"
#include "platform/ui/mem_table_model.h"
#include "test_env.h"
#include "wait_for.h"

HELD_FILE_CHILD(PickerFileHolder)

TEST(PickerHeldFile, APickerOpenedWhileAnotherProgramHoldsTheFileKeepsTheWindowAnswering)
{
    struct Case
    {
        const char *name;
        heldfile::Hold how;
        QString reason;
    };
    const Case cases[] = {
        {"another program's lock", heldfile::Hold::Exclusive, WaitTextBusyFile},
        {"held for maintenance", heldfile::Hold::MaintenanceExclusive, WaitTextHeldFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestAppDir app;
        app.exec("delete from aa_unit");
        app.exec("insert into aa_unit(unitid,name,useflag) values(1,'方',0),(2,'吨',0)");
        OneQueryHost h("aa_unit", "unitid");
        TFrm_AA_OneQuery *frame = h.frame;
        db::ConnectionPool::instance().closeAll(); // no connection keeps pages read before the hold

        heldfile::HeldByChild held(DataFilePath(), c.how, "PickerFileHolder.DISABLED_HoldsTheFile");
        ASSERT_TRUE(held.held());
        EventLoopGaps gaps;
        h.box->showPopup();
        EXPECT_TRUE(waitFor([&] { return heldfile::shownWaitText() == c.reason; }, 10000))
            << heldfile::shownWaitText().toStdString();
        waitFor([] { return false; }, 500); // the window goes on answering a while
        EXPECT_TRUE(frame->isLoading());
        EXPECT_LT(gaps.longestMs(), 500);

        held.release();
        ASSERT_TRUE(waitFor([frame] { return !frame->isLoading(); }));
        EXPECT_EQ(frame->cxGDBTV_Q->listModel()->rowCount(), 2);
        EXPECT_EQ(frame->LB_Total->text(), "第1/1[2]页");
        EXPECT_EQ(heldfile::shownWaitText(), "");
        h.box->closePopup();
    }
}
