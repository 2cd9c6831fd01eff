// Benchmark of the master-data lists at plant scale: builds (once) a copy of the main data file
// holding 100,000 projects filed under a three-level category tree, then times the project
// list's loads as the window runs them (first page with its count, pages of a category subtree)
// beside the bare count of the same rows in the same run.
//   master_bench [--rebuild] [--dir FOLDER]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <vector>

#include "bench_util.h"
#include "core/conn_pool.h"
#include "core/families/family_logic.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/startup.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"

namespace {

using bench::Timing;
using bench::bindText;
using bench::check;
using bench::exec;
using bench::measure;

// Writes 100,000 projects and their category tree into an SQLite file through the C interface,
// then times the project list's loads against bare counts of the same rows. PrepareBenchFolder is
// handed generate for building the file, and the connection pool starts after that. Level codes
// tie the two halves together: a child's code begins with its parent's, so the cases in main pick
// a subtree by prefix. A case fails the run if its count is wrong or, where it carries the target,
// if it is too slow.
constexpr int kProjects = 100000;
// Together 370 categories. generate writes this sum and the 100,000 projects into xt_tablekey as
// plain numbers, so a change here has to be made there too.
constexpr int kTop = 10, kSecond = 6, kThird = 5; // 10 + 60 + 300 categories

// Two base-36 digits, the high one first: 3 gives 03, 10 gives 0a, 36 gives 10. The highest usable
// n is 1295 (zz); beyond it the first index runs off the alphabet.
QString code2(int n) // the two-character level code of the n-th child (from 1)
{
    static const QString a = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    return QString(a.at(n / 36)) + a.at(n % 36);
}

void generate(const QString &file)
{
    sqlite3 *h = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &h), h, "open");
    // Both settings come before begin, since SQLite does not change them inside a transaction; the
    // switch back of the journal mode below waits for the commit for the same reason. With
    // synchronous off, a power cut during the build can damage the file.
    exec(h, "pragma journal_mode=wal; pragma synchronous=off");
    exec(h, "begin");
    // The fixed seed gives the same data on each build with the same standard library. Adding or
    // reordering draws below changes the rows that follow, and with them the counts printed.
    std::mt19937 rng(20240515);
    std::vector<int> categories;
    {
        sqlite3_stmt *st;
        check(sqlite3_prepare_v2(h, "insert into aa_companytype(companytypeid,name,namecode,parentid,tablecode,levelcode)"
                                    " values(?,?,?,?,?,?)", -1, &st, nullptr), h, "types");
        int id = 0;
        // Ids follow the depth-first order of the loops, so a top node with its subtree takes 1 +
        // 6 x 6 = 37 of them: 01 has id 1, 02 has 38, 03 has 75. The returned id becomes the
        // children's parentid; top nodes get -1.
        auto add = [&](int parent, const QString &level, const QString &name) {
            ++id;
            sqlite3_bind_int(st, 1, id);
            bindText(st, 2, name.toUtf8());
            bindText(st, 3, "LB");
            sqlite3_bind_int(st, 4, parent);
            bindText(st, 5, level.toUtf8());
            bindText(st, 6, level.toUtf8());
            check(sqlite3_step(st), h, "type");
            sqlite3_reset(st);
            categories.push_back(id);
            return id;
        };
        for (int t = 1; t <= kTop; ++t) {
            const QString l1 = code2(t);
            const int p1 = add(-1, l1, QString("类别%1").arg(l1));
            for (int s = 1; s <= kSecond; ++s) {
                const QString l2 = l1 + code2(s);
                const int p2 = add(p1, l2, QString("类别%1").arg(l2));
                for (int u = 1; u <= kThird; ++u)
                    add(p2, l2 + code2(u), QString("类别%1%2").arg(l2, code2(u)));
            }
        }
        sqlite3_finalize(st);
    }
    {
        const QStringList units = {"中建八局", "华东建工", "云南建投", "中铁二十局", "昆明一建", "中冶集团"};
        sqlite3_stmt *st;
        check(sqlite3_prepare_v2(h, "insert into aa_company(companyid,tablecode,name,namecode,companytypeid,sgdw_name,"
                                    "p_g_qty,t_g_qty,t_c_qty,linkman,phone,adr,useflag,startdate,updatetime,updateop)"
                                    " values(?,?,?,?,?,?,?,?,?,?,?,?,?,'2024-05-15','2024-05-15 08:00:00','管理员')",
                                    -1, &st, nullptr), h, "company");
        // Projects hang on nodes of all three levels, about 270 on each category. About one in
        // twenty gets useflag 1 and drops out of the bare count, so subtree 03 with its 37
        // categories keeps about 9,500 projects, and page 100 at 30 rows a page (rows 2,971 to
        // 3,000) is a full one.
        std::uniform_int_distribution<int> cat(0, int(categories.size()) - 1), qty(0, 5000), flag(0, 19);
        for (int i = 1; i <= kProjects; ++i) {
            sqlite3_bind_int(st, 1, i);
            bindText(st, 2, QString("GC%1").arg(i, 6, 10, QChar('0')).toUtf8());
            bindText(st, 3, QString("工程项目%1").arg(i).toUtf8());
            bindText(st, 4, QString("GCXM%1").arg(i).toUtf8());
            sqlite3_bind_int(st, 5, categories[cat(rng)]);
            bindText(st, 6, units[i % units.size()].toUtf8());
            sqlite3_bind_double(st, 7, qty(rng));
            sqlite3_bind_double(st, 8, qty(rng));
            sqlite3_bind_int(st, 9, qty(rng) / 8);
            bindText(st, 10, "王工");
            bindText(st, 11, QString("138%1").arg(i, 8, 10, QChar('0')).toUtf8());
            bindText(st, 12, "昆明市官渡区");
            sqlite3_bind_int(st, 13, flag(rng) == 0 ? 1 : 0);
            check(sqlite3_step(st), h, "company row");
            sqlite3_reset(st);
        }
        // Needed before the close at the end: sqlite3_close refuses a connection that still has an
        // unfinalized statement.
        sqlite3_finalize(st);
    }
    exec(h, "insert or replace into xt_tablekey(tablename,maxkey) values('aa_company',100000),('aa_companytype',370)");
    exec(h, "commit");
    exec(h, "pragma journal_mode=delete"); // left as the program keeps every file
    sqlite3_close(h);
}

