// The heap a loaded result holds: some thousands of material lines of the outbound detail's
// shape, read as a window reads them (as rows, and column by column) into a table a grid
// shows, hold at most twice their text written as CSV, and give it all back when closed. A
// value per cell (32 bytes whatever it holds) would hold some four times the text. Exporting
// such a result holds no second copy of it.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <malloc.h>

#include "core/grid/grid_export.h"
#include "grid_fixture.h"
#include "platform/db/mem_table.h"
#include "platform/memory/process_memory.h"
#include "platform/ui/grid/data_grid.h"

namespace {

using memfig::HeapInUse;
using memfig::ResetPeakResident;
using memfig::StatusMb;

// Lines of 500 notes of 8 materials: a note's fields repeat on its lines, names and units
// repeat over the notes, amounts differ.
const char *kLines =
    "with recursive n(i) as (select 0 union all select i+1 from n where i<3999) "
    "select i/8+1 as saleid, (i/8)%40+1 as companyid, 0 as billstate, "
    "'XS202412'||printf('%05d',i/8) as billcode, '2024-12-'||printf('%02d',(i/8)%28+1)||' 08:'||printf('%02d',(i/8)%60)||':00' as billdate, "
    "'城东新区'||((i/8)%40+1)||'号地块项目' as kh_name, '第'||((i/8)%17+1)||'建筑工程有限公司' as sgdw_name, "
    "'基础底板' as sgbw_name, 'C'||(15+5*((i/8)%6)) as goodsname, 'PB-'||((i/8)%10) as matchno_name, "
    "12.5+(i/8)%3 as c_g_qty, '浙A'||printf('%05d',(i/8)%120) as carno_name, '司机'||((i/8)%60) as driver_name, "
    "'1号线' as scx_name, 'CP'||printf('%04d',61+i%8) as tablecode, '材料'||(i%8) as name, '' as goodsmodal, "
    "'吨' as unit_name, 0.35+(i%97)/1000.0 as qty, 310.0+i%8 as by_price, (0.35+(i%97)/1000.0)*(310+i%8) as amt, "
    "0.36+(i%89)/1000.0 as f_qty, (0.36+(i%89)/1000.0)*(310+i%8) as f_amt, null as d_remark, "
    "'销售部' as department_name, '管理员' as op_name, (i/8)*12.5 as by_t_b_g_qty, i/8+1 as by_t_b_c_qty from n";

// The rows written as CSV: fields joined by commas, a line break each.
qint64 csvBytes(const db::MemTable &t)
{
    qint64 bytes = 0;
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.fieldCount(); ++c)
            bytes += t.value(r, c).toString().toUtf8().size() + 1;
    return bytes;
}

TEST(LoadedMemory, ResultHoldsAtMostTwiceItsTextAndGivesItBack)
{
    TestAppDir dir;
    db::Connection conn(DbConnDefName);
    // Each way measured on its second run: the connection's cache, the kept statement and Qt's
    // first allocations for a grid are there before it. The heap before is that before the
    // window (its grid and table) is made; closing it is letting both go.
    for (int run : {0, 1, 2, 3}) {
        const bool byColumns = run >= 2;
        SCOPED_TRACE(byColumns ? "read by columns" : "read as rows");
        malloc_trim(0);
        const size_t before = HeapInUse();
        auto table = std::make_unique<db::MemTable>();
        auto grid = std::make_unique<ui::DataGrid>();
        grid->setTable(table.get());
        grid->setShowUnlistedFields(true);
        table->load(byColumns ? conn.queryColumns(QString::fromUtf8(kLines), {}) : conn.query(QString::fromUtf8(kLines)));
        const size_t held = HeapInUse() - before;
        ASSERT_EQ(table->rowCount(), 4000);
        ASSERT_EQ(grid->rowCount(), 4000);
        if (run % 2 == 0) {
            table->close();
            continue;
        }
        const double perLine = double(held) / table->rowCount();
        const double csvPerLine = double(csvBytes(*table)) / table->rowCount();
        EXPECT_LE(perLine, 2 * csvPerLine) << "CSV " << csvPerLine << " bytes per line";
        table->close();
        grid.reset();
        table.reset();
        malloc_trim(0);
        EXPECT_LE(double(HeapInUse()) - double(before), 0.05 * double(held)) << "left after closing";
    }
}

