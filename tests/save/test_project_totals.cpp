#include <gtest/gtest.h>

#include "platform/db/connection.h"
#include "core/globals.h"
#include "save/stock_totals.h"
#include "project_sums_file.h"
#include "test_env.h"

namespace {

// Notes written straight into ss_sale (as an import or a repair would), then the projects'
// totals refreshed: they must equal a recount whatever sums the file keeps, and stored totals
// that went astray must be put right.
TEST(ProjectTotals, RefreshEqualsRecountAfterAnyWrite)
{
    for (ProjectSums kind : {ProjectSums::Stretches, ProjectSums::ProjectTotals, ProjectSums::None}) {
        SCOPED_TRACE(ProjectSumsName(kind));
        TestAppDir app;
        MakeProjectSums(app, kind);
        app.exec("insert into aa_company(companyid,tablecode,name,t_g_qty,t_c_qty) values(1,'GC1','甲',99,99),"
                 "(2,'GC2','乙',0,0),(3,'GC3','丙',5,5)");
        app.exec("insert into ss_sale(saleid,billcode,companyid,billstate,c_g_qty) values"
                 "(1,'a',1,0,0.1),(2,'b',1,0,0.2),(3,'c',1,2,7),(4,'d',2,0,8.5),(5,'e',null,0,3),(6,'f',0,0,4),"
                 "(7,'g',3,0,2.25)");
        // 4: fifteen volumes whose doubles add up a cent low (994860.82499999949).
        app.exec("insert into aa_company(companyid,tablecode,name,t_g_qty,t_c_qty) values(4,'GC4','丁',0,0)");
        for (int i = 100; i < 115; ++i)
            app.exec(QString("insert into ss_sale(saleid,billcode,companyid,billstate,c_g_qty) values(%1,'n%1',4,0,66324.055)").arg(i));
        app.exec("update ss_sale set c_g_qty=0.3 where saleid=2");          // volume edited
        app.exec("update ss_sale set billstate=0 where saleid=3");          // un-voided
        app.exec("update ss_sale set billstate=2 where saleid=1");          // voided
        app.exec("update ss_sale set companyid=2 where saleid=5");          // project given
        app.exec("update ss_sale set companyid=1,c_g_qty=1.5 where saleid=4"); // moved and edited
        app.exec("update ss_sale set printqty=printqty+1");                 // no bearing
        app.exec("update ss_sale set saleid=70000 where saleid=2");        // key changed
        app.exec("delete from ss_sale where saleid=7");                      // deleted
        app.exec("update ss_sale set billstate=2 where saleid=1");          // voided twice
        {
            db::Connection c(DbConnDefName);
            db::Transaction tx(c);
            for (qint64 p : {1, 2, 3, 4})
                RefreshProjectTotals(c, p);
            tx.commit();
        }
        // 1: 0.3 + 7 + 1.5 in three notes; 2: the note that got its project; 3: none left.
        for (const auto &[p, qty, trips] : {std::tuple{1, 8.8, 3}, std::tuple{2, 3.0, 1}, std::tuple{3, 0.0, 0}}) {
            SCOPED_TRACE(p);
            const QString k = QString::number(p);
            EXPECT_NEAR(app.scalar("select t_g_qty from aa_company where companyid=" + k).toDouble(), qty, 1e-9);
            EXPECT_EQ(app.scalar("select t_c_qty from aa_company where companyid=" + k), QString::number(trips));
        }
        EXPECT_EQ(app.scalar("select t_g_qty from aa_company where companyid=4").toDouble(), 994860.825);
        EXPECT_EQ(app.scalar("select t_c_qty from aa_company where companyid=4"), "15");
    }
}

} // namespace
