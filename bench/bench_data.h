/*
 * Fills an existing database with linked test data and resets the part of it that import runs
 * touch. generate writes products, projects and vehicles first, then the notes and their lines,
 * whose ids are computed from the same constants rather than looked up, and last the totals and
 * highest keys drawn from those rows. It creates no tables, so the file it is given must already
 * have them. prepareBenchData wraps it for the benchmarks and has to come before a pooled
 * connection is used; prepareImportedNotes then works through such a connection on the finished
 * file.
 */
#pragma once
// The plant-scale data file the benchmarks run on: a copy of the main data file holding
// 1,000,000 delivery notes with 8 material lines each, about 2,000 projects and 300 products,
// built once in the benchmark folder and reused (".complete" marks a finished build).
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sqlite3.h>

#include "bench_util.h"
#include "core/conn_pool.h"
#include "core/globals.h"
#include "core/startup.h"
#include "platform/db/connection.h"

namespace benchdata {

constexpr int kNotes = 1000000;
// The notes a data file is built with: kNotes, or KMX_BENCH_NOTES (e.g. 100000) for a smaller file
// when a figure is wanted at two sizes; use a --dir of its own for each size.
inline int NoteCount()
{
    // An unset or non-numeric variable reads as 0, so it falls back to kNotes, as a negative one
    // does.
    const int n = qEnvironmentVariableIntValue("KMX_BENCH_NOTES");
    return n > 0 ? n : kNotes;
}
// Tied to the eight names in `materials`, which generate indexes by line; a larger value would
// read past the list's end.
constexpr int kLinesPerNote = 8;
constexpr int kProjects = 2000;
// Ids 1 to 60 are the products sold and 61 upwards the materials. It must stay above 60, since the
// material pick takes a remainder by kProducts - 60.
constexpr int kProducts = 300;
constexpr int kCars = 120;

using bench::bindText;
using bench::check;
using bench::exec;

// Fills the copy with realistic data: notes spread over five years, busier projects taking
// more loads (a skewed choice), 8 raw-material lines per note from the material products.
inline void generate(const QString &file)
{
    sqlite3 *h = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &h), h, "open");
    // The journal mode has to be set before "begin", because SQLite won't switch into or out of
    // WAL inside a transaction.
    exec(h, "pragma journal_mode=wal; pragma synchronous=off; pragma cache_size=-400000");
    exec(h, "begin");
    std::mt19937 rng(20240515);
    const QStringList grades = {"C15", "C20", "C25", "C30", "C35", "C40", "C45", "C50", "C55", "C60"};
    const QStringList materials = {"P.O42.5水泥", "粉煤灰", "矿粉", "中砂", "碎石5-25", "碎石5-31.5", "减水剂", "水"};
    {
        sqlite3_stmt *st;
        check(sqlite3_prepare_v2(h, "insert into aa_goods(goodsid,tablecode,name,namecode,goodsflag,unit_name,price,"
                                    "costprice,curstock) values(?,?,?,?,?,?,?,?,?)", -1, &st, nullptr), h, "goods");
        for (int i = 1; i <= kProducts; ++i) {
            const bool material = i > 60;
            // The id at the end keeps names distinct though the lists repeat: product 4 is
            // "C30-4", product 61 is the first material followed by 61.
            const QString name = material ? materials[(i - 61) % materials.size()] + QString::number(i)
                                          : grades[(i - 1) % grades.size()] + "-" + QString::number(i);
            sqlite3_bind_int(st, 1, i);
            bindText(st, 2, QString("CP%1").arg(i, 4, 10, QChar('0')).toUtf8());
            bindText(st, 3, name.toUtf8());
            bindText(st, 4, QByteArray("X") + QByteArray::number(i));
            sqlite3_bind_int(st, 5, material ? 1 : 0);
            bindText(st, 6, material ? "吨" : "方");
            sqlite3_bind_double(st, 7, material ? 300 + i : 280 + i % 200);
            // The cost stays below the price for every product: by 80 for those sold, by 50 for
            // materials.
            sqlite3_bind_double(st, 8, material ? 250 + i : 200 + i % 150);
            sqlite3_bind_double(st, 9, 1000);
            check(sqlite3_step(st), h, "goods");
            sqlite3_reset(st);
        }
        // `st` is used again for the next table, so each statement is finalized first; one left
        // open would also keep sqlite3_close from closing the file.
        sqlite3_finalize(st);
        check(sqlite3_prepare_v2(h, "insert into aa_company(companyid,tablecode,name,namecode,sgdw_name,p_g_qty) "
                                    "values(?,?,?,?,?,?)", -1, &st, nullptr), h, "company");
        for (int i = 1; i <= kProjects; ++i) {
            sqlite3_bind_int(st, 1, i);
            bindText(st, 2, QString("GC%1").arg(i, 4, 10, QChar('0')).toUtf8());
            bindText(st, 3, QString("城东新区%1号地块项目").arg(i).toUtf8());
            bindText(st, 4, QString("CDXQ%1").arg(i).toUtf8());
            bindText(st, 5, QString("第%1建筑工程有限公司").arg(i % 97 + 1).toUtf8());
            sqlite3_bind_double(st, 6, 5000 + (i % 50) * 1000);
            check(sqlite3_step(st), h, "company");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        check(sqlite3_prepare_v2(h, "insert into aa_carno(carnoid,name,driver) values(?,?,?)", -1, &st, nullptr), h, "car");
        for (int i = 1; i <= kCars; ++i) {
            sqlite3_bind_int(st, 1, i);
            // The note loop builds plate and driver with the same formulas, so its text matches
            // these rows: car 1 is 云A10037 with 司机1.
            bindText(st, 2, QString("云A%1").arg(10000 + i * 37).toUtf8());
            bindText(st, 3, QString("司机%1").arg(i).toUtf8());
            check(sqlite3_step(st), h, "car");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_stmt *note, *line;
    // Plain ? marks are numbered in order and the literals take no number, so goodsid, the
    // eleventh column, is parameter 8. Adding a column in the middle shifts the binds after it.
    check(sqlite3_prepare_v2(h,
        "insert into ss_sale(saleid,billcode,billdate,billstate,op_name,companyid,kh_name,sgdw_name,sgbw_name,"
        "sgfs_name,goodsid,goodsname,qddj_name,tld_name,c_g_qty,f_g_qty,carno_name,driver_name,price,totalqty,"
        "totalamt,cnamt,fh_time) values(?,?,?,?,'管理员',?,?,?,'基础垫层','泵送',?,?,?,'180±20',?,?,?,?,?,?,?,'',?)",
        -1, &note, nullptr), h, "note");
    check(sqlite3_prepare_v2(h,
        "insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,tablecode,name,unit_name,qty,f_qty,price,amt) "
        "values(?,?,?,?,?,'吨',?,?,?,?)", -1, &line, nullptr), h, "line");
    // Busier projects take more loads: a skewed pick over the project list.
    std::gamma_distribution<double> skew(0.6, 1.0);
    std::uniform_real_distribution<double> vol(2.0, 14.0);
    const QDate start(2020, 1, 1);
    // Both end days count, which gives 1827 days.
    const int days = start.daysTo(QDate(2024, 12, 31)) + 1;
    int lineId = 0;
    int serialOfDay = 0;
    QDate prevDay;
    const int notes = NoteCount();
    for (int i = 1; i <= notes; ++i) {
        // Spreads the notes evenly and in date order, about 547 a day at full size, the last
        // falling on 2024-12-31. The product is taken in 64 bits: at 1,000,000 notes it is about
        // 1.83 billion, and a somewhat larger KMX_BENCH_NOTES would overflow an int.
        const QDate day = start.addDays(qint64(i - 1) * days / notes);
        // Dates never go back, so restarting at 1 on each new day keeps codes unique. prevDay
        // starts out null, so the first note gets 1 as well.
        serialOfDay = day == prevDay ? serialOfDay + 1 : 1;
        prevDay = day;
        // Small draws are the likeliest, so low project numbers get the most notes: a draw of 0.1
        // gives 50 and project 51. A draw of 5 gives 2500, which is cut to 1999, so project 2000
        // gathers the whole tail.
        const int project = 1 + int(std::min(double(kProjects - 1), skew(rng) * kProjects / 4.0));
        const int product = 1 + int(rng() % 60);
        const int car = 1 + int(rng() % kCars);
        const double q = std::round(vol(rng) * 2) / 2;
        const double price = 280 + product % 40 * 5;
        sqlite3_bind_int(note, 1, i);
        bindText(note, 2, QString("SH-%1-%2").arg(day.toString("yyyyMMdd")).arg(serialOfDay, 4, 10, QChar('0')).toUtf8());
        bindText(note, 3, day.toString("yyyy-MM-dd").toUtf8());
        // About one note in a hundred gets state 2, which the project totals below leave out.
        sqlite3_bind_int(note, 4, rng() % 100 == 0 ? 2 : 0);
        sqlite3_bind_int(note, 5, project);
        bindText(note, 6, QString("城东新区%1号地块项目").arg(project).toUtf8());
        bindText(note, 7, QString("第%1建筑工程有限公司").arg(project % 97 + 1).toUtf8());
        sqlite3_bind_int(note, 8, product);
        bindText(note, 9, grades[(product - 1) % grades.size()].toUtf8());
        bindText(note, 10, grades[(product - 1) % grades.size()].toUtf8());
        sqlite3_bind_double(note, 11, q);
        sqlite3_bind_double(note, 12, q);
        bindText(note, 13, QString("云A%1").arg(10000 + car * 37).toUtf8());
        bindText(note, 14, QString("司机%1").arg(car).toUtf8());
        sqlite3_bind_double(note, 15, price);
        sqlite3_bind_double(note, 16, q);
        sqlite3_bind_double(note, 17, q * price);
        bindText(note, 18, (day.toString("yyyy-MM-dd") + " 08:30:00").toUtf8());
        check(sqlite3_step(note), h, "note");
        sqlite3_reset(note);
        for (int k = 0; k < kLinesPerNote; ++k) {
            const int g = 61 + (k * 29 + i) % (kProducts - 60);
            const double lq = std::round(q * (0.1 + k * 0.07) * 1000) / 1000;
            sqlite3_bind_int(line, 1, ++lineId);
            sqlite3_bind_int(line, 2, i);
            sqlite3_bind_int(line, 3, g);
            bindText(line, 4, QString("CP%1").arg(g, 4, 10, QChar('0')).toUtf8());
            bindText(line, 5, materials[k].toUtf8());
            sqlite3_bind_double(line, 6, lq);
            sqlite3_bind_double(line, 7, lq);
            sqlite3_bind_double(line, 8, 300);
            sqlite3_bind_double(line, 9, lq * 300);
            check(sqlite3_step(line), h, "line");
            sqlite3_reset(line);
        }
        // Committing in batches keeps each transaction bounded. A new one opens at once, even
        // after the last note, so the totals and the final commit always have one.
        if (i % 100000 == 0) {
            std::fprintf(stderr, "  %d notes\n", i);
            exec(h, "commit; begin");
        }
    }
    sqlite3_finalize(note);
    sqlite3_finalize(line);
    // Computed once from the finished notes instead of note by note. A project without notes would
    // get a null sum, which ifnull turns into 0.
    exec(h, "update aa_company set t_g_qty=(select ifnull(sum(c_g_qty),0) from ss_sale s where s.companyid="
            "aa_company.companyid and s.billstate=0), t_c_qty=(select count(1) from ss_sale s where "
            "s.companyid=aa_company.companyid and s.billstate=0)");
    // Deleting first leaves one row per table whether or not the file came with rows for them.
    exec(h, "delete from xt_tablekey where tablename in ('ss_sale','ss_goodsdetail','aa_goods','aa_company','aa_carno')");
    exec(h, "insert into xt_tablekey(tablename,maxkey) select 'ss_sale',max(saleid) from ss_sale union all "
            "select 'ss_goodsdetail',max(goodsdetailid) from ss_goodsdetail union all select 'aa_goods',max(goodsid) "
            "from aa_goods union all select 'aa_company',max(companyid) from aa_company union all "
            "select 'aa_carno',max(carnoid) from aa_carno");
    exec(h, "commit");
    exec(h, "pragma journal_mode=delete"); // left as the program keeps every file
    sqlite3_close(h);
}

// Points AppPath at `dir` with fresh grid and update files, builds the data file when it is
// missing, unfinished or `rebuild` is set, and returns its path.
inline QString prepareBenchData(const QString &dir, bool rebuild)
{
    return bench::PrepareBenchFolder(dir, rebuild, [](const QString &data) {
        std::fprintf(stderr, "Building %d notes x %d lines in %s ...\n", NoteCount(), kLinesPerNote, qPrintable(data));
        QElapsedTimer t;
        t.start();
        generate(data);
        std::fprintf(stderr, "  built in %.1f s\n", t.elapsed() / 1000.0);
    });
}

// For a sheet of notes to import: the 8-material template "BENCH-C30" the sheet names, and no
// notes of earlier runs (bill codes starting with `codePrefix`).
inline void prepareImportedNotes(db::Connection &c, const QString &codePrefix)
{
    // Clearing the fixed key 900 first lets this run again on a file already prepared.
    c.exec("delete from aa_matchnodetail where matchnoid=900; delete from aa_matchno where matchnoid=900;"
           "insert into aa_matchno(matchnoid,name) values(900,'BENCH-C30')");
    // Takes products 61, 90 and so on to 264, all within kProducts, with quantities per unit from
    // 0.1 to 0.59.
    for (int k = 0; k < kLinesPerNote; ++k)
        c.exec(QString("insert into aa_matchnodetail(matchnodetailid,matchnoid,goodsid,tablecode,name,unit_name,qty,"
                       "price) values(%1,900,%2,'CP%3','料%4','吨',%5,300)")
                   .arg(900000 + k).arg(61 + k * 29).arg(61 + k * 29, 4, 10, QChar('0')).arg(k).arg(0.1 + k * 0.07));
    // Lines are found through their notes, so the notes must be deleted last. The prefix goes into
    // the SQL as it is: it must hold no quote, % and _ act as wildcards, and an empty one would
    // match every bill code.
    const QString ofRun = "(select saleid from ss_sale where billcode like '" + codePrefix + "%')";
    c.exec("delete from ss_goodsdetail where saleid in " + ofRun + "; delete from ss_saledetail where saleid in " + ofRun
           + "; delete from ss_sale where billcode like '" + codePrefix + "%'");
}

} // namespace benchdata