// Cells come back as the values and types they were stored as: columns of one kind with nulls
// among them, a column of every kind, a column given a value of another kind later, and rows
// inserted and removed among them.
TEST(LoadedMemory, CellsKeepTheirValuesAndTypes)
{
    const QVariant kinds[] = {QVariant(), QVariant(qlonglong(7)), QVariant(int(-3)), QVariant(true),
                              QVariant(uint(9)), QVariant(2.5), QVariant(QString()), QVariant(QString("")),
                              QVariant(QString("水泥")), QVariant(QByteArray("\x01\x02")),
                              QVariant(QDate(2024, 12, 1)), QVariant(QMetaType::fromType<qlonglong>())};
    const int nk = int(std::size(kinds));
    auto cell = [&](int row, int col) -> QVariant {
        switch (col) {
        case 0: return row % 5 == 0 ? QVariant() : QVariant(qlonglong(row) * 1000000007LL);
        case 1: return row % 7 == 0 ? QVariant() : QVariant(row * 0.5);
        case 2: return row % 3 == 0 ? QVariant(QString()) : row % 3 == 1 ? QVariant("材料" + QString::number(row % 4))
                                                                          : QVariant(QString(""));
        default: return kinds[row % nk];
        }
    };
    auto same = [](const QVariant &x, const QVariant &y) {
        return x.typeId() == y.typeId() && x.isNull() == y.isNull() && x == y
               && (x.typeId() != QMetaType::QString || x.toString().isNull() == y.toString().isNull());
    };
    db::ResultSet rs;
    rs.fields = {{"n", QMetaType::LongLong}, {"r", QMetaType::Double}, {"s", QMetaType::QString}, {"m", QMetaType::QString}};
    std::vector<db::Row> want;
    for (int r = 0; r < 100; ++r) {
        rs.rows.push_back({cell(r, 0), cell(r, 1), cell(r, 2), cell(r, 3)});
        want.push_back(rs.rows.back());
    }
    db::MemTable t;
    t.load(rs);
    auto check = [&](const char *what) {
        ASSERT_EQ(t.rowCount(), int(want.size())) << what;
        for (int r = 0; r < t.rowCount(); ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_TRUE(same(t.value(r, c), want[size_t(r)][c])) << what << " row " << r << " column " << c;
    };
    check("loaded");
    // Texts written again and again over a column's cells: the ones no cell holds any more go.
    for (int i = 0; i < 5000; ++i) {
        const int r = (i * 7) % 100;
        t.setValue(r, 2, "第" + QString::number(i));
        want[size_t(r)][2] = "第" + QString::number(i);
    }
    check("written over");
    // A text in the integer column, an integer over a null text, a null over a real.
    t.setValue(50, 0, QString("x"));
    t.setValue(3, 2, qlonglong(4));
    t.setValue(1, 1, QVariant());
    want[50][0] = QString("x");
    want[3][2] = qlonglong(4);
    want[1][1] = QVariant();
    check("written");
    t.setCurrentRow(2);
    t.insert();
    t.setFieldValue(1, 8.25);
    ASSERT_TRUE(t.post());
    want.insert(want.begin() + 2, db::Row{QVariant(), 8.25, QVariant(), QVariant()});
    t.setCurrentRow(10);
    t.deleteCurrent();
    want.erase(want.begin() + 10);
    check("inserted and deleted");
    db::MemTable copy;
    copy.copyFrom(t);
    for (int r = 0; r < t.rowCount(); ++r)
        ASSERT_EQ(copy.row(r), t.row(r)) << r;
}

} // namespace

// An export takes the rows as they are formatted: in every format its peak resident size
// stays within the loaded result's size above the window's, where a sheet built whole first
// would hold several times the result.
TEST(LoadedMemory, ExportPeaksWithinTheLoadedResult)
{
    TestAppDir dir;
    db::Connection conn(DbConnDefName);
    const QString lines = QString::fromUtf8(kLines).replace("i<3999", "i<39999");
    malloc_trim(0);
    const size_t before = HeapInUse();
    db::MemTable table;
    ui::DataGrid grid;
    grid.setTable(&table);
    grid.setShowUnlistedFields(true);
    table.load(conn.queryColumns(lines, {}));
    const double held = double(HeapInUse() - before) / 1048576.0;
    ASSERT_EQ(table.rowCount(), 40000);
    ui::GridColumn qty;
    qty.field = "qty";
    qty.footerKind = qty.groupKind = ui::SummaryKind::Sum;
    grid.setColumns({qty});
    grid.setShowUnlistedFields(true);
    grid.setGroupField("kh_name");
    ASSERT_TRUE(grid.isGrouped());
    QTemporaryDir out;
    for (ExportKind kind : {ExportKind::Xlsx, ExportKind::Xls, ExportKind::Text, ExportKind::Html, ExportKind::Xml}) {
        SCOPED_TRACE(int(kind));
        malloc_trim(0);
        const double window = StatusMb("VmRSS");
        ResetPeakResident();
        ASSERT_EQ(ExportGridToFile(&grid, out.filePath("year.out"), kind), "");
        EXPECT_LE(StatusMb("VmHWM") - window, held) << "the loaded result holds " << held << " MB";
    }
}
