// A workbook costs what the sheet chosen holds: XML parts are bounded before a parser walks
// them (elements, attributes on one, depth), an .xls keeps only the shared strings its cells
// take, a sheet too big is refused as it is read, and a sheet not chosen is not read.
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "platform/files/le_bytes.h"
#include "platform/files/sheet_reader.h"
#include "platform/files/sheet_reader_parts.h"
#include "platform/files/xls_writer.h"
#include "platform/files/xml_bounds.h"
#include "child_read.h"
#include "sheet_fixtures.h"
#include "streamed_zip.h"

namespace {

// Builds a start tag with distinct attribute names, so that only their number is at issue: ("b",
// 2) gives <b a0='1' a1='1'/>. A `rest` other than the default has to close the tag itself.
QByteArray manyAttributes(const QByteArray &element, int count, const QByteArray &rest = "/>")
{
    QByteArray out = "<" + element;
    // Twelve bytes is the length of one attribute with a six-digit index, such as " a999999='1'".
    out.reserve(count * 12);
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "='1'";
    return out + rest;
}

// An .xls whose "Workbook" stream is written as it is made: globals with `strings` shared
// strings of one character ('a' + index % 26), then each sheet's records from its writer.
class BigXls
{
public:
    using SheetWriter = std::function<void(BigXls &)>;

    // The stream goes to a temporary file first, because the sheet offsets and the size
    // compoundFrame needs are known only at its end. Use a fresh object for each workbook, since
    // the temporary file and buffer are members.
    bool write(const QString &path, qint64 strings, const QVector<std::pair<QString, SheetWriter>> &sheets)
    {
        QTemporaryDir tmp;
        body_.setFileName(tmp.filePath("stream"));
        if (!body_.open(QIODevice::ReadWrite))
            return false;
        record(0x0809, sheetfix::bofData(0x0005));
        QVector<qint64> offsetAt;
        for (const auto &sheet : sheets) {
            files::LeBytes d;
            // Taken before the record is added: its offset field starts after the four header
            // bytes, type and length. A zero holds the place until the sheets are written.
            offsetAt << at() + 4;
            d.u32(0);
            d.u8(0);
            d.u8(0);
            d.u8(int(sheet.first.size()));
            // 0 marks an 8-bit name, hence toLatin1 below; the length is one byte too, so names
            // must be short.
            d.u8(0);
            d.b += sheet.first.toLatin1();
            record(0x0085, d.b);
        }
        // With no strings the table is left out altogether.
        if (strings > 0)
            sharedStrings(strings);
        record(0x000A, {});
        QVector<qint64> offsets;
        for (const auto &sheet : sheets) {
            // A sheet's offset is that of its BOF record, so it is noted before that record is
            // added.
            offsets << at();
            record(0x0809, sheetfix::bofData(0x0010));
            sheet.second(*this);
            record(0x000A, {});
        }
        // The buffer has to be on disk before the seeks below. flush() writes at the file's
        // current position, so adding records after a seek would overwrite earlier ones.
        flush();
        for (int i = 0; i < sheets.size(); ++i) {
            files::LeBytes v;
            v.u32(quint32(offsets[i]));
            body_.seek(offsetAt[i]);
            body_.write(v.b);
        }
        const qint64 size = body_.size();
        const files::CompoundFrame frame = files::compoundFrame(quint32(size));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(frame.head) != frame.head.size())
            return false;
        body_.seek(0);
        // Copied a megabyte at a time, so the test itself does not hold the whole stream in
        // memory.
        while (!body_.atEnd())
            out.write(body_.read(1 << 20));
        // Writes in the copy loop are not checked one by one; comparing the final size with the
        // sum of the three parts catches a short one.
        return out.write(frame.tail) == frame.tail.size() && out.size() == frame.head.size() + size + frame.tail.size();
    }

