// Every export format writes a file its readers open; printing without a printer says so.
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <freexl.h>
#include <gtest/gtest.h>
#include <zip.h>

#include "platform/report/report_output.h"
#include "report_fixtures.h"

namespace {

// A prepared two-page delivery note print (two notes merged).
report::PreparedPages twoNotes()
{
    // Both tables are reused for each serial, so the two notes differ only in what saleNote fills
    // in from it.
    db::MemTable a, b;
    report::Report r;
    QString error;
    // An EXPECT, not an ASSERT, because gtest's fatal checks can only be used in functions that
    // return void.
    EXPECT_TRUE(r.loadFromFile(fixture::templateDir() + "/Sample_Sale.rpt", &error));
    for (int serial : {1, 2}) {
        fixture::saleNote(a, serial);
        fixture::saleNote(b, serial);
        fixture::wire(r, a, b);
        // Passing true keeps the pages already prepared, so the second pass adds its note after
        // the first. The callers rely on this: ImagesOfEveryFormatStackPages requires exactly two
        // pages.
        r.prepare(true);
    }
    return r.pages();
}

// Reads the active sheet back through FreeXL and returns its text cells row by row. A file that
// cannot be read comes back as one marker text, so the caller's contains checks fail and can print
// the reason. rowsOut is set only when reading succeeds.
QStringList xlsTexts(const QString &path, unsigned *rowsOut = nullptr)
{
    QStringList out;
    const void *h = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &h) != FREEXL_OK)
        return {"<freexl_open failed>"};
    unsigned rows = 0;
    unsigned short cols = 0;
    // A sheet has to be selected before FreeXL can give its dimensions or cells.
    if (freexl_select_active_worksheet(h, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) {
        freexl_close(h);
        return {"<unreadable sheet>"};
    }
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            // Text may be stored in the workbook's shared string table or in the cell itself, so
            // both types count. Numbers, dates and empty cells are left out.
            if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK &&
                (v.type == FREEXL_CELL_SST_TEXT || v.type == FREEXL_CELL_TEXT))
                out << QString::fromUtf8(v.value.text_value);
        }
    // Closing comes last because text_value points into memory held by the handle; fromUtf8 has
    // already copied each text.
    freexl_close(h);
    if (rowsOut)
        *rowsOut = rows;
    return out;
}

} // namespace

// A page's texts are laid out once and drawn again where they come back; each is drawn exactly
// as QPainter::drawText draws it in its box (inside the frame's small inset), cut at its box.
TEST(ReportExport, PagesDrawTheirTextsAsQPainterDrawsThem)
{
    // 31 full-width characters: at 10.5 pt each is about 3.7 mm wide, some 115 mm together, so no
    // box below holds it on one line.
    const QString longName = "中国建筑第八工程局有限公司第三建设分公司城南花园三期项目经理部";
    struct Case
    {
        QString text;
        // Box size in millimetres, like the page; widths above 66 are capped when the boxes are
        // placed.
        double w, h;
        Qt::Alignment align;
        bool wrap;
    };
    const Case cases[] = {
        {"工程名称", 22, 8, Qt::AlignHCenter | Qt::AlignVCenter, false},
        {"1,008.50 方", 42, 8, Qt::AlignLeft | Qt::AlignVCenter, false},
        {"合同编号：HT2024-037", 70, 6, Qt::AlignRight | Qt::AlignVCenter, true},
        {longName, 52, 8, Qt::AlignLeft | Qt::AlignVCenter, true},       // two lines
        {longName, 40, 5, Qt::AlignLeft | Qt::AlignVCenter, false},      // cut at the right
        {longName, 30, 7, Qt::AlignHCenter | Qt::AlignBottom, true},     // cut below
        {longName, 60, 30, Qt::AlignRight | Qt::AlignTop, true},
        {"滨江花园三期工程\n3#楼6层梁板\r泵送\t180±20", 50, 16, Qt::AlignHCenter | Qt::AlignVCenter, false},
        {"Ready-mixed concrete  C30 ", 30, 12, Qt::AlignJustify | Qt::AlignTop, true},
        {"  trailing and leading  ", 40, 6, Qt::AlignRight | Qt::AlignBottom, false},
    };
    report::PreparedPage page;
    // Room for two columns: boxes at 3 and 71.3 mm, at most 66 mm wide, end at 69 and 137.3 mm.
    page.width = 140;
    page.height = 240;
    double y = 2;
    for (const Case &c : cases) {
        // The two positions also fall on different fractions of a pixel: at 96 dpi they are about
        // 11.34 and 269.48 pixels, so a reused layout must still be placed exactly.
        for (const double x : {3.0, 71.3}) { // twice: the second drawn from what the first laid out
            report::Primitive t;
            t.text = c.text;
            t.fontFamily = "AR PL UMing CN";
            t.fontSize = 10.5;
            t.rect = QRectF(x, y, std::min(c.w, 66.0), c.h);
            t.align = c.align;
            t.wordWrap = c.wrap;
            t.colour = QColor("#203080");
            page.items.append(t);
        }
        y += c.h + 1.5;
    }
    for (const double dpi : {96.0, 150.0, 300.0}) {
        SCOPED_TRACE(dpi);
        const QImage drawn = report::renderPage(page, dpi);
        // QImage's comparison includes size and format, so the expected picture must match the
        // drawn one in both.
        QImage expected(drawn.size(), QImage::Format_RGB32);
        // The resolution must be set before painting: a font sized in points takes its pixel size
        // from the device's resolution.
        expected.setDotsPerMeterX(drawn.dotsPerMeterX());
        expected.setDotsPerMeterY(drawn.dotsPerMeterY());
        expected.fill(Qt::white);
        {
            // Pixels per millimetre: at 96 dpi about 3.78, which makes a 22 mm box about 83 pixels
            // wide.
            const double s = dpi / 25.4;
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            for (const report::Primitive &t : page.items) {
                QFont f(t.fontFamily);
                f.setPointSizeF(t.fontSize);
                f.setHintingPreference(QFont::PreferNoHinting);
                // Binds the font to the image, so that 10.5 pt is measured at this dpi and not at
                // the screen's.
                p.setFont(QFont(f, p.device()));
                p.setPen(t.colour);
                const QRectF r(t.rect.x() * s, t.rect.y() * s, t.rect.width() * s, t.rect.height() * s);
                // Clips are intersected, so without save and restore the second box would be
                // clipped by the first and nothing would show.
                p.save();
                p.setClipRect(r, Qt::IntersectClip);
                // The clip is the whole box but the text is laid out inside the inset: a 22 by 8
                // mm box leaves 20.8 by 7.6 mm.
                p.drawText(r.adjusted(0.6 * s, 0.2 * s, -0.6 * s, -0.2 * s),
                           int(t.align) | (t.wordWrap ? Qt::TextWordWrap : 0), t.text);
                p.restore();
            }
        }
        EXPECT_TRUE(drawn == expected) << "the texts are drawn otherwise than QPainter draws them";
        // Both pictures are kept only on a mismatch and only when the variable is set; the dpi in
        // the name keeps the three resolutions apart.
        if (drawn != expected && qEnvironmentVariableIsSet("KMX_REPORT_OUT")) {
            drawn.save(fixture::outDir() + QString("/texts-%1-drawn.png").arg(dpi));
            expected.save(fixture::outDir() + QString("/texts-%1-expected.png").arg(dpi));
        }
    }
}

