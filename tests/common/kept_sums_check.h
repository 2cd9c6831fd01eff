#pragma once
// Whether the trigger-kept sums of a data file equal the bills they are summed from, to the
// millionth: the monthly stock sums, and the project sums of whichever kind the file keeps.
#include <QString>

#include "platform/db/connection.h"

// "" when they agree, else which sums differ.
inline QString KeptSumsMismatch(db::Connection &c)
{
    const QString micro = QStringLiteral("cast(round(ifnull(%1,0)*1000000) as integer)");
    // Rows of `a` not in `b` and of `b` not in `a`.
    auto differing = [&](const QString &a, const QString &b) {
        return c.scalar("select (select count(*) from (" + a + " except " + b + "))+(select count(*) from (" + b
                        + " except " + a + "))").toInt();
    };
    QString out;
    const QString months =
        "select goodsid,month,sum(iq),sum(ia),sum(oq),sum(oa),sum(ofq),sum(ofa) from ("
        "select l.goodsid,substr(b.billdate,1,7) as month," + micro.arg("l.qty") + " as iq," + micro.arg("l.amt")
        + " as ia,0 as oq,0 as oa,0 as ofq,0 as ofa from pp_purchasedetail l join pp_purchase b on b.purchaseid=l.purchaseid "
          "where b.billstate=0 and b.billdate is not null and l.goodsid is not null union all "
          "select l.goodsid,substr(b.billdate,1,7),0,0," + micro.arg("l.qty") + "," + micro.arg("l.amt") + ","
        + micro.arg("l.f_qty") + "," + micro.arg("l.f_amt") + " from ss_goodsdetail l join ss_sale b on b.saleid=l.saleid "
          "where b.billstate=0 and b.billdate is not null and l.goodsid is not null) group by 1,2 "
          "having sum(iq)<>0 or sum(ia)<>0 or sum(oq)<>0 or sum(oa)<>0 or sum(ofq)<>0 or sum(ofa)<>0";
    const QString kept = "select goodsid,month,in_qty,in_amt,out_qty,out_amt,out_fqty,out_famt from ss_stockmonths "
                         "where in_qty<>0 or in_amt<>0 or out_qty<>0 or out_amt<>0 or out_fqty<>0 or out_famt<>0";
    if (const int n = differing(months, kept))
        out += QStringLiteral("monthly stock sums: %1 rows differ; ").arg(n);
    // By stretch of keys at both widths, or one row per project.
    const bool stretches = c.hasTable("ss_projectstretches");
    if (!stretches && !c.hasTable("ss_projecttotals"))
        return out + QStringLiteral("no project sums kept");
    const QString projects =
        stretches ? "select s.companyid,w.shift,s.saleid>>w.shift,sum(" + micro.arg("s.c_g_qty")
                        + "),count(*) from ss_sale s,(select 10 as shift union all select 16) w where s.billstate=0 and "
                          "s.companyid is not null group by 1,2,3"
                  : "select companyid,sum(" + micro.arg("c_g_qty")
                        + "),count(*) from ss_sale where billstate=0 and companyid is not null group by 1";
    const QString keptProjects = stretches ? "select companyid,shift,stretch,qty_micro,trips from ss_projectstretches "
                                             "where qty_micro<>0 or trips<>0"
                                           : "select companyid,qty_micro,trips from ss_projecttotals where qty_micro<>0 or "
                                             "trips<>0";
    if (const int n = differing(projects, keptProjects))
        out += QStringLiteral("project sums: %1 rows differ").arg(n);
    return out;
}
