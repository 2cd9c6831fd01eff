#include "kept_sums_build.h"

#include <QRegularExpression>

#include "platform/db/connection.h"

namespace {

struct KeptSumsScript
{
    const char *table;
    const char *sql;
};

// The shipped scripts of the data file's kept sums (data/datacfg.d), without BEGIN and COMMIT.
const KeptSumsScript kScripts[] = {
#include "kept_sums.inc"
};

} // namespace

QStringList BuildMissingKeptSums(db::Connection &conn)
{
    QStringList built;
    static const QRegularExpression trigger(QStringLiteral("CREATE\\s+TRIGGER\\s+(\\w+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const KeptSumsScript &s : kScripts) {
        const QString table = QString::fromLatin1(s.table);
        if (conn.hasTable(table))
            continue;
        const QString sql = QString::fromUtf8(s.sql);
        // A trigger left without its table would fail every save of a bill: it is made afresh.
        for (auto it = trigger.globalMatch(sql); it.hasNext();)
            conn.exec("drop trigger if exists " + it.next().captured(1));
        if (table == QLatin1String("ss_projectstretches"))
            conn.exec(QStringLiteral("drop trigger if exists trg_ss_sale_totals_insert;"
                                     "drop trigger if exists trg_ss_sale_totals_delete;"
                                     "drop trigger if exists trg_ss_sale_totals_update;"
                                     "drop table if exists ss_projecttotals"));
        conn.exec(sql);
        built << table;
    }
    return built;
}