TEST(ReportExport, ImagesOfEveryFormatStackPages)
{
    const report::PreparedPages pages = twoNotes();
    ASSERT_EQ(pages.size(), 2);
    QTemporaryDir dir;
    const double dpi = 72;
    // A started pixel row counts as a whole one: a 140 mm page at 72 dpi is 396.85 rows, so 397.
    // The first page's height stands for both.
    const int pageH = int(std::ceil(pages[0].height / 25.4 * dpi));
    for (const char *suffix : {"png", "jpg", "bmp", "tif", "gif"}) {
        SCOPED_TRACE(suffix);
        const QString path = dir.filePath(QString("note.") + suffix);
        // The export functions return an empty string on success and a message otherwise.
        ASSERT_EQ(report::exportImage(pages, path, dpi), QString());
        QImageReader reader(path);
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(img.height(), 2 * pageH);
        // Text is there: dark pixels in the title line of both pages.
        auto darkInRow = [&](int y0) {
            // Looks only at the top eighth of a page. The grey limit of 100 out of 255 leaves room
            // for the shades that JPEG compression changes.
            int n = 0;
            for (int y = y0; y < y0 + pageH / 8; ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += qGray(img.pixel(x, y)) < 100;
            return n;
        };
        EXPECT_GT(darkInRow(0), 50);
        EXPECT_GT(darkInRow(pageH), 50);
    }
    // An unknown suffix and a folder that does not exist must both be reported in the returned
    // message.
    EXPECT_FALSE(report::exportImage(pages, dir.filePath("x.nosuch"), dpi).isEmpty());
    EXPECT_FALSE(report::exportPdf(pages, dir.filePath("missing/dir/x.pdf")).isEmpty());
}

TEST(ReportExport, SpreadsheetsHoldTheTexts)
{
    const report::PreparedPages pages = twoNotes();
    QTemporaryDir dir;
    const QString xls = dir.filePath("note.xls");
    // exportFile is given no format, only the path, so the suffix decides between xls here and
    // xlsx below.
    ASSERT_EQ(report::exportFile(pages, xls), QString());
    const QStringList cells = xlsTexts(xls);

    // The bill number may share its cell with other text, so finding it inside a cell is enough.
    // The names further down must fill a cell alone.
    EXPECT_TRUE(cells.contains("SH-20240515-0001") || cells.join("|").contains("SH-20240515-0001"))
        << cells.join("|").toStdString();
    EXPECT_TRUE(cells.join("|").contains("SH-20240515-0002"));
    EXPECT_TRUE(cells.contains("工程名称"));
    EXPECT_TRUE(cells.contains("滨江花园三期工程"));

    const QString xlsx = dir.filePath("note.xlsx");
    ASSERT_EQ(report::exportFile(pages, xlsx), QString());
    int err = 0;
    // An xlsx file is a ZIP archive, so the sheet's XML can be read directly.
    zip_t *z = zip_open(xlsx.toLocal8Bit().constData(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    // The texts are kept in their cells.
    ASSERT_EQ(zip_stat(z, "xl/worksheets/sheet1.xml", 0, &st), 0);
    // st.size is the uncompressed size, which is what zip_fread delivers.
    QByteArray xml(int(st.size), '\0');
    zip_file_t *f = zip_fopen(z, "xl/worksheets/sheet1.xml", 0);
    ASSERT_NE(f, nullptr);
    zip_fread(f, xml.data(), st.size);
    zip_fclose(f);
    zip_close(z);
    // Searching the sheet itself requires texts to be written inline; with a shared string table
    // the sheet would hold only indexes.
    EXPECT_TRUE(QString::fromUtf8(xml).contains("滨江花园三期工程"));
}

TEST(ReportExport, PrintingWithoutAPrinterGivesAMessage)
{
    // The message can only be provoked where no printer is installed, so other machines skip the
    // test.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer is installed here";
    const QString msg = report::printReport(twoNotes(), nullptr, false);
    EXPECT_TRUE(msg.contains("没有安装打印机")) << msg.toStdString();
}