    // Collects small records and writes them out once the buffer passes 1 MiB, as a write per
    // record would be slow for tens of thousands of them.
    void record(int type, const QByteArray &data)
    {
        files::LeBytes r;
        r.record(type, data);
        buf_ += r.b;
        if (buf_.size() > (1 << 20))
            flush();
    }
    // A row of 256 numbers (MULRK).
    void fullRow(int row)
    {
        files::LeBytes d;
        d.u16(row);
        d.u16(0);
        for (int c = 0; c < 256; ++c) {
            d.u16(15);
            d.u32(quint32((row + c) << 2 | 2));
        }
        d.u16(255);
        record(0x00BD, d.b);
    }
    // The index is not checked against the table; the caller keeps it below the string count given
    // to write().
    void sharedCell(int row, int col, quint32 index)
    {
        files::LeBytes d;
        d.u16(row);
        d.u16(col);
        d.u16(15);
        d.u32(index);
        record(0x00FD, d.b);
    }

private:
    // The position in the finished stream, counting bytes still in the buffer. Sheet offsets rely
    // on it.
    qint64 at() const { return body_.size() + buf_.size(); }
    void flush()
    {
        body_.write(buf_);
        buf_.clear();
    }
    // SST and CONTINUE records of whole strings (cch 1, 8-bit), 8,224 bytes of data at most each.
    void sharedStrings(qint64 count)
    {
        files::LeBytes d;
        d.u32(quint32(count));
        d.u32(quint32(count));
        int type = 0x00FC;
        for (qint64 i = 0; i < count; ++i) {
            if (d.b.size() + 4 > 8224) {
                record(type, d.b);
                type = 0x003C;
                d.b.clear();
            }
            d.u16(1);
            d.u8(0);
            d.u8('a' + int(i % 26));
        }
        record(type, d.b);
    }

    QFile body_;
    QByteArray buf_;
};

} // namespace

TEST(XmlBounds, BytesPastABoundAreRefusedByName)
{
    // At most 10 elements, 4 attributes on one element and 3 levels. The cases sit close to these:
    // <a> with ten <b/> makes 11 elements, and three namespace declarations with two attributes
    // make 5. An empty <d/> inside three open elements still passes, while <d></d> there is a
    // fourth level.
    const files::XmlBounds bounds{10, 4, 3};
    const struct
    {
        const char *name;
        QByteArray xml;
        const char *error; // "" when within the bounds
    } cases[] = {
        {"within", "<?xml version='1.0'?><a x='1' y=\"2\"><b/><b><c p='>' q='/'/></b></a>", ""},
        {"attributes", "<a>\n" + manyAttributes("b", 5), "第 2 行：一个元素的属性超过 4 个"},
        {"namespace declarations count too", R"(<a xmlns="n" xmlns:b="m" xmlns:c="o" b:x="1" c:y="2"/>)", "一个元素的属性超过 4 个"},
        {"quotes inside a value are no attributes", R"(<a x="it's" y='say "so"' z='' w=""/>)", ""},
        {"depth", "<a><b><c><d/></c></b></a>", ""},
        {"too deep", "<a><b><c><d></d></c></b></a>", "第 1 行：元素嵌套超过 3 层"},
        {"elements", "<a>" + QByteArray("<b/>").repeated(10) + "</a>", "元素超过 10 个"},
        {"tags in comments, CDATA and instructions", "<a><!-- <b><b><b><b> --><![CDATA[<c x='1' y='1' z='1' w='1' v='1'>]]><?p <d><d><d>?></a>", ""},
        {"a document type", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "含有文档类型声明"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = files::checkXmlBounds(c.xml, bounds);
        // A case without an expected text demands an empty result, so refusing harmless XML fails
        // the test as well. The others look for a part of the message only.
        EXPECT_TRUE(*c.error ? error.contains(QString::fromUtf8(c.error)) : error.isEmpty()) << error.toStdString();
    }
}

// Each part of an .xlsx holding one element of a million attributes: the XML reader would
// take hours over it (the time grows with their square); refused at once, naming the part.
TEST(SheetBounds, XlsxPartOfAMillionAttributesIsRefusedUnparsed)
{
    // The five parts down to `sheet` form a small valid workbook. Each case replaces one of them,
    // so the refusal can come only from that part.
    const QByteArray workbook = R"(<workbook><sheets><sheet name="S" r:id="rId1" xmlns:r="r"/></sheets></workbook>)";
    const QByteArray rels = R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
                            R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/>)"
                            R"(<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/></Relationships>)";
    const QByteArray strings = "<sst><si><t>水泥</t></si></sst>";
    const QByteArray styles = "<styleSheet><cellXfs><xf numFmtId='0'/></cellXfs></styleSheet>";
    const QByteArray sheet = R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)";
    // Keeps a proper <sheet> inside, so the attributes are the only thing wrong with the workbook
    // part.
    const QByteArray huge = manyAttributes("sheets", 1'000'000, "><sheet name='S' r:id='rId1'/></sheets>");
    // The last two cases use 200 attributes rather than a million, which is already past the bound
    // of 128.
    const struct
    {
        const char *name, *part;
        QByteArray content;
    } cases[] = {
        {"workbook", "xl/workbook.xml", "<workbook>" + huge + "</workbook>"},
        {"relationships", "xl/_rels/workbook.xml.rels", QByteArray(rels).replace("<Relationships>", manyAttributes("Relationships", 1'000'000, ">"))},
        {"styles", "xl/styles.xml", "<styleSheet>" + manyAttributes("cellXfs", 1'000'000, "></cellXfs>") + "</styleSheet>"},
        {"shared strings", "xl/sharedStrings.xml", "<sst>" + manyAttributes("si", 200, "><t>a</t></si>") + "</sst>"},
        {"worksheet", "xl/worksheets/sheet1.xml", QByteArray(sheet).replace("<c r=\"A1\" t=\"s\">", manyAttributes("c", 200, ">"))},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVector<std::pair<QString, QByteArray>> members{{"xl/workbook.xml", workbook},
                                                        {"xl/_rels/workbook.xml.rels", rels},
                                                        {"xl/sharedStrings.xml", strings},
                                                        {"xl/styles.xml", styles},
                                                        {"xl/worksheets/sheet1.xml", sheet}};
        // Replaces the content of the part whose path the case names and leaves the other four as
        // they are.
        for (auto &m : members)
            if (m.first == QLatin1String(c.part))
                m.second = c.content;
        const QString path = dir.filePath("hostile.xlsx");
        ASSERT_TRUE(sheetfix::writeZip(path, members));
        QVector<files::SheetData> sheets;
        QString libraryText;
        const QString error = files::readWorkbook(path, &sheets, &libraryText);
        // The message must name both the part and the bound; a general failure to read the file
        // would not do.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.part)) && error.contains(QStringLiteral("一个元素的属性超过 128 个")))
            << error.toStdString();
        EXPECT_TRUE(sheets.isEmpty());
    }
}

