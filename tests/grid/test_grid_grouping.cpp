// Grouped grids: groups with their "小计" rows, the "合计" footer, collapse and expand across
// reloads, two-level bands and exports that carry the group rows and their subtotals.
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <freexl.h>
#include <gtest/gtest.h>
#include <zip.h>

#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "grid_fixture.h"
#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"
#include "zip_entry.h"

namespace {

// name, qty: three groups of uneven size in mixed order, one qty null.
db::ResultSet rows(bool extra = false)
{
    db::ResultSet rs;
    rs.fields = {{"code", QMetaType::QString}, {"name", QMetaType::QString}, {"qty", QMetaType::Double}};
    rs.rows = {{"A1", "北京路", 2.5}, {"A2", "阿房宫", 1.0}, {"A3", "北京路", 4.0},
               {"A4", "长江大桥", QVariant()}, {"A5", "阿房宫", 3.25}, {"A6", "北京路", 0.5}};
    if (extra)
        rs.rows.push_back({"A7", "长江大桥", 7.0});
    return rs;
}

class GridGrouping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.load(rows());
        ApplyGridStyles(&grid);
        grid.setTable(&table);
        ui::GridColumn code;
        code.field = "code";
        code.caption = "单据编号";
        code.footerKind = ui::SummaryKind::Count;
        code.footerFormat = "合计";
        code.groupKind = ui::SummaryKind::Count;
        code.groupFormat = "小计";
        ui::GridColumn name;
        name.field = "name";
        name.caption = "工程名称";
        ui::GridColumn qty;
        qty.field = "qty";
        qty.caption = "方量";
        qty.displayFormat = "#,##0.00";
        qty.footerKind = qty.groupKind = ui::SummaryKind::Sum;
        qty.footerFormat = qty.groupFormat = "#,##0.00";
        grid.setColumns({code, name, qty});
        grid.setGroupField("name");
    }
    // Sums per name computed from the rows themselves, not through the grid.
    static QMap<QString, double> sumsOf(const db::ResultSet &rs)
    {
        QMap<QString, double> m;
        for (const auto &r : rs.rows)
            m[r[1].toString()] += r[2].toDouble();
        return m;
    }
    QTemporaryDir dir;
    db::MemTable table;
    ui::DataGrid grid;
};

} // namespace

TEST_F(GridGrouping, GroupsInValueOrderWithSubtotalsAndTotal)
{
    ASSERT_TRUE(grid.isGrouped());
    ASSERT_EQ(grid.groupCount(), 3);
    // Pinyin order: 阿 (a), 北 (bei), 长 (chang).
    EXPECT_EQ(grid.groupValue(0).toString(), "阿房宫");
    EXPECT_EQ(grid.groupValue(1).toString(), "北京路");
    EXPECT_EQ(grid.groupValue(2).toString(), "长江大桥");
    EXPECT_EQ(grid.groupCaption(1), "工程名称：北京路");
    const auto sums = sumsOf(rows());
    for (int g = 0; g < 3; ++g) {
        const QString name = grid.groupValue(g).toString();
        EXPECT_DOUBLE_EQ(grid.groupSummaryValue(g, "qty").toDouble(), sums[name]) << name.toStdString();
        EXPECT_EQ(grid.groupSummaryText(g, "code"), "小计");
        for (int tr : grid.groupTableRows(g))
            EXPECT_EQ(table.value(tr, 1).toString(), name);
    }
    EXPECT_EQ(grid.groupTableRows(1).size(), 3);
    EXPECT_EQ(grid.groupSummaryText(1, "qty"), "7.00");
    EXPECT_EQ(grid.footerText("code"), "合计");
    EXPECT_DOUBLE_EQ(grid.footerValue("qty").toDouble(), 11.25);
    // The tree shows each group's rows and one summary row; the caption spans the row.
    QTreeView *tree = grid.treeView();
    ASSERT_NE(tree, nullptr);
    const QModelIndex g1 = tree->model()->index(1, 0);
    EXPECT_EQ(tree->model()->rowCount(g1), 4);
    EXPECT_TRUE(tree->isFirstColumnSpanned(1, QModelIndex()));
    // A spanned row shows logical column 0: the caption lives there, the row numbers below it.
    EXPECT_EQ(g1.data().toString(), "工程名称：北京路");
    EXPECT_EQ(tree->model()->index(0, 0, g1).data().toInt(), 3); // after the two rows of 阿房宫
    EXPECT_EQ(tree->header()->visualIndex(0), 0);
    const int qtyCol = grid.modelColumn("qty") + 1; // after the row numbers
    EXPECT_EQ(tree->model()->index(3, qtyCol, g1).data().toString(), "7.00");
    EXPECT_EQ(tree->model()->index(0, qtyCol, g1).data().toString(), "2.50");

    // Ungrouped again: the plain table, no groups.
    grid.setGroupField("");
    EXPECT_FALSE(grid.isGrouped());
    EXPECT_EQ(grid.groupCount(), 0);
    EXPECT_EQ(grid.rowCount(), 6);
}

