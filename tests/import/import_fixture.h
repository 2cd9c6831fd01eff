#pragma once
// Helpers of the import tests: a sheet built from a header and rows, the mapping the wizard's
// automatic match makes of it, and a run of the import over it.
#include <QStringList>
#include <QVector>
#include <ostream>

#include "core/globals.h"
#include "import/import_cells.h"
#include "import/import_fields.h"
#include "import/import_run.h"
#include "test_env.h"

// Readable failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(" | ").toStdString() << ']'; }

namespace importtest {

inline imp::ImportMapping autoMapping(int kind, const QStringList &header)
{
    imp::ImportMapping m;
    m.kind = kind;
    const QStringList cols = imp::SheetColumnNames(header);
    for (const QString &c : imp::ImportCaptions(kind))
        m.columns << imp::AutoMatchColumn(c, cols);
    return m;
}

inline imp::ImportOutcome run(int kind, const QStringList &header, const QVector<QStringList> &rows)
{
    return imp::ImportRows(autoMapping(kind, header), rows);
}

// The materials 水泥 and 砂, the product C30 and the mix-ratio template "C30配比" (0.3 cement and
// 0.7 sand per m³) that the note sheets name.
inline void addC30Template(TestAppDir &app)
{
    app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag,costprice) values(1,'M1','水泥',1,0),"
             "(2,'M2','砂',1,0),(3,'CP3','C30',0,210)");
    app.exec("insert into aa_matchno(matchnoid,name) values(5,'C30配比')");
    app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,goodsid,tablecode,name,unit_name,qty,price) "
             "values(1,5,1,'M1','水泥','吨',0.3,400),(2,5,2,'M2','砂','吨',0.7,60)");
    app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_goods',10),('aa_matchno',10),"
             "('aa_matchnodetail',10)");
}

} // namespace importtest
