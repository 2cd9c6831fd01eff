/*
 * Seeds an in-test database with materials, suppliers and bills, and gives the tests two
 * independent readings of stock to compare. SetUp inserts the master rows, writes the bills
 * through bill(), then raises the stock columns by the lines of bills in state 0. After a test has
 * changed something, expectStockMatchesRecount sets the stored stock against the starting figures
 * plus the lines still valid. Message boxes are answered from a field and their texts kept, so no
 * test waits for an operator. A derived fixture with its own SetUp or TearDown must call these as
 * well.
 */
#pragma once
// Seven stock-in bills of three suppliers over several dates, with their lines and the stock
// they make, for the stock-in query list's tests.
#include <QDate>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

#include "core/data_module.h"
#include "core/globals.h"
#include "platform/db/mem_table.h"
#include "platform/ui/message_box.h"
#include "test_env.h"

namespace stockinq {

// Dates count from the current day, so that bills keep falling in nodes such as 今日 and 昨日 whenever
// the tests run; day(-1) is yesterday.
inline QString day(int offset) { return QDate::currentDate().addDays(offset).toString("yyyy-MM-dd"); }

// One material and its quantity on a bill. goodsId must be 7, 8 or 9, because bill() and recount()
// index their tables with goodsId - 7.
struct Line
{
    int goodsId;
    double qty;
};

class QueryTest : public ::testing::Test
{
protected:
    TestAppDir app;
    std::vector<QString> messages;
    bool answer = true; // 是 or 否 to every question

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        // The role, rights and page size are globals that tests change freely, so they are kept
        // here and put back in TearDown.
        savedRole_ = CurUserRole;
        savedRights_ = CurRights;
        savedPageSize_ = PageSize;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        // The handler captures this fixture, so TearDown has to take it out again before the
        // fixture is destroyed.
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            messages.push_back(text);
            return answer;
        });
        // The starting stocks 100, 50 and 0 are repeated in recount(); change both places
        // together.
        app.exec("insert into aa_goods(goodsid,tablecode,name,goodsmodal,goodsflag,curstock,f_curstock) values"
                 "(7,'M7','P.O42.5水泥','P.O42.5',1,100,100),(8,'M8','中砂','细度2.6',1,50,50),"
                 "(9,'M9','碎石','5-25mm',1,0,0)");
        // The third supplier carries an apostrophe and has no contact person, which lets the
        // searches meet a quote and an empty field.
        app.exec("insert into aa_provider(providerid,tablecode,name,linkman) values(1,'GYS001','华通建材','周经理'),"
                 "(2,'GYS002','海螺水泥','吴经理'),(3,'GYS003','O''Neil 建材','')");
        // id, date, supplier, state, lines
        bill(1, day(-400), 1, 0, {{7, 10}, {8, 5}});
        bill(2, day(-40), 2, 0, {{9, 3}});
        bill(3, day(-1), 1, 0, {{8, 2}});
        bill(4, day(0), 1, 0, {{7, 4}, {9, 6}});
        bill(5, day(0), 2, 0, {{7, 1}});
        bill(6, day(0), 3, 0, {{8, 7}});
        // The one voided bill: its 9 of material 9 must stay out of the stock, so that material
        // starts at 3 + 6 = 9 and not 18.
        bill(7, day(0), 2, 2, {{9, 9}});
        // This and the next three updates each mark a single bill, so a search on that field has
        // exactly one right answer.
        app.exec("update pp_purchase set op_name='李开单' where purchaseid=5");
        app.exec("update pp_purchase set fkr_name='张付款' where purchaseid=4");
        app.exec("update pp_purchase set m_remark='急用' where purchaseid=3");
        app.exec("update pp_purchase set zf_name='王五',zfdate='" + day(0) + " 09:00:00' where purchaseid=7");
        // The stock the valid bills make on top of the starting stock.
        app.exec("update aa_goods set curstock=curstock+(select coalesce(sum(d.qty),0) from pp_purchasedetail d join "
                 "pp_purchase p on p.purchaseid=d.purchaseid where p.billstate=0 and d.goodsid=aa_goods.goodsid),"
                 "f_curstock=f_curstock+(select coalesce(sum(d.qty),0) from pp_purchasedetail d join pp_purchase p on "
                 "p.purchaseid=d.purchaseid where p.billstate=0 and d.goodsid=aa_goods.goodsid)");
        // Both values lie above the ids seeded here, which are 1 to 7 for bills and 10 to 70 for
        // lines.
        app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('pp_purchase',100),"
                 "('pp_purchasedetail',1000)");
    }
    void TearDown() override
    {
        ui::setMessageBoxHandler({});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole_;
        CurRights = savedRights_;
        PageSize = savedPageSize_;
    }

    // Inserts a bill and its lines at a fixed price of 100, so the amounts are the quantities
    // times 100. Line ids are id * 10 + n: bill 4 gets 40 and 41, and a bill of more than ten
    // lines would run into the next one's ids.
    void bill(int id, const QString &date, int provider, int state, const std::vector<Line> &lines)
    {
        // The texts are pasted into the SQL, hence the doubled quote. Supplier ids start at 1, so
        // entry 0 is only a filler.
        const QString names[] = {"", "华通建材", "海螺水泥", "O''Neil 建材"};
        const QString linkmen[] = {"", "周经理", "吴经理", ""};
        double qty = 0;
        for (const Line &l : lines)
            qty += l.qty;
        app.exec(QString("insert into pp_purchase(purchaseid,billcode,billdate,billstate,op_name,providerid,cs_name,"
                         "linkman,totalqty,totalamt,printqty,m_remark) values(%1,'RK-%1','%2',%3,'王开单',%4,'%5','%6',"
                         "%7,%8,0,'')")
                     .arg(id)
                     .arg(date)
                     .arg(state)
                     .arg(provider)
                     .arg(names[provider], linkmen[provider])
                     .arg(qty)
                     .arg(qty * 100));
        static const char *const goods[][3] = {{"M7", "P.O42.5水泥", "P.O42.5"}, {"M8", "中砂", "细度2.6"},
                                               {"M9", "碎石", "5-25mm"}};
        int n = 0;
        for (const Line &l : lines) {
            const auto &g = goods[l.goodsId - 7];
            app.exec(QString("insert into pp_purchasedetail(purchasedetailid,purchaseid,goodsid,tablecode,name,"
                             "goodsmodal,unit_name,qty,price,amt) values(%1,%2,%3,'%4','%5','%6','吨',%7,100,%8)")
                         .arg(id * 10 + n++)
                         .arg(id)
                         .arg(l.goodsId)
                         .arg(g[0], g[1], g[2])
                         .arg(l.qty)
                         .arg(l.qty * 100));
        }
    }

    // Keeps the row order, so comparing the result checks the sorting as well as the selection.
    static QVector<int> ids(const db::MemTable &t, const QString &key = QStringLiteral("purchaseid"))
    {
        QVector<int> out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, key).toInt();
        return out;
    }

    // "curstock/f_curstock" of a material, and the same as the lines of the valid bills make it.
    QString stock(int goodsId) const
    {
        return app.scalar("select curstock||'/'||f_curstock from aa_goods where goodsid=" + QString::number(goodsId));
    }
    QString recount(int goodsId) const
    {
        static const double start[] = {100, 50, 0};
        const double sum = app.scalar("select coalesce(sum(d.qty),0) from pp_purchasedetail d join pp_purchase p "
                                      "on p.purchaseid=d.purchaseid where p.billstate=0 and d.goodsid="
                                      + QString::number(goodsId))
                               .toDouble();
        const QString v = QString::number(start[goodsId - 7] + sum, 'f', 1);
        return v + "/" + v;
    }
    void expectStockMatchesRecount(const char *when) const
    {
        for (int g : {7, 8, 9})
            EXPECT_EQ(stock(g), recount(g)) << when << ", material " << g;
    }

private:
    QString savedRole_, savedRights_;
    int savedPageSize_ = 30;
};

} // namespace stockinq
