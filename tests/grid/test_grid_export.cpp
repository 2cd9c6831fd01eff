#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <freexl.h>
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include "core/conn_pool.h"
#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "file_size_limit.h"
#include "file_stamp.h"
#include "grid_fixture.h"
#include "platform/db/mem_table.h"
#include "platform/files/text_exports.h"
#include "platform/files/xls_writer.h"
#include "platform/files/xlsx_writer.h"
#include "platform/ui/grid/data_grid.h"
#include "zip_entry.h"

using namespace gridtest;

namespace {

db::ResultSet rows()
{
    db::ResultSet rs;
    rs.fields = {{"billcode", QMetaType::QString}, {"companyname", QMetaType::QString}, {"qty", QMetaType::Double},
                 {"memo", QMetaType::QString}};
    rs.rows = {{"XS20240515001", "长江大桥,一标段", 1234.5, "含\"引号\""},
               {"XS20240515002", "阿房宫", 8.0, QVariant()},
               {"XS20240515003", "北京路", 0.25, "第二行\n换行"}};
    return rs;
}

class GridExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.load(rows());
        ApplyGridStyles(&grid);
        grid.setTable(&table);
        auto col = [](const char *f, const char *cap, ui::SummaryKind k = ui::SummaryKind::None, const char *fmt = "") {
            ui::GridColumn c;
            c.field = f;
            c.caption = QString::fromUtf8(cap);
            c.footerKind = k;
            c.displayFormat = QString::fromUtf8(fmt);
            c.footerFormat = QString::fromUtf8(k == ui::SummaryKind::Count ? "合计" : fmt);
            return c;
        };
        grid.setColumns({col("billcode", "单据编号", ui::SummaryKind::Count), col("companyname", "工程名称"),
                         col("qty", "方量", ui::SummaryKind::Sum, "#,##0.00"), col("memo", "备注")});
    }
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
    db::MemTable table;
    ui::DataGrid grid;
};

} // namespace

TEST_F(GridExport, XlsxHoldsTextsAndNumbers)
{
    const QString file = path("送货查询.xlsx");
    ASSERT_EQ(ExportGridToFile(&grid, file, ExportKind::Xlsx, "送货查询"), "");
    const QString sheet = QString::fromUtf8(zipEntry(file, "xl/worksheets/sheet1.xml"));
    // Texts are string items, in the cells or in the shared table.
    const QString strings = QString::fromUtf8(zipEntry(file, "xl/sharedStrings.xml")) + sheet;
    const QString book = QString::fromUtf8(zipEntry(file, "xl/workbook.xml"));
    for (const char *t : {"单据编号", "工程名称", "长江大桥,一标段", "阿房宫", "合计"})
        EXPECT_TRUE(strings.contains("<t>" + QString::fromUtf8(t) + "</t>")) << t;
    EXPECT_TRUE(sheet.contains("<v>1234.5</v>"));
    // The summary of a numeric column is a figure a spreadsheet can sum, not its text.
    EXPECT_TRUE(sheet.contains("<v>1242.75</v>"));
    EXPECT_FALSE(strings.contains("1,242.75"));
    EXPECT_TRUE(book.contains("送货查询"));
    EXPECT_TRUE(QString::fromUtf8(zipEntry(file, "xl/styles.xml")).contains("#,##0.00"));
    // Nothing but the workbook is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"送货查询.xlsx"}));
}

TEST_F(GridExport, XlsReadsBackWithFreeXl)
{
    const QString file = path("送货查询.xls");
    ASSERT_EQ(ExportGridToFile(&grid, file, ExportKind::Xls, "送货查询"), "");
    const void *h = nullptr;
    ASSERT_EQ(freexl_open(QFile::encodeName(file).constData(), &h), FREEXL_OK);
    unsigned int sheets = 0;
    ASSERT_EQ(freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets), FREEXL_OK);
    EXPECT_EQ(sheets, 1u);
    const char *name = nullptr;
    ASSERT_EQ(freexl_get_worksheet_name(h, 0, &name), FREEXL_OK);
    EXPECT_EQ(QString::fromUtf8(name), "送货查询");
    ASSERT_EQ(freexl_select_active_worksheet(h, 0), FREEXL_OK);
    unsigned int nRows = 0;
    unsigned short nCols = 0;
    ASSERT_EQ(freexl_worksheet_dimensions(h, &nRows, &nCols), FREEXL_OK);
    EXPECT_EQ(nRows, 5u); // header, three rows, summary
    EXPECT_EQ(nCols, 4);
    auto cell = [&](unsigned r, unsigned short c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
            return QVariant(QStringLiteral("<error>"));
        switch (v.type) {
        case FREEXL_CELL_INT: return QVariant(double(v.value.int_value));
        case FREEXL_CELL_DOUBLE: return QVariant(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: return QVariant(QString::fromUtf8(v.value.text_value));
        default: return QVariant();
        }
    };
    EXPECT_EQ(cell(0, 0).toString(), "单据编号");
    EXPECT_EQ(cell(1, 1).toString(), "长江大桥,一标段");
    EXPECT_EQ(cell(1, 2).toDouble(), 1234.5);
    EXPECT_FALSE(cell(2, 3).isValid()); // empty memo
    EXPECT_EQ(cell(3, 3).toString(), "第二行\n换行");
    EXPECT_EQ(cell(4, 0).toString(), "合计");
    EXPECT_EQ(cell(4, 2).typeId(), QMetaType::Double); // a figure, not its text
    EXPECT_EQ(cell(4, 2).toDouble(), 1242.75);
    freexl_close(h);
}

