#pragma once
// Helpers of the save tests: entry-frame-like bills built from in-memory tables through the
// detail-delta collection, and the recount of stock and project totals from the bill rows.
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "kept_sums_check.h"
#include "table_helpers.h"
#include "save/json_pair.h"
#include "save/save_engine.h"
#include "save/save_request.h"

namespace savetest {

using testutil::loadTable;

// The twelve master members in builder order.
inline QJsonObject master(int modal, int billflag, int update, const QString &tb, const QString &fld,
                          const QString &content, const QString &pk, qint64 pkid, const QString &code, int billid,
                          int tables, const QString &check = QString())
{
    QJsonObject r;
    AddJsonPair(r, "modalflag", QString::number(modal));
    AddJsonPair(r, "billflag", QString::number(billflag));
    AddJsonPair(r, "updateflag", QString::number(update));
    AddJsonPair(r, "m_tbname", tb);
    AddJsonPair(r, "m_fldname", fld);
    AddJsonPair(r, "m_content", content);
    AddJsonPair(r, "m_pkname", pk);
    r.insert("m_pkid", static_cast<double>(pkid));
    AddJsonPair(r, "m_billcodde", code);
    AddJsonPair(r, "m_billid", QString::number(billid));
    AddJsonPair(r, "d_tbcnt", QString::number(tables));
    AddJsonPair(r, "m_checkfld", check);
    return r;
}

inline void appendLine(db::MemTable &t, qint64 goodsid, double qty, double fqty = -1)
{
    t.append();
    t.setFieldValue("goodsid", goodsid);
    t.setFieldValue("qty", qty);
    if (t.hasField("f_qty"))
        t.setFieldValue("f_qty", fqty < 0 ? qty : fqty);
    t.post();
}

// A delivery note as its entry frame holds it: header columns and the two line tables.
struct Note
{
    qint64 key = 0;
    db::MemTable products{"ss_saledetail"}, materials{"ss_goodsdetail"};