void report(const char *what, const Timing &t)
{
    std::printf("%-66s %9.3f ms  (min %8.3f, max %8.3f)\n", what, t.median, t.min, t.max);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "master-bench-data");
    const QString data = bench::PrepareBenchFolder(opt.dir, opt.rebuild, [](const QString &file) {
        std::fprintf(stderr, "Building %d projects in %s ...\n", kProjects, qPrintable(file));
        generate(file);
    });
    InitConnectionPool();
    BuildSharedListQueries();
    PageSize = 30;
    {
        db::Connection c(DbConnDefName);
        std::printf("data file: %s  projects %s, categories %s\n\n", qPrintable(data),
                    qPrintable(c.scalar("select count(*) from aa_company").toString()),
                    qPrintable(c.scalar("select count(*) from aa_companytype").toString()));
    }

    // Each case: the condition the window builds (search "1=1", state 正常, the node's
    // subtree) and the bare count of the same rows.
    // The first two carry the target; the smaller subtrees show what a page costs where the
    // count itself is a fraction of a millisecond (fixed statement costs dominate there).
    const struct
    {
        const char *what;
        QString levelcode;
        int page;
        bool target;
    } cases[] = {
        {"project list, 正常, first page with its count", QString(), 1, true},
        {"category subtree 03 (a top node), first page with its count", QStringLiteral("03"), 1, true},
        {"category subtree 03, page 100 with its count", QStringLiteral("03"), 100, false},
        {"category subtree 0302 (second level), page 2 with its count", QStringLiteral("0302"), 2, false},
        {"category subtree 030204 (a leaf), first page with its count", QStringLiteral("030204"), 1, false},
    };
    bool ok = true;
    for (const auto &c : cases) {
        const QString cond = CategoryListCondition(QStringLiteral("1=1"), ListStateNormal, c.levelcode,
                                                   QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"));
        // An empty level code stands for the whole list and needs no join. Otherwise 03% matches
        // the node itself and everything below it, and since a project has one category the join
        // counts it once.
        const QString bareSql = c.levelcode.isEmpty()
                                    ? QStringLiteral("select count(*) from aa_company a where a.useflag=0")
                                    : "select count(*) from aa_company a join aa_companytype b on "
                                      "a.companytypeid=b.companytypeid where a.useflag=0 and b.levelcode like '"
                                          + c.levelcode + "%'";
        db::MemTable list;
        LoadCounts counts;
        qint64 bareRows = 0;
        // Interleaved runs, so both see the same cache and machine state.
        std::vector<double> tl, tb;
        // measure runs its body once here, so its median is that single time; the median over the
        // 21 pairs keeps a few slow runs, such as a cold first one, from moving the figure.
        for (int i = 0; i < 21; ++i) {
            tb.push_back(measure(1, [&] {
                db::Connection conn(DbConnDefName);
                bareRows = conn.scalar(bareSql).toLongLong();
            }).median);
            tl.push_back(measure(1, [&] {
                LoadDataSet(list, 1, CompanyListFrom, CompanyListFields, QStringLiteral("companyid asc"), c.page, cond,
                            &counts);
            }).median);
        }
        const Timing bare = bench::TimingOf(tb);
        const Timing load = bench::TimingOf(tl);
        std::printf("%s\n", c.what);
        std::printf("  (%d rows on the page, RecordCount %d, PageCount %d; bare count %lld)\n", list.rowCount(),
                    counts.recordCount, counts.pageCount, bareRows);
        report("  bare count of the same rows (anchor)", bare);
        report("  LoadDataSet mode 1 as the list runs it", load);
        const double ratio = load.median / bare.median;
        if (c.target)
            std::printf("  ratio %.2f (target <= 1.50)%s\n\n", ratio, ratio <= 1.5 ? "" : "  ** over target **");
        else
            std::printf("  ratio %.2f (no target)\n\n", ratio);
        // The speed limit binds the cases with a target, the row count binds all of them. One
        // failure leaves ok false to the end, but the remaining cases are still run and printed.
        ok = ok && (!c.target || ratio <= 1.5) && counts.recordCount == bareRows;
    }
    return ok ? 0 : 1;
}
