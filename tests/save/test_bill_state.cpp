/*
 * Checks voiding, un-voiding and deleting of delivery notes and stock-in bills, and what each does
 * to stock, project totals and the log. One test walks a single bill of each kind through the
 * changes and the refused ones. The other mixes 150 random saves, edits and state changes, then
 * compares the kept totals with a recount from the bill rows. Both rely on products and projects
 * starting at zero.
 */
#include <gtest/gtest.h>
#include <random>

#include "save/bill_state.h"
#include "save_fixture.h"
#include "test_env.h"

using namespace savetest;

namespace {

class BillState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureDeltaLists();
        CurUserName = QStringLiteral("李四");
        SyncCustomerData = false;
        app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag) values(1,'M1','水泥',1),(2,'M2','中砂',1),"
                 "(3,'M3','碎石',1),(4,'M4','外加剂',1)");
        app.exec("insert into aa_company(companyid,tablecode,name) values(1,'GC0001','城北一期'),(2,'GC0002','城南二期')");
        // The counters stand above the fixture's keys, so products and projects created by typed
        // names get keys of their own.
        app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_goods',10),('aa_company',10)");
    }
    QString s(const QString &sql) const { return app.scalar(sql); }
    TestAppDir app;
};

TEST_F(BillState, VoidUnvoidDeleteWithChecksStockTotalsAndLog)
{
    Note n;
    // Quantity and f_qty differ on purpose: they feed curstock and f_curstock separately, so a
    // mix-up of the two would show as 1.2 against 1.5.
    appendLine(n.materials, 1, 1.2, 1.5);
    ASSERT_EQ(n.save(1, noteHeader(1, "城北一期", 8)).value("msg").toString(), "");
    const QString k = QString::number(n.key);
    StockIn b;
    appendLine(b.lines, 2, 10);
    ASSERT_EQ(b.save(1, {"billdate,cs_name", "'2024-05-15','石料厂'"}).value("msg").toString(), "");
    const QString bk = QString::number(b.key);

    // The arguments are the bill kind (0 note, 1 stock-in), the operation (0 void, 1 un-void, 2
    // delete) and the key. An empty reply means the change was made; otherwise it is the refusal
    // message.
    EXPECT_EQ(ChangeBillState(0, 0, n.key), "");
    EXPECT_EQ(s("select billstate||'|'||zf_name||'|'||(zfdate is not null) from ss_sale where saleid=" + k), "2|李四|1");
    // Voiding gives back what the note took: stock goes from -1.2/-1.5 to zero, and the project
    // loses the volume 8 and its one note.
    EXPECT_EQ(s("select curstock||'/'||f_curstock from aa_goods where goodsid=1"), "0.0/0.0");
    EXPECT_EQ(s("select t_g_qty||'/'||t_c_qty from aa_company where companyid=1"), "0.0/0");
    EXPECT_EQ(s("select opcontent||'|'||logflag||'|'||billid from xt_log order by logid desc limit 1"),
              "【作废】单据|0|" + k);

    struct Refusal { int kind, op; qint64 key; const char *msg; };
    const Refusal refusals[] = {
        {0, 0, n.key, "单据状态已改变或已删除！"}, // voided twice
        {0, 2, n.key, "单据已作废或已删除！"},     // deleting a voided note
        {1, 1, b.key, "单据状态已改变或已删除！"}, // un-voiding a valid bill
        {0, 0, 9999, "单据状态已改变或已删除！"},  // no such bill
    };
    // The log count is taken before the refused calls, since a refusal must not leave a log row.
    const QString logs = s("select count(*) from xt_log");
    for (const Refusal &r : refusals)
        EXPECT_EQ(ChangeBillState(r.kind, r.op, r.key), QString::fromUtf8(r.msg));
    EXPECT_EQ(s("select count(*) from xt_log"), logs);

    EXPECT_EQ(ChangeBillState(1, 0, b.key), "");
    // A voided stock-in bill cannot be deleted either, but the message differs from the one for a
    // voided note.
    EXPECT_EQ(ChangeBillState(1, 2, b.key), "单据状态已改变或已删除！");
    // Read alone the number arrives as 0; joined with || in SQL, as in the checks above, a real
    // value is rendered as 0.0.
    EXPECT_EQ(s("select curstock from aa_goods where goodsid=2"), "0");
    EXPECT_EQ(ChangeBillState(1, 1, b.key), "");
    // Un-voiding clears both traces of the voiding: the name becomes empty and the date null.
    EXPECT_EQ(s("select billstate||'|'||zf_name||'|'||ifnull(zfdate,'null') from pp_purchase where purchaseid=" + bk),
              "0||null");
    EXPECT_EQ(s("select curstock from aa_goods where goodsid=2"), "10");
    EXPECT_EQ(s("select opcontent||'|'||logflag from xt_log order by logid desc limit 1"), "【反作废】入库单|1");

    // Un-voiding applies the note again, so stock returns to -1.2/-1.5 and the project to 8 and
    // one note. The delete that follows then has to take back exactly that.
    EXPECT_EQ(ChangeBillState(0, 1, n.key), "");
    EXPECT_EQ(s("select curstock||'/'||f_curstock from aa_goods where goodsid=1"), "-1.2/-1.5");
    EXPECT_EQ(s("select t_g_qty||'/'||t_c_qty from aa_company where companyid=1"), "8.0/1");
    EXPECT_EQ(ChangeBillState(0, 2, n.key), "");
    // Two counts joined as text: 00 means no note and no material line is left.
    EXPECT_EQ(s("select (select count(*) from ss_sale)||(select count(*) from ss_goodsdetail)"), "00");
    EXPECT_EQ(s("select curstock from aa_goods where goodsid=1"), "0");
    EXPECT_EQ(s("select t_c_qty from aa_company where companyid=1"), "0");
    EXPECT_EQ(s("select opcontent||'|'||billid from xt_log order by logid desc limit 1"), "【删除】单据|" + k);
}