TEST_F(GridExport, LargeXlsSplitsItsStringTableAndStaysReadable)
{
    // Long and many distinct texts force CONTINUE records in the string table, and a file of
    // over 7 MB needs more FAT sectors than the header lists (DIFAT sectors).
    files::ExportSheet s;
    s.title = "大表";
    s.columns = {{"名称", 100, false, ""}, {"数量", 80, true, "0.00"}};
    for (int i = 0; i < 60000; ++i)
        s.rows.push_back({QString("混凝土%1").arg(i) + QString(i % 7 == 0 ? 300 : 50, QChar(0x4E2D + i % 50)), i * 1.5});
    const QString file = path("big.xls");
    ASSERT_EQ(files::writeXls(file, s), "");
    ASSERT_GT(QFileInfo(file).size(), 109 * 128 * 512);
    const void *h = nullptr;
    ASSERT_EQ(freexl_open(QFile::encodeName(file).constData(), &h), FREEXL_OK);
    ASSERT_EQ(freexl_select_active_worksheet(h, 0), FREEXL_OK);
    for (unsigned r : {1u, 2u, 701u, 4999u, 59999u, 60000u}) {
        FreeXL_CellValue v;
        ASSERT_EQ(freexl_get_cell_value(h, r, 0, &v), FREEXL_OK) << r;
        ASSERT_EQ(v.type, FREEXL_CELL_SST_TEXT) << r;
        EXPECT_EQ(QString::fromUtf8(v.value.text_value), s.rows[int(r) - 1][0].toString()) << r;
    }
    freexl_close(h);

    // Blank captions and sparse rows (as the report engine writes them) stay readable.
    files::ExportSheet sparse;
    sparse.title = "报表";
    sparse.columns = {{"", 60, false, ""}, {"", 60, false, ""}};
    sparse.rows = {{QVariant(), "工程名称"}, {QVariant(), QVariant()}};
    ASSERT_EQ(files::writeXls(path("sparse.xls"), sparse), "");
    ASSERT_EQ(freexl_open(QFile::encodeName(path("sparse.xls")).constData(), &h), FREEXL_OK);
    ASSERT_EQ(freexl_select_active_worksheet(h, 0), FREEXL_OK);
    FreeXL_CellValue v;
    ASSERT_EQ(freexl_get_cell_value(h, 1, 1, &v), FREEXL_OK);
    ASSERT_EQ(v.type, FREEXL_CELL_SST_TEXT);
    EXPECT_EQ(QString::fromUtf8(v.value.text_value), "工程名称");
    freexl_close(h);

    files::ExportSheet tooBig;
    tooBig.columns = {{"a", 50, false, ""}};
    tooBig.rows.resize(files::kXlsMaxRows);
    EXPECT_FALSE(files::writeXls(path("toobig.xls"), tooBig).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("toobig.xls")));
}

// Text exports show numbers as the grid does: a free pattern keeps the units digit.
TEST(GridExportText, NumbersKeepTheirUnitsDigit)
{
    files::ExportSheet sheet;
    sheet.columns = {{"单价", 90, true, "#.##########"}, {"金额", 90, true, "#,##.##"}};
    sheet.rows = {{0.4, 0.0}};
    EXPECT_EQ(sheet.cellText(0, 0), "0.4");
    EXPECT_EQ(sheet.cellText(0, 1), "0");
}

