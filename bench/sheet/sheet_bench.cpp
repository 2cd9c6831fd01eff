// Benchmark of the workbook reader: a sheet of 10,000 delivery notes by 35 columns (texts from a
// small vocabulary and unique ones, integers, decimals, phone numbers, a date column and five
// date-time columns as the delivery-note template has them, some empty cells) written as .xls and .xlsx, then read five times each beside the bare
// libraries on the same files: FreeXL opening the .xls and fetching every cell, and libzip
// inflating every part of the .xlsx. Target: each read under 1 s.
//   sheet_bench [--rows N] [--only xls|xlsx]   (--only: one format's reads, for a profiler)
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <freexl.h>
#include <random>
#include <zip.h>

#include "../bench_util.h"
#include "platform/files/sheet_reader.h"
#include "sheet_fixtures.h"

namespace {

using sheetfix::Cell;

QVector<sheetfix::Sheet> deliverySheet(int rows)
{
    const QStringList customers = {"宏达建设", "城建二公司", "华润置地", "中建三局", "绿城建设", "滨江集团"};
    const QStringList sites = {"基础垫层", "一层柱", "二层梁板", "地下室底板", "屋面"};
    const QStringList grades = {"C15", "C20", "C25", "C30", "C35", "C40"};
    std::mt19937 rng(20240501);
    std::uniform_real_distribution<double> vol(2.0, 14.0);
    sheetfix::Sheet s{QStringLiteral("送货单"), {}};
    for (int c = 0; c < 35; ++c)
        s.cells << Cell{0, c, Cell::Text, 0, QStringLiteral("字段%1").arg(c + 1), {}};
    for (int r = 1; r <= rows; ++r) {
        int c = 0;
        auto text = [&](const QString &t) { s.cells << Cell{r, c++, Cell::Text, 0, t, {}}; };
        auto number = [&](double v, const char *f = "") { s.cells << Cell{r, c++, Cell::Number, v, {}, QString::fromUtf8(f)}; };
        text(QStringLiteral("XS%1").arg(202400000 + r));                 // bill code, unique
        number(45292 + r % 366, "yyyy-mm-dd");                            // date
        number(45292 + r % 366 + (r % 1440) / 1440.0, "yyyy-mm-dd hh:mm:ss"); // dispatch time
        text(customers[r % customers.size()]);
        text(customers[r % customers.size()] + QStringLiteral("项目%1期").arg(r % 7));
        text(sites[r % sites.size()]);
        text(grades[r % grades.size()]);
        text(QStringLiteral("泵送"));
        number(13800000000.0 + r);                                       // phone
        const double q = std::round(vol(rng) * 100) / 100;
        number(q);
        number(q);
        number(385.5);
        number(std::round(q * 385.5 * 100) / 100, "#,##0.00");
        number(r % 3 == 0 ? 0 : 1);
        text(QStringLiteral("浙A%1").arg(10000 + r % 300));
        text(QStringLiteral("司机%1").arg(r % 40));
        for (int k = 1; k <= 4; ++k) // arrival, unloading, unloaded, back at the plant
            number(45292 + r % 366 + (r % 1440 + 30 * k) / 1440.0, "yyyy-mm-dd hh:mm:ss");
        for (int k = 0; c < 33; ++k)
            number(r % 11 == k ? 0 : (k * 37 + r) % 500 + 0.5 * (k % 2)); // material quantities
        if (r % 4)
            text(QStringLiteral("备注%1").arg(r));
        else
            ++c;                                                          // an empty cell
        text(QStringLiteral("管理员"));
    }
    return {s};
}

void report(const char *what, const bench::Timing &t, const char *target = "")
{
    std::printf("%-52s %9.1f ms  (min %8.1f, max %8.1f) %s\n", what, t.median, t.min, t.max, target);
}

// FreeXL alone: open (which parses every record) and fetch every cell of every sheet.
void bareFreexl(const QString &path)
{
    const void *h = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &h) != FREEXL_OK)
        std::exit(1);
    unsigned int n = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &n);
    for (unsigned short i = 0; i < n; ++i) {
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_select_active_worksheet(h, i);
        freexl_worksheet_dimensions(h, &rows, &cols);
        FreeXL_CellValue v;
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c)
                freexl_get_cell_value(h, r, c, &v);
    }
    freexl_close(h);
}

// libzip alone: inflate every member.
void bareUnzip(const QString &path)
{
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!za)
        std::exit(1);
    static char buf[1 << 16];
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        while (zip_fread(f, buf, sizeof buf) > 0) {
        }
        zip_fclose(f);
    }
    zip_discard(za);
}

void readAll(const QString &path, int rows)
{
    QVector<files::SheetData> sheets;
    const QString error = files::readWorkbook(path, &sheets);
    if (!error.isEmpty() || sheets.size() != 1 || sheets[0].rows.size() != rows + 1 || sheets[0].rows[0].size() != 35) {
        std::fprintf(stderr, "read %s: %s\n", qPrintable(path), qPrintable(error));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 10000;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
        rows = args[i + 1].toInt();
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("sheet.xls")), xlsx = dir.filePath(QStringLiteral("sheet.xlsx"));
    const auto book = deliverySheet(rows);
    {
        QFile f(xls);
        if (!f.open(QIODevice::WriteOnly) || f.write(sheetfix::xlsBytes(book)) <= 0)
            return 1;
    }
    if (!sheetfix::writeXlsx(xlsx, book))
        return 1;
    std::printf("sheet: %d rows x 35 columns; .xls %.1f MB, .xlsx %.1f MB\n", rows, QFileInfo(xls).size() / 1e6,
                QFileInfo(xlsx).size() / 1e6);
    const int runs = 5;
    const qsizetype only = args.indexOf(QStringLiteral("--only"));
    const QString format = only > 0 && only + 1 < args.size() ? args[only + 1] : QString();
    if (format.isEmpty() || format == QLatin1String("xls")) {
        if (format.isEmpty())
            report(".xls  bare FreeXL (open, every cell)", bench::measure(runs, [&] { bareFreexl(xls); }));
        report(".xls  readWorkbook", bench::measure(runs, [&] { readAll(xls, rows); }), "(target < 1000 ms)");
    }
    if (format.isEmpty() || format == QLatin1String("xlsx")) {
        if (format.isEmpty())
            report(".xlsx bare libzip (inflate every part)", bench::measure(runs, [&] { bareUnzip(xlsx); }));
        report(".xlsx readWorkbook", bench::measure(runs, [&] { readAll(xlsx, rows); }), "(target < 1000 ms)");
    }
    return 0;
}
