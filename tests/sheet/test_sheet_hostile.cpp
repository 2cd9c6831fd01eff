// Workbooks whose sheets all point at the same records or the same part: each would read the
// whole of it again, so a small file made so keeps the import busy for hours. Refused as
// damaged; the sheets of one workbook read once each.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/files/sheet_reader.h"
#include "sheet_fixtures.h"

namespace {

// Texts in column 0 are written inline, so each sheet's content lies within its own records. The
// one-letter names are what sheetOffsetAt can look for.
QVector<sheetfix::Sheet> twoSheets()
{
    sheetfix::Sheet a{"A", {}}, b{"B", {}};
    a.cells.push_back({0, 0, sheetfix::Cell::Text, 0, "水泥", {}});
    b.cells.push_back({0, 0, sheetfix::Cell::Text, 0, "砂", {}});
    return {a, b};
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The offset field of the sheet record (BOUNDSHEET) naming the one-letter sheet `name`.
qsizetype sheetOffsetAt(const QByteArray &xls, char name)
{
    // What follows the offset in the record: two zero bytes, a name length of 1, the flag for
    // 16-bit characters, then the letter with a zero high byte.
    const QByteArray tail = QByteArray("\x00\x00\x01\x01", 4) + name + '\0';
    // The bytes 85 00 can turn up elsewhere in the file, so a hit counts only if the tail matches
    // 8 bytes on, after type, length and offset. The field itself is 4 bytes in; -1 means not
    // found.
    for (qsizetype at = xls.indexOf(QByteArray("\x85\x00", 2)); at >= 0; at = xls.indexOf(QByteArray("\x85\x00", 2), at + 1))
        if (xls.mid(at + 8, tail.size()) == tail)
            return at + 4;
    return -1;
}

} // namespace

TEST(SheetHostile, SheetsSharingTheirRecordsAreRefused)
{
    QTemporaryDir dir;
    QByteArray xls = sheetfix::xlsBytes(twoSheets());
    const qsizetype a = sheetOffsetAt(xls, 'A'), b = sheetOffsetAt(xls, 'B');
    ASSERT_TRUE(a > 0 && b > 0);
    QVector<files::SheetData> sheets;
    ASSERT_TRUE(write(dir.filePath("two.xls"), xls));
    // The untouched file must read well first, so the refusal below can come only from the changed
    // offset.
    ASSERT_EQ(files::readWorkbook(dir.filePath("two.xls"), &sheets), QString());
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[1].rows.value(0).value(0), "砂");

    // Points sheet B at the records of A. Four bytes replace four, so nothing else in the file
    // moves.
    xls.replace(b, 4, xls.mid(a, 4));
    ASSERT_TRUE(write(dir.filePath("shared.xls"), xls));
    EXPECT_EQ(files::readWorkbook(dir.filePath("shared.xls"), &sheets),
              "无法读取 Excel 文件：" + dir.filePath("shared.xls") + "（文件已损坏）");
    // `sheets` still held two sheets from the first read, so this also shows that a refusal clears
    // the result.
    EXPECT_TRUE(sheets.isEmpty());
}

TEST(SheetHostile, SheetsSharingTheirPartAreRefused)
{
    QTemporaryDir dir;
    const QByteArray rels = R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
    const QByteArray sheet = R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>水泥</t></is></c></row></sheetData></worksheet>)";
    // Only the sheet list differs between the two workbooks, so the control and the refused file
    // share the other parts.
    auto book = [&](const QByteArray &sheets) {
        return QVector<std::pair<QString, QByteArray>>{
            {"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets>)" + sheets + "</sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels", rels},
            {"xl/worksheets/sheet1.xml", sheet}};
    };
    QVector<files::SheetData> sheets;
    ASSERT_TRUE(sheetfix::writeZip(dir.filePath("one.xlsx"), book(R"(<sheet name="S" r:id="rId1"/>)")));
    ASSERT_EQ(files::readWorkbook(dir.filePath("one.xlsx"), &sheets), QString());
    ASSERT_EQ(sheets.size(), 1);

    ASSERT_TRUE(sheetfix::writeZip(dir.filePath("shared.xlsx"),
                                   book(R"(<sheet name="S" r:id="rId1"/><sheet name="T" r:id="rId1"/>)")));
    // The message names the second sheet, T, since the first use of the part is legitimate.
    EXPECT_EQ(files::readWorkbook(dir.filePath("shared.xlsx"), &sheets),
              "无法读取 Excel 文件：" + dir.filePath("shared.xlsx") + "（工作表“T”与前面的工作表是同一部分 xl/worksheets/sheet1.xml）");
    EXPECT_TRUE(sheets.isEmpty());
}
