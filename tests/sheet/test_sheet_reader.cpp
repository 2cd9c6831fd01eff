/*
 * Checks that .xls and .xlsx workbooks come back from readWorkbook as the same rows of display
 * texts, whichever format or program they were written in. One table of cells drives both the
 * books that are written and the rows expected from them, so those two builders must change
 * together. Each test writes its files into a temporary folder of its own and reads them back,
 * through the public entry or directly through the two .xls readers to compare them. The later
 * tests turn to files that are locked, malformed or randomly damaged, where the result must be a
 * reason with no sheets, or sheets whose rows are all equally long.
 */
#include <QFile>
#include <QTemporaryDir>
#include <random>
#include <gtest/gtest.h>

#include "platform/files/export_sheet.h"
#include "platform/files/sheet_reader.h"
#include "platform/files/sheet_reader_parts.h"
#include "platform/files/xls_writer.h"
#include "platform/files/xlsx_writer.h"
#include "sheet_fixtures.h"

using sheetfix::Cell;

namespace {

// One value and the text it must read as. The label is written beside the value in the sheet, and
// RecordWalkAndFreexlAgreeOnBiff8 uses it to skip rows, so renaming one can change what that test
// compares.
struct Case
{
    const char *label;
    Cell cell;
    const char *expected;
};

// Column 1 is where the value belongs in the case sheet; row 0 only holds the place until caseBook
// sets the real row.
Cell num(double v, const char *format = "") { return {0, 1, Cell::Number, v, {}, QString::fromUtf8(format)}; }
Cell txt(const char *s) { return {0, 1, Cell::Text, 0, QString::fromUtf8(s), {}}; }

const Case kCases[] = {
    {"整数", num(42), "42"},
    {"负数", num(-7), "-7"},
    {"大整数", num(123456789), "123456789"},
    {"小数", num(0.1), "0.1"},
    {"小数2", num(2.75), "2.75"},
    {"小数3", num(1234.5678), "1234.5678"},
    {"浮点误差", num(0.1 + 0.2), "0.3"},
    {"手机号", num(13812345678.0), "13812345678"},
    {"负小数", num(-0.05), "-0.05"},
    {"两位小数", num(12.5, "0.00"), "12.5"},
    {"百分比", num(0.5, "0%"), "0.5"},
    {"千分位", num(1234567.891, "#,##0.00"), "1234567.891"},
    {"红色负数", num(-3.25, "[Red]0.00"), "-3.25"},
    {"带单位", num(8, "0\"吨\""), "8"},
    {"日期", num(45413, "yyyy-mm-dd"), "2024-05-01"},
    {"日期14", num(45413, "#14"), "2024-05-01"},
    {"中文日期", num(45413, "yyyy\"年\"m\"月\"d\"日\""), "2024-05-01"},
    {"斜杠日期", num(45292, "yyyy/m/d"), "2024-01-01"},
    {"早期日期", num(59, "yyyy-mm-dd"), "1900-02-28"},
    {"日期时间", num(45413.5, "yyyy-mm-dd hh:mm:ss"), "2024-05-01 12:00:00"},
    {"日期时间22", num(45413.75, "#22"), "2024-05-01 18:00:00"},
    {"整日日期时间", num(45413, "yyyy-mm-dd hh:mm"), "2024-05-01 00:00:00"},
    {"秒进位", num(45413.999999999, "yyyy-mm-dd hh:mm:ss"), "2024-05-02 00:00:00"},
    {"时间", num(0.75, "hh:mm:ss"), "18:00:00"},
    {"时间20", num(9.5 / 24, "#20"), "09:30:00"},
    {"上午下午", num(13.5 / 24, "h:mm AM/PM"), "13:30:00"},
    {"累计时间", num(1.5, "[h]:mm:ss"), "12:00:00"},
    {"文本", txt("C30混凝土"), "C30混凝土"},
    {"空格文本", txt("  泵送 "), "  泵送 "},
    {"数字文本", txt("00123"), "00123"},
    {"布尔", {0, 1, Cell::Bool, 1, {}, {}}, "TRUE"},
    {"公式数", {0, 1, Cell::FormulaNumber, 7.5, {}, {}}, "7.5"},
    {"公式文本", {0, 1, Cell::FormulaText, 0, QStringLiteral("合计"), {}}, "合计"},
};
// Taken from the array itself, so a new case reaches both the written sheet and the expected rows
// without a count to update.
constexpr int kCaseCount = int(sizeof kCases / sizeof kCases[0]);

// The case sheet: a caption row, one row per case (label, value, a gap column, a note on every
// third row), an empty row, a last row; then a second small sheet.
QVector<sheetfix::Sheet> caseBook()
{
    sheetfix::Sheet s{QStringLiteral("产品"), {}};
    // Column 2 is left out here and in every case row, so the readers have to keep an unused
    // column as an empty text instead of moving the note left.
    s.cells << Cell{0, 0, Cell::Text, 0, QStringLiteral("项目"), {}} << Cell{0, 1, Cell::Text, 0, QStringLiteral("数值"), {}}
            << Cell{0, 3, Cell::Text, 0, QStringLiteral("备注"), {}};
    for (int i = 0; i < kCaseCount; ++i) {
        s.cells << Cell{i + 1, 0, Cell::Text, 0, QString::fromUtf8(kCases[i].label), {}};
        // A copy, since the table is const and its cells all carry row 0. Case i goes to row i +
        // 1, below the captions.
        Cell c = kCases[i].cell;
        c.row = i + 1;
        s.cells << c;
        if (i % 3 == 0)
            s.cells << Cell{i + 1, 3, Cell::Number, double(i), {}, {}};
    }
    // The cases end at row kCaseCount, so kCaseCount + 1 gets no cell at all and must still come
    // back as a row of empty texts.
    s.cells << Cell{kCaseCount + 2, 0, Cell::Text, 0, QStringLiteral("末行"), {}};
    // Row 1 has no cells here either: a reader that lists only the rows it meets would return two
    // rows instead of three.
    sheetfix::Sheet m{QStringLiteral("材料"), {}};
    m.cells << Cell{0, 0, Cell::Text, 0, QStringLiteral("水泥"), {}} << Cell{0, 1, Cell::Number, 300, {}, {}}
            << Cell{2, 0, Cell::Text, 0, QStringLiteral("砂"), {}} << Cell{2, 1, Cell::Number, 1.5, {}, {}};
    return {s, m};
}

// Mirrors caseBook row by row and must be changed with it. Every row has four texts, because a
// sheet's rows are padded to its widest one, and the note is the plain number i on rows where i
// divides by 3.
QVector<QStringList> expectedCaseRows()
{
    QVector<QStringList> rows;
    rows << QStringList{QStringLiteral("项目"), QStringLiteral("数值"), QString(), QStringLiteral("备注")};
    for (int i = 0; i < kCaseCount; ++i)
        rows << QStringList{QString::fromUtf8(kCases[i].label), QString::fromUtf8(kCases[i].expected), QString(),
                            i % 3 == 0 ? QString::number(i) : QString()};
    rows << QStringList{QString(), QString(), QString(), QString()};
    rows << QStringList{QStringLiteral("末行"), QString(), QString(), QString()};
    return rows;
}

// GoogleTest builds a new fixture for each test, so each has an empty folder of its own and the
// same file name in two tests can't collide. The folder is removed with the fixture.
class SheetReaderTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    // A short write counts as failure too, so that a full disk isn't mistaken for a fault of the
    // reader. The file is closed on return, before anything reads it.
    bool writeBytes(const QString &file, const QByteArray &bytes) const
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // A failed read is reported but doesn't stop the test, as ASSERT can't be used in a function
    // that returns a value. Callers must therefore check the size, or use value(), before they
    // index the result.
    QVector<files::SheetData> read(const QString &file)
    {
        QVector<files::SheetData> sheets;
        const QString error = files::readWorkbook(file, &sheets);
        EXPECT_EQ(error, QString()) << file.toStdString();
        return sheets;
    }
};

