// The preview's spreadsheet exports place the texts of the pages in cells by their position. A
// print of many pages is written a page at a time; what it writes is checked here cell by cell,
// merge by merge and format by format against the workbook such a print has always given.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <filesystem>
#include <iterator>
#include <gtest/gtest.h>
#include <zip.h>

#include "platform/files/sheet_reader.h"
#include "platform/report/report_output.h"

namespace {

report::Primitive text(const QString &t, QRectF r, double size = 10, bool bold = false,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool framed = false)
{
    report::Primitive p;
    p.text = t;
    p.rect = r;
    p.fontSize = size;
    p.bold = bold;
    p.align = align;
    if (framed)
        p.frame.left = p.frame.top = p.frame.right = p.frame.bottom = true;
    return p;
}

// Three pages whose texts meet every rule of the placement: ranges over several columns and
// rows with texts beside them in those rows, overlapping texts, empty texts and other objects,
// a text below its page's edge reaching into the next page's rows, one above its page reaching
// into the previous page's, pages of two widths.
report::PreparedPages mixedPages()
{
    report::PreparedPages pages(3);
    for (auto &pg : pages) {
        pg.width = 100;
        pg.height = 60;
    }
    pages[2].width = 120;
    auto &a = pages[0].items;
    a << text("送货单", {10, 5, 80, 10}, 14, true, Qt::AlignHCenter | Qt::AlignVCenter, true)
      << text("工程名称", {10, 15, 20, 8}, 10, false, Qt::AlignLeft | Qt::AlignVCenter, true)
      << text("三行高", {30, 15, 20, 24}, 10, true, Qt::AlignCenter, true)
      << text("右一", {50, 15, 40, 8}) << text("右二", {50, 23, 40, 8}, 9)
      << text("右三", {50, 31, 40, 8}, 9, false, Qt::AlignRight | Qt::AlignBottom)
      << text("左中", {10, 23, 20, 8})
      << text("被占", {10.5, 23, 15, 8})           // its first cell is taken: left out
      << text("缩为一格", {25, 31, 10, 8})         // runs into 三行高: keeps its first cell
      << text("   ", {10, 40, 20, 5})              // nothing to show
      << text("两行\n文字", {50, 40, 40, 10}, 10.5, false, Qt::AlignLeft | Qt::AlignTop)
      << text("出页", {10, 55, 30, 10});           // ends below the page
    report::Primitive line;
    line.kind = report::Primitive::Line;
    line.rect = {0, 50, 100, 0};
    a << line;
    auto &b = pages[1].items;
    b << text("次页顶", {45, 2, 40, 8}, 10, true)     // in the rows 出页 reaches
      << text("次页中", {10, 20, 80, 15}, 12, false, Qt::AlignHCenter | Qt::AlignTop, true)
      << text("次页底", {10, 50, 30, 8});
    auto &c = pages[2].items;
    c << text("上页里", {60, -8, 30, 6})            // above its page: in the rows of 次页底
      << text("通栏", {0, 10, 120, 8}, 9, false, Qt::AlignRight | Qt::AlignBottom, true)
      << text("末格", {100, 30, 20, 8});
    return pages;
}

QByteArray zipped(const QString &path, const char *name)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        out.resize(qsizetype(st.size));
        zip_file_t *f = zip_fopen(z, name, 0);
        if (!f || zip_fread(f, out.data(), st.size) != zip_int64_t(st.size))
            out.clear();
        if (f)
            zip_fclose(f);
    }
    zip_close(z);
    return out;
}

// What a workbook shows: its range, column widths, row heights, every cell with its style and
// text (a shared or an inline string alike), the merged ranges (in any order) and the formats
// the styles number.
QString xlsxShown(const QString &path)
{
    QStringList shared;
    QXmlStreamReader sst(zipped(path, "xl/sharedStrings.xml"));
    while (!sst.atEnd())
        if (sst.readNext() == QXmlStreamReader::StartElement && sst.name() == QLatin1String("t"))
            shared << sst.readElementText();
    QStringList out, merges;
    QXmlStreamReader x(zipped(path, "xl/worksheets/sheet1.xml"));
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto at = x.attributes();
        const auto n = x.name();
        if (n == QLatin1String("dimension"))
            out << "dim " + at.value("ref").toString();
        else if (n == QLatin1String("col"))
            out << QString("col %1-%2 %3").arg(at.value("min"), at.value("max"), at.value("width"));
        else if (n == QLatin1String("row"))
            out << QString("row %1 %2").arg(at.value("r"), at.value("ht"));
        else if (n == QLatin1String("c")) {
            QString line = QString("%1 s%2").arg(at.value("r"), at.value("s"));
            const bool isShared = at.value("t") == QLatin1String("s");
            QString value;
            while (!x.atEnd() && !(x.readNext() == QXmlStreamReader::EndElement && x.name() == QLatin1String("c")))
                if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t")))
                    value = x.readElementText();
            if (isShared)
                value = shared.value(value.toInt());
            out << (value.isEmpty() ? line : line + " " + value.replace(QLatin1Char('\n'), QLatin1String("\\n")));
        } else if (n == QLatin1String("mergeCell"))
            merges << "merge " + at.value("ref").toString();
    }
    merges.sort();
    out << merges;
    // The formats the cells' styles are: fonts, borders and the cell formats, as written.
    const QString styles = QString::fromUtf8(zipped(path, "xl/styles.xml"));
    for (const char *part : {"fonts", "borders", "cellXfs"}) {
        const QRegularExpression re(QString("<%1[ >].*</%1>").arg(part), QRegularExpression::DotMatchesEverythingOption);
        out << re.match(styles).captured(0);
    }
    return out.join('\n');
}

