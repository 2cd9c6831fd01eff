// The files a mid-size grid exports, pinned by their digests: every format byte for byte, the
// .xlsx cell for cell (its parts carry the time they were written, and a cell's text may sit in
// the shared string table or in the cell). Grouped with subtotals and plain, with texts that
// need quoting or escaping and more distinct texts than one .xls string record holds.
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <zip.h>

#include "core/grid/grid_export.h"
#include "core/grid/grid_helpers.h"
#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"
#include "zip_entry.h"

namespace {

// Every value is computed from the row number, with no clock or random input, so the digests stay
// the same from run to run. Changing a list, a factor or the row count changes the exported
// content and means new digests.
db::ResultSet midSizeRows()
{
    db::ResultSet rs;
    rs.fields = {{"code", QMetaType::QString}, {"name", QMetaType::QString}, {"qty", QMetaType::Double},
                 {"price", QMetaType::Double}, {"memo", QMetaType::QString}};
    const QStringList names{"长江大桥", "阿房宫", "北京路,二期", "O'Neil 工地", "滨江\"大厦\"", "<中山>&公园"};
    const QStringList memos{"", "备注", " 前后有空格 ", "第一行\n第二行", "制表\t符", "控制\x01字符", "含,逗号"};
    for (int i = 0; i < 3000; ++i) {
        QVariantList r;
        // Row 1 gives XS000001, 阿房宫1 (7 % 6 = 1 and 1 % 9 = 1), (37 - 100) / 4 = -15.75, 0.0123
        // and 备注1. Names repeat every 18 rows, so grouping by name makes 18 groups. Row 0 has a
        // null quantity and a null memo, not zero or empty text; row 7's memo is the digit 7 held
        // as a string. Quantities are quarters, which a double holds exactly, so their sums carry
        // no rounding.
        r << QString("XS%1").arg(i, 6, 10, QChar('0')) << names[(i * 7) % names.size()] + QString::number(i % 9)
          << (i % 17 == 0 ? QVariant() : QVariant((i * 37 % 1000 - 100) / 4.0)) << QVariant(i * 0.0123)
          << (i % 5 == 0 ? QVariant() : QVariant(memos[i % memos.size()] + QString::number(i)));
        rs.rows.push_back(r);
    }
    return rs;
}

// The texts of an <si> or <is>: its <t> runs.
QString runsOf(QXmlStreamReader &x, const QString &end)
{
    QString s;
    // The reader must stand on the opening tag when called and is left on the closing tag named by
    // `end`, where the caller's loop carries on. Runs are joined without a separator: ab and c
    // give abc. atEnd() also turns true after a parse error, so a damaged part cannot loop
    // forever.
    while (!x.atEnd() && !(x.isEndElement() && x.name() == end)) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("t"))
            s += x.readElementText();
    }
    return s;
}

// What an .xlsx shows: the sheet's name, its styles, its columns, panes and range, and each
// cell by reference with its style, string or number, and value.
QByteArray xlsxCells(const QString &file)
{
    // Filled before the sheet is read, because a cell of type s holds only a position in this
    // list.
    QStringList shared;
    {
        QXmlStreamReader x(zipEntry(file, "xl/sharedStrings.xml"));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si"))
                shared << runsOf(x, QStringLiteral("si"));
    }
    QString out;
    QXmlStreamReader book(zipEntry(file, "xl/workbook.xml"));
    while (!book.atEnd())
        if (book.readNext() == QXmlStreamReader::StartElement && book.name() == QLatin1String("sheet"))
            out += "sheet " + book.attributes().value("name").toString() + "\n";
    // The style part goes in unparsed, so a change of any byte in it changes the digest.
    out += QString::fromUtf8(zipEntry(file, "xl/styles.xml")) + "\n";
    QXmlStreamReader x(zipEntry(file, "xl/worksheets/sheet1.xml"));
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = x.attributes();
        if (x.name() == QLatin1String("dimension") || x.name() == QLatin1String("pane")
            || x.name() == QLatin1String("col")) {
            // Attributes are listed in the order the part has them, so a mere reordering counts as
            // a difference too.
            out += x.name().toString();
            for (const auto &at : a)
                out += " " + at.name().toString() + "=" + at.value().toString();
            out += "\n";
        } else if (x.name() == QLatin1String("c")) {
            const QString t = a.value("t").toString();
            QString v;
            if (t == QLatin1String("inlineStr")) {
                v = runsOf(x, QStringLiteral("c"));
            } else {
                while (!x.atEnd() && !(x.isEndElement() && x.name() == QLatin1String("c")))
                    if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("v"))
                        v = x.readElementText();
                // A position outside the list yields the marker text, which shows up as a
                // different digest instead of an out-of-range access.
                if (t == QLatin1String("s"))
                    v = shared.value(v.toInt(), QStringLiteral("<missing>"));
            }
            // Shared and inline texts end in the same line: cell B3 with style 2 and text abc
            // gives "B3 s2 str abc" either way. A cell of another type, or with no type, is marked
            // num.
            const bool text = t == QLatin1String("s") || t == QLatin1String("inlineStr");
            out += a.value("r").toString() + " s" + a.value("s").toString() + (text ? " str " : " num ") + v + "\n";
        }
    }
    return out.toUtf8();
}

QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    // An unreadable file gives an empty array, so the digest comparison fails and names the case.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One grid is exported ten times, five formats grouped by name and then the same five ungrouped. A
// deliberate change to a format needs its two digests replaced.
TEST(ExportBytes, MidSizeGridWritesTheSameFilesInEveryFormat)
{
    struct Case
    {
        bool grouped;
        ExportKind kind;
        const char *sha1;
    };
    const Case cases[] = {
        {true, ExportKind::Xlsx, "3fd2e33fc655f62040246016b3a0223b6a9af785"},
        {true, ExportKind::Xls, "0008ddcbed14749e6e94b1e122f499b5384e5176"},
        {true, ExportKind::Text, "45094be9875e7b7abb9e86a9fb107a036ccd1a85"},
        {true, ExportKind::Html, "1ea3e0cb2a39d1e67087d29bff3ba72372c9bc30"},
        {true, ExportKind::Xml, "2ead64b31104e34fb1b0988bf311014d49c1469c"},
        {false, ExportKind::Xlsx, "76c4512482046ef8a2ab4d167061fe93b9232ea9"},
        {false, ExportKind::Xls, "695daee8e3deab71205cd47c58d9bf49d4f9ab78"},
        {false, ExportKind::Text, "b73a31e20c7d4c1314792fc840295f21a9f592e4"},
        {false, ExportKind::Html, "6c1c7e6e9b50f8b362771a3b4cfcb695798a9458"},
        {false, ExportKind::Xml, "e9a8e696048c4895170af5afe16b0407b8fc62c9"},
    };
    // Declared before the grid that is given its address, so it is destroyed after it.
    db::MemTable table;
    table.load(midSizeRows());
    ui::DataGrid grid;
    ApplyGridStyles(&grid);
    grid.resize(900, 500);
    grid.setTable(&table);
    ui::GridColumn code;
    code.field = "code";
    code.caption = "单据编号";
    code.width = 110;
    code.footerKind = code.groupKind = ui::SummaryKind::Count;
    code.footerFormat = "合计";
    code.groupFormat = "小计";
    ui::GridColumn name;
    name.field = "name";
    name.caption = "工程名称";
    name.width = 160;
    ui::GridColumn qty;
    qty.field = "qty";
    qty.caption = "方量";
    qty.displayFormat = "#,##0.00";
    // Quantity is summed both per group and in the footer, while price below has only a group
    // average.
    qty.footerKind = qty.groupKind = ui::SummaryKind::Sum;
    qty.footerFormat = qty.groupFormat = "#,##0.00";
    ui::GridColumn price;
    price.field = "price";
    price.caption = "单价";
    price.displayFormat = "#.####";
    price.groupKind = ui::SummaryKind::Average;
    price.groupFormat = "0.00";
    ui::GridColumn memo;
    memo.field = "memo";
    memo.caption = "备注";
    grid.setColumns({code, name, qty, price, memo});

    QTemporaryDir dir;
    for (const Case &c : cases) {
        // Set on every turn because the grid is reused: the sixth case has to clear the grouping
        // left by the fifth.
        grid.setGroupField(c.grouped ? QStringLiteral("name") : QString());
        // Indexed by the enum's number, so Xlsx, Xls, Text, Html and Xml have to be 1 to 5 in this
        // order.
        const char *const suffix[] = {"", "xlsx", "xls", "txt", "html", "xml"};
        const QString file = dir.filePath(QString("mid.") + suffix[int(c.kind)]);
        // An empty result means success. A failed export ends the test here, while a wrong digest
        // below still lets the remaining cases run.
        ASSERT_EQ(ExportGridToFile(&grid, file, c.kind, "明细统计"), "");
        const QByteArray content = c.kind == ExportKind::Xlsx ? xlsxCells(file) : fileBytes(file);
        EXPECT_EQ(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex().toStdString(), c.sha1)
            << (c.grouped ? "grouped " : "plain ") << suffix[int(c.kind)];
    }
}