// The ASSERTs here leave only this function; the calling test goes on after them and has to guard
// its own indexing.
void expectCaseBook(const QVector<files::SheetData> &sheets, const char *format)
{
    SCOPED_TRACE(format);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, QStringLiteral("产品"));
    const QVector<QStringList> expected = expectedCaseRows();
    ASSERT_EQ(sheets[0].rows.size(), expected.size());
    // Joined with bars, a failing row prints as one readable line, and a missing or extra column
    // shows as a missing or extra bar.
    for (int r = 0; r < expected.size(); ++r)
        EXPECT_EQ(sheets[0].rows[r].join('|').toStdString(), expected[r].join('|').toStdString()) << "row " << r;
    EXPECT_EQ(sheets[1].name, QStringLiteral("材料"));
    const QVector<QStringList> materials = {{QStringLiteral("水泥"), QStringLiteral("300")},
                                            {QString(), QString()},
                                            {QStringLiteral("砂"), QStringLiteral("1.5")}};
    EXPECT_TRUE(sheets[1].rows == materials);
}

} // namespace

TEST_F(SheetReaderTest, SameSheetReadsToTheSameTextsFromXlsAndXlsx)
{
    const auto book = caseBook();
    ASSERT_TRUE(writeBytes(path("cases.xls"), sheetfix::xlsBytes(book)));
    ASSERT_TRUE(sheetfix::writeXlsx(path("cases.xlsx"), book));
    // With the last argument true the texts stand in the cells themselves, so the same
    // expectations cover both ways an .xlsx can store a string.
    ASSERT_TRUE(sheetfix::writeXlsx(path("inline.xlsx"), book, true));
    const auto xls = read(path("cases.xls"));
    const auto xlsx = read(path("cases.xlsx"));
    expectCaseBook(xls, "xls");
    expectCaseBook(xlsx, "xlsx");
    expectCaseBook(read(path("inline.xlsx")), "xlsx with inline strings");
    // Needed although expectCaseBook checks both sizes, since its failure doesn't end this test
    // and the loop would then index past the shorter list.
    ASSERT_EQ(xls.size(), xlsx.size());
    for (int i = 0; i < xls.size(); ++i)
        EXPECT_TRUE(xls[i].rows == xlsx[i].rows) << "sheet " << i;
}