// The texts of an .xls as the program's own sheet reader gives them, with the sheet's size.
QString xlsShown(const QString &path)
{
    QVector<files::SheetData> sheets;
    const QString error = files::readWorkbook(path, &sheets);
    if (!error.isEmpty() || sheets.isEmpty())
        return "unreadable: " + error;
    const auto &rows = sheets[0].rows;
    QStringList out;
    out << QString("%1 x %2").arg(rows.size()).arg(rows.isEmpty() ? 0 : rows[0].size());
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                out << QString("%1,%2 %3").arg(r).arg(c).arg(QString(rows[r][c]).replace(QLatin1Char('\n'), QLatin1String("\\n")));
    return out.join('\n');
}

// What mixedPages() gives in a workbook, the same whether its sheet is held whole or written a
// row at a time (the merged ranges sorted).
const char *const kMixedXlsx = R"(dim A1:L18
col 1-1 6
col 2-2 8.5703125
col 3-3 3.28515625
col 4-4 3.28515625
col 5-5 3.28515625
col 6-6 3.28515625
col 7-7 3.28515625
col 8-8 6
col 9-9 13.85546875
col 10-10 3.28515625
col 11-11 6
col 12-12 11.28515625
row 1 28.34645669291339
B1 s1 送货单
C1 s1
D1 s1
E1 s1
F1 s1
G1 s1
H1 s1
I1 s1
J1 s1
row 2 22.67716535433071
B2 s2 工程名称
C2 s2
D2 s3 三行高
E2 s3
F2 s3
G2 s3
H2 s4 右一
I2 s4
J2 s4
row 3 22.67716535433071
B3 s4 左中
C3 s4
D3 s3
E3 s3
F3 s3
G3 s3
H3 s5 右二
I3 s5
J3 s5
row 4 22.67716535433071
C4 s4 缩为一格
D4 s3
E4 s3
F4 s3
G4 s3
H4 s6 右三
I4 s6
J4 s6
row 5 31.18110236220473
H5 s7 两行\n文字
I5 s7
J5 s7
row 6 14.17322834645669
row 7 19.84251968503937
B7 s4 出页
C7 s4
D7 s4
E7 s4
row 8 8.503937007874017
B8 s4
C8 s4
D8 s4
E8 s4
G8 s8 次页顶
H8 s8
I8 s8
row 9 14.17322834645669
G9 s8
H9 s8
I9 s8
row 10 28.34645669291339
row 11 42.51968503937008
B11 s9 次页中
C11 s9
D11 s9
E11 s9
F11 s9
G11 s9
H11 s9
I11 s9
J11 s9
row 12 42.51968503937008
row 13 5.669291338582678
B13 s4 次页底
C13 s4
D13 s4
E13 s4
row 14 17.00787401574803
B14 s4
C14 s4
D14 s4
E14 s4
I14 s4 上页里
J14 s4
row 15 34.01574803149607
row 16 22.67716535433071
A16 s10 通栏
B16 s10
C16 s10
D16 s10
E16 s10
F16 s10
G16 s10
H16 s10
I16 s10
J16 s10
K16 s10
L16 s10
row 17 34.01574803149607
row 18 22.67716535433071
L18 s4 末格
merge A16:L16
merge B11:J11
merge B13:E14
merge B1:J1
merge B2:C2
merge B3:C3
merge B7:E8
merge D2:G4
merge G8:I9
merge H2:J2
merge H3:J3
merge H4:J4
merge H5:J5
merge I14:J14
<fonts count="7"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><b/><sz val="14"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><sz val="10"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><b/><sz val="10"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><sz val="9"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><sz val="10.5"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><sz val="12"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>
<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border><border><left style="thin"><color auto="1"/></left><right style="thin"><color auto="1"/></right><top style="thin"><color auto="1"/></top><bottom style="thin"><color auto="1"/></bottom><diagonal/></border></borders>
<cellXfs count="11"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" fontId="1" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf><xf numFmtId="0" fontId="2" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1"><alignment horizontal="left" vertical="center" wrapText="1"/></xf><xf numFmtId="0" fontId="3" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf><xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="left" vertical="center" wrapText="1"/></xf><xf numFmtId="0" fontId="4" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="left" vertical="center" wrapText="1"/></xf><xf numFmtId="0" fontId="4" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="right" wrapText="1"/></xf><xf numFmtId="0" fontId="5" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="left" vertical="top" wrapText="1"/></xf><xf numFmtId="0" fontId="3" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="left" vertical="center" wrapText="1"/></xf><xf numFmtId="0" fontId="6" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="top" wrapText="1"/></xf><xf numFmtId="0" fontId="4" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1"><alignment horizontal="right" wrapText="1"/></xf></cellXfs>)";

