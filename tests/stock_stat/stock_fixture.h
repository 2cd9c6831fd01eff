/*
 * Gives each test a fresh program folder with a small seeded catalogue, and two ways to add
 * movements: purchase() runs a bill through the real save, while note() inserts the delivery rows
 * with plain SQL. Both also append to moves, and voidPurchase() changes the stored bill and the
 * remembered lines together, so the database and the list must be changed in step. Tests then
 * compare query results with sums over moves. SetUp() fills globals that the saves and windows
 * read, and TearDown() releases or resets several of them.
 */
#pragma once
// A program folder with materials, stock-in bills saved by the stock-in save and delivery notes
// with material lines, over three months; every movement is also kept in memory so the tests
// recount the figures without SQL.
#include <QDate>
#include <gtest/gtest.h>
#include <vector>

#include "core/data_module.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "platform/ui/message_box.h"
#include "save/bill_state.h"
#include "save/save_request.h"
#include "stockin/logic/purchase_save.h"
#include "table_helpers.h"
#include "test_env.h"

namespace stockfx {

// One line of a stock-in bill (in) or of a delivery note's materials (out).
struct Move
{
    int goodsId;
    QString date; // the bill's date as stored
    bool in;
    bool valid;   // not voided
    // A stock-in line repeats qty and amt in fqty and famt; the two pairs can differ for a
    // delivery note.
    double qty, amt, fqty, famt;
    QString supplier, salesman, department, code, name;
    // Stock-in bills and notes are numbered separately, so an id identifies a bill together with
    // in.
    int billId;
};

struct Line
{
    int goodsId;
    double qty, price;
};

class StockTest : public ::testing::Test
{
protected:
    TestAppDir app;
    std::vector<Move> moves;
    QString savedRole_;
    // Raised before use, so the first note and the first material line get key 1.
    int noteId_ = 0, noteLineId_ = 0;

    void SetUp() override
    {
        EnsureDeltaLists();
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedRole_ = CurUserRole;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        AmtMinus = false;
        PointAmt = 2;
        // Answers true to each message without showing it, so no test stops at a dialog.
        ui::setMessageBoxHandler([](ui::MessageKind, QWidget *, const QString &, const QString &) { return true; });
        app.exec("insert into aa_goodstype(goodstypeid,levelcode,name) values(1,'01','胶凝材料'),(2,'02','骨料')");
        // Goods 4 has goodsflag 0 and counts as a product, not a material. Goods 5 has type 0,
        // which matches no row in aa_goodstype, and the remark of goods 3 holds a quote.
        app.exec("insert into aa_goods(goodsid,tablecode,name,namecode,goodsflag,goodstypeid,unit_name,goodsmodal,"
                 "remark) values"
                 "(1,'M01','水泥','SN',1,1,'吨','P.O42.5',''),(2,'M02','碎石','SS',1,2,'吨','5-25',''),"
                 "(3,'M03','粉煤灰','FMH',1,1,'吨','II级','O''Neil 供'),(4,'C30','C30混凝土','C30',0,0,'方','',''),"
                 "(5,'M05','减水剂','JSJ',1,0,'kg','','')");
        app.exec("insert into aa_provider(providerid,tablecode,name,e_mail) values"
                 "(1,'G1','华通建材','ht@example.com'),(2,'G2','O''Neil 石场','on@example.com')");
    }
    // The handler and Clt_DM1 are globals, so they are cleared here before the next test's SetUp()
    // sets them again.
    void TearDown() override
    {
        ui::setMessageBoxHandler({});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole_;
    }

    // A stock-in bill through the stock-in save; its lines are remembered.
    int purchase(const QDate &date, int provider, const std::vector<Line> &lines, const QString &salesman = "赵一",
                 const QString &department = "采购部")
    {
        db::MemTable master{"FDM_Master1"}, detail{"FDM_Detail1"};
        {
            db::Connection c(DbConnDefName);
            // Asks for key 0 to get the columns without rows: the loop after the save pairs row i
            // with lines[i], so no row may be there beforehand.
            detail.load(c.query("select * from pp_purchasedetail where purchaseid=0"));
        }
        // Must be set before the first post. No amount is written below; it is read back from the
        // row afterwards.
        detail.setBeforePost(PurchaseLineBeforePost);
        for (const Line &l : lines) {
            detail.append();
            detail.setFieldValue("goodsid", l.goodsId);
            detail.setFieldValue("tablecode", app.scalar(QString("select tablecode from aa_goods where goodsid=%1").arg(l.goodsId)));
            detail.setFieldValue("name", app.scalar(QString("select name from aa_goods where goodsid=%1").arg(l.goodsId)));
            detail.setFieldValue("qty", l.qty);
            detail.setFieldValue("price", l.price);
            detail.post();
        }
        PurchaseSaveInput in;
        in.bill.billDate = date;
        in.bill.providerId = provider;
        in.bill.csName = provider == 1 ? QStringLiteral("华通建材") : QStringLiteral("O'Neil 石场");
        in.bill.ywyName = salesman;
        in.bill.departmentName = department;
        in.bill.fkrName = QStringLiteral("李四");
        // Taken after the lines are posted, since it adds up the rows of detail.
        const PurchaseTotals t = PurchaseLineTotals(detail);
        in.totalQty = t.qty;
        in.totalAmt = t.amt;
        int id = 0;
        const QString r = BuildPurchaseSaveRequest(in, master, detail, &id);
        // An empty text means success. EXPECT is used because a gtest ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_EQ(r, "");
        for (int i = 0; i < detail.rowCount(); ++i) {
            const Line &l = lines[size_t(i)];
            Move m{l.goodsId, date.toString("yyyy-MM-dd"), true, true, l.qty, detail.value(i, "amt").toDouble(), l.qty,
                   detail.value(i, "amt").toDouble(), in.bill.csName, salesman, department,
                   detail.value(i, "tablecode").toString(), detail.value(i, "name").toString(), id};
            moves.push_back(m);
        }
        return id;
    }
    void voidPurchase(int id)
    {
        // The first argument 1 selects stock-in bills. On failure this returns before moves is
        // touched, so the remembered lines stay valid like the stored bill.
        ASSERT_EQ(ChangeBillState(1, BillVoid, id), "");
        for (Move &m : moves)
            if (m.in && m.billId == id)
                m.valid = false;
    }
    // A delivery note with its material lines (qty, amount, actual qty, actual amount).
    void note(const QString &date, int state, const std::vector<std::array<double, 5>> &lines)
    {
        const int id = ++noteId_;
        // State 0 is a valid note; another state is remembered below as not valid.
        app.exec(QString("insert into ss_sale(saleid,billcode,billdate,billstate) values(%1,'SH%1','%2',%3)")
                     .arg(id).arg(date).arg(state));
        for (const auto &l : lines) {
            // l[0] is the material's key, held as a double beside the four figures and cast back
            // here.
            app.exec(QString("insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,qty,amt,f_qty,f_amt) "
                             "values(%1,%2,%3,%4,%5,%6,%7)")
                         .arg(++noteLineId_).arg(id).arg(int(l[0])).arg(l[1]).arg(l[2]).arg(l[3]).arg(l[4]));
            moves.push_back({int(l[0]), date, false, state == 0, l[1], l[2], l[3], l[4], {}, {}, {}, {}, {}, id});
        }
    }
};

} // namespace stockfx