TEST_F(SheetReaderTest, ProgramExportsReadBackAlikeInBothFormats)
{
    // The title has to come back as the sheet name and the column headings as the first row, so
    // three rows of data read as four.
    files::ExportSheet sheet;
    sheet.title = QStringLiteral("客户资料");
    sheet.columns = {{QStringLiteral("客户名称"), 120, false, {}},
                     {QStringLiteral("电话"), 100, false, {}},
                     {QStringLiteral("单价"), 80, true, QStringLiteral("#,##0.00")}};
    // The phone numbers are strings and must keep their form, as the leading zero of 0571-88886666
    // shows. Prices are numbers: 1200.0 under "#,##0.00" reads as 1200, without separator or
    // padding. An empty string and a null QVariant both read as empty text.
    sheet.rows = {{QStringLiteral("宏达建设"), QStringLiteral("13812345678"), 385.5},
                  {QStringLiteral("城建二公司"), QString(), QVariant()},
                  {QStringLiteral("李四"), QStringLiteral("0571-88886666"), 1200.0}};
    ASSERT_EQ(files::writeXls(path("export.xls"), sheet), QString());
    ASSERT_EQ(files::writeXlsx(path("export.xlsx"), sheet), QString());
    const QVector<QStringList> expected = {
        {QStringLiteral("客户名称"), QStringLiteral("电话"), QStringLiteral("单价")},
        {QStringLiteral("宏达建设"), QStringLiteral("13812345678"), QStringLiteral("385.5")},
        {QStringLiteral("城建二公司"), QString(), QString()},
        {QStringLiteral("李四"), QStringLiteral("0571-88886666"), QStringLiteral("1200")}};
    for (const char *name : {"export.xls", "export.xlsx"}) {
        const auto sheets = read(path(name));
        ASSERT_EQ(sheets.size(), 1) << name;
        EXPECT_EQ(sheets[0].name, QStringLiteral("客户资料")) << name;
        EXPECT_TRUE(sheets[0].rows == expected) << name;
    }
}

