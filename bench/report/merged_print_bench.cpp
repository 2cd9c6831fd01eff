// The merged print of the delivery-note query list as the engine runs it on the plant-scale data
// file: the latest 1,000 notes and the latest N (--notes, default 40,000) prepared into one
// report and counted, while another process saves a note every 100 ms with the usual 8 s wait.
// Beside each: the same number of notes laid out from in-memory rows (no database), and the
// saving process's own longest wait before the print started. Then the N notes printed as the
// query list prints them: the list's rows loaded as a page of the list, in a window with its
// grid, the merged print given that list (prepared on a worker, counted into the list, up to
// the preview), with the longest gap of the user-interface thread's event loop meanwhile.
//   merged_print_bench [--rebuild] [--dir FOLDER] [--notes N]
// Targets: 40,000 notes of the 1,000,000-note file prepared within 90 s; no save of the other
// process waiting over 2 s meanwhile, none refused; from the list, to the preview within 60 s
// with the event loop never held over 0.2 s.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <thread>

#include "bench_data.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/startup.h"
#include "note_data.h"
#include "platform/db/connection.h"
#include "platform/memory/freed_memory.h"
#include "printing/print_engine.h"
#include "platform/ui/grid/data_grid.h"
#include "core/load_dataset.h"
#include <QTimer>
#include <QVBoxLayout>
#include "shell/print_fields.h"