// A shared-string table of more strings than a sheet may have cells: refused as it is read,
// before their offsets alone take more than any sheet's cells would.
TEST(SheetBounds, SharedStringsPastTheCellLimitAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("strings.xlsx");
    // One string more than the limit, 10,000,001 empty <si/> elements. The worksheet has no cells,
    // so the refusal has to come from the table itself.
    ASSERT_TRUE(ziptest::writeStreamedZip(
        QFile::encodeName(path),
        {{"xl/workbook.xml", ziptest::once(R"(<workbook><sheets><sheet name="S" r:id="rId1" xmlns:r="r"/></sheets></workbook>)")},
         {"xl/_rels/workbook.xml.rels",
          ziptest::once(R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
                        R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)")},
         {"xl/sharedStrings.xml", ziptest::repeated("<sst>", "<si/>", files::sheetread::kMaxCells + 1, "</sst>")},
         {"xl/worksheets/sheet1.xml", ziptest::once("<worksheet><sheetData/></worksheet>")}}));
    files::SheetData sheet;
    EXPECT_EQ(files::readSheet(path, 0, &sheet),
              "无法读取 Excel 文件：" + path + "（共享字符串表（xl/sharedStrings.xml）的字符串超过 10000000 个）");
}

// A sheet not chosen is not read: its damage, or its size, does not keep the chosen one from
// the import, and the listing reads the names alone.
TEST(SheetBounds, OnlyTheChosenSheetIsRead)
{
    const QByteArray workbook = R"(<workbook><sheets><sheet name="坏" r:id="rId1" xmlns:r="r"/>)"
                                R"(<sheet name="好" r:id="rId2" xmlns:r="r"/></sheets></workbook>)";
    const QByteArray rels = R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
                            R"(<Relationship Id="rId2" Type="x/worksheet" Target="worksheets/sheet2.xml"/></Relationships>)";
    QTemporaryDir dir;
    const QString path = dir.filePath("two.xlsx");
    // The first sheet is damaged twice over: A0 is no valid position, and the XML breaks off. The
    // second has no positions at all, so its text is placed by order alone.
    ASSERT_TRUE(sheetfix::writeZip(path, {{"xl/workbook.xml", workbook},
                                          {"xl/_rels/workbook.xml.rels", rels},
                                          {"xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><row><c r="A0">)"},
                                          {"xl/worksheets/sheet2.xml",
                                           R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>砂</t></is></c></row></sheetData></worksheet>)"}}));
    QStringList names;
    // Listing succeeds despite the damaged sheet, and gives the names in workbook order.
    EXPECT_EQ(files::listSheets(path, &names), QString());
    EXPECT_EQ(names, QStringList({"坏", "好"}));
    files::SheetData sheet;
    EXPECT_EQ(files::readSheet(path, 1, &sheet), QString());
    EXPECT_EQ(sheet.name, "好");
    EXPECT_EQ(sheet.rows, QVector<QStringList>({{"砂"}}));
    // Choosing the damaged sheet does report it, which shows that the success above came from not
    // reading it. Index 2 is one past the last sheet.
    EXPECT_TRUE(files::readSheet(path, 0, &sheet).contains(QStringLiteral("单元格位置 A0 无效")));
    EXPECT_EQ(files::readSheet(path, 2, &sheet), QStringLiteral("工作簿中没有所选的工作表"));
}

// An .xls of twenty million shared strings of which ten cells take three, and sheets of every
// cell an .xls holds (65,536 x 256): read in a child, whose peak memory is measured.
TEST(SheetBounds, XlsCostsWhatItsChosenSheetHolds)
{
    constexpr qint64 kStrings = 20'000'000;
    // Odd rows take string 7, rows 0 and 6 string 19,999,998, rows 2, 4 and 8 string 19,999,999.
    // The high indices lie at the very end of the table, so a reader cannot stop early and still
    // get them right.
    const BigXls::SheetWriter tenCells = [](BigXls &x) {
        for (int i = 0; i < 10; ++i)
            x.sharedCell(i, 0, i % 2 ? 7 : quint32(kStrings - 1 - (i % 3 == 0)));
    };
    // 65,536 rows of 256 cells make 16,777,216 numbers.
    const BigXls::SheetWriter full = [](BigXls &x) {
        for (int row = 0; row < 65536; ++row)
            x.fullRow(row);
    };
    const QString tooBig = QStringLiteral("工作表“F”的数据区太大");
    const struct
    {
        const char *name;
        qint64 strings;
        QVector<std::pair<QString, BigXls::SheetWriter>> sheets;
        int chosen;
        // The first cell takes string 19,999,998, and 19,999,998 % 26 = 18, so it must read "s".
        // An off-by-one in the string index would show as another letter.
        QString error, firstCell;
    } cases[] = {
        {"twenty million strings, three taken", kStrings, {{"S", tenCells}}, -1, {}, QString(QChar(char16_t(u'a' + (kStrings - 2) % 26)))},
        {"a full sheet", 0, {{"F", full}}, -1, tooBig, {}},
        {"a full sheet beside the one chosen", kStrings, {{"F", full}, {"S", tenCells}}, 1, {}, QString(QChar(char16_t(u'a' + (kStrings - 2) % 26)))},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so the disk holds one big workbook at a time.
        const QString path = dir.filePath("big.xls");
        ASSERT_TRUE(BigXls().write(path, c.strings, c.sheets));
        const sheetfix::ChildRead r = sheetfix::readInChild(path, c.chosen);
        // Compares only the start of an expected message, as more text may follow it.
        EXPECT_TRUE(c.error.isEmpty() ? r.error.isEmpty() : r.error.startsWith(c.error)) << r.error.toStdString();
        EXPECT_EQ(r.firstCell, c.firstCell);
        // 200 << 10 KiB is 200 MiB. The string table alone is about 80 MB in the file, and the
        // full sheet beside it adds some 101 MB.
        EXPECT_LT(r.extraKiB, 200 << 10) << "KiB";
    }
}