// Its .xls: each text in the cell at its top-left corner, under an empty caption row.
const char *const kMixedXls = R"(19 x 12
1,1 送货单
2,1 工程名称
2,3 三行高
2,7 右一
3,1 左中
3,7 右二
4,2 缩为一格
4,7 右三
5,7 两行\n文字
7,1 出页
8,6 次页顶
11,1 次页中
13,1 次页底
14,8 上页里
16,0 通栏
18,11 末格)";

} // namespace

TEST(CellExport, TheWorkbookKeepsItsCellsRangesAndFormats)
{
    QTemporaryDir dir;
    const report::PreparedPages pages = mixedPages();
    QVector<qsizetype> told;
    const QString xlsx = dir.filePath("p.xlsx");
    ASSERT_EQ(report::exportFile(pages, xlsx, [&told](qsizetype done, qsizetype all) {
        told << done << all;
        return true;
    }), QString());
    EXPECT_EQ(xlsxShown(xlsx), QString::fromUtf8(kMixedXlsx));
    // Each page told as it is written, then the whole file once it is closed.
    EXPECT_EQ(told, (QVector<qsizetype>{1, 3, 2, 3, 3, 3, 3, 3}));

    const QString xls = dir.filePath("p.xls");
    ASSERT_EQ(report::exportFile(pages, xls), QString());
    EXPECT_EQ(xlsShown(xls), QString::fromUtf8(kMixedXls));
}

TEST(CellExport, AnXlsPastTheFormatsRowsOrColumnsIsRefusedWhole)
{
    // One page of texts 2 mm apart: `rows` one under another, `cols` side by side.
    auto page = [](int rows, int cols) {
        report::PreparedPages pages(1);
        pages[0].height = rows * 2.0;
        pages[0].width = cols * 2.0;
        for (int r = 0; r < rows; ++r)
            pages[0].items << text(QString::number(r + 1), {0, r * 2.0, 2, 2});
        for (int c = 1; c < cols; ++c)
            pages[0].items << text(QString::number(c + 1), {c * 2.0, 0, 2, 2});
        return pages;
    };
    const QString refused = QStringLiteral("数据超出 Excel2003 文件的容量（最多 65536 行、256 列），请导出为 Excel2007 文件！");
    struct Case
    {
        int rows, cols;
        bool fits;
    };
    // Under the empty caption row.
    for (const Case &c : {Case{65535, 1, true}, Case{65536, 1, false}, Case{1, 256, true}, Case{1, 257, false}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.xls");
        const QString error = report::exportFile(page(c.rows, c.cols), path);
        if (!c.fits) {
            EXPECT_EQ(error, refused);
            EXPECT_FALSE(QFile::exists(path));
            continue;
        }
        ASSERT_EQ(error, QString());
        QVector<files::SheetData> sheets;
        ASSERT_EQ(files::readWorkbook(path, &sheets), QString());
        ASSERT_EQ(sheets.size(), 1);
        const auto &rows = sheets[0].rows;
        ASSERT_EQ(rows.size(), 1 + c.rows);
        ASSERT_EQ(rows[1].size(), c.cols);
        EXPECT_EQ(rows.last()[0], QString::number(c.rows));
        EXPECT_EQ(rows[1].last(), QString::number(c.cols));
    }
}

TEST(CellExport, AStoppedWorkbookLeavesNoFileWrittenOrOpen)
{
    auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("p.xlsx");
    const auto before = openFiles();
    qsizetype told = 0;
    EXPECT_EQ(report::exportXlsx(mixedPages(), path, [&told](qsizetype done, qsizetype) {
        told = done;
        return done < 2;
    }), report::kExportStopped);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(openFiles(), before);
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(CellExport, ASliverOfATextOnTheLastLineKeepsItsCell)
{
    // 乙 and 丙 start within a millimetre of the lowest and the rightmost edge: on the last line,
    // past the grid's last row and column.
    report::PreparedPages pages(1);
    pages[0].items << text("甲", {0, 0, 10, 10}) << text("乙", {0, 9.5, 10, 0.6}) << text("丙", {9.6, 0, 0.5, 10});
    QTemporaryDir dir;
    const QString xls = dir.filePath("p.xls"), xlsx = dir.filePath("p.xlsx");
    ASSERT_EQ(report::exportFile(pages, xls), QString());
    QVector<files::SheetData> sheets;
    ASSERT_EQ(files::readWorkbook(xls, &sheets), QString());
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].rows, (QVector<QStringList>{{"", ""}, {"甲", "丙"}, {"乙", ""}}));
    ASSERT_EQ(report::exportFile(pages, xlsx), QString());
    const QString shown = xlsxShown(xlsx);
    for (const char *cell : {"A1 s1 甲", "B1 s1 丙", "A2 s1 乙"})
        EXPECT_TRUE(shown.contains(cell)) << cell << "\n" << shown.toStdString();
}
