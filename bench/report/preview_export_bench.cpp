// The preview's exports of a merged print of many delivery notes (one page each), as the
// preview's 导出 writes them (beside the target, put in place once whole), beside the anchor of
// the same run: the list's grid export of the same notes to Excel, and the PDF export beside the
// pictures (one image of every page, written a page at a time). Each with its time and its peak
// resident size above the process's before it.
//   preview_export_bench [notes (39603)] [kinds: xlsx,xls,pdf,png,jpg,bmp,tif,gif (xlsx,xls,pdf,png)]
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

#include "core/grid/grid_export.h"
#include "note_data.h"
#include "platform/db/mem_table.h"
#include "platform/memory/freed_memory.h"
#include "platform/memory/process_memory.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_output.h"
#include "platform/ui/grid/data_grid.h"

namespace {

struct Step
{
    double seconds = 0, peakMb = 0, beforeMb = 0;
};

template <class F>
Step measured(F &&f)
{
    malloc_trim(0); // what an earlier step freed is not this one's
    Step s;
    s.beforeMb = memfig::StatusMb("VmRSS");
    memfig::ResetPeakResident();
    QElapsedTimer t;
    t.start();
    f();
    s.seconds = double(t.nsecsElapsed()) / 1e9;
    s.peakMb = memfig::StatusMb("VmHWM") - s.beforeMb;
    return s;
}

void print(const char *what, const Step &s, const QString &file, const QString &error)
{
    std::printf("  %-34s %8.2f s  peak %7.1f MB above %7.1f MB  %s\n", what, s.seconds, s.peakMb, s.beforeMb,
                error.isEmpty() ? qPrintable(QStringLiteral("file %1 MB").arg(QFileInfo(file).size() / 1048576.0, 0, 'f', 1))
                                : qPrintable(error));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepFreedMemory(); // as the program's process does from its start
    QApplication app(argc, argv);
    const int notes = argc > 1 ? atoi(argv[1]) : 39603;
    const QStringList kinds = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("xlsx,xls,pdf,png")).split(',');

    QTemporaryDir dir;
    // The anchor: the notes as the list's rows, exported by its grid.
    {
        db::MemTable table;
        for (int i = 1; i <= notes; ++i)
            notebench::appendNote(table, i);
        ui::DataGrid grid;
        grid.resize(1200, 700);
        grid.setTable(&table);
        QVector<ui::GridColumn> columns;
        for (const db::Field &f : table.fields()) {
            ui::GridColumn c;
            c.field = f.name;
            columns << c;
        }
        grid.setColumns(columns);
        const QString file = dir.filePath("grid.xlsx");
        QString error;
        const Step s = measured([&] { error = ExportGridToFile(&grid, file, ExportKind::Xlsx); });
        std::printf("preview_export_bench: %d delivery notes\n", notes);
        print("anchor: grid export, xlsx", s, file, error);
    }

    report::Report r;
    QString error;
    const Step prepared = measured([&] { error = notebench::prepareNotes(r, notes); });
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    const report::PreparedPages &pages = r.pages();
    std::printf("  %-34s %8.2f s  peak %7.1f MB above %7.1f MB  %lld pages\n", "prepare + merge (the preview's pages)",
                prepared.seconds, prepared.peakMb, prepared.beforeMb, (long long)pages.size());

    for (const QString &kind : kinds) {
        const QString file = dir.filePath("notes." + kind);
        qsizetype told = 0;
        const Step s = measured([&] {
            error = report::exportFile(pages, file, [&told](qsizetype done, qsizetype) {
                told = done;
                return true;
            });
        });
        print(qPrintable(QStringLiteral("preview export, %1").arg(kind)), s, file,
              error.isEmpty() ? error : error + QStringLiteral(" (after %1 pages)").arg(told));
        QFile::remove(file);
        // A picture holds a limited number of pages, refused before any is drawn: the most it
        // takes, for its rate.
        static const QRegularExpression most(QStringLiteral("每批最多 (\\d+) 页"));
        if (const auto m = most.match(error); m.hasMatch()) {
            const report::PreparedPages part = pages.mid(0, m.captured(1).toLongLong());
            const Step p = measured([&] { error = report::exportFile(part, file); });
            print(qPrintable(QStringLiteral("preview export, %1, first %2 pages").arg(kind).arg(part.size())), p, file, error);
            QFile::remove(file);
        }
    }
    return 0;
}
