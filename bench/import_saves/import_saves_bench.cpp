// A sheet of delivery notes imported as the wizard runs it, alone and beside a delivery note
// saved every 100 ms by another thread of the same program (under its wait box), alternating
// round by round so both see the same disk load. Targets: the import beside the saves within
// 1.2x its time alone, no save over 0.5 s. The bare fsync'd one-row insert transaction of the
// same run (its own process, SQLite only) is the anchor.
//   import_saves_bench [--rebuild] [--dir FOLDER] [--rows N] [--rounds R]
// (KMX_BENCH_NOTES sets the size of a data file built for the run, as for every bench.)
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStorageInfo>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench_data.h"
#include "bench_util.h"
#include "core/load_dataset.h"
#include "core/startup.h"
#include "delivery/logic/sale_copy.h"
#include "delivery/logic/sale_save_request.h"
#include "import/import_fields.h"
#include "import/import_run.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"

namespace {

// Imports generated sheets of delivery notes twice per pass, once alone and once while a second
// thread saves notes, and compares the times. main calls importRound for both; it builds a sheet,
// starts the saver thread if asked, runs ImportRows and hands back a Round. The two threads share
// that Round and the done flag: each writes its own fields, and main reads them after the join.
// Medians over the passes give the ratio, while failed rows and refused saves decide the exit
// code.
imp::ImportMapping mappingOf(int kind, const QStringList &header)
{
    imp::ImportMapping m;
    m.kind = kind;
    for (const QString &c : imp::ImportCaptions(kind))
        m.columns << imp::AutoMatchColumn(c, header);
    return m;
}

const QStringList kNoteHeader = {"单据编号", "开单日期", "工程名称", "施工单位", "施工部位", "产品名称",
                                 "强度等级", "配比编号", "本车方量", "单价",     "合同编号", "车号",
                                 "驾驶员",   "发货时间", "生产线",   "收款方式", "备注"};

// Round and row number make up the bill code, so sheets of different rounds share no code: row 5
// of round 2 is BIS-2-5. The cells must stay in the order of kNoteHeader, through which mappingOf
// finds the column of each caption.
QVector<QStringList> sheet(int round, int rows)
{
    QVector<QStringList> s;
    for (int i = 0; i < rows; ++i) {
        const int project = 1 + i % benchdata::kProjects;
        s << QStringList{QString("BIS-%1-%2").arg(round).arg(i), "2024-12-31", QString("城东新区%1号地块项目").arg(project),
                         QString("第%1建筑工程有限公司").arg(project % 97 + 1), "基础垫层", "C25-3", "C25", "BENCH-C30",
                         "8", "320", "HT-2024-01", "云A10037", "司机1", "2024-12-31 08:30", "1号线", "现金", "导入"};
    }
    return s;
}

// A delivery note as its entry frame sends it: a product line and 8 material lines, new each save.
struct EntryNote
{
    db::MemTable master, products, materials;
    SaleSaveInput in;
    EntryNote()
    {
        LoadDataSet(master, 0, "ss_sale a", "*", "saleid asc", 1, "1=0");
        LoadDataSet(products, 0, "ss_saledetail a", "*", "saledetailid asc", 1, "saleid=0");
        LoadDataSet(materials, 0, "ss_goodsdetail a", "*", "goodsdetailid asc", 1, "saleid=0");
        products.append();
        products.setFieldValue("goodsid", 3);
        products.setFieldValue("qty", 8.0);
        products.post();
        for (int k = 0; k < benchdata::kLinesPerNote; ++k) {
            materials.append();
            materials.setFieldValue("goodsid", 61 + k * 29);
            materials.setFieldValue("qty", 0.8 + k * 0.5);
            materials.post();
        }
        in.note = NewSaleHeader("", QDateTime::currentDateTime());
        in.note.khName = "城东新区1号地块项目";
        in.note.goodsId = 3;
        in.note.figures.qty = 8;
        in.note.figures.price = 320;
        // Quantity times price, 8 x 320. It is set by hand, so a change to either figure above
        // needs one here as well.
        in.totals.totalAmt = 2560;
    }
    // An empty text means the note was saved; importRound counts anything else as refused. The
    // tables and the input are sent again as they stand, with no reset here between saves.
    QString save() { return BuildSaleSaveRequest(in, master, products, materials); }
};

struct Round
{
    double importMs = 0;
    qsizetype failed = 0;
    std::vector<double> saveMs;
    int refused = 0;
};

// The sheet is built before the clock starts and the saver is joined after it stops, so importMs
// holds neither the making of the rows nor the wait for the last save.
Round importRound(int round, int rows, bool beside)
{
    Round r;
    std::atomic<bool> done{false};
    std::thread saver;
    if (beside)
        saver = std::thread([&] {
            const db::PatientWaits underWaitBox;
            EntryNote note;
            // Taken after the note is set up, so that loading its tables does not eat into the
            // first interval.
            auto next = std::chrono::steady_clock::now();
            while (!done) {
                QElapsedTimer t;
                t.start();
                if (!note.save().isEmpty())
                    ++r.refused;
                r.saveMs.push_back(t.nsecsElapsed() / 1e6);
                // The schedule moves on in fixed steps, not from the end of the last save. If the
                // first save takes 250 ms, next is 100 and already past, so the second starts at
                // once; if that takes 5 ms, next is 200 and the third follows at 255, and the
                // fourth waits for 300.
                next += std::chrono::milliseconds(100);
                std::this_thread::sleep_until(next);
            }
        });
    const QVector<QStringList> s = sheet(round, rows);
    QElapsedTimer t;
    t.start();
    {
        const db::PatientWaits underWaitBox;
        r.failed = imp::ImportRows(mappingOf(imp::Notes, kNoteHeader), s).failed.size();
    }
    r.importMs = t.nsecsElapsed() / 1e6;
    // The saver looks at this between saves, so a save under way is finished and counted. The join
    // is needed because the thread writes to r by reference, and destroying a thread that is still
    // joinable terminates the program.
    done = true;
    if (saver.joinable())
        saver.join();
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitAppGlobals();
    bench::Options opt = bench::ParseOptions(argc, argv, "bench-data", "--rows", 1500, 1);
    int rounds = 3;
    // Stops one short of the end, so a trailing --rounds without a value is ignored; a value that
    // is no number reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, QByteArray(argv[i + 1]).toInt());
    benchdata::prepareBenchData(opt.dir, opt.rebuild);
    InitConnectionPool();
    CurUserName = QStringLiteral("管理员");
    EnsureDeltaLists();
    {
        db::Connection c(DbConnDefName);
        benchdata::prepareImportedNotes(c, QStringLiteral("BIS-"));
    }
    const int rows = int(opt.count);
    std::printf("data folder %s on %s, %d notes per import, %d rounds\n\n", qPrintable(opt.dir),
                QStorageInfo(opt.dir).fileSystemType().constData(), rows, rounds);

    std::vector<double> alone, beside, saves, bare;
    int refused = 0;
    qsizetype failed = 0;
    for (int k = 0; k < rounds; ++k) {
        // Pass k uses round numbers 2k and 2k+1, so three passes import rounds 0 to 5 under codes
        // of their own. Nothing here removes the notes between passes, so later ones run on a
        // fuller file.
        const Round a = importRound(2 * k, rows, false);
        const Round b = importRound(2 * k + 1, rows, true);
        alone.push_back(a.importMs);
        beside.push_back(b.importMs);
        saves.insert(saves.end(), b.saveMs.begin(), b.saveMs.end());
        refused += b.refused;
        failed += a.failed + b.failed;
        for (int i = 0; i < 10; ++i)
            bare.push_back(bench::bareInsert().ms);
        // A very short import can end before the saver has made a single save, and max_element on
        // an empty list gives nothing to read.
        std::printf("round %d: alone %.0f ms, beside saves %.0f ms (%zu saves, longest %.1f ms)\n", k + 1, a.importMs,
                    b.importMs, b.saveMs.size(), b.saveMs.empty() ? 0.0 : *std::max_element(b.saveMs.begin(), b.saveMs.end()));
    }
    const bench::Timing ta = bench::TimingOf(alone), tb = bench::TimingOf(beside), ts = bench::TimingOf(saves),
                        tbare = bench::TimingOf(bare);
    std::printf("\nimport of %d notes alone                  median %8.0f ms (min %.0f, max %.0f), %.3f ms per note\n", rows,
                ta.median, ta.min, ta.max, ta.median / rows);
    std::printf("import of %d notes beside a save /100 ms   median %8.0f ms (min %.0f, max %.0f), %.3f ms per note\n", rows,
                tb.median, tb.min, tb.max, tb.median / rows);
    std::printf("  ratio %.2f x (target <= 1.2 x)\n", tb.median / ta.median);
    std::printf("saves beside the import: %zu, median %.1f ms, longest %.1f ms (target <= 500 ms), %d refused\n",
                saves.size(), ts.median, ts.max, refused);
    std::printf("bare one-row insert transaction (anchor)  median %.3f ms (min %.3f, max %.3f)\n", tbare.median,
                tbare.min, tbare.max);
    std::printf("  per imported note alone: %.1f x the anchor\n", ta.median / rows / tbare.median);
    if (failed)
        std::printf("%lld import rows failed\n", static_cast<long long>(failed));
    // Missed time targets are printed but leave the exit code at 0; a failed row or a refused save
    // in any pass sets it to 1.
    return failed || refused ? 1 : 0;
}
