#pragma once
// The stock-in save tests' fixture: a data file with three materials and a supplier, and the
// line table of a new bill as the entry frame holds it.
#include <QJsonArray>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "table_helpers.h"
#include "save/save_request.h"
#include "stockin/logic/purchase_save.h"
#include "test_env.h"

namespace purchasetest {

using testutil::loadTable;

class PurchaseSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureDeltaLists();
        CurUserName = QStringLiteral("张三");
        AmtMinus = false;
        PointAmt = 2;
        app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag,curstock,f_curstock) values"
                 "(7,'M7','水泥',1,10,10),(8,'M8','中砂',1,0,0),(9,'M9','碎石',1,5,5)");
        app.exec("insert into aa_provider(providerid,tablecode,name) values(3,'GYS003','华通建材')");
        loadTable(lines, "select * from pp_purchasedetail where purchaseid=0");
        lines.setBeforePost(PurchaseLineBeforePost);
    }
    void TearDown() override { PurchaseHeaderTextsBuilt = nullptr; }

    void addLine(qint64 goodsId, const QVariant &qty, const QVariant &price)
    {
        lines.append();
        lines.setFieldValue("goodsid", goodsId);
        lines.setFieldValue("tablecode", "M" + QString::number(goodsId));
        lines.setFieldValue("qty", qty);
        lines.setFieldValue("price", price);
        lines.post();
    }
    PurchaseSaveInput newBill()
    {
        PurchaseSaveInput in;
        in.bill.billDate = QDate(2024, 5, 15);
        in.bill.providerId = 3;
        in.bill.csName = QStringLiteral("华通建材");
        in.bill.fkrName = QStringLiteral("李四");
        const PurchaseTotals t = PurchaseLineTotals(lines);
        in.totalQty = t.qty;
        in.totalAmt = t.amt;
        return in;
    }
    // The stored bill `id` opened again as the entry frame reads it: its header in `master` on
    // its row, its lines in `stored` (in key order when `ordered`), with the line rule unless
    // `bare`.
    void reopen(int id, db::MemTable &stored, bool ordered, bool bare = false)
    {
        loadTable(master, "select * from pp_purchase where purchaseid=" + QString::number(id));
        master.first();
        loadTable(stored, "select * from pp_purchasedetail where purchaseid=" + QString::number(id)
                              + (ordered ? " order by purchasedetailid" : ""));
        if (!bare)
            stored.setBeforePost(PurchaseLineBeforePost);
    }
    QString stock(int goodsId) const
    {
        return app.scalar("select curstock||'/'||f_curstock from aa_goods where goodsid=" + QString::number(goodsId));
    }
    // Stock as the lines of the valid bills make it, on top of the starting stock.
    QString recount(int goodsId, double start) const
    {
        const double sum = app.scalar("select coalesce(sum(d.qty),0) from pp_purchasedetail d join pp_purchase p "
                                      "on p.purchaseid=d.purchaseid where p.billstate=0 and d.goodsid="
                                      + QString::number(goodsId))
                               .toDouble();
        return QString::number(start + sum, 'f', 1) + "/" + QString::number(start + sum, 'f', 1);
    }

    TestAppDir app;
    db::MemTable master{"FDM_Master1"}, lines{"FDM_Detail1"};
};

} // namespace purchasetest
