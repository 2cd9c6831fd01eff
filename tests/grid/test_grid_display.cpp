/*
 * Checks how the grid turns table figures into text, colour, order and selection. The format tests
 * put a set of decimals and separator settings into globals through Settings::apply, then ask the
 * helpers, which take little more than a kind number and read the rest from there. The display
 * tests load a MemTable, attach it to a DataGrid, set columns or stylers, and read the outcome
 * back through the grid, its view or its export sheet. Edits go to the table, not the grid, so
 * those tests also cover how the grid follows its table. Row numbers come in two sorts, as shown
 * and as stored, and they differ once a sort is on.
 */
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/money.h"
#include "grid_fixture.h"
#include "platform/db/mem_table.h"
#include "platform/format/delphi_format.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/grid_delegates.h"
#include "platform/ui/mem_table_model.h"

namespace {

// The cases fill this by position, so the member order is part of every case: separator flag and
// decimals for quantity, price and amount, then the percentage decimals.
struct Settings
{
    int commaQty, pointQty, commaPrice, pointPrice, commaAmt, pointAmt, pointPct;
    void apply() const
    {
        // These are globals and keep their values until the next apply, so a test that depends on
        // them has to apply its own set first.
        CommaQty = commaQty;
        PointQty = pointQty;
        CommaPrice = commaPrice;
        PointPrice = pointPrice;
        CommaAmt = commaAmt;
        PointAmt = pointAmt;
        PointPercentage = pointPct;
    }
};

// Small table with one row for each special case: row 1 has a zero quantity, zero cost and
// billstate 2, row 2 a zero price, and row 3 an empty quantity. The names are not in pinyin order,
// so a sort visibly moves them.
db::ResultSet sales()
{
    db::ResultSet rs;
    rs.fields = {{"saleid", QMetaType::Int},   {"companyname", QMetaType::QString}, {"qty", QMetaType::Double},
                 {"price", QMetaType::Double}, {"costamt", QMetaType::Double},       {"billstate", QMetaType::Int}};
    // The quantities add up to 12.5 + 0 + 7.25 = 19.75 over three filled cells. The footer tests
    // rely on these figures, so a change here changes their expected texts.
    rs.rows = {{1, "长江大桥", 12.5, 320.0, 3.0, 0},
               {2, "阿房宫", 0.0, 300.0, 0.0, 2},
               {3, "北京路", 7.25, 0.0, 5.0, 0},
               {4, "中山公园", QVariant(), 310.0, 1.0, 0}};
    return rs;
}

} // namespace

TEST(GridFormats, NumberDisplayFormatsFollowTheSettings)
{
    struct Case
    {
        Settings s;
        // Kind 0 follows the quantity settings, 1 the price, 2 the amount and 9 the percentage.
        // Kind 5 follows none of them and gives an empty format with 4 decimals.
        int kind;
        const char *format;
        int decimals;
    };
    // A decimals setting in range gives fixed zeros, and one beyond it a free format with #
    // places, as quantity 7 gives #.#### and price 11 gives ten places. Format and decimals are
    // checked apart because they can differ: price 6 shows six zeros but reports 10 decimals.
    const Case cases[] = {
        {{1, 2, 0, 2, 0, 2, 2}, 0, "#,##0.00", 2},
        {{0, 2, 0, 2, 0, 2, 2}, 0, "0.00", 2},
        {{1, 7, 0, 2, 0, 2, 2}, 0, "#,##.####", 4},
        {{0, 7, 0, 2, 0, 2, 2}, 0, "#.####", 4},
        {{0, 0, 0, 2, 0, 2, 2}, 0, "0", 0},
        {{0, 2, 1, 6, 0, 2, 2}, 1, "#,##0.000000", 10},
        {{0, 2, 0, 0, 0, 2, 2}, 1, "0", 0},
        {{0, 2, 0, 11, 0, 2, 2}, 1, "#.##########", 10},
        {{0, 2, 0, 2, 1, 3, 2}, 2, "#,##0.000", 3},
        {{0, 2, 0, 2, 0, 9, 2}, 2, "#.####", 4},
        {{1, 2, 1, 2, 1, 2, 2}, 9, "0.00%", 2},
        {{0, 2, 0, 2, 0, 2, 8}, 9, "#.####%", 4},
        {{0, 2, 0, 2, 0, 2, 2}, 5, "", 4},
    };
    for (const Case &c : cases) {
        // Has to come before both calls, since they receive only the kind and take the settings
        // from the globals.
        c.s.apply();
        SCOPED_TRACE(c.format);
        EXPECT_EQ(NumberDisplayFormat(c.kind), QString::fromUtf8(c.format));
        EXPECT_EQ(NumberDecimalPlaces(c.kind), c.decimals);
    }
}