TEST_F(GridGrouping, CollapsedGroupsStayCollapsedAcrossReloads)
{
    for (int g = 0; g < 3; ++g)
        EXPECT_TRUE(grid.isGroupExpanded(g));
    grid.setGroupExpanded(2, false); // 长江大桥
    table.load(rows(true));
    ASSERT_EQ(grid.groupCount(), 3);
    EXPECT_TRUE(grid.isGroupExpanded(0));
    EXPECT_FALSE(grid.isGroupExpanded(2));
    EXPECT_DOUBLE_EQ(grid.groupSummaryValue(2, "qty").toDouble(), 7.0);

    grid.collapseAll();
    table.load(rows());
    for (int g = 0; g < 3; ++g)
        EXPECT_FALSE(grid.isGroupExpanded(g));
    grid.expandAll();
    table.load(rows(true));
    for (int g = 0; g < 3; ++g)
        EXPECT_TRUE(grid.isGroupExpanded(g));
    // Sorting keeps the groups and orders the rows inside them.
    grid.sortBy("qty", Qt::DescendingOrder);
    EXPECT_EQ(grid.groupTableRows(1).size(), 3);
    EXPECT_EQ(table.value(grid.groupTableRows(1).first(), 0).toString(), "A3");
    grid.focusFirstRow();
    EXPECT_EQ(table.value(grid.currentTableRow(), 1).toString(), "阿房宫");
}

TEST_F(GridGrouping, ExportsWriteGroupCaptionsAndSubtotals)
{
    // csv: header, then per group its caption, rows and subtotal, then the total.
    const QString csv = dir.filePath("g.txt");
    ASSERT_EQ(ExportGridToFile(&grid, csv, ExportKind::Text, "统计"), "");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 3 * 2 + 6 + 1);
    EXPECT_EQ(lines[0], "单据编号,工程名称,方量");
    EXPECT_EQ(lines[1], "工程名称：阿房宫,,");
    EXPECT_EQ(lines[4], "小计,,4.25");
    EXPECT_EQ(lines[5], "工程名称：北京路,,");
    EXPECT_EQ(lines[9], "小计,,7.00");
    EXPECT_EQ(lines.last(), "合计,,11.25");

    // xls read back: subtotals are numbers.
    const QString xls = dir.filePath("g.xls");
    ASSERT_EQ(ExportGridToFile(&grid, xls, ExportKind::Xls, "统计"), "");
    const void *h = nullptr;
    ASSERT_EQ(freexl_open(QFile::encodeName(xls).constData(), &h), FREEXL_OK);
    ASSERT_EQ(freexl_select_active_worksheet(h, 0), FREEXL_OK);
    unsigned int nRows = 0;
    unsigned short nCols = 0;
    ASSERT_EQ(freexl_worksheet_dimensions(h, &nRows, &nCols), FREEXL_OK);
    EXPECT_EQ(nRows, unsigned(lines.size()));
    FreeXL_CellValue v;
    ASSERT_EQ(freexl_get_cell_value(h, 9, 2, &v), FREEXL_OK);
    ASSERT_EQ(v.type, FREEXL_CELL_DOUBLE);
    EXPECT_DOUBLE_EQ(v.value.double_value, 7.0);
    ASSERT_EQ(freexl_get_cell_value(h, 5, 0, &v), FREEXL_OK);
    ASSERT_EQ(v.type, FREEXL_CELL_SST_TEXT);
    EXPECT_EQ(QString::fromUtf8(v.value.text_value), "工程名称：北京路");
    freexl_close(h);

    // xlsx: the captions and "小计" are strings, the subtotal a number.
    const QString xlsx = dir.filePath("g.xlsx");
    ASSERT_EQ(ExportGridToFile(&grid, xlsx, ExportKind::Xlsx, "统计"), "");
    const QString sheet = QString::fromUtf8(zipEntry(xlsx, "xl/worksheets/sheet1.xml"));
    const QString strings = QString::fromUtf8(zipEntry(xlsx, "xl/sharedStrings.xml")) + sheet;
    for (const char *t : {"工程名称：阿房宫", "工程名称：北京路", "工程名称：长江大桥", "小计", "合计"})
        EXPECT_TRUE(strings.contains("<t>" + QString::fromUtf8(t) + "</t>")) << t;
    EXPECT_TRUE(sheet.contains("<v>4.25</v>"));
    EXPECT_TRUE(sheet.contains("<v>7</v>"));

    // HTML and XML carry the caption rows and subtotals too.
    const QString html = dir.filePath("g.html"), xml = dir.filePath("g.xml");
    ASSERT_EQ(ExportGridToFile(&grid, html, ExportKind::Html, "统计"), "");
    ASSERT_EQ(ExportGridToFile(&grid, xml, ExportKind::Xml, "统计"), "");
    QFile fh(html), fx(xml);
    ASSERT_TRUE(fh.open(QIODevice::ReadOnly));
    ASSERT_TRUE(fx.open(QIODevice::ReadOnly));
    const QString h1 = QString::fromUtf8(fh.readAll()), x1 = QString::fromUtf8(fx.readAll());
    EXPECT_TRUE(h1.contains("<tr class=\"g\"><td colspan=\"3\">工程名称：长江大桥</td></tr>"));
    EXPECT_EQ(h1.count("<tr class=\"s\">"), 3);
    EXPECT_TRUE(x1.contains("工程名称：阿房宫"));
    EXPECT_TRUE(x1.contains("<Data ss:Type=\"Number\">4.25</Data>"));
}

TEST(GridBands, TwoLevelsStackAboveTheCaptions)
{
    db::MemTable table;
    table.load(rows());
    ui::DataGrid grid;
    grid.setTable(&table);
    grid.setBands({{"库存", {"name", "qty"}, 1, 0}, {"数量", {"qty"}, 2, 1}});
    auto *hdr = grid.view()->horizontalHeader();
    const int unit = hdr->fontMetrics().height() + 10;
    EXPECT_GE(hdr->sizeHint().height(), 2 * unit + hdr->fontMetrics().height());
    grid.setBands({{"库存", {"name", "qty"}, 1, 0}});
    EXPECT_LT(hdr->sizeHint().height(), 2 * unit + hdr->fontMetrics().height());
}
