// Prints 1,000 delivery notes as one merged report to a PDF file, the way a plant prints a
// day's selected notes, and reports the time of each step. Target: 10 s in all.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/db/mem_table.h"
#include "platform/memory/freed_memory.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_output.h"
#include "note_data.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepFreedMemory(); // as the program's process does from its start
    QApplication app(argc, argv);
    const int notes = argc > 1 ? atoi(argv[1]) : 1000;
    const QString keep = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(); // the PDF, for a look

    QElapsedTimer all;
    all.start();
    report::Report r;
    QString error = notebench::prepareNotes(r, notes);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    const qint64 prepared = all.elapsed();

    QTemporaryDir dir;
    const QString pdf = keep.isEmpty() ? dir.filePath("notes.pdf") : keep;
    error = report::exportPdf(r.pages(), pdf);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    const qint64 total = all.elapsed();
    std::printf("report_bench: %d delivery notes, %lld pages\n", notes, (long long)r.pages().size());
    std::printf("  prepare + merge: %7.2f s\n", prepared / 1000.0);
    std::printf("  PDF:             %7.2f s (%lld KB)\n", (total - prepared) / 1000.0,
                (long long)QFileInfo(pdf).size() / 1024);
    std::printf("  total:           %7.2f s  (target <= 10 s) %s\n", total / 1000.0,
                total <= 10000 ? "OK" : "TOO SLOW");
    return total <= 10000 ? 0 : 2;
}