TEST(GridFormats, PlaceholdersAndNumberParts)
{
    // Price gets 4 decimals so that its format stands apart from those of quantity and amount,
    // which both come out as #,##0.00 here.
    Settings{1, 2, 1, 4, 1, 2, 2}.apply();
    // The number of # signs selects the setting, so one sign more or less matters: ten give the
    // price format, nine the percentage. Three places, a lone sign or a stray letter give an empty
    // format, while a date pattern and plain words pass through unchanged.
    const std::pair<const char *, const char *> placeholders[] = {
        {"#.##", "#,##0.00"}, {"#.##########", "#,##0.0000"}, {"#.####", "#,##0.00"}, {"#.#########", "0.00%"},
        {"#.#", "#,##0"},     {"#.###", ""},                   {"%", ""},            {"‰", ""},
        {"x", ""},            {"yyyy-mm-dd", "yyyy-mm-dd"},    {"合计", "合计"},
    };
    for (const auto &[in, out] : placeholders)
        EXPECT_EQ(CfgDisplayFormatOf(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    // Footer and editor codes are separate numberings: 5 is Sum in one and Popup in the other.
    // Code 9 gives no footer and code 11 the default editor.
    EXPECT_EQ(FooterSummaryKind(5), ui::SummaryKind::Sum);
    EXPECT_EQ(FooterSummaryKind(9), ui::SummaryKind::None);
    EXPECT_EQ(EditorKindOf(5), ui::EditorKind::Popup);
    EXPECT_EQ(EditorKindOf(11), ui::EditorKind::Default);
}

TEST(GridFormats, FormatNumberPartSplitsTheFigure)
{
    // The first argument picks the part: -1 the whole figure, 0 the units with their separators, 1
    // the fraction with its point. Parts 0 and 1 put together give the whole again: 1,234 and .50
    // make 1,234.50.
    Settings{1, 2, 1, 4, 1, 2, 2}.apply();
    EXPECT_EQ(FormatNumberPart(-1, 2, 1234.5), "1,234.50");
    EXPECT_EQ(FormatNumberPart(0, 2, 1234.5), "1,234");
    EXPECT_EQ(FormatNumberPart(1, 2, 1234.5), ".50");
    EXPECT_EQ(FormatNumberPart(-1, 9, 12.5), "12.50%");
    // With no amount decimals the fraction part is empty, without even the point.
    Settings{1, 2, 1, 4, 0, 0, 2}.apply();
    EXPECT_EQ(FormatNumberPart(1, 2, 1234.5), "");
    // The free amount format of a setting outside 0 to 4 still shows the units digit.
    Settings{1, 2, 1, 4, 1, 7, 2}.apply();
    EXPECT_EQ(FormatNumberPart(-1, 2, 0.5), "0.5");
    EXPECT_EQ(FormatNumberPart(0, 2, 0.5), "0");
    EXPECT_EQ(FormatNumberPart(1, 2, 0.5), ".5");
}

TEST(GridDisplay, NumberCellsAndVoidedRowsAreColoured)
{
    db::MemTable t;
    t.load(sales());
    ui::DataGrid grid;
    ApplyGridStyles(&grid);
    grid.setTable(&t);
    // No columns are configured in this test, so the table's own fields have to be shown for
    // modelColumn to find them.
    grid.setShowUnlistedFields(true);
    grid.addCellStyler(DrawNumberCell);
    const int qty = grid.modelColumn("qty"), price = grid.modelColumn("price"), cost = grid.modelColumn("costamt");
    auto st = [&](int row, int col) { return grid.cellStyle(row, col); };
    EXPECT_EQ(st(0, qty).text, QColor(0, 0, 255));
    // The weight has three states: 1 asks for bold and -1 leaves the grid's own weight alone.
    EXPECT_EQ(st(0, qty).bold, 1);
    EXPECT_EQ(st(1, qty).text, QColor(128, 128, 128)); // zero: grey, weight unchanged
    EXPECT_EQ(st(1, qty).bold, -1);
    EXPECT_EQ(st(0, price).text, QColor(255, 0, 0));
    EXPECT_FALSE(st(0, cost).text.isValid());          // costamt 3: the grid's colours
    EXPECT_EQ(st(1, cost).text, QColor(128, 128, 128));

    // The number styler is removed first, so a background found below can only come from
    // DrawVoidedRow. Row 1 has billstate 2 and is marked, row 0 has billstate 0 and is not.
    grid.clearCellStylers();
    grid.addCellStyler(DrawVoidedRow);
    EXPECT_TRUE(st(1, qty).background.isValid());
    EXPECT_FALSE(st(0, qty).background.isValid());
}

TEST(GridDisplay, FooterSummariesTable)
{
    db::MemTable t;
    t.load(sales());
    ui::DataGrid grid;
    grid.setTable(&t);
    struct Case
    {
        ui::SummaryKind kind;
        const char *format;
        const char *qty;
    };
    // The zero counts as a figure and the empty cell does not: the average is 19.75 / 3 = 6.583,
    // shown as 6.58, and the minimum is the zero of row 1. A format without digit places, such as
    // 合计, is shown as it stands instead of the count.
    const Case cases[] = {
        {ui::SummaryKind::Sum, "#,##0.00", "19.75"},
        {ui::SummaryKind::Count, "", "3"},               // the empty cell is not counted
        {ui::SummaryKind::Average, "0.00", "6.58"},
        {ui::SummaryKind::Min, "0.00", "0.00"},
        {ui::SummaryKind::Max, "0.0", "12.5"},
        {ui::SummaryKind::Count, "合计", "合计"},
        {ui::SummaryKind::None, "0.00", ""},
    };
    for (const Case &c : cases) {
        ui::GridColumn col;
        col.field = "qty";
        col.footerKind = c.kind;
        col.footerFormat = QString::fromUtf8(c.format);
        // Replaces the whole layout, so one grid serves each case and no footer is left from the
        // case before. The footer row shows only while a column has a summary kind.
        grid.setColumns({col});
        EXPECT_EQ(grid.footerText("qty"), QString::fromUtf8(c.qty)) << int(c.kind) << " " << c.format;
        EXPECT_EQ(grid.footerVisible(), c.kind != ui::SummaryKind::None);
    }
    // Summaries follow edits.
    t.setValue(0, "qty", 20.0);
    ui::GridColumn col;
    col.field = "qty";
    col.footerKind = ui::SummaryKind::Sum;
    col.footerFormat = "0.00";
    grid.setColumns({col});
    // 20 + 0 + 7.25, with the edited first row in place of 12.5.
    EXPECT_EQ(grid.footerText("qty"), "27.25");
}

namespace {

// One "amt" column holding `figures`, a row each.
db::ResultSet amountRows(const std::vector<QVariant> &figures)
{
    // A null QVariant becomes an empty cell, which the average test uses to check that such rows
    // are left out.
    db::ResultSet rs;
    rs.fields = {{"amt", QMetaType::Double}};
    for (const QVariant &v : figures)
        rs.rows.append(db::Row{v});
    return rs;
}

// The "amt" column with a footer of `kind` shown in `format`.
ui::GridColumn amountFooter(ui::SummaryKind kind, const QString &format)
{
    ui::GridColumn col;
    // Has to be the field name amountRows gives its column, or the footer has no figures to add.
    col.field = "amt";
    col.footerKind = kind;
    col.footerFormat = format;
    return col;
}

} // namespace

// A footer is the exact total of the figures rounded once, where adding the doubles shows a
// cent low; the value a file gets for it is the figure shown.
TEST(GridDisplay, FooterTotalsAreExact)
{
    std::vector<QVariant> figures(15, 66324.055);
    // These seven land in rows 15 to 21, after the fifteen equal figures. The second half of the
    // test empties exactly those rows.
    for (double v : {8897343.646, 21223945.987, 24371054.557, 18855201.447, 1231273.41, -90564795.838, 18543811.876})
        figures.push_back(v);
    db::MemTable t;
    t.load(amountRows(figures));
    ui::DataGrid grid;
    grid.setTable(&t);
    ui::GridColumn col = amountFooter(ui::SummaryKind::Sum, "#,##0.00");
    grid.setColumns({col});
    EXPECT_EQ(grid.footerText("amt"), "3,552,695.91"); // 994,860.825 + 2,557,835.085
    EXPECT_EQ(grid.footerValue("amt").toDouble(), 3552695.91);
    // Leaves the fifteen equal figures, whose total 994,860.825 lies exactly on a half and has to
    // go up to .83.
    for (int r = 15; r < 22; ++r)
        t.setValue(r, "amt", QVariant());
    grid.setColumns({col});
    EXPECT_EQ(grid.footerText("amt"), "994,860.83");
    // A credit is rounded once, to the decimals of the section it is shown in.
    t.setValue(0, "amt", -1.045);
    for (int r = 1; r < 15; ++r)
        t.setValue(r, "amt", QVariant());
    // The part after the semicolon formats negatives, here with one decimal. Rounded once, 1.045
    // gives 1.0; rounded to two decimals first it would become 1.05 and then 1.1.
    col.footerFormat = "#,##0.00;(#,##0.0)";
    grid.setColumns({col});
    EXPECT_EQ(grid.footerText("amt"), "(1.0)");
}

// An average is the exact total divided by the count, rounded once at the decimals shown: the
// doubles' total divided shows a cent low where the average lies on a half.
TEST(GridDisplay, AveragesRoundTheExactTotalOnce)
{
    struct Case
    {
        std::vector<double> figures;
        const char *format, *shown;
    };
    // The totals are chosen so that the average falls on a half or never ends: 2.01 / 2 = 1.005
    // goes to 1.01, 0.03 / 2 = 0.015 to 0.02, and 4 / 3 and 5 / 3 go down and up.
    const Case cases[] = {
        {std::vector<double>(15, 66324.055), "#,##0.00", "66,324.06"}, // doubles: 66324.05499999997
        {{1.005, 1.005}, "0.00", "1.01"},
        {{0.01, 0.02}, "0.00", "0.02"},                    // 0.015
        {{-0.01, -0.02}, "0.00;-0.00", "-0.02"},           // away from zero
        {{2.0, 1.0, 1.0}, "0.00", "1.33"},
        {{2.0, 2.0, 1.0}, "0.00", "1.67"},
    };
    for (const Case &c : cases) {
        // Copied into QVariants so that a null can be added. If that null were counted, 2.01 would
        // be divided by 3 and show 0.67 instead of 1.01.
        std::vector<QVariant> figures(c.figures.begin(), c.figures.end());
        figures.push_back(QVariant()); // an empty cell counts nowhere
        db::MemTable t;
        t.load(amountRows(figures));
        ui::DataGrid grid;
        grid.setTable(&t);
        grid.setColumns({amountFooter(ui::SummaryKind::Average, QString::fromUtf8(c.format))});
        EXPECT_EQ(grid.footerText("amt"), QString::fromUtf8(c.shown)) << c.shown;
        EXPECT_EQ(grid.footerValue("amt").toDouble(), QString::fromUtf8(c.shown).remove(',').toDouble()) << c.shown;
    }
}

// A total wider than its column is never cut: the column grows to it when the figures change,
// and a column the operator narrows afterwards stays so until they change again.
TEST(GridDisplay, AColumnGrowsToShowItsWholeTotal)
{
    db::MemTable t;
    t.load(sales());
    // With the 0 and 7.25 of the other rows the total is 987,654,328.50, far too wide for the 40
    // pixels set below.
    t.setValue(0, "qty", 987654321.25);
    ui::DataGrid grid;
    grid.setTable(&t);
    ui::GridColumn col;
    col.field = "qty";
    col.width = 40;
    col.footerKind = ui::SummaryKind::Sum;
    col.footerFormat = "#,##0.00";
    grid.setColumns({col});
    QHeaderView *hdr = grid.view()->horizontalHeader();
    const int c = grid.modelColumn("qty");
    QFont bold = grid.font();
    bold.setBold(grid.gridPalette().footerBold);
    // Measured anew at each call, in the weight the footer is painted with and with 10 pixels to
    // spare, so the same check serves after the total has changed.
    auto needed = [&] { return QFontMetrics(bold).horizontalAdvance(grid.footerText("qty")) + 10; };
    EXPECT_EQ(grid.footerText("qty"), "987,654,328.50");
    // Lets any widening that waits for the event loop take place before the width is read.
    QCoreApplication::processEvents();
    EXPECT_GE(hdr->sectionSize(c), needed());

    // Stands for the operator dragging the column narrow. Reading the footer text afterwards must
    // not widen it again, because no figure has changed.
    hdr->resizeSection(c, 40);
    EXPECT_EQ(grid.footerText("qty"), "987,654,328.50");
    QCoreApplication::processEvents();
    EXPECT_EQ(hdr->sectionSize(c), 40);

    // Row 1 held 0, so the total grows by exactly a million, and this change is what lets the
    // column widen again.
    t.setValue(1, "qty", 1000000.0);
    EXPECT_EQ(grid.footerText("qty"), "988,654,328.50");
    QCoreApplication::processEvents();
    EXPECT_GE(hdr->sectionSize(c), needed());
}

TEST(GridDisplay, HeaderSortIsPinyinOrderAndCanBeCleared)
{
    db::MemTable t;
    t.load(sales());
    ui::DataGrid grid;
    grid.setTable(&t);
    grid.setShowUnlistedFields(true);
    grid.sortBy("companyname", Qt::AscendingOrder);
    QStringList names;
    for (int r = 0; r < grid.rowCount(); ++r)
        names << grid.value(r, "companyname").toString();
    // a(阿) b(北) c(长) z(中)
    EXPECT_EQ(names, QStringList({"阿房宫", "北京路", "长江大桥", "中山公园"}));
    // A second sort replaces the first. The largest quantity, 12.5, belongs to id 1 and the empty
    // one to id 4.
    grid.sortBy("qty", Qt::DescendingOrder);
    EXPECT_EQ(grid.value(0, "saleid").toInt(), 1);
    EXPECT_EQ(grid.value(3, "saleid").toInt(), 4); // empty last when descending
    EXPECT_EQ(ClearGridSort(&grid), 6);
    EXPECT_EQ(grid.sortField(), "");
    // Sorting orders only what is shown and leaves the table's rows where they are, so clearing it
    // brings ids 1 and 2 back to the top.
    EXPECT_EQ(grid.value(0, "saleid").toInt(), 1);
    EXPECT_EQ(grid.value(1, "saleid").toInt(), 2);
}

TEST(GridDisplay, HiddenColumnsRowNumbersAndCheckSelection)
{
    db::MemTable t;
    t.load(sales());
    ui::DataGrid grid;
    ApplyGridStyles(&grid);
    grid.setTable(&t);
    ui::GridColumn name;
    name.field = "companyname";
    grid.setColumns({name});
    EXPECT_FALSE(ViewHasColumn(&grid, "billstate"));
    // Added twice on purpose: the second call must not add another column, so the layout stays at
    // two.
    AddHiddenColumn(&grid, "billstate");
    AddHiddenColumn(&grid, "billstate");
    EXPECT_EQ(grid.columns().size(), 2);
    EXPECT_TRUE(grid.view()->horizontalHeader()->isSectionHidden(grid.modelColumn("billstate")));
    EXPECT_EQ(grid.indicatorCaption(), "序号");
    EXPECT_EQ(grid.emptyText(), "提示：当前没有可显示的数据！");
    // Row numbers start from 1, so the header of section 2 reads 3.
    EXPECT_EQ(grid.view()->model()->headerData(2, Qt::Vertical).toInt(), 3);

    grid.setCheckSelection(true);
    grid.sortBy("companyname", Qt::AscendingOrder);
    // Ticks are set by shown row but reported by table row. In pinyin order shown rows 0 and 3 are
    // table rows 1 and 3, which is what the next check expects.
    grid.setRowChecked(0, true); // 阿房宫
    grid.setRowChecked(3, true); // 中山公园
    EXPECT_EQ(grid.checkedTableRows(), QVector<int>({1, 3}));
    // With check selection on and rows ticked, the export holds just the ticked rows, in shown
    // order.
    const auto exported = gridtest::SourceRows(grid.exportSheet());
    ASSERT_EQ(exported.size(), 2);
    EXPECT_EQ(exported[1][0].toString(), "中山公园");
    t.load(sales()); // a reload drops the ticks and keeps the layout
    EXPECT_TRUE(grid.checkedTableRows().isEmpty());
    EXPECT_TRUE(grid.view()->horizontalHeader()->isSectionHidden(grid.modelColumn("billstate")));
    EXPECT_FALSE(grid.view()->horizontalHeader()->isSectionHidden(grid.modelColumn("companyname")));

    // A load on a worker reaches the grid as one queued reset, and the layout holds.
    std::thread([&] { t.load(sales()); }).join();
    // The queued reset runs only when this thread handles its events, so the grid is read after
    // that.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.rowCount(), 4);
    // qty was never listed in the columns, so it has to stay hidden through the reload as well.
    EXPECT_TRUE(grid.view()->horizontalHeader()->isSectionHidden(grid.modelColumn("qty")));

    FocusFirstRow(&grid);
    // Compared through tableRow, because under a sort the first shown row need not be the table's
    // first.
    EXPECT_EQ(grid.currentTableRow(), grid.tableRow(0));
}

TEST(GridDisplay, CalculatorExpressions)
{
    // Covers a leading equals sign, multiplication before addition, brackets, a leading minus and
    // a bare number.
    const std::pair<const char *, double> ok[] = {{"12*3.5", 42}, {"=1+2*3", 7}, {"(1+2)*3", 9}, {"-4/2", -2}, {"7", 7}};
    for (const auto &[text, want] : ok) {
        double v = 0;
        EXPECT_TRUE(ui::evaluateExpression(QString::fromUtf8(text), &v)) << text;
        EXPECT_DOUBLE_EQ(v, want) << text;
    }
    // Empty text, an unfinished sum, a division by zero, letters and an open bracket are all
    // refused. No result is wanted here, so a null pointer is passed.
    for (const char *bad : {"", "1+", "2/0", "abc", "(1"})
        EXPECT_FALSE(ui::evaluateExpression(QString::fromUtf8(bad), nullptr)) << bad;
}

// One figure shows one text wherever it appears: its cell, the total of it alone, the export's
// text and the figure a spreadsheet gets, and the stored rounding. The rule is the figure's
// 15-digit decimal rounded half away from zero, so a figure a hair below a half stays below it.
TEST(GridDisplay, OneFigureShowsOneTextInItsCellTotalAndExport)
{
    struct Case
    {
        double value;
        const char *pattern, *text;
    };
    // 0.0149999999999 needs only 12 digits, so it keeps its value and goes down to 0.01, while
    // 0.01499999999999999 needs 16 and becomes 0.015, then 0.02. The same limit shows in large
    // figures: 1234567890123456 ends in 460. A negative that rounds to nothing shows 0.00 without
    // a sign.
    const Case cases[] = {
        {0.015, "0.00", "0.02"},
        {0.0149999999999, "0.00", "0.01"},
        {0.01499999999999999, "0.00", "0.02"}, // its 15-digit form is 0.0150000000000000
        {1.005, "0.00", "1.01"},
        {1.004999999999, "0.00", "1.00"},
        {1.0049999999999999, "0.00", "1.01"},  // the double of 1.005
        {-0.0049999999995, "0.00", "0.00"},
        {-0.005, "0.00", "-0.01"},
        {2.675, "0.00", "2.68"},
        {-2.675, "#,##0.00", "-2.68"},
        {4.335 + 4.335 + 4.335, "0.00", "13.01"}, // held as 13.004999999999999
        {1234567.005, "#,##0.00", "1,234,567.01"},
        {123456789012345.6, "0.00", "123456789012346.00"},
        {999999999999999.9, "#,##0.00", "1,000,000,000,000,000.00"},
        {1234567890123456.0, "0.00", "1234567890123460.00"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {0.4999999999999, "0", "0"},
        {1.0000005, "0.000000", "1.000001"},
        {0.0000004999999999, "0.000000", "0.000000"},
        {1.23456749999999, "0.000000", "1.234567"},
        {0.0000499999999999995, "0.0000", "0.0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + c.pattern);
        const QString pattern = QString::fromUtf8(c.pattern), text = QString::fromUtf8(c.text);
        db::MemTable t;
        t.load(amountRows({c.value}));
        ui::DataGrid grid;
        grid.setTable(&t);
        // The footer and the cell get the same pattern, and with one row the sum is the figure
        // itself, so the two texts have to agree.
        ui::GridColumn col = amountFooter(ui::SummaryKind::Sum, pattern);
        col.displayFormat = pattern;
        grid.setColumns({col});
        EXPECT_EQ(grid.displayText(0, "amt"), text);
        EXPECT_EQ(grid.footerText("amt"), text);
        const auto sheet = grid.exportSheet();
        const auto rows = gridtest::SourceRows(sheet);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(sheet.cellText(rows[0], 0), text);
        double shown = 0; // what the .xml export writes under the pattern's style
        ASSERT_TRUE(shownNumber(sheet.columns[0].numberFormat, c.value, &shown));
        // The number handed over is already rounded, so formatting it once more must not move it.
        EXPECT_EQ(formatFloat(pattern, shown), text);
        const int decimals = patternDecimals(pattern);
        // 'f' writes no thousands separators, so they are taken out of the expected text before
        // comparing.
        EXPECT_EQ(QString::number(RoundHalfUp(decimals, c.value), 'f', decimals), QString(text).remove(','));
    }
}

TEST(GridDisplay, RowsDeletedAtOnceKeepTheTicksCurrentRowAndHeaderOfTheRest)
{
    // 3,000 rows shown sorted by id descending, every third ticked; every other row goes at
    // once, among them half the ticked ones and the current one.
    const int n = 3000;
    db::ResultSet rs;
    rs.fields = {{"id", QMetaType::Int}, {"qty", QMetaType::Double}};
    // Id i sits in table row i - 1, so the even table rows hold the odd ids.
    for (int i = 1; i <= n; ++i)
        rs.rows.push_back({i, i * 1.5});
    db::MemTable t;
    t.load(rs);
    ui::DataGrid grid;
    grid.setTable(&t);
    grid.setCheckSelection(true);
    grid.resize(600, 400);
    grid.show();
    grid.sortBy("id", Qt::DescendingOrder);
    for (int v = 0; v < grid.rowCount(); ++v)
        if (grid.value(v, "id").toInt() % 3 == 0)
            grid.setRowChecked(v, true);
    grid.view()->setCurrentIndex(grid.view()->model()->index(1, 0)); // id 2999, goes
    QVector<int> odd;
    for (int r = 0; r < n; r += 2)
        odd << r; // ids 1, 3, 5 ...
    // All 1,500 rows go in a single call, so ticks, current row and header have to be adjusted for
    // many gaps at once.
    t.deleteRows(odd);
    QCoreApplication::processEvents();

    ASSERT_EQ(grid.rowCount(), n / 2);
    EXPECT_EQ(grid.view()->verticalHeader()->count(), n / 2);
    QVector<int> ticked;
    for (int v = 0; v < grid.rowCount(); ++v) {
        // The even ids are left, still descending: 3000, 2998, 2996 and so on.
        EXPECT_EQ(grid.value(v, "id").toInt(), n - 2 * v);
        if (grid.isRowChecked(v))
            ticked << grid.value(v, "id").toInt();
    }
    // The 1,000 multiples of three were ticked. The odd ones among them went, which leaves the 500
    // multiples of six.
    ASSERT_EQ(ticked.size(), n / 6);
    for (int id : ticked)
        EXPECT_EQ(id % 6, 0);
    EXPECT_EQ(grid.checkedTableRows().size(), n / 6);
    // The current row went: the one that took its place in the table (id 3000) is current.
    EXPECT_EQ(grid.currentTableRow(), t.currentRow());
    EXPECT_EQ(grid.value(grid.view()->currentIndex().row(), "id").toInt(), 3000);
}
