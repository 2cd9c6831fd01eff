// What a workbook may hold: no cell text beyond Excel's 32,767 characters, no layout that is
// mostly empty cells, and memory while reading that follows what the cells really hold, however
// far a small file inflates.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/files/sheet_reader.h"
#include "platform/files/sheet_reader_parts.h"
#include "child_read.h"
#include "sheet_fixtures.h"
#include "streamed_zip.h"

namespace {

using ziptest::once;

// The r:id here must equal the Id of the worksheet entry in kRels, since that entry leads from the
// sheet named S to the part that writeBook fills.
const QByteArray kWorkbook = R"(<workbook><sheets><sheet name="S" r:id="rId1" xmlns:r="r"/></sheets></workbook>)";
// Targets are relative to xl/, the folder of the workbook part, so worksheets/sheet1.xml means
// xl/worksheets/sheet1.xml in the package.
const QByteArray kRels = R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
                         R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";

// An .xlsx of one sheet with the given shared strings part and sheet data, produced while it is
// written: a part of tens of megabytes never sits in memory here.
bool writeBook(const QString &path, const ziptest::Runs &strings, const ziptest::Runs &sheetData)
{
    // The list names neither _rels/.rels nor [Content_Types].xml, so a case that must read also
    // needs a reader that finds xl/workbook.xml without them. Callers pass only what stands inside
    // sst and sheetData; the outer tags are added here.
    return ziptest::writeStreamedZip(
        QFile::encodeName(path),
        {{"xl/workbook.xml", once(kWorkbook)},
         {"xl/_rels/workbook.xml.rels", once(kRels)},
         {"xl/sharedStrings.xml", once("<sst>") + strings + once("</sst>")},
         {"xl/worksheets/sheet1.xml", once("<worksheet><sheetData>") + sheetData + once("</sheetData></worksheet>")}});
}

// For content small enough to hold in memory: each array becomes a single run for the overload
// above.
bool writeBook(const QString &path, const QByteArray &strings, const QByteArray &sheetData)
{
    return writeBook(path, once(strings), once(sheetData));
}

} // namespace