    explicit Note(qint64 k = 0) { reload(k); }
    void reload(qint64 k)
    {
        key = k;
        loadTable(products, "select * from ss_saledetail where saleid=" + QString::number(k));
        loadTable(materials, "select * from ss_goodsdetail where saleid=" + QString::number(k));
    }
    // updateflag 1 with `header` as insert lists, 2 with `header.first` as SET list, 0 without.
    // `boundLines`: new lines travel bound beside the request, as the entry and import send them.
    // `proposed`: the code is the entry window's untouched proposal.
    QJsonObject save(int updateflag, const std::pair<QString, QString> &header = {}, const QString &code = QString(),
                     bool boundLines = false, bool proposed = false)
    {
        QJsonObject r = master(1, 0, updateflag, "ss_sale", header.first, header.second, "saleid", key, code, 4, 2);
        if (proposed)
            MarkCodeProposed(r);
        BoundDetailRows bound;
        AddDetailDelta(products, r, 0, "ss_saledetail", "saledetailid", boundLines ? &bound : nullptr);
        AddDetailDelta(materials, r, 1, "ss_goodsdetail", "goodsdetailid", boundLines ? &bound : nullptr);
        const QJsonObject reply = ExecuteSaveRequest(r, boundLines ? &bound : nullptr);
        ResetDetailDelta();
        if (reply.value("msg").toString().isEmpty() && updateflag == 1)
            key = static_cast<qint64>(reply.value("m_pkid").toDouble());
        if (reply.value("msg").toString().isEmpty())
            reload(key);
        return reply;
    }
};

struct StockIn
{
    qint64 key = 0;
    db::MemTable lines{"pp_purchasedetail"};
    explicit StockIn(qint64 k = 0) { reload(k); }
    void reload(qint64 k)
    {
        key = k;
        loadTable(lines, "select * from pp_purchasedetail where purchaseid=" + QString::number(k));
    }
    QJsonObject save(int updateflag, const std::pair<QString, QString> &header = {}, const QString &code = QString(),
                     bool proposed = false)
    {
        QJsonObject r = master(1, 1, updateflag, "pp_purchase", header.first, header.second, "purchaseid", key, code, 6, 1);
        if (proposed)
            MarkCodeProposed(r);
        AddDetailDelta(lines, r, 0, "pp_purchasedetail", "purchasedetailid");
        const QJsonObject reply = ExecuteSaveRequest(r);
        ResetDetailDelta();
        if (reply.value("msg").toString().isEmpty() && updateflag == 1)
            key = static_cast<qint64>(reply.value("m_pkid").toDouble());
        if (reply.value("msg").toString().isEmpty())
            reload(key);
        return reply;
    }
};

// Insert lists of a note header for a project (key or 0 with a typed name) and a volume.
inline std::pair<QString, QString> noteHeader(qint64 companyid, const QString &khName, double volume)
{
    return {"billdate,companyid,kh_name,c_g_qty,totalqty,op_name",
            "'2024-05-15'," + QString::number(companyid) + ",'" + SqlQuote(khName) + "'," + QString::number(volume) + ","
                + QString::number(volume) + ",'" + SqlQuote(CurUserName) + "'"};
}

// Every product's stock and every project's totals against a recount from the valid bills
// (all products start at stock 0), and no line without its bill.
inline void expectConsistent(db::Connection &c)
{
    const db::ResultSet stock = c.query(
        "select g.goodsid,g.curstock,g.f_curstock,"
        "ifnull((select sum(d.qty) from pp_purchasedetail d join pp_purchase b on b.purchaseid=d.purchaseid "
        "where b.billstate=0 and d.goodsid=g.goodsid),0)-ifnull((select sum(d.qty) from ss_goodsdetail d join ss_sale b "
        "on b.saleid=d.saleid where b.billstate=0 and d.goodsid=g.goodsid),0),"
        "ifnull((select sum(d.qty) from pp_purchasedetail d join pp_purchase b on b.purchaseid=d.purchaseid "
        "where b.billstate=0 and d.goodsid=g.goodsid),0)-ifnull((select sum(d.f_qty) from ss_goodsdetail d join ss_sale b "
        "on b.saleid=d.saleid where b.billstate=0 and d.goodsid=g.goodsid),0) from aa_goods g");
    for (const db::Row &r : stock.rows) {
        EXPECT_NEAR(r[1].toDouble(), r[3].toDouble(), 1e-6) << "curstock of goods " << r[0].toLongLong();
        EXPECT_NEAR(r[2].toDouble(), r[4].toDouble(), 1e-6) << "f_curstock of goods " << r[0].toLongLong();
    }
    const db::ResultSet totals = c.query(
        "select p.companyid,p.t_g_qty,p.t_c_qty,(select ifnull(sum(c_g_qty),0) from ss_sale s where s.companyid="
        "p.companyid and s.billstate=0),(select count(*) from ss_sale s where s.companyid=p.companyid and s.billstate=0) "
        "from aa_company p");
    for (const db::Row &r : totals.rows) {
        EXPECT_NEAR(r[1].toDouble(), r[3].toDouble(), 1e-6) << "t_g_qty of project " << r[0].toLongLong();
        EXPECT_EQ(r[2].toLongLong(), r[4].toLongLong()) << "t_c_qty of project " << r[0].toLongLong();
    }
    // The trigger-kept sums equal the bills they are summed from, to the millionth.
    EXPECT_EQ(KeptSumsMismatch(c), QString());
    EXPECT_EQ(c.scalar("select count(*) from ss_goodsdetail d where not exists(select 1 from ss_sale s where "
                       "s.saleid=d.saleid)").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from ss_saledetail d where not exists(select 1 from ss_sale s where "
                       "s.saleid=d.saleid)").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from pp_purchasedetail d where not exists(select 1 from pp_purchase s where "
                       "s.purchaseid=d.purchaseid)").toInt(), 0);
}

} // namespace savetest
