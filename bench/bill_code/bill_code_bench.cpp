// New delivery-note codes of one day (the shipped rule: SH-yyyymmdd-0001), each followed by the
// insert of its note as an import does, at 1,000 codes of that day and at 20,000 (the serial
// past its four-digit width), beside the bare point lookup of one code by the bill-code index in
// a process that links only SQLite (the anchor, same run, same file).
//   bill_code_bench [--dir FOLDER] [--codes N]   (N codes timed per stage, default 500)
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <cstdio>

#include "bench_util.h"
#include "core/bill_code.h"
#include "core/startup.h"
#include "platform/db/connection.h"

namespace {

const QString kPrefix = QStringLiteral("SH-20261215-");

QString codeOf(int serial) { return kPrefix + (serial < 10000 ? QString::asprintf("%04d", serial) : QString::number(serial)); }

void addNote(db::Connection &c, qint64 id, const QString &code)
{
    c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate) values(?1,?2,'2026-12-15')"), {id, code});
}

// Per lookup, in ms: 1,000 point lookups of stored codes of the day in one statement.
double bareLookupMs(int stored)
{
    const int lookups = 1000;
    const bench::AnchorResult r = bench::Anchor::data().run(
        QString("with recursive s(i) as (select 1 union all select i+1 from s where i<%1) select count(*) from s "
                "where exists(select 1 from ss_sale where billcode='%2'||printf('%04d',1+i*7%%3))")
            .arg(lookups)
            .arg(kPrefix)
            .arg(stored));
    if (r.first.toInt() != lookups) {
        std::fprintf(stderr, "the anchor found %s of %d codes\n", qPrintable(r.first), lookups);
        std::exit(1);
    }
    return r.ms / lookups;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "bench-billcode", "--codes", 500, 10);
    bench::PrepareBenchFolder(opt.dir, true, [](const QString &) {});
    InitConnectionPool();
    const int runs = int(opt.count);
    const QDate day(2026, 12, 15);
    db::Connection conn(DbConnDefName);
    int stored = 0;
    for (const int stage : {1000, 20000}) {
        {
            db::Transaction tx(conn);
            while (stored < stage) {
                ++stored;
                addNote(conn, 100000 + stored, codeOf(stored));
            }
            tx.commit();
        }
        std::vector<double> lookups;
        for (int i = 0; i < 5; ++i)
            lookups.push_back(bareLookupMs(stored));
        const double lookup = bench::median(lookups);
        std::vector<double> make, withInsert;
        {
            // One transaction for the timed codes, so that the figures are the codes' and not the syncs'.
            db::Transaction tx(conn);
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer t;
                t.start();
                const QString code = MakeBillCode(4, conn, day);
                make.push_back(t.nsecsElapsed() / 1e6);
                if (code != codeOf(stored + 1)) {
                    std::fprintf(stderr, "code %s, expected %s\n", qPrintable(code), qPrintable(codeOf(stored + 1)));
                    return 1;
                }
                ++stored;
                addNote(conn, 100000 + stored, code);
                withInsert.push_back(t.nsecsElapsed() / 1e6);
            }
            tx.commit();
        }
        const bench::Timing m = bench::TimingOf(make), w = bench::TimingOf(withInsert);
        std::printf("%d codes of the day stored, %d new codes:\n", stage, runs);
        std::printf("  MakeBillCode               median %8.4f ms (min %8.4f, max %8.4f) = %5.1f bare lookups\n", m.median,
                    m.min, m.max, m.median / lookup);
        std::printf("  code and its note's insert median %8.4f ms = %.0f notes/s\n", w.median, 1000 / w.median);
        std::printf("  bare point lookup of a code (anchor, median of 5 x 1,000) %8.4f ms\n\n", lookup);
    }
    return 0;
}