TEST_F(GridExport, TextHtmlAndXmlKeepChineseText)
{
    ASSERT_EQ(ExportGridToFile(&grid, path("a.txt"), ExportKind::Text), "");
    QFile txt(path("a.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QByteArray bytes = txt.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
    EXPECT_EQ(lines[0], "单据编号,工程名称,方量,备注");
    EXPECT_EQ(lines[1], "XS20240515001,\"长江大桥,一标段\",\"1,234.50\",\"含\"\"引号\"\"\"");
    EXPECT_EQ(lines[2], "XS20240515002,阿房宫,8.00,");

    ASSERT_EQ(ExportGridToFile(&grid, path("a.html"), ExportKind::Html, "送货查询"), "");
    QFile html(path("a.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString h = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(h.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(h.contains("<th style=\"min-width:100px\">工程名称</th>"));
    EXPECT_TRUE(h.contains("含&quot;引号&quot;"));

    ASSERT_EQ(ExportGridToFile(&grid, path("a.xml"), ExportKind::Xml, "送货查询"), "");
    QFile xml(path("a.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString x = QString::fromUtf8(xml.readAll());
    EXPECT_TRUE(x.contains("<Data ss:Type=\"String\">阿房宫</Data>"));
    EXPECT_TRUE(x.contains("<Data ss:Type=\"Number\">1234.5</Data>"));
}

// An XML Spreadsheet holds each figure as the grid shows it, with the column's pattern: a
// reader that rounds the double it reads (13.00499…) shows what the screen does.
TEST_F(GridExport, XmlHoldsTheFiguresShown)
{
    table.setValue(0, "qty", 13.005);
    table.setValue(1, "qty", 301.475);
    grid.setColumns(grid.columns());
    ASSERT_EQ(ExportGridToFile(&grid, path("f.xml"), ExportKind::Xml, "出库明细统计"), "");
    QFile xml(path("f.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString x = QString::fromUtf8(xml.readAll());
    EXPECT_TRUE(x.contains("<Style ss:ID=\"n2\"><NumberFormat ss:Format=\"#,##0.00\"/></Style>"));
    EXPECT_TRUE(x.contains("<Cell ss:StyleID=\"n2\"><Data ss:Type=\"Number\">13.01</Data></Cell>"));
    EXPECT_TRUE(x.contains("<Cell ss:StyleID=\"n2\"><Data ss:Type=\"Number\">301.48</Data></Cell>"));
    EXPECT_TRUE(x.contains("<Cell ss:StyleID=\"n2\"><Data ss:Type=\"Number\">0.25</Data></Cell>"));
    EXPECT_TRUE(x.contains("<Data ss:Type=\"String\">314.73</Data>")); // the footer, as shown
}

TEST_F(GridExport, UnwritableTargetFailsCleanly)
{
    // A folder that does not exist, and a target that is a folder: a reason, and no file or
    // temporary left beside the target.
    QDir(dir.path()).mkdir("taken.out");
    for (ExportKind k : {ExportKind::Xlsx, ExportKind::Xls, ExportKind::Text, ExportKind::Html, ExportKind::Xml}) {
        EXPECT_FALSE(ExportGridToFile(&grid, path("missing/x.out"), k).isEmpty()) << int(k);
        EXPECT_FALSE(ExportGridToFile(&grid, path("taken.out"), k).isEmpty()) << int(k);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFileInfo(path("taken.out")).isDir());
}

TEST_F(GridExport, NeverWritesOverTheProgramsDatabaseFiles)
{
    TestAppDir app;
    for (const QString &target : {DataFilePath(), DataFilePath() + "-wal", GridCfgFilePath()}) {
        const QString before = fileStamp(target);
        for (ExportKind k : {ExportKind::Xlsx, ExportKind::Text})
            EXPECT_EQ(ExportGridToFile(&grid, target, k), "不能覆盖程序的数据库文件") << qPrintable(target);
        EXPECT_EQ(fileStamp(target), before) << qPrintable(target);
    }
}

TEST_F(GridExport, CommandMessagesAndProposedName)
{
    QWidget owner;
    owner.setWindowTitle("送货查询");
    const QDateTime at(QDate(2024, 5, 15), QTime(14, 30, 12));
    EXPECT_EQ(ExportProposedName(&owner, &grid, at), "送货查询_20240515143012");
    QTabWidget tabs(&owner);
    auto *page = new QWidget;
    tabs.addTab(page, "明细");
    ui::DataGrid onTab(page);
    EXPECT_EQ(ExportProposedName(&owner, &onTab, at), "送货查询_明细_20240515143012");

    BoxRecorder boxes(false); // answers 否
    // An empty grid: a notice and no dialog.
    int dialogs = 0;
    QString chosen = path("out.xlsx");
    ExportKind kind = ExportKind::Text;
    SetExportFileDialog([&](QWidget *, const QString &, QString *p, ExportKind *k) {
        ++dialogs;
        *p = "  " + chosen + " ";
        *k = kind;
        return true;
    });
    ExportGridView(&owner, &onTab);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "当前无数据！");
    EXPECT_EQ(dialogs, 0);

    // The text entry writes comma-separated text even into a name ending in .xlsx; the
    // message names the file written by its whole path, also for a name typed without one.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    chosen = "out.xlsx";
    boxes.shown.clear();
    ExportGridView(&owner, &grid);
    QDir::setCurrent(cwd);
    chosen = path("out.xlsx");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "导出成功！已保存到本机电脑上：" + chosen);
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBF单据编号,"));
    f.close();

    // Existing file, answer 否: nothing written, nothing more shown.
    kind = ExportKind::Xlsx;
    boxes.shown.clear();
    ExportGridView(&owner, &grid);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "文件名已存在，是否覆盖？");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBF"));
    f.close();

    // A file that cannot be written is reported as a failure, never as a success.
    chosen = path("missing/out.xlsx");
    boxes.shown.clear();
    ExportGridView(&owner, &grid);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("导出失败！")) << boxes.shown[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(chosen));
    SetExportFileDialog({});
}

TEST_F(GridExport, CheckBoxModeWritesTheTickedRowsOrAllWhenNoneIsTicked)
{
    // Rows in view order (sorted by 方量 ascending): 北京路 0.25, 阿房宫 8, 长江大桥 1234.5.
    grid.sortBy("qty", Qt::AscendingOrder);
    struct Case
    {
        bool checkMode;
        QVector<int> ticked; // view rows
        QStringList names;
        const char *sum;
    };
    const Case cases[] = {
        {false, {}, {"北京路", "阿房宫", "长江大桥,一标段"}, "1,242.75"},
        {true, {}, {"北京路", "阿房宫", "长江大桥,一标段"}, "1,242.75"}, // nothing ticked: the rows shown
        {true, {0, 2}, {"北京路", "长江大桥,一标段"}, "1,234.75"},        // the summary of the rows written
    };
    for (const Case &c : cases) {
        grid.setCheckSelection(c.checkMode);
        grid.setAllChecked(false);
        for (int r : c.ticked)
            grid.setRowChecked(r, true);
        const ui::GridExportSheet sheet = grid.exportSheet("送货查询");
        QStringList names;
        for (const auto &row : SourceRows(sheet))
            names << row[1].toString();
        EXPECT_EQ(names, c.names) << c.ticked.size();
        ASSERT_EQ(sheet.footer.size(), 4);
        EXPECT_EQ(sheet.footer[0], "合计");
        EXPECT_EQ(sheet.footer[2], QString::fromUtf8(c.sum));
    }
    // The grid's own footer keeps summing every row shown.
    EXPECT_EQ(grid.footerText("qty"), "1,242.75");

    // Through the command: nothing ticked writes every row shown.
    grid.setAllChecked(false);
    BoxRecorder boxes;
    SetExportFileDialog([&](QWidget *, const QString &, QString *p, ExportKind *k) {
        *p = path("shown.txt");
        *k = ExportKind::Text;
        return true;
    });
    QWidget owner;
    owner.setWindowTitle("送货查询");
    ExportGridView(&owner, &grid);
    SetExportFileDialog({});
    QFile f(path("shown.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 5); // header, three rows, summary
    EXPECT_TRUE(lines.last().startsWith("合计,,\"1,242.75\""));
}

TEST_F(GridExport, XlsxRefusesASheetBeyondItsRowsWhole)
{
    files::ExportSheet s;
    s.columns = {{"a", 50, false, ""}};
    s.rows.resize(LXW_ROW_MAX); // with the header one row too many
    EXPECT_FALSE(files::writeXlsx(path("toobig.xlsx"), s).isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(GridExport, XlsxThatCannotBeWrittenWholeLeavesTheOldFile)
{
    // The file size limit stands in for a full disk: it cuts the library's scratch file of
    // rows while the packed workbook of what got there would still fit.
    db::ResultSet many = rows();
    many.rows.clear();
    for (int i = 0; i < 20000; ++i)
        many.rows.push_back({QStringLiteral("XS2024%1").arg(i, 7, 10, QLatin1Char('0')), "长江大桥,一标段", i * 0.5, "备注"});
    table.load(many);
    const QString file = path("送货查询.xlsx");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QString error;
    {
        FileSizeLimit limit(1 << 20);
        error = ExportGridToFile(&grid, file, ExportKind::Xlsx, "送货查询");
    }

    EXPECT_NE(error, "");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    f.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"送货查询.xlsx"});

    // Without the limit the same export replaces it, every row in it.
    ASSERT_EQ(ExportGridToFile(&grid, file, ExportKind::Xlsx, "送货查询"), "");
    EXPECT_TRUE(QString::fromUtf8(zipEntry(file, "xl/worksheets/sheet1.xml")).contains("XS20240019999"));
}