TEST(SheetLimits, SmallFileThatInflatesFarReadsInLittleMemory)
{
    QTemporaryDir dir;
    // 64 MiB, counted in repeats of the unit. The entity and empty cell cases divide by 8 because
    // their units are longer: 8,388,608 entities of 8 bytes are again 64 MiB of XML.
    constexpr qint64 kHuge = 64 << 20;
    using ziptest::repeated;
    // The first five cases put one oversized text in each place a text can come from and must be
    // refused by name. The last two are just as large but hold one short text, so they must read:
    // size alone is no reason to refuse.
    const struct
    {
        const char *name;
        ziptest::Runs strings, sheet;
        const char *error; // "" when the sheet reads
    } cases[] = {
        {"one huge shared string", repeated("<si><t>", "a", kHuge, "</t></si>"),
         once(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"), "共享字符串表（xl/sharedStrings.xml）第 1 项 的文字超过 32767 个字符"},
        {"huge rich run", repeated("<si><r><t>b</t></r><r><t>", "a", kHuge, "</t></r></si>"), {}, "第 1 项 的文字超过"},
        {"huge inline string", {}, repeated(R"(<row r="1"><c r="B1" t="inlineStr"><is><t>)", "x", kHuge, "</t></is></c></row>"),
         "工作表“S”的单元格 B1 的文字超过 32767 个字符"},
        {"huge value in CDATA", {}, repeated(R"(<row r="1"><c r="A1" t="str"><v><![CDATA[)", "7", kHuge, "]]></v></c></row>"),
         "工作表“S”的单元格 A1 的文字超过"},
        {"huge value of entities", {}, repeated(R"(<row r="1"><c r="A1" t="str"><v>)", "&#x4E2D;", kHuge / 8, "</v></c></row>"),
         "单元格 A1 的文字超过"},
        {"sheet padded with a huge comment", {},
         repeated("<!--", " ", kHuge, R"(--><row r="1"><c r="A1" t="inlineStr"><is><t>水泥</t></is></c></row>)"), ""},
        {"sheet padded with empty cells", once("<si><t>水泥</t></si>"),
         repeated(R"(<row r="1"><c r="A1" t="s"><v>0</v></c>)", R"(<c r="B1"/>)", kHuge / 8, "</row>"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("hostile.xlsx");
        ASSERT_TRUE(writeBook(path, c.strings, c.sheet));
        // Under 2 MiB on disk against at least 64 MiB inflated. Without this check a badly
        // compressed file would no longer test what happens when a small one inflates far.
        ASSERT_LT(QFileInfo(path).size(), 2 << 20);
        const sheetfix::ChildRead r = sheetfix::readInChild(path);
        // An empty expected text is contained in any string, so the second half is what demands
        // that the error be empty exactly when the case should read.
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error)) && r.error.isEmpty() == !*c.error) << r.error.toStdString();
        if (!*c.error) {
            EXPECT_EQ(r.firstCell, QStringLiteral("水泥"));
        }
        // 16 MiB is a quarter of the inflated part, so a reader that holds the whole part or the
        // whole text at once fails here even when its answer is right.
        EXPECT_LT(r.extraKiB, 16 << 10) << "KiB";
    }
}

TEST(SheetLimits, CellTextsUpToExcelsLimit)
{
    QTemporaryDir dir;
    const QByteArray full(files::sheetread::kMaxCellChars, 'a');
    // U+4E2D takes three bytes in UTF-8, so 32,767 of them are 98,301 bytes. A limit counted in
    // bytes would refuse this text, though it is exactly as long as Excel allows.
    const QByteArray fullWide = QString(files::sheetread::kMaxCellChars, QChar(0x4E2D)).toUtf8();
    const struct
    {
        const char *name;
        // The shared strings over the limit come with no rows at all: the table itself must be
        // refused, even if no cell refers to the long item.
        QByteArray strings, sheet;
        bool reads;
    } cases[] = {
        {"shared at the limit", "<si><t>" + full + "</t></si>", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)", true},
        {"shared over it", "<si><t>" + full + "b</t></si>", "", false},
        {"shared of Chinese at the limit", "<si><t>" + fullWide + "</t></si>", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)", true},
        {"shared of Chinese over it", "<si><t>" + fullWide + "&#x4E2D;</t></si>", "", false},
        {"inline at the limit", "", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + full + "</t></is></c></row>", true},
        {"inline over it", "", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + full + "a</t></is></c></row>", false},
        {"formula result over it", "", R"(<row r="1"><c r="A1" t="str"><v>)" + full + "a</v></c></row>", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("long.xlsx");
        ASSERT_TRUE(writeBook(path, c.strings, c.sheet));
        QVector<files::SheetData> sheets;
        const QString error = files::readWorkbook(path, &sheets);
        EXPECT_EQ(error.isEmpty(), c.reads) << error.toStdString();
        if (c.reads) {
            EXPECT_EQ(sheets.value(0).rows.value(0).value(0).size(), files::sheetread::kMaxCellChars);
        } else {
            EXPECT_TRUE(error.contains(QStringLiteral("的文字超过 32767 个字符，超出 Excel 单元格的上限"))) << error.toStdString();
        }
    }

    // The .xls readers hand their cells to the same sink.
    files::sheetread::CellSink sink;
    sink.add(0, 0, QString(files::sheetread::kMaxCellChars, 'a'));
    // Rows and columns count from 0 here and the message uses Excel's names: column 27 follows Z
    // (25) and AA (26) as AB, and row 2 is shown as 3. The error comes out at finish, not at add.
    sink.add(2, 27, QString(files::sheetread::kMaxCellChars + 1, 'a'));
    files::SheetData sheet{QStringLiteral("送货单"), {}};
    EXPECT_EQ(sink.finish(&sheet), QStringLiteral("工作表“送货单”的单元格 AB3 的文字超过 32767 个字符，超出 Excel 单元格的上限"));
}

TEST(SheetLimits, LayoutOfMostlyEmptyCellsIsRefused)
{
    using files::sheetread::CellSink;
    // What counts is the rectangle from A1 to the furthest cell. The first case spans 1,000,000
    // rows by 10 columns, ten million places for two texts; the second spans 60,000 by 26, or
    // 1,560,000, and is still accepted.
    const struct
    {
        const char *name;
        QVector<QPair<int, int>> cells;
        bool reads;
    } cases[] = {
        {"two cells far apart", {{0, 0}, {999'999, 9}}, false},
        {"a stray cell below a dense block", {{0, 0}, {59'999, 25}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CellSink sink;
        for (const auto &[row, col] : c.cells)
            sink.add(row, col, QStringLiteral("x"));
        files::SheetData sheet{QStringLiteral("S"), {}};
        const QString error = sink.finish(&sheet);
        EXPECT_EQ(error.isEmpty(), c.reads) << error.toStdString();
        // A refused layout must leave the rows empty, so that a caller can't take a partly filled
        // sheet for a result.
        EXPECT_EQ(sheet.rows.isEmpty(), !c.reads);
    }
}

TEST(SheetLimits, PartsReadInPiecesLoseNothingWherePiecesEnd)
{
    // Cells whose tags, entities, comments and CDATA sections stand at every offset from the
    // ends of the pieces the scanner reads, over several megabytes.
    QByteArray sheet, strings;
    // The growing digits of i and the 0 to 36 dashes in each row's comment vary the row length,
    // which is what moves the tags to ever different offsets. Equal rows would meet the piece ends
    // at far fewer places.
    constexpr int kRows = 40000;
    for (int i = 0; i < kRows; ++i) {
        const QByteArray n = QByteArray::number(i);
        strings += "<si><r><t>s&amp;" + n + "</t></r><rPh><t>x</t></rPh></si>";
        // Only the first cell has a reference; the other two must fall into columns B and C by
        // following it. The third holds i as an index into the shared strings, so strings and rows
        // must be added in step.
        sheet += R"(<row r=")" + QByteArray::number(i + 1) + R"("><c r="A)" + QByteArray::number(i + 1)
                 + R"(" t="inlineStr"><is><t>a&amp;b&#x4E2D;)" + n + "</t></is></c><!--" + QByteArray(i % 37, '-')
                 + R"( --><c t="str"><v><![CDATA[<)" + n + R"(>]]></v></c><c t="s"><v>)" + n + "</v></c></row>";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("pieces.xlsx");
    ASSERT_TRUE(writeBook(path, strings, sheet));
    QVector<files::SheetData> sheets;
    ASSERT_EQ(files::readWorkbook(path, &sheets), QString());
    ASSERT_EQ(sheets.value(0).rows.size(), kRows);
    for (int i = 0; i < kRows; ++i) {
        const QString n = QString::number(i);
        // For i = 7 the row is "a&b中7", "<7>" and "s&7"; the phonetic x must not show up in the
        // last. ASSERT stops at the first bad row instead of reporting thousands.
        ASSERT_EQ(sheets[0].rows[i], QStringList({"a&b中" + n, "<" + n + ">", "s&" + n})) << i;
    }
}
