// The memory of a large load in the statistics window: pressed 统计, the lines of a year are
// read on the window's worker and shown in its grid. The process's peak stays near what the
// loaded window holds (a result held twice, once in the worker's heap and again where the table
// copies it, would show here), and what the load took goes back to the system with the window.
#include <QDateEdit>
#include <QPointer>
#include <QPushButton>

#include "platform/memory/process_memory.h"
#include "printing/RE_SS_Sale1.h"
#include "sale_stat_fixture.h"
#include "wait_for.h"

using namespace statfx;

namespace {

using memfig::StatusMb;

double heapMb()
{
    return double(memfig::HeapInUse()) / 1048576.0;
}

class StatWindowMemoryTest : public StatTest
{
protected:
    QPointer<TFrm_RE_SS_Sale1> w;

    void TearDown() override
    {
        delete w;
        TFrm_RE_SS_Sale1::LargeLoadQuestion = {};
        StatTest::TearDown();
    }
    // 12,000 notes of 2001 with 8 material lines each, apart from the fixture's recent ones.
    static void addYearOfLines()
    {
        db::Connection c(DbConnDefName);
        db::Transaction tx(c);
        c.exec("insert into ss_sale(saleid,billcode,billdate,billstate,companyid,kh_name,carno_name,driver_name,"
               "goodsname,c_g_qty,totalamt) with recursive n(i) as (select 1 union all select i+1 from n where i<12000) "
               "select 100000+i,'NB'||printf('%06d',i),'2001-'||printf('%02d',i%12+1)||'-'||printf('%02d',i%28+1),0,"
               "i%4+1,'项目'||(i%4),'车'||(i%50),'司机'||(i%30),'C'||(20+5*(i%5)),6+i%7,(6+i%7)*300.5 from n");
        c.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,goodsmodal,unit_name,qty,f_qty,price,"
               "amt,f_amt) with recursive n(i) as (select 0 union all select i+1 from n where i<95999) "
               "select 100000+i,100000+i/8+1,'M'||(i%8),'材料'||(i%8),'P.O','kg',0.3+(i%97)/1000.0,"
               "0.31+(i%89)/1000.0,310+i%8,(0.3+(i%97)/1000.0)*(310+i%8),(0.31+(i%89)/1000.0)*(310+i%8) from n");
        tx.commit();
    }
};

} // namespace

TEST_F(StatWindowMemoryTest, AYearLoadedByTheWindowIsHeldOnceAndGoesBackWithTheWindow)
{
    addYearOfLines();
    TFrm_RE_SS_Sale1::LargeLoadQuestion = [](QWidget *, int) { return true; };
    SaleReportMode = StatOutDetail;
    w = new TFrm_RE_SS_Sale1;
    int runs = 0;
    QObject::connect(w, &StatReport::statLoaded, [&runs] { ++runs; });
    w->show();
    ASSERT_TRUE(waitFor([&] { return runs == 1 && w->isEnabled(); }));
    w->DateTimePicker1->setDate(QDate(2001, 1, 1));
    w->DateTimePicker2->setDate(QDate(2001, 12, 31));

    const double before = StatusMb("VmRSS"), heapBefore = heapMb();
    memfig::ResetPeakResident();
    w->SpeedButton3->click();
    ASSERT_TRUE(waitFor([&] { return runs == 2 && w->isEnabled(); }));
    ASSERT_EQ(w->FDM_Master1.rowCount(), 96000);
    const double held = heapMb() - heapBefore, peak = StatusMb("VmHWM") - before;
    ASSERT_GT(held, 5.0);
    // A result held twice peaks near 2x; the reading connection's page cache and the worker's
    // stack add a few MB whatever the load, so the bound sits halfway.
    EXPECT_LE(peak, 1.5 * held) << "held " << held << " MB";

    w->close(); // as the operator closes it: the window deletes itself
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    }));
    EXPECT_LE(StatusMb("VmRSS") - before, 0.2 * held) << "held " << held << " MB";
}
