// The shipped sample templates rendered with fixture bills: PDF with searchable Chinese text
// and PNG pages (set KMX_REPORT_OUT to keep them for a look).
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "paper_checks.h"
#include "platform/report/report_output.h"
#include "report_fixtures.h"

namespace {

// Runs the pdftotext program, with "-" sending the text to standard output and -layout keeping the
// arrangement on the page. If the program is missing or fails before writing, the result is empty
// and the checks for required texts fail.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Sample
{
    const char *file;
    // Fills both print tables for one template.
    void (*fill)(db::MemTable &, db::MemTable &);
    QStringList mustRead; // texts pdftotext must find
};

// Gives saleNote, which fills one table and takes an optional serial, the two-table form that
// Sample::fill needs.
void fillNote(db::MemTable &a, db::MemTable &b)
{
    fixture::saleNote(a);
    fixture::saleNote(b);
}

} // namespace

TEST(ReportSamples, RenderToPdfAndPng)
{
    const Sample samples[] = {
        {"Sample_Sale.rpt", fillNote,
         {"澄枫混凝土有限公司送货单", "SH-20240515-0001", "滨江花园三期工程", "肆仟玖佰捌拾元整",
          "制单", "签收"}},
        {"Sample_Account.rpt", fixture::saleStatement,
         {"送货对账单", "滨江花园三期工程", "SH-20240517-0003", "合计", "对账期间：2024-05-01 至 2024-05-31"}},
        {"Sample_OutDetail.rpt", fixture::outStatement, {"出库对账单", "粉煤灰", "合计", "对账期间：2024-05-01 至 2024-05-31"}},
        {"Sample_InBill.rpt", fixture::inBill, {"入库单", "海螺水泥有限公司", "碎石", "制单"}},
        {"Sample_InDetail.rpt", fixture::inStatement,
         {"入库对账单", "宏达砂石场", "合计", "2024-05-01 至 2024-05-31", "付款方式", "转账"}},
    };
    for (const Sample &s : samples) {
        SCOPED_TRACE(s.file);
        const QString path = fixture::templateDir() + "/" + s.file;
        db::MemTable d1("FDM_PrintData1"), d2("FDM_PrintData2");
        s.fill(d1, d2);
        report::Report r;
        QString error;
        ASSERT_TRUE(r.loadFromFile(path, &error)) << error.toStdString();
        fixture::wire(r, d1, d2);
        report::ReportObject *title = r.findObject("Title");
        ASSERT_NE(title, nullptr);
        // Puts the fixture company's name in place of whatever stands before the first 送, 出 or 入,
        // so "X送货单" becomes "澄枫混凝土有限公司送货单". It has to happen before prepare, which builds the
        // pages from the objects.
        title->text = "澄枫混凝土有限公司" + title->text.mid(title->text.indexOf(QRegularExpression("[送出入]")));
        r.prepare();
        ASSERT_FALSE(r.pages().isEmpty());

        // Drops the four characters of ".rpt", so Sample_Sale.rpt gives Sample_Sale.pdf and
        // Sample_Sale.png.
        const QString base = fixture::outDir() + "/" + QString(s.file).chopped(4);
        ASSERT_EQ(report::exportPdf(r.pages(), base + ".pdf"), QString());
        const QString text = pdfText(base + ".pdf");
        for (const QString &t : s.mustRead)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
        // A field reference printed as written would show up in the text as "[Data".
        EXPECT_FALSE(text.contains("[Data")) << "an expression was not understood";
        const QStringList overflow = paper::overflowingTexts(r.pages());
        EXPECT_TRUE(overflow.isEmpty()) << overflow.join("\n").toStdString();
        // The designer has nothing to warn about: its sample texts fit, with the data and without.
        EXPECT_EQ(r.textsThatDoNotFit(r.templ()), QStringList());
        db::MemTable none1, none2;
        // The empty tables keep the same fields, so the template's references still find their
        // columns and only the rows are gone.
        none1.setFields(d1.fields());
        none2.setFields(d2.fields());
        fixture::wire(r, none1, none2);
        EXPECT_EQ(r.textsThatDoNotFit(r.templ()), QStringList());

        ASSERT_EQ(report::exportImage(r.pages(), base + ".png", 120), QString());
        QImage img(base + ".png");
        ASSERT_FALSE(img.isNull());
        const auto &pg = r.pages().first();
        // Page widths are in millimetres: 210 mm at 120 dpi would be 992.1 pixels, and the
        // tolerance of 2 absorbs rounding.
        EXPECT_NEAR(img.width(), pg.width / 25.4 * 120, 2);
    }
}

TEST(ReportSamples, DeliveryNoteLeavesAnEmptyTripBlankAndNamesItsCopiesAsTheEntryFrame)
{
    report::Report r;
    QString error;
    ASSERT_TRUE(r.loadFromFile(fixture::templateDir() + "/Sample_Sale.rpt", &error)) << error.toStdString();
    db::MemTable d1("FDM_PrintData1"), d2("FDM_PrintData2");
    // Prints the note with the given trip and returns the first page's texts in item order. The
    // report and tables are shared by all three calls, so prepare without true has to replace the
    // earlier pages, or the first page would still show an old trip.
    auto printed = [&](const QVariant &trip) {
        fillNote(d1, d2);
        for (db::MemTable *t : {&d1, &d2}) {
            // The record must be current and in edit mode before the field is set, and post stores
            // the change. Both tables get the same trip.
            t->first();
            t->edit();
            t->setFieldValue("车次", trip);
            t->post();
        }
        fixture::wire(r, d1, d2);
        r.prepare();
        QStringList texts;
        for (const report::Primitive &it : r.pages().first().items)
            if (it.kind == report::Primitive::Text)
                texts << it.text;
        return texts;
    };
    // The 车次 cell follows its caption: empty when no trip is set (null or the column's ''),
    // and no stray "第 车" anywhere; a trip prints as it is.
    for (const QVariant &trip : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("3"))}) {
        const QStringList texts = printed(trip);
        const QString all = texts.join("\n");
        // indexOf gives -1 when no text equals the caption exactly, inner spaces included, and the
        // next check stops there.
        const int caption = int(texts.indexOf("车    次"));
        ASSERT_GE(caption, 0);
        // The cell must be the item right after its caption: with the caption at 7, item 8 is
        // compared. Null and '' both convert to an empty string, so a blank cell is expected to
        // remain as an empty text and not give way to its neighbour.
        EXPECT_EQ(texts.value(caption + 1), trip.toString());
        // The texts are joined with line breaks, which \s also matches, so 第 and 车 in two
        // neighbouring items are caught too.
        EXPECT_FALSE(all.contains(QRegularExpression("第\\s*车"))) << all.toStdString();
        // The copies, one character a line with vertical brackets, as the entry frame names them.
        EXPECT_TRUE(texts.contains("①\n存\n根\n︵\n白\n︶\n\n②\n客\n户\n︵\n红\n︶\n\n③\n财\n务\n︵\n黄\n︶"))
            << all.toStdString();
    }
}