namespace {

// The other program (this bench started again with --saver FILE STOP): saves note 1 every
// 100 ms until STOP exists, each save a write transaction begun at once with an 8 s wait for
// the lock; then prints "saves N refused R longest MS".
int runSaver(const char *file, const QString &stop)
{
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(file, &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(h, 8000);
    int saves = 0, refused = 0;
    double longest = 0;
    while (!QFile::exists(stop)) {
        QElapsedTimer t;
        t.start();
        const QByteArray sql = "begin immediate; update ss_sale set m_remark='保存" + QByteArray::number(saves)
                               + "' where saleid=1; commit;";
        if (sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK) {
            ++saves;
        } else {
            sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
            ++refused;
        }
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("saves %d refused %d longest %.1f\n", saves, refused, longest);
    std::fflush(stdout);
    sqlite3_close(h);
    return 0;
}

struct SaverFigures
{
    int saves = 0, refused = 0;
    double longestMs = 0;
};

// The saving process for the length of one call of `work`.
SaverFigures besideSaver(const QString &data, const std::function<void()> &work)
{
    QTemporaryDir dir;
    const QString stop = dir.filePath("stop");
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {"--saver", data, stop});
    if (!p.waitForStarted()) {
        std::fprintf(stderr, "cannot start the saving process\n");
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // its first saves
    work();
    QFile(stop).open(QIODevice::WriteOnly);
    p.waitForFinished(60000);
    const QList<QByteArray> w = p.readAllStandardOutput().trimmed().split(' ');
    SaverFigures f;
    if (w.size() == 6) {
        f.saves = w[1].toInt();
        f.refused = w[3].toInt();
        f.longestMs = w[5].toDouble();
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && QByteArray(argv[1]) == "--saver") {
        QCoreApplication app(argc, argv);
        return runSaver(argv[2], QString::fromLocal8Bit(argv[3]));
    }
    KeepFreedMemory(); // as the program's process does from its start
    QApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "bench-data", "--notes", 40000, 1);
    const QString data = benchdata::prepareBenchData(opt.dir, opt.rebuild);
    InitConnectionPool();
    BuildSharedListQueries();
    BuildPrintFieldLists();
    Clt_DM1 = new TClt_DM1;
    CurUserName = QStringLiteral("张会计");
    CompanyName = QStringLiteral("澄枫混凝土有限公司");
    QDir().mkpath(opt.dir + "/Print");
    const QString bak = QStringLiteral(KMX_APP_DIR "/Print_bak");
    for (const QString &f : QDir(bak).entryList({"*.rpt"}, QDir::Files))
        if (!QFile::exists(opt.dir + "/Print/" + f))
            QFile::copy(bak + "/" + f, opt.dir + "/Print/" + f);

    int styleId = 0;
    QVector<int> latest;
    {
        db::Connection conn(DbConnDefName);
        styleId = conn.scalar("select printcfgid from pr_printcfg where flag=0 order by defaultstyle,curno limit 1").toInt();
        for (const db::Row &r : conn.query("select saleid from ss_sale order by saleid desc limit " + QString::number(opt.count)).rows)
            latest.push_front(r[0].toInt());
        std::printf("data file: %s, %s notes\n", qPrintable(data), qPrintable(conn.scalar("select count(*) from ss_sale").toString()));
    }

    const SaverFigures alone = besideSaver(data, [] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
    std::printf("another process saving alone for 2 s: %d saves, %d refused, longest wait %.1f ms\n\n", alone.saves,
                alone.refused, alone.longestMs);
    std::printf("%-28s %10s %10s %10s %16s %8s %8s %12s\n", "merged print", "engine", "counting", "layout",
                "engine/layout", "saves", "refused", "longest save");
    bool ok = true;
    // 1,000 notes also with no other process saving: each save beside the print makes the
    // program read again the pages it changed.
    struct Run
    {
        int notes;
        bool saving;
    };
    for (const Run &w : {Run{1000, false}, Run{1000, true}, Run{int(opt.count), true}}) {
        const int n = std::min(w.notes, int(latest.size()));
        const QVector<int> ids = latest.mid(latest.size() - n);
        QString result;
        qint64 pages = 0;
        double engineMs = 0;
        double laidOutMs = 0; // when the last note was laid out: what follows is the counting
        auto print = [&] {
            PrintRun run;
            QElapsedTimer t;
            t.start();
            PrintOutput out;
            out.billLaidOut = [&](int id) {
                if (id == ids.first())
                    laidOutMs = t.nsecsElapsed() / 1e6;
            };
            SetPrintOutput(out);
            result = PrepareSelectedBills(run, ids, nullptr, styleId, false);
            engineMs = t.nsecsElapsed() / 1e6;
            pages = run.frxReport1.pages().size();
            SetPrintOutput({});
        };
        SaverFigures beside;
        if (w.saving)
            beside = besideSaver(data, print);
        else
            print();
        report::Report r;
        QElapsedTimer t;
        t.start();
        notebench::prepareNotes(r, n);
        const double layoutMs = t.nsecsElapsed() / 1e6;
        if (!result.isEmpty())
            std::printf("  %d notes: %s\n", n, qPrintable(result));
        if (w.saving)
            std::printf("%6d notes, %7lld pages %8.2f s %8.2f s %8.2f s %15.2fx %8d %8d %9.1f ms\n", n,
                        (long long)pages, engineMs / 1000, (engineMs - laidOutMs) / 1000, layoutMs / 1000,
                        engineMs / layoutMs, beside.saves, beside.refused, beside.longestMs);
        else
            std::printf("%6d notes, %7lld pages %8.2f s %8.2f s %8.2f s %15.2fx  (no other process saving)\n", n,
                        (long long)pages, engineMs / 1000, (engineMs - laidOutMs) / 1000, layoutMs / 1000,
                        engineMs / layoutMs);
        ok = ok && result.isEmpty() && beside.refused == 0 && beside.longestMs <= 2000;
        if (w.notes == opt.count && n >= 40000)
            ok = ok && engineMs <= 90000;
    }
    // The query list's path: the list given, the print prepared behind the window's wait box.
    {
        const int n = std::min(int(opt.count), int(latest.size()));
        const QVector<int> ids = latest.mid(latest.size() - n);
        db::MemTable list(QStringLiteral("FDM_Master1"));
        LoadDataSet(list, 0, SaleListFrom, SaleListFields, QStringLiteral("b.saleid asc"), 0,
                    "b.saleid>=" + QString::number(ids.first()));
        QWidget window;
        auto *lay = new QVBoxLayout(&window);
        auto *grid = new ui::DataGrid(&window);
        grid->setTable(&list);
        lay->addWidget(grid);
        window.resize(1200, 700);
        window.show();
        QApplication::processEvents();
        const int printed = list.rowCount();
        qint64 qtyBefore = 0;
        for (int r = 0; r < printed; ++r)
            qtyBefore += list.value(r, QStringLiteral("printqty")).toLongLong();

        QElapsedTimer t, tick;
        double previewMs = -1, longestGapMs = 0;
        bool finished = false;
        PrintOutput out;
        out.preview = [&](report::Report &, const QString &) { previewMs = t.nsecsElapsed() / 1e6; };
        SetPrintOutput(out);
        PrintPreview = true;
        QTimer beat;
        beat.setInterval(5);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, tick.nsecsElapsed() / 1e6);
            tick.restart();
        });
        t.start();
        tick.start();
        beat.start();
        PrintSelectedBillsMerged(&window, ids, &list, styleId, [&] { finished = true; });
        while (!finished)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        beat.stop();
        longestGapMs = std::max(longestGapMs, tick.nsecsElapsed() / 1e6);
        const double totalMs = t.nsecsElapsed() / 1e6;
        SetPrintOutput({});
        qint64 qtyAfter = 0;
        for (int r = 0; r < printed; ++r)
            qtyAfter += list.value(r, QStringLiteral("printqty")).toLongLong();

        report::Report r;
        QElapsedTimer lt;
        lt.start();
        notebench::prepareNotes(r, n);
        const double layoutMs = lt.nsecsElapsed() / 1e6;
        std::printf("\nfrom the list (%d rows in the window's grid), %d notes: to the preview %.2f s (done %.2f s), "
                    "layout without the database %.2f s (%.2fx); longest event-loop gap %.1f ms; "
                    "list print counts +%lld\n",
                    printed, n, previewMs / 1000, totalMs / 1000, layoutMs / 1000, previewMs / layoutMs, longestGapMs,
                    (long long)(qtyAfter - qtyBefore));
        ok = ok && previewMs >= 0 && qtyAfter - qtyBefore == n;
        if (n >= 40000)
            ok = ok && previewMs <= 60000 && longestGapMs <= 200;
    }
    std::printf("\ntargets (40,000 notes within 90 s; saves beside it never refused, none over 2 s; from the list "
                "to the preview within 60 s, no event-loop gap over 0.2 s): %s\n",
                ok ? "OK" : "MISSED");
    delete Clt_DM1;
    return ok ? 0 : 2;
}