// The two systems are 1,462 days apart (45413 - 43951), so a reader that ignored the workbook's
// flag would be about four years off. Day 0 is 1904-01-01, hence 1904-01-02 for serial 1, and the
// fraction .25 is 06:00:00 in either system.
TEST_F(SheetReaderTest, The1904DateSystemCountsFromItsOwnDay)
{
    // 2024-05-01 is day 43951 from 1904 (45413 from 1900).
    sheetfix::Sheet s{QStringLiteral("Sheet1"),
                      {{0, 0, Cell::Number, 43951, {}, QStringLiteral("yyyy-mm-dd")},
                       {0, 1, Cell::Number, 43951.25, {}, QStringLiteral("yyyy-mm-dd hh:mm:ss")},
                       {0, 2, Cell::Number, 1, {}, QStringLiteral("yyyy-mm-dd")}}};
    ASSERT_TRUE(writeBytes(path("d1904.xls"), sheetfix::xlsBytes({s}, true)));
    const auto sheets = read(path("d1904.xls"));
    ASSERT_EQ(sheets.size(), 1);
    const QStringList expected{QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01 06:00:00"), QStringLiteral("1904-01-02")};
    EXPECT_EQ(sheets[0].rows.value(0), expected);
}

TEST_F(SheetReaderTest, EmptySheetsHaveNoRowsAndPasswordsAreNamed)
{
    // The second sheet has a single cell at B2. Rows and columns count from A1, not from the first
    // used cell, so it must read as two rows of two texts.
    const QVector<sheetfix::Sheet> book = {{QStringLiteral("空表"), {}},
                                           {QStringLiteral("数据"), {{1, 1, Cell::Text, 0, QStringLiteral("有"), {}}}}};
    ASSERT_TRUE(writeBytes(path("empty.xls"), sheetfix::xlsBytes(book)));
    ASSERT_TRUE(sheetfix::writeXlsx(path("empty.xlsx"), book));
    for (const char *name : {"empty.xls", "empty.xlsx"}) {
        const auto sheets = read(path(name));
        ASSERT_EQ(sheets.size(), 2) << name;
        EXPECT_TRUE(sheets[0].rows.isEmpty()) << name;
        EXPECT_TRUE(sheets[1].rows == (QVector<QStringList>{{"", ""}, {"", QStringLiteral("有")}})) << name;
    }
    // An .xls with a password, and an .xlsx with one: a compound document holding the
    // encrypted package instead of a workbook stream.
    ASSERT_TRUE(writeBytes(path("locked.xls"), sheetfix::xlsBytes(book, false, true)));
    QByteArray package = files::compoundFile(QByteArray(5000, 'x'));
    // The new name is 32 bytes and the old one 16, but the name field of a directory entry has 64,
    // so it fits. Overwriting 32 bytes with 32 keeps the length of the file and with it all sector
    // positions.
    const QString from = QStringLiteral("Workbook"), to = QStringLiteral("EncryptedPackage");
    // Directory names are stored in UTF-16, so the search is for the bytes of that form, two per
    // character; a search for the plain ASCII name would find nothing.
    const qsizetype at = package.indexOf(QByteArray(reinterpret_cast<const char *>(from.utf16()), from.size() * 2));
    // The 64-byte name field is followed by the name's length in bytes, counting the closing null:
    // (16 + 1) * 2 = 34. With the old length left in place the entry would not carry its full new
    // name.
    ASSERT_GT(at, 0);
    package.replace(at, to.size() * 2, QByteArray(reinterpret_cast<const char *>(to.utf16()), to.size() * 2));
    package[at + 64] = char((to.size() + 1) * 2);
    ASSERT_TRUE(writeBytes(path("locked.xlsx"), package));
    for (const char *name : {"locked.xls", "locked.xlsx"}) {
        QVector<files::SheetData> sheets;
        EXPECT_TRUE(files::readWorkbook(path(name), &sheets).contains(QStringLiteral("设有密码，请在 Excel 中取消密码"))) << name;
        EXPECT_TRUE(sheets.isEmpty());
    }
}

// A package as other programs write it: the workbook lists its sheets in another order than
// their parts, one target is absolute, strings come rich, with phonetic hints, escaped and
// inline; cells have gaps, missing references, booleans, errors, cached formula texts, dates
// by a custom and a built-in Chinese format under the 1904 system, and a styled empty cell.
TEST_F(SheetReaderTest, XlsxPartsAsOtherProgramsWriteThem)
{
    const QByteArray rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    // date1904 makes serial 43951 read as 2024-05-01. 甲 is listed first but points to rId2, so the
    // first sheet returned must come from sheet2.xml; going by part number or sheetId would swap
    // the two.
    const QByteArray workbook =
        R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="1"/>)"
        R"(<sheets><sheet name="甲" sheetId="2" r:id="rId2"/><sheet name="乙" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    // The target of rId2 starts with a slash and counts from the package root, while the others
    // count from xl/. Joining both kinds to xl/ would look for xl/xl/worksheets/sheet2.xml.
    const QByteArray workbookRels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
        R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
    // Item 0 must read as its two runs joined, "混凝土 C30 ", without the phonetic コン. In item 1
    // _x000D_ is an escaped carriage return, and _x005F_ is an escaped underscore that keeps the
    // following x0041_ literal; decoding twice would give A.
    const QByteArray strings =
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">)"
        R"(<si><r><rPr><b/></rPr><t>混凝土</t></r><r><t xml:space="preserve"> C30 </t></r><rPh sb="0" eb="1"><t>コン</t></rPh></si>)"
        R"(<si><t>第一行_x000D_
第二行 &amp; _x005F_x0041_</t></si></sst>)";
    // A cell's s attribute indexes cellXfs only: 1 is the custom format 164, 2 is 58 and 3 is 22.
    // If the two entries of cellStyleXfs were counted as well, s="2" would land on format 0 and
    // show a bare number.
    const QByteArray styles =
        R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/></numFmts>)"
        R"(<cellStyleXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellStyleXfs>)"
        R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="58"/><xf numFmtId="22"/></cellXfs></styleSheet>)";
    // Rows 1 and 3 are absent and must read as empty. Cells without a reference follow the one
    // before, and the last row, which has no number, follows row 4. H2 has a style but no value,
    // so it must not widen the sheet: the six cells of row 4 set its width.
    const QByteArray sheet2 =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="2"><c r="B2" t="s"><v>0</v></c><c r="D2" s="1"><v>43951</v></c><c r="H2" s="1"/></row>)"
        R"(<row r="4"><c t="inlineStr"><is><t xml:space="preserve"> 内联 </t></is></c><c t="str"><f>A1</f><v>公式</v></c>)"
        R"(<c t="b"><v>0</v></c><c t="e"><v>#N/A</v></c><c s="2"><v>43951.5</v></c><c s="3"><v>43951.25</v></c></row>)"
        R"(<row><c><v>1E-3</v></c><c t="n"><v>13812345678</v></c><c s="0"><v></v></c></row>)"
        R"(</sheetData><mergeCells count="0"/></worksheet>)";
    // Were the commented-out Z9 taken for a cell, the row would grow to 26 columns. The quoted
    // "x>y/" near the end must not close its tag early, and the prefix x: must not hide the
    // element names.
    const QByteArray sheet1 = // prefixed names, single quotes, a comment, CDATA, references
        R"(<?xml version="1.0" encoding="UTF-8"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<!-- <c r="Z9"><v>9</v></c> --><x:sheetData><x:row r='1'><x:c r='A1' t='s'><x:v>1</x:v></x:c>)"
        R"(<x:c r="B1" t="inlineStr"><x:is><x:t>a&lt;b &#x4E2D;&#20013;</x:t></x:is></x:c><x:c r="C1"><x:v><![CDATA[2.5]]></x:v></x:c>)"
        R"(</x:row></x:sheetData><x:ignored a="x>y/"/></x:worksheet>)";
    ASSERT_TRUE(sheetfix::writeZip(path("parts.xlsx"), {{"_rels/.rels", rels}, {"xl/workbook.xml", workbook},
                                                        {"xl/_rels/workbook.xml.rels", workbookRels},
                                                        {"xl/sharedStrings.xml", strings}, {"xl/styles.xml", styles},
                                                        {"xl/worksheets/sheet1.xml", sheet1},
                                                        {"xl/worksheets/sheet2.xml", sheet2}}));
    const auto sheets = read(path("parts.xlsx"));
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, QStringLiteral("甲"));
    // 1E-3 comes back as 0.001, so the number is parsed and formatted again, not copied. Serial
    // 43951.5 under format 58 shows the date alone, while 43951.25 under 22 shows the time too.
    const QVector<QStringList> first = {
        {"", "", "", "", "", ""},
        {"", QStringLiteral("混凝土 C30 "), "", QStringLiteral("2024-05-01"), "", ""},
        {"", "", "", "", "", ""},
        {QStringLiteral(" 内联 "), QStringLiteral("公式"), "FALSE", "#N/A", QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01 06:00:00")},
        {"0.001", "13812345678", "", "", "", ""}};
    ASSERT_EQ(sheets[0].rows.size(), first.size());
    for (int r = 0; r < first.size(); ++r)
        EXPECT_EQ(sheets[0].rows[r].join('|').toStdString(), first[r].join('|').toStdString()) << "row " << r;
    EXPECT_EQ(sheets[1].name, QStringLiteral("乙"));
    EXPECT_EQ(sheets[1].rows.value(0).join('|').toStdString(), "第一行\r\n第二行 & _x0041_|a<b 中中|2.5");
}

