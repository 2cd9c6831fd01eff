// Per imported row, side by side with a bare fsync'd one-row insert transaction in the same run
// (alternating, so both see the same disk load; wall and processor time of each): a product row
// (target at most 2x) and a delivery-note row with an existing project, product and an
// 8-material template (target at most 4x). Runs on the plant-scale data file of bench_data.h.
//   import_bench [--rebuild] [--dir FOLDER] [--rows N] [notes | products]   (one kind only)
//   import_bench [--dir FOLDER] --rows N sheet   (N note rows through the whole run, per note)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStorageInfo>
#include <cstdio>

#include "bench_data.h"
#include "bench_util.h"
#include "core/startup.h"
#include "import/import_cells.h"
#include "import/import_fields.h"
#include "import/import_master_row.h"
#include "import/import_note_row.h"
#include "import/import_run.h"
#include "platform/db/connection.h"

namespace {

imp::ImportMapping mappingOf(int kind, const QStringList &header)
{
    imp::ImportMapping m;
    m.kind = kind;
    for (const QString &c : imp::ImportCaptions(kind))
        m.columns << imp::AutoMatchColumn(c, header);
    return m;
}

void compare(const char *what, int runs, double target, const std::function<QString(int)> &row)
{
    QString last;
    const bench::AlternateTimes t = bench::AlternateWithBareInsert(runs, [&](int i) { last = row(i); });
    const bench::Timing r = bench::TimingOf(t.ms), b = bench::TimingOf(t.bareMs), rc = bench::TimingOf(t.cpuMs),
                        bc = bench::TimingOf(t.bareCpuMs);
    auto line = [](const char *name, const bench::Timing &x) {
        std::printf("%-50s median %7.3f ms (min %7.3f, max %8.3f)\n", name, x.median, x.min, x.max);
    };
    line(what, r);
    line("  bare one-row insert transaction", b);
    line("  processor time per row", rc);
    line("  processor time per bare insert (its own process)", bc);
    std::printf("  ratio %.2f x (target <= %.0f x); last row: %s\n\n", r.median / b.median, target,
                last.isEmpty() ? "imported" : qPrintable(last));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitAppGlobals();
    const bench::Options opt = bench::ParseOptions(argc, argv, "bench-data", "--rows", 300);
    const QString &dir = opt.dir;
    const int runs = int(opt.count);
    benchdata::prepareBenchData(dir, opt.rebuild);
    InitConnectionPool();
    CurUserName = QStringLiteral("管理员");
    EnsureDeltaLists();
    {
        db::Connection c(DbConnDefName);
        benchdata::prepareImportedNotes(c, QStringLiteral("BENCH-"));
        c.exec("delete from aa_goods where tablecode like 'BENCH-%'");
    }
    std::printf("data folder %s on %s, %d rows each\n\n", qPrintable(dir),
                QStorageInfo(dir).fileSystemType().constData(), runs);

    const QStringList goodsHeader = {"产品编号", "产品名称", "产品属性", "规格型号", "单位", "单价1", "单价2", "成本价",
                                     "最小库存", "备注"};
    const imp::ImportMapping goods = mappingOf(imp::Products, goodsHeader);
    // Rows go through the row rules as the run hands them over, one after another.
    const bool products = !opt.flags.contains("notes"), notes = !opt.flags.contains("products");
    if (products)
    compare("product row (ImportMasterRow)", runs, 2, [&](int i) {
        const QStringList row = {QString("BENCH-%1").arg(i), QString("导入产品%1").arg(i), "材料", "P.O42.5", "吨",
                                 "420", "430", "380.5", "10", "基准测试"};
        return imp::ImportMasterRow(goods, row);
    });

    const QStringList noteHeader = {"单据编号", "开单日期", "工程名称", "施工单位", "施工部位", "产品名称", "强度等级",
                                    "配比编号", "本车方量", "单价",     "合同编号", "车号",     "驾驶员",   "发货时间",
                                    "生产线",   "收款方式", "备注"};
    const imp::ImportMapping noteMapping = mappingOf(imp::Notes, noteHeader);
    auto noteRow = [](int i) {
        const int project = 1 + i % benchdata::kProjects;
        return QStringList{QString("BENCH-%1").arg(i), "2024-12-31", QString("城东新区%1号地块项目").arg(project),
                           QString("第%1建筑工程有限公司").arg(project % 97 + 1), "基础垫层", "C25-3", "C25",
                           "BENCH-C30", "8", "320", "HT-2024-01", "云A10037", "司机1", "2024-12-31 08:30",
                           "1号线", "现金", "导入"};
    };
    if (opt.flags.contains("sheet")) {
        // A whole sheet through the run as the wizard starts it: committed as it commits.
        QVector<QStringList> sheet;
        for (int i = 0; i < runs; ++i)
            sheet << noteRow(i);
        QElapsedTimer t;
        t.start();
        const imp::ImportOutcome out = imp::ImportRows(noteMapping, sheet);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        std::printf("sheet of %d delivery notes (ImportRows): %.0f ms, %.3f ms per note; %lld saved, %lld failed%s%s\n",
                    runs, ms, ms / runs, static_cast<long long>(out.succeeded.size()),
                    static_cast<long long>(out.failed.size()), out.failed.isEmpty() ? "" : ": ",
                    out.failed.isEmpty() ? "" : qPrintable(out.failed.first()));
        return out.failed.isEmpty() ? 0 : 1;
    }
    imp::NoteImporter importer;
    if (notes)
    compare("delivery-note row, 8 material lines (importRow)", runs, 4,
            [&](int i) { return importer.importRow(noteMapping, noteRow(i)); });
    return 0;
}