// A long random sequence of saves, edits, voids, un-voids and deletes of both bill kinds; stock
// and project totals must equal a recount from the bill rows afterwards.
TEST_F(BillState, RandomSequenceMatchesRecount)
{
    // The seed is fixed, so a failing step reported by the trace can be reached again by a rerun
    // of the same build.
    std::mt19937 rng(4711);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Hundredths from 0.01 (pick gives 0) to 4.00 (pick gives 399), never zero.
    auto qty = [&] { return (1 + pick(400)) / 100.0; };
    // Keys stay in these lists after their bill is deleted, so later steps also meet bills that no
    // longer exist.
    std::vector<qint64> notes, bills;
    const QStringList names = {"城北一期", "城南二期", "新区三期", "河西四期"};
    for (int step = 0; step < 150; ++step) {
        SCOPED_TRACE(step);
        // Of nine equally likely values, two create a note, one a stock-in bill, two edit a note,
        // one edits a stock-in bill and the remaining three change a state.
        switch (pick(9)) {
        case 0: case 1: { // new note, picked or typed project
            Note n;
            const int p = pick(4);
            for (int i = 0, m = 1 + pick(3); i < m; ++i)
                appendLine(n.materials, 1 + pick(4), qty(), qty());
            // p of 0 or 1 picks project 1 or 2 by key; 2 or 3 sends key 0 with a name the fixture
            // lacks, so the first such save has to create the project.
            ASSERT_EQ(n.save(1, noteHeader(p < 2 ? p + 1 : 0, names[p], qty() * 3)).value("msg").toString(), "");
            notes.push_back(n.key);
            break;
        }
        case 2: { // new stock-in bill
            StockIn b;
            for (int i = 0, m = 1 + pick(3); i < m; ++i)
                appendLine(b.lines, 1 + pick(4), qty() * 10);
            ASSERT_EQ(b.save(1, {"billdate,cs_name", "'2024-05-15','石料厂'"}).value("msg").toString(), "");
            bills.push_back(b.key);
            break;
        }
        case 3: case 4: { // edit a note: header (volume, project), lines edited, deleted, added
            if (notes.empty())
                break;
            Note n(notes[pick(static_cast<int>(notes.size()))]);
            const QString state = s("select billstate from ss_sale where saleid=" + QString::number(n.key));
            // A deleted note yields no row and so no "0", which makes this one test cover voided
            // and deleted notes alike.
            if (state != "0")
                break; // the entry frame does not save voided or deleted notes
            // Earlier edits may have removed the last material line, so there may be nothing to
            // pick.
            if (n.materials.rowCount() > 0) {
                n.materials.setCurrentRow(pick(n.materials.rowCount()));
                if (pick(2)) {
                    n.materials.setFieldValue("qty", qty());
                    // Changing the product as well as the quantity means the old product must get
                    // its amount back and the new one be charged.
                    n.materials.setFieldValue("goodsid", 1 + pick(4));
                    n.materials.post();
                } else {
                    n.materials.deleteCurrent();
                }
            }
            if (pick(2))
                appendLine(n.materials, 1 + pick(4), qty());
            const int p = pick(3);
            // p of 0 moves the note to a typed project, 1 or 2 to the picked one. Volume and
            // project can change together, so the old project has to lose the old volume and the
            // new one gain the new volume.
            const QString set = "c_g_qty=" + QString::number(qty() * 4) +
                                (p == 0 ? QString(",companyid=0,kh_name='河西四期'")
                                        : ",companyid=" + QString::number(p) + ",kh_name='" + names[p - 1] + "'");
            ASSERT_EQ(n.save(pick(2) ? 2 : 0, {"", set}).value("msg").toString(), "");
            break;
        }
        case 5: { // edit a stock-in bill
            if (bills.empty())
                break;
            StockIn b(bills[pick(static_cast<int>(bills.size()))]);
            if (s("select billstate from pp_purchase where purchaseid=" + QString::number(b.key)) != "0")
                break;
            if (b.lines.rowCount() > 0) {
                b.lines.setCurrentRow(pick(b.lines.rowCount()));
                if (pick(2)) {
                    b.lines.setFieldValue("qty", qty() * 10);
                    b.lines.post();
                } else {
                    b.lines.deleteCurrent();
                }
            }
            // A line is added on each edit, so the bill keeps at least one even when its only line
            // was just deleted.
            appendLine(b.lines, 1 + pick(4), qty());
            ASSERT_EQ(b.save(0).value("msg").toString(), "");
            break;
        }
        default: { // a state change on any bill, allowed or not
            const bool sale = pick(3) > 0;
            std::vector<qint64> &keys = sale ? notes : bills;
            if (keys.empty())
                break;
            // The reply is ignored because many of these calls are refused, such as voiding twice;
            // the final recount shows whether a refused call touched any total.
            ChangeBillState(sale ? 0 : 1, pick(3), keys[pick(static_cast<int>(keys.size()))]);
            break;
        }
        }
    }
    db::Connection c(DbConnDefName);
    expectConsistent(c);
    // Guards against an empty success: the run must have left voided notes and created projects,
    // or the recount would not have covered those paths.
    EXPECT_GT(c.scalar("select count(*) from ss_sale where billstate=2").toInt(), 0);
    EXPECT_GT(c.scalar("select count(*) from aa_company where remark='[系统自动新增]'").toInt(), 0);
}

} // namespace