TEST_F(SheetReaderTest, UnreadableFilesGiveTheirReason)
{
    ASSERT_TRUE(sheetfix::writeXlsx(path("good.xlsx"), caseBook()));
    QFile good(path("good.xlsx"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    // The intact file is taken into memory so that its first half can be written out as a file of
    // its own.
    const QByteArray xlsx = good.readAll();
    const QByteArray xls = sheetfix::xlsBytes(caseBook());
    ASSERT_TRUE(writeBytes(path("text.xlsx"), "名称,数量\n水泥,3\n"));
    ASSERT_TRUE(writeBytes(path("empty.xls"), ""));
    // A zip keeps its central directory at the end, so half the file still starts like an .xlsx
    // but has lost the list of its parts. That must be told apart from text.xlsx, which was never
    // a workbook.
    ASSERT_TRUE(writeBytes(path("cut.xlsx"), xlsx.left(xlsx.size() / 2)));
    // 700 bytes keep the 512-byte header of the compound file and little more, so the file is
    // recognised as an .xls but the sectors its header points to are gone.
    ASSERT_TRUE(writeBytes(path("cut.xls"), xls.left(700)));
    ASSERT_TRUE(sheetfix::writeZip(path("nobook.xlsx"), {{"word/document.xml", "<document/>"}}));
    const QByteArray wb = R"(<workbook><sheets><sheet name="S" r:id="rId1" xmlns:r="r"/></sheets></workbook>)";
    const QByteArray wbRels = R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
    // The row is closed while its cell is still open. The reason has to name the part and the
    // line, which is 1 because the XML has no line breaks.
    ASSERT_TRUE(sheetfix::writeZip(path("badxml.xlsx"), {{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", wbRels},
                                                         {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></row>"}}));
    // A part named with "%1": the reason names it as it is.
    ASSERT_TRUE(sheetfix::writeZip(
        path("pctpart.xlsx"),
        {{"_rels/.rels", R"(<Relationships><Relationship Id="rId1" Type="x/officeDocument" Target="xl/%1wb.xml"/></Relationships>)"},
         {"xl/%1wb.xml", "<workbook><sheets>"}}));
    // The cell asks for shared string 5 in a package that has no shared strings part; the reader
    // must say so, not return an empty text.
    ASSERT_TRUE(sheetfix::writeZip(path("badsst.xlsx"), {{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", wbRels},
                                                         {"xl/worksheets/sheet1.xml",
                                                          R"(<worksheet><sheetData><row><c t="s"><v>5</v></c></row></sheetData></worksheet>)"}}));
    const struct
    {
        const char *file, *reason;
    } cases[] = {
        {"missing.xlsx", "文件不存在"},
        {"text.xlsx", "不是 Excel 文件"},
        {"empty.xls", "不是 Excel 文件"},
        {"cut.xlsx", "已损坏"},
        {"cut.xls", "已损坏"},
        {"nobook.xlsx", "缺少 xl/workbook.xml"},
        {"badxml.xlsx", "xl/worksheets/sheet1.xml 第 1 行"},
        {"badsst.xlsx", "共享字符串"},
        {"pctpart.xlsx", "xl/%1wb.xml 第 1 行"},
    };
    for (const auto &c : cases) {
        // The list starts with an old sheet, so the last check below proves that a failed read
        // clears what the caller passed in.
        QVector<files::SheetData> sheets{files::SheetData{QStringLiteral("old"), {}}};
        const QString error = files::readWorkbook(path(c.file), &sheets);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << c.file << ": " << error.toStdString();
        // Whatever the reason, the message must also name the file, so that a user who picked
        // several can tell which one it concerns.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.file))) << c.file << ": " << error.toStdString();
        EXPECT_TRUE(sheets.isEmpty()) << c.file;
    }
}

// BIFF8 workbooks are read from their records; FreeXL (the reader of older versions) must find
// the same texts in them, apart from what it leaves out: formula results and booleans.
TEST_F(SheetReaderTest, RecordWalkAndFreexlAgreeOnBiff8)
{
    files::ExportSheet big; // long shared string table: CONTINUE records split strings mid-way
    big.title = QStringLiteral("长表");
    big.columns = {{QStringLiteral("名称"), 100, false, {}}, {QStringLiteral("数量"), 80, true, QStringLiteral("0.00")}};
    // The number in each name makes all 3,000 strings different, so none can be shared and the
    // table really grows long.
    for (int i = 0; i < 3000; ++i)
        big.rows.push_back({QStringLiteral("第%1号工程混凝土浇筑部位").arg(i), i * 1.25});
    ASSERT_EQ(files::writeXls(path("big.xls"), big), QString());
    ASSERT_TRUE(writeBytes(path("cases.xls"), sheetfix::xlsBytes(caseBook())));
    const sheetfix::Sheet small{QStringLiteral("小表"), {{0, 0, Cell::Text, 0, QStringLiteral("水泥"), {}},
                                                          {0, 1, Cell::Text, 0, QStringLiteral("P.O42.5"), {}},
                                                          {1, 1, Cell::Number, 45413, {}, QStringLiteral("yyyy-mm-dd")}}};
    // A compound file keeps small streams in a mini stream with its own sector chain, so this book
    // takes another path to its records than the two larger ones.
    const QByteArray mini = sheetfix::miniStreamXls({small});
    ASSERT_FALSE(mini.isEmpty());
    ASSERT_TRUE(writeBytes(path("mini.xls"), mini));
    for (const char *name : {"big.xls", "cases.xls", "mini.xls"}) {
        QVector<files::SheetData> walked, freexl;
        QString error;
        // The result and the error are separate: true says that the file was handled as BIFF8, and
        // the error, checked next, says whether the reading went well.
        ASSERT_TRUE(files::sheetread::readBiff8(path(name), &walked, &error)) << name;
        EXPECT_EQ(error, QString());
        ASSERT_EQ(files::sheetread::readXlsWithFreexl(path(name), &freexl), QString());
        ASSERT_EQ(walked.size(), freexl.size());
        for (int s = 0; s < walked.size(); ++s) {
            EXPECT_EQ(walked[s].name, freexl[s].name);
            ASSERT_EQ(walked[s].rows.size(), freexl[s].rows.size()) << name;
            for (int r = 0; r < walked[s].rows.size(); ++r) {
                // The label in column 0 picks the rows to skip: the boolean case and the two whose
                // labels start with 公式. The rows are still counted above, so both readers must
                // agree on the size of the sheet.
                const QString label = walked[s].rows[r].value(0);
                if (label == QStringLiteral("布尔") || label.startsWith(QStringLiteral("公式")))
                    continue;
                EXPECT_EQ(walked[s].rows[r].join('|').toStdString(), freexl[s].rows[r].join('|').toStdString()) << name << " row " << r;
            }
        }
    }
    EXPECT_TRUE(read(path("mini.xls")).value(0).rows
                == (QVector<QStringList>{{QStringLiteral("水泥"), QStringLiteral("P.O42.5")}, {"", QStringLiteral("2024-05-01")}}));
    QVector<files::SheetData> sheets = read(path("big.xls"));
    ASSERT_EQ(sheets.size(), 1);
    // One heading row and 3,000 data rows. Row 2999 therefore holds i = 2998, and 2998 * 1.25 is
    // 3747.5, which the "0.00" format doesn't pad to 3747.50.
    ASSERT_EQ(sheets[0].rows.size(), 3001);
    EXPECT_EQ(sheets[0].rows[2999], (QStringList{QStringLiteral("第2998号工程混凝土浇筑部位"), QStringLiteral("3747.5")}));
}

// Damaged files, cut short or with bytes overwritten anywhere (container, records, XML), end in
// a reason or in rectangular sheets; never in a crash.
TEST_F(SheetReaderTest, DamagedFilesNeverCrashTheReader)
{
    // Either outcome is accepted, but not a mixture: an error must come without sheets, and sheets
    // must have rows of equal length. The ASSERT leaves only the lambda, so later files are still
    // tried.
    auto check = [&](const QString &file) {
        QVector<files::SheetData> sheets;
        const QString error = files::readWorkbook(file, &sheets);
        if (!error.isEmpty()) {
            EXPECT_TRUE(sheets.isEmpty());
            return;
        }
        for (const auto &s : sheets)
            for (const auto &row : s.rows)
                ASSERT_EQ(row.size(), s.rows[0].size());
    };
    // The seed is fixed and the standard defines this generator's sequence, so a failing round can
    // be run again with the same damage. Adding or removing a call to rng changes every file after
    // it.
    std::mt19937 rng(20240501);
    const QByteArray regular = sheetfix::xlsBytes(caseBook());
    const QByteArray mini = sheetfix::miniStreamXls({{QStringLiteral("小表"), {{0, 0, Cell::Text, 0, QStringLiteral("水泥"), {}},
                                                                            {1, 1, Cell::Number, 2.5, {}, {}}}}});
    // Every third round starts from the mini stream file. The first 40 are cut at a random length,
    // possibly to nothing; the others keep their length and get 1 + i % 6 random bytes, so one to
    // six, at random places.
    for (int i = 0; i < 1000; ++i) {
        const QByteArray &xls = i % 3 ? regular : mini;
        QByteArray bad = i < 40 ? xls.left(qsizetype(rng() % quint32(xls.size()))) : xls;
        for (int k = 0; i >= 40 && k < 1 + i % 6; ++k)
            bad[qsizetype(rng() % quint32(bad.size()))] = char(rng());
        ASSERT_TRUE(writeBytes(path("bad.xls"), bad));
        check(path("bad.xls"));
    }
    const QByteArray wb = R"(<workbook><workbookPr date1904="0"/><sheets><sheet name="S" r:id="rId1" xmlns:r="r"/></sheets></workbook>)";
    const QByteArray rels = R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
                            R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
    const QByteArray sst = R"(<sst><si><t>水泥</t></si><si><r><t xml:space="preserve">砂 </t></r><rPh><t>x</t></rPh></si></sst>)";
    const QByteArray sheet =
        R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row>)"
        R"(<row r="3"><c r="B3"><v>2.5</v></c><c t="inlineStr"><is><t>a&amp;b</t></is></c><c t="b"><v>1</v></c></row>)"
        R"(</sheetData></worksheet>)";
    // Even rounds damage the shared strings and odd ones the sheet, each time from a new copy. The
    // first 100 are cut short; the rest get one to four characters replaced from a set of 13 that
    // mostly matter to XML, which reaches the scanner's branches more often than random bytes
    // would.
    for (int i = 0; i < 1000; ++i) {
        QByteArray badSheet = sheet, badSst = sst;
        QByteArray &target = i % 2 ? badSheet : badSst;
        if (i < 100)
            target.truncate(qsizetype(rng() % quint32(target.size())));
        else
            for (int k = 0; k < 1 + i % 4; ++k)
                target[qsizetype(rng() % quint32(target.size()))] = "<>/\"'&;=: x1#"[rng() % 13];
        ASSERT_TRUE(sheetfix::writeZip(path("bad.xlsx"), {{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels},
                                                           {"xl/sharedStrings.xml", badSst}, {"xl/worksheets/sheet1.xml", badSheet}}));
        check(path("bad.xlsx"));
    }
    // A cell outside any row stands in the first; one past the last column is refused.
    const auto single = [&](const QByteArray &cells) {
        // EXPECT and not ASSERT, because this lambda returns a value. It gives back the first row
        // or else the error, so one call can check either outcome.
        EXPECT_TRUE(sheetfix::writeZip(path("odd.xlsx"), {{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels},
                                                          {"xl/sharedStrings.xml", sst},
                                                          {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + cells + "</sheetData></worksheet>"}}));
        QVector<files::SheetData> sheets;
        const QString error = files::readWorkbook(path("odd.xlsx"), &sheets);
        return error.isEmpty() ? sheets.value(0).rows.value(0).join('|') : error;
    };
    EXPECT_EQ(single("<c><v>1</v></c><c><v>2</v></c>"), QStringLiteral("1|2"));
    // XFD is column 16,384, the last that Excel has. The next cell has no reference and would
    // follow as column 16,385, so the limit must also hold for positions that are counted, not
    // just for those written out.
    EXPECT_TRUE(single(R"(<row><c r="XFD1"><v>1</v></c><c><v>2</v></c></row>)").contains(QStringLiteral("超出")));
}

// The message has to report the size as rows and columns: the cell at row index 4,000,000 and
// column index 2 makes 4,000,001 rows by 3 columns.
TEST(CellSinkTest, ASheetTooBigToHoldIsNamedAsItIs)
{
    files::sheetread::CellSink sink;
    sink.add(0, 0, "a");
    sink.add(4'000'000, 2, "b");
    // The name contains %1 and %2, the marks that QString::arg replaces. If the name were filled
    // in before the numbers by chained calls, they would land inside it.
    files::SheetData sheet{QStringLiteral("%2月%1"), {}};
    EXPECT_EQ(sink.finish(&sheet),
              QStringLiteral("工作表“%2月%1”的数据区太大（4000001 行 × 3 列），请删去不导入的行和列后再试"));
}
