// Expressions, page layout, groups, sums, page counts and merging of the report engine.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "platform/db/mem_table.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_expr.h"
#include "platform/report/report_output.h"

using namespace report;

namespace {

// Lines of 2 fields: 类别 (text) and 金额 (number).
void fillLines(db::MemTable &t, const QVector<std::pair<QString, double>> &rows)
{
    t.close();
    t.addField("类别", QMetaType::QString);
    t.addField("金额", QMetaType::Double);
    t.addField("日期", QMetaType::QString);
    for (const auto &[k, v] : rows) {
        t.append();
        t.setFieldValue("类别", k);
        t.setFieldValue("金额", v);
        // The field holds text, not a date, so a date format has to parse this string before it
        // can print it.
        t.setFieldValue("日期", "2024-05-15 08:30:00");
        t.post();
    }
}

// A plain text object in a box 50 wide and 5 high at the left edge, with no number format,
// wrapping or shrinking; tests change what they need on the result.
ReportObject text(const QString &t, double y = 0, const QString &name = QString())
{
    ReportObject o;
    o.text = t;
    o.name = name;
    o.rect = QRectF(0, y, 50, 5);
    return o;
}

// Bands that print no rows, such as titles and footers, leave the dataset name empty.
Band band(BandKind k, double h, QVector<ReportObject> objs, const QString &ds = QString())
{
    Band b;
    b.kind = k;
    b.height = h;
    b.dataset = ds;
    b.objects = objs;
    return b;
}

// The texts in the order the page holds them, which the tests read as print order; lines, frames
// and pictures are left out.
QStringList texts(const PreparedPage &p)
{
    QStringList out;
    for (const Primitive &i : p.items)
        if (i.kind == Primitive::Text)
            out << i.text;
    return out;
}

// An invalid QVariant tells the engine that the name is unknown, which is how NoSuchFn and Thrice
// come to be reported. The comparison ignores case, so TWICE finds it too, and a missing argument
// counts as 0.
QVariant userFn(const QString &name, const QVariantList &args)
{
    if (name.compare("Twice", Qt::CaseInsensitive) == 0)
        return args.value(0).toDouble() * 2;
    return QVariant();
}

} // namespace

TEST(ReportExpr, TextObjectsEvaluate)
{
    db::MemTable d1, d2;
    fillLines(d1, {{"甲", 1234.5}});
    // Two rows with different amounts, so a sum (30.25) cannot be mistaken for the value of a
    // single row.
    fillLines(d2, {{"乙", 10}, {"乙", 20.25}});
    // Each case prints one text through a whole report. Rules worth keeping in mind: dividing by
    // zero gives 0, and an expression that cannot be evaluated prints as it was typed, brackets
    // included, as do brackets that enclose nothing.
    struct Case
    {
        QString text;
        FormatKind kind;
        QString format;
        QString expected;
    } cases[] = {
        {"[Data1.\"类别\"]", FormatKind::None, "", "甲"},
        {"金额：[Data1.\"金额\"]元", FormatKind::None, "", "金额：1234.5元"},
        {"[Data1.\"金额\"]", FormatKind::Number, "#,##0.00", "1,234.50"},
        {"[data1.类别 + '-' + Data2.\"类别\"]", FormatKind::None, "", "甲-乙"},
        {"[(Data1.\"金额\" - 34.5) * 2 / 4]", FormatKind::None, "", "600"},
        {"[-Data2.\"金额\" + 1]", FormatKind::None, "", "-19.25"}, // last row
        {"[Data1.\"金额\" / 0]", FormatKind::None, "", "0"},
        {"[Data1.\"日期\"]", FormatKind::DateTime, "yyyy年mm月dd日 hh:nn", "2024年05月15日 08:30"},
        {"[TWICE(Data1.\"金额\")]", FormatKind::None, "", "2469"},
        {"[SUM(<Data2.\"金额\">)]", FormatKind::None, "", "30.25"},
        {"[Page]/[TotalPages]", FormatKind::None, "", "1/1"},
        {"[Data1.\"无此字段\"]", FormatKind::None, "", "[Data1.\"无此字段\"]"},
        {"[NoSuchFn(1)] [1 +]", FormatKind::None, "", "[NoSuchFn(1)] [1 +]"},
        {"a ] b [ c", FormatKind::None, "", "a ] b [ c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Template t;
        ReportObject o = text(c.text);
        o.formatKind = c.kind;
        o.format = c.format;
        // The empty detail band makes the report run through Data2 before the summary prints. That
        // leaves Data2 on its last row, so -20.25 + 1 gives -19.25, and it gives SUM its rows: 10
        // + 20.25. Data1 has no band and is read at its current row.
        t.bands = {band(BandKind::DetailData, 1, {}, "Data2"), band(BandKind::ReportSummary, 10, {o})};
        Report r;
        r.setTemplate(t);
        r.setDataset("Data1", &d1);
        r.setDataset("Data2", &d2);
        r.setUserFunction(userFn);
        r.prepare();
        ASSERT_EQ(r.pages().size(), 1);
        // value(0) gives an empty string when nothing was printed, so the case fails instead of
        // the test crashing.
        EXPECT_EQ(texts(r.pages()[0]).value(0), c.expected);
    }
}

TEST(ReportExpr, CheckTextNamesTheFault)
{
    db::MemTable d1;
    fillLines(d1, {{"甲", 1}});
    Report r;
    r.setDataset("Data1", &d1);
    QString error;
    // A good text comes back evaluated against the current row, with the error left empty.
    EXPECT_EQ(r.checkText("[Data1.\"类别\"]号", &error), "甲号");
    EXPECT_TRUE(error.isEmpty());
    r.checkText("[Data1.\"缺\"]", &error);
    EXPECT_TRUE(error.contains("[Data1.\"缺\"]"));
    // Cleared so that the next check cannot pass on the message of the previous one.
    error.clear();
    r.checkText("[1 + (2]", &error);
    EXPECT_TRUE(error.contains("右括号")) << error.toStdString();
}

TEST(ReportPrepare, PagesBreakWithHeadersFootersAndPageSums)
{
    // A5 portrait: 210 - 20 margins = 190 mm; footer 10 leaves 180 for the rest.
    db::MemTable d1, d2;
    fillLines(d1, {{"主", 0}});
    QVector<std::pair<QString, double>> rows;
    // The amounts are 1 to 40, so each sum tells which lines it covered: all of them make 820.
    for (int i = 1; i <= 40; ++i)
        rows.append({"行", double(i)});
    fillLines(d2, rows);
    Template t;
    t.page.setPaper("A5");
    // The same SUM stands in the page footer and in the summary. In the footer it covers the lines
    // of that page, in the summary the lines of the whole report.
    t.bands = {
        band(BandKind::ReportTitle, 10, {text("标题")}),
        band(BandKind::PageHeader, 10, {text("页眉[Page]")}),
        band(BandKind::MasterData, 10, {text("[Data1.\"类别\"]")}, "Data1"),
        band(BandKind::DetailData, 10, {text("[Data2.\"金额\"]")}, "Data2"),
        band(BandKind::PageFooter, 10, {text("本页[SUM(<Data2.\"金额\">)] 第[Page]页共[TotalPages]页")}),
        band(BandKind::ReportSummary, 10, {text("合计[SUM(<Data2.\"金额\">)]")}),
    };
    Report r;
    r.setTemplate(t);
    r.setDataset("Data1", &d1);
    r.setDataset("Data2", &d2);
    r.prepare();
    // page 1: title, header, master, 15 lines; page 2: header + 17; page 3: header, 8, summary
    ASSERT_EQ(r.pages().size(), 3);
    const QStringList p1 = texts(r.pages()[0]), p3 = texts(r.pages()[2]);
    EXPECT_EQ(p1.mid(0, 4), QStringList({"标题", "页眉1", "主", "1"}));
    // Page 1 already says 3 pages in all, a number known only once the last page is laid out, so
    // it has to be filled in afterwards.
    EXPECT_EQ(p1.last(), "本页120 第1页共3页"); // 1..15
    EXPECT_EQ(texts(r.pages()[1]).first(), "页眉2");
    // The footer is the last item of a page, even below the summary, so the summary is the one
    // before it.
    EXPECT_EQ(p3.at(p3.size() - 2), "合计820");
    EXPECT_EQ(p3.last(), "本页292 第3页共3页"); // 33..40
    // The footer sits at the bottom of the printable area.
    EXPECT_DOUBLE_EQ(r.pages()[0].items.last().rect.top(), 10 + 180);
    // The width of upright A5, which setPaper() derived from the name alone.
    EXPECT_DOUBLE_EQ(r.pages()[0].width, 148);
}

TEST(ReportPrepare, GroupsWithHeaderFooterSums)
{
    db::MemTable d2;
    // Groups of two, one and two rows; the middle one shows that a single row still gets its own
    // header and footer.
    fillLines(d2, {{"甲", 1}, {"甲", 2}, {"乙", 10}, {"丙", 100}, {"丙", 200}});
    Template t;
    // The header prints the sum of its group before any of the group's rows, so the engine has to
    // know that sum ahead of the lines.
    Band gh = band(BandKind::GroupHeader, 5, {text("组[Data2.\"类别\"]共[SUM(<Data2.\"金额\">)]")});
    // A group expression is written bare, without the square brackets a text needs around it.
    gh.groupExpression = "Data2.\"类别\"";
    t.bands = {gh, band(BandKind::DetailData, 5, {text("[Data2.\"金额\"]")}, "Data2"),
               band(BandKind::GroupFooter, 5, {text("小计[SUM(<Data2.\"金额\">)]")}),
               band(BandKind::ReportSummary, 5, {text("合计[SUM(<Data2.\"金额\">)]")})};
    Report r;
    r.setTemplate(t);
    r.setDataset("Data2", &d2);
    r.prepare();
    ASSERT_EQ(r.pages().size(), 1);
    // The footer sum starts again with each group (3, 10, 300), while the summary adds up all five
    // rows to 313.
    EXPECT_EQ(texts(r.pages()[0]),
              QStringList({"组甲共3", "1", "2", "小计3", "组乙共10", "10", "小计10", "组丙共300", "100",
                           "200", "小计300", "合计313"}));
}

TEST(ReportPrepare, EveryMasterRowGetsTheDetailAndMergeAppends)
{
    db::MemTable d1, d2;
    fillLines(d1, {{"A", 0}, {"B", 0}});
    fillLines(d2, {{"x", 1}, {"y", 2}});
    Template t;
    // Nothing links the two tables, so the whole detail is printed again under each master row: x
    // and y appear under A and once more under B.
    t.bands = {band(BandKind::MasterData, 5, {text("[Data1.\"类别\"]")}, "Data1"),
               band(BandKind::DetailData, 5, {text("[Data2.\"类别\"]")}, "Data2")};
    Report r;
    r.setTemplate(t);
    r.setDataset("Data1", &d1);
    r.setDataset("Data2", &d2);
    r.prepare();
    EXPECT_EQ(texts(r.pages()[0]), QStringList({"A", "x", "y", "B", "x", "y"}));

    // Appending preparation and merging both add pages after the existing ones.
    r.prepare(true);
    // Without the argument, prepare() starts over; with true the first page stays and a second is
    // added.
    EXPECT_EQ(r.pages().size(), 2);
    Report other;
    other.setTemplate(t);
    other.setDataset("Data1", &d1);
    other.setDataset("Data2", &d2);
    other.prepare();
    // The other report must have been prepared first: merging takes over its finished pages, here
    // one more.
    r.merge(other);
    EXPECT_EQ(r.pages().size(), 3);
}

TEST(ReportTemplate, RoundTripAndDamagedFiles)
{
    Template t;
    t.page.paper = "Custom";
    t.page.width = 140;
    t.page.height = 241;
    t.page.landscape = true;
    t.page.marginLeft = 12.5;
    // The line break and the characters < & > have a meaning of their own in XML, so they come
    // back intact only if the writer escapes them.
    ReportObject o = text("单号：[Data1.\"单据编号\"]\n第二行 <&>", 3, "Title");
    o.bold = o.wordWrap = true;
    o.hAlign = Qt::AlignRight;
    o.vAlign = Qt::AlignBottom;
    o.frame.left = o.frame.bottom = true;
    o.frame.width = 0.5;
    o.fill = QColor("#f2f2f2");
    o.formatKind = FormatKind::Number;
    o.format = "#,##0.00";
    ReportObject line;
    line.kind = ObjectKind::Line;
    // A level line has a box of height zero, which Qt calls an empty rectangle; it must survive
    // the file all the same.
    line.rect = QRectF(0, 1, 100, 0);
    line.lineWidth = 0.6;
    ReportObject pic;
    pic.kind = ObjectKind::Picture;
    pic.rect = QRectF(1, 2, 3, 4);
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    // The image is encoded into the object's byte array, so imageData holds a PNG file, not raw
    // pixels.
    QBuffer buf(&pic.imageData);
    img.save(&buf, "PNG");
    // The list takes copies of the three objects, so they must be complete before this line; later
    // changes to them would not reach the band.
    Band gh = band(BandKind::GroupHeader, 7.5, {o, line, pic});
    gh.groupExpression = "Data2.\"类别\"";
    t.bands = {gh, band(BandKind::DetailData, 6, {}, "Data2")};

    QTemporaryDir dir;
    const QString path = dir.filePath("a.rpt");
    QString error;
    ASSERT_TRUE(t.save(path, &error)) << error.toStdString();
    Template back;
    ASSERT_TRUE(back.load(path, &error)) << error.toStdString();
    EXPECT_TRUE(back == t);
    // The object was named Title: names are looked up without regard to case.
    EXPECT_EQ(back.findObject("title")->text, o.text);

    // One kind of damage each: nothing at all, no XML, a wrong root, an unknown band type, a
    // height that is no number, tags that do not match, and an unknown alignment. The last is
    // well-formed and starts with a good page, yet it is refused as a whole.
    const char *damaged[] = {
        "",
        "not xml at all",
        "<Other/>",
        "<Report><Band type=\"Nonsense\" height=\"5\"/></Report>",
        "<Report><Band type=\"DetailData\" height=\"abc\"/></Report>",
        "<Report><Band type=\"DetailData\" height=\"5\"><Text x=\"1\">unclosed</Band></Report>",
        "<Report><Page paper=\"A4\"/><Band type=\"DetailData\" height=\"5\"><Text halign=\"middle\"/></Band></Report>",
    };
    for (const char *d : damaged) {
        SCOPED_TRACE(d);
        Template x;
        EXPECT_FALSE(x.fromXml(d, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Report><Band type=");
    // Closed here so the broken content is on disk before load() reads the same path.
    f.close();
    EXPECT_FALSE(back.load(path, &error));
    // The message has to name the file, say it is damaged and give the line with the reason.
    EXPECT_TRUE(error.contains("a.rpt") && error.contains("已损坏") && error.contains("第 1 行：文件不完整"))
        << error.toStdString();
    EXPECT_TRUE(back == t) << "a failed load leaves the template as it was";
    // A wrong closing tag has a message of its own, distinct from that of a file that simply ends
    // too early.
    EXPECT_FALSE(Template().fromXml("<Report></Other>", &error));
    EXPECT_TRUE(error.contains("第 1 行：格式不正确")) << error.toStdString();
}

TEST(ReportPrepare, PicturesFromTheTemplateOrBesideIt)
{
    QTemporaryDir dir;
    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(dir.filePath("logo.png")));
    ReportObject embedded;
    embedded.kind = ObjectKind::Picture;
    embedded.rect = QRectF(0, 0, 20, 10);
    QBuffer buf(&embedded.imageData);
    logo.save(&buf, "PNG");
    // Copied from the embedded one so that box and kind are the same; only the source of the
    // picture differs. The data is cleared so that the file name is what counts.
    ReportObject fromFile = embedded;
    fromFile.imageData.clear();
    fromFile.imageFile = "logo.png";
    ReportObject missing = fromFile;
    missing.imageFile = "nosuch.png";
    Template t;
    t.bands = {band(BandKind::ReportTitle, 10, {embedded, fromFile, missing})};
    QString error;
    // Saved into the folder that holds logo.png, because a bare file name is looked up beside the
    // template. That is also why the report loads from the path here instead of taking the
    // template through setTemplate().
    ASSERT_TRUE(t.save(dir.filePath("p.rpt"), &error));
    Report r;
    ASSERT_TRUE(r.loadFromFile(dir.filePath("p.rpt"), &error));
    r.prepare();
    const auto &items = r.pages()[0].items;
    // The missing picture still has its place in the list, with a null image, so the indexes match
    // the order in the band.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].image.size(), QSize(8, 4));
    EXPECT_EQ(items[1].image.size(), QSize(8, 4));
    EXPECT_TRUE(items[2].image.isNull()); // a missing picture prints nothing
}

TEST(ReportPrepare, ATotalIsTheSumOfTheLinesAsPrinted)
{
    // Stored 3.895 and 7.995 print as 3.90 and 8.00: the total under them reads 11.90.
    struct Case
    {
        const char *lineFormat, *totalFormat;
        QVector<double> values;
        QString total;
    };
    // Summing the stored values instead would print 2.80 in the second case and 0.38 in the third,
    // where 3 times 0.125 is 0.375. Halves round away from zero, so -3.895 counts as -3.90 and
    // with 1.00 makes -2.90.
    const Case cases[] = {
        {"#,##0.00", "#,##0.00", {3.895, 7.995}, "11.90"},
        {"0", "0.00", {1.4, 1.4}, "2.00"},             // lines print 1 and 1
        {"0.##", "0.##", {0.125, 0.125, 0.125}, "0.39"}, // 0.13 three times
        {"", "0.00", {3.895, 7.995}, "11.89"},          // lines print what is stored
        {"#,##0.00;(#,##0.00)", "0.00", {-3.895, 1.004}, "-2.90"}, // (3.90) and 1.00
        {"", "0.00", QVector<double>(15, 66324.055), "994860.83"}, // 994860.825 exactly, not as doubles add
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lineFormat);
        db::MemTable d2;
        QVector<std::pair<QString, double>> rows;
        // All rows share one key, so there is a single group and its footer must agree with the
        // summary.
        for (double v : c.values)
            rows.append({"甲", v});
        fillLines(d2, rows);
        ReportObject line = text("[Data2.\"金额\"]");
        // An empty pattern leaves the line without a number format, which is the case where the
        // stored values are summed.
        if (*c.lineFormat) {
            line.formatKind = FormatKind::Number;
            line.format = c.lineFormat;
        }
        ReportObject total = text("[SUM(<Data2.\"金额\">)]");
        total.formatKind = FormatKind::Number;
        total.format = c.totalFormat;
        Band gh = band(BandKind::GroupHeader, 5, {text("[Data2.\"类别\"]")});
        gh.groupExpression = "Data2.\"类别\"";
        Template t;
        t.bands = {gh, band(BandKind::DetailData, 5, {line}, "Data2"), band(BandKind::GroupFooter, 5, {total}),
                   band(BandKind::ReportSummary, 5, {total, text("[Twice(SUM(<Data2.\"金额\">))]")})};
        Report r;
        r.setTemplate(t);
        r.setDataset("Data2", &d2);
        r.setUserFunction(userFn);
        r.prepare();
        const QStringList out = texts(r.pages()[0]);
        ASSERT_GE(out.size(), 3);
        // Counted from the end, because the number of lines before the totals differs from case to
        // case.
        EXPECT_EQ(out.at(out.size() - 3), c.total) << "group footer";
        EXPECT_EQ(out.at(out.size() - 2), c.total) << "summary";
        // A sum handed to a function counts the same printed lines.
        EXPECT_NEAR(out.last().toDouble(), 2 * c.total.toDouble(), 0.011);
    }
}

TEST(ReportPrepare, ATextMarkedToFitShrinksUntilItFitsItsBox)
{
    // Thirty-one full-width characters: at 10.5 points each is about 3.7 mm wide, so one line
    // needs some 115 mm, more than twice the box of 52.
    const QString longName = "中国建筑第八工程局有限公司第三建设分公司城南花园三期项目经理部";
    db::MemTable d1;
    fillLines(d1, {{longName, 0}});
    ReportObject cut = text("[Data1.\"类别\"]");
    cut.rect = QRectF(0, 0, 52, 8);
    // All copies are taken while shrinkToFit is still off, so cut stays the one that must print
    // unchanged.
    ReportObject fitted = cut, wrapped = cut, shortText = cut, oneLine = cut;
    fitted.shrinkToFit = true;
    wrapped.shrinkToFit = true;
    wrapped.wordWrap = true;
    shortText.shrinkToFit = true;
    shortText.text = "城南";
    oneLine.shrinkToFit = true;
    oneLine.rect = QRectF(0, 0, 40, 4);
    Template t;
    t.bands = {band(BandKind::MasterData, 10, {cut, fitted, wrapped, shortText, oneLine}, "Data1")};
    Report r;
    r.setTemplate(t);
    r.setDataset("Data1", &d1);
    r.prepare();
    // A reference into the report's own pages: preparing the report again would leave it pointing
    // at replaced items.
    const QVector<Primitive> &p = r.pages()[0].items;
    ASSERT_EQ(p.size(), 5);
    EXPECT_DOUBLE_EQ(p[0].fontSize, 10.5);
    // fittedFontSize() only measures: the first text was not marked to shrink and keeps 10.5, yet
    // the size it would need can be asked for.
    EXPECT_GT(fittedFontSize(p[0]), 0); // the measure itself
    EXPECT_LT(fittedFontSize(p[0]), 10.5) << "the plain text does not fit";
    // Index 1 did not ask for wrapping and index 2 did; both must end up wrapped and at one size,
    // since two lines at a larger size beat one very small line.
    for (int i : {1, 2}) {
        EXPECT_LT(p[i].fontSize, 10.5);
        EXPECT_GE(p[i].fontSize, kSmallestFittedSize);
        EXPECT_TRUE(p[i].wordWrap) << "the box is tall enough for two lines";
        EXPECT_DOUBLE_EQ(fittedFontSize(p[i]), p[i].fontSize) << "fits at the size it prints";
    }
    EXPECT_DOUBLE_EQ(p[1].fontSize, p[2].fontSize) << "a box that holds two lines wraps rather than shrinks";
    EXPECT_DOUBLE_EQ(p[3].fontSize, 10.5) << "a text that fits keeps its size";
    // A box of one line too short for the text: no smaller than legible, and named as cut.
    EXPECT_DOUBLE_EQ(p[4].fontSize, kSmallestFittedSize);
    EXPECT_FALSE(textFits(p[4]));
    // The list holds the text as written in the template, with its expression, not the name it was
    // filled with. The same text stands in two objects and is listed once.
    EXPECT_EQ(r.textsThatDoNotFit(t), QStringList({cut.text}));
    Template alone;
    alone.bands = {band(BandKind::MasterData, 10, {fitted, wrapped, shortText}, "Data1")};
    EXPECT_TRUE(r.textsThatDoNotFit(alone).isEmpty());

    // The attribute survives the file.
    Template back;
    QString error;
    // Both values are checked, so a reader that sets the flag on every object, or on none, would
    // fail.
    ASSERT_TRUE(back.fromXml(t.toXml(), &error)) << error.toStdString();
    EXPECT_TRUE(back.bands[0].objects[2].shrinkToFit);
    EXPECT_FALSE(back.bands[0].objects[0].shrinkToFit);
}

// What fitting makes of texts, pinned: the sizes and wrapping a printed page keeps.
TEST(ReportPrepare, FittedTextsKeepTheirSizesAndWrapping)
{
    const QString company = "中建八局第三建设有限公司";
    const QString longName = "中国建筑第八工程局有限公司第三建设分公司城南花园三期项目经理部";
    // The size, box and wrapping go in; the fitted size, the wrapping chosen and whether it fits
    // come out. Fitted sizes lie on quarter points.
    struct Case
    {
        const char *what;
        QString text;
        double w, h, size;
        bool wrap, bold;
        double fittedSize;
        bool fittedWrap, fits;
    };
    // Fitting only ever shrinks: the text that starts at 6.5, below the smallest size, stays there
    // and is reported as not fitting. A text that fits at its own size keeps both size and
    // wrapping.
    const Case cases[] = {
        {"fits as it is", company, 52, 8, 10.5, true, false, 10.5, true, true},
        {"one line, shrunk", company, 40, 5, 10.5, false, false, 8.5, false, true},
        {"wrapped where the box is tall enough", longName, 52, 8, 10.5, false, false, 8.5, true, true},
        {"wrapping, shrunk too", longName, 52, 8, 10.5, true, false, 8.5, true, true},
        {"bold, one line", company, 45, 5, 12, false, true, 9.75, false, true},
        {"cut even at the smallest size", longName, 40, 4, 10.5, false, false, kSmallestFittedSize, false, false},
        {"below the smallest size, kept", longName, 40, 4, 6.5, true, false, 6.5, true, false},
        {"words wrap", "Ready-mixed concrete C30 pumped to the third floor slab", 60, 9, 11, false, false, 10.5, true, true},
        {"a line break of its own", "滨江花园三期工程\n3#楼6层梁板", 40, 9, 12, true, false, 11.25, true, true},
        {"large title", "澄枫混凝土有限公司送货单", 132, 10, 18, false, true, 18, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Primitive p;
        p.text = c.text;
        // The expected sizes are tied to the widths of this font; with another one installed in
        // its place they may come out differently.
        p.fontFamily = "AR PL UMing CN";
        p.rect = QRectF(12, 30, c.w, c.h);
        p.fontSize = c.size;
        p.wordWrap = c.wrap;
        p.bold = c.bold;
        p.align = Qt::AlignLeft | Qt::AlignVCenter;
        // fitText() writes the size and wrapping into p itself, so both are read from it
        // afterwards.
        const bool fits = fitText(p);
        EXPECT_EQ(fits, c.fits);
        EXPECT_DOUBLE_EQ(p.fontSize, c.fittedSize);
        EXPECT_EQ(p.wordWrap, c.fittedWrap);
    }
}

// A text fitted once is not measured again by a later preparation, and fitting measures each
// size and wrapping of a text once.
TEST(ReportPrepare, FittingMeasuresATextOnceAndKeepsWhatItFound)
{
    Primitive p;
    p.text = "中国建筑第八工程局有限公司第三建设分公司城南花园三期项目经理部";
    p.fontFamily = "AR PL UMing CN";
    p.rect = QRectF(0, 0, 52, 8);
    p.fontSize = 10.5;
    // Shared by the fitters of both rounds. The wrapping has to be part of what a result is kept
    // under, or the second round would find the first one's result and measure nothing.
    FitResults kept;
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrapping" : "one line");
        p.wordWrap = wrap;
        // Fitting changes its argument, so the second fitter gets a copy of its own that has not
        // been fitted yet.
        Primitive first = p, again = p;
        TextFitter fitter(&kept);
        ASSERT_TRUE(fitter.fit(first));
        // Sizes tried: halving the steps between the own size and the smallest, one line and
        // wrapped (once when the text wraps anyway).
        const int steps = int(std::lround((p.fontSize - kSmallestFittedSize) / 0.25));
        // Halving needs about log2(steps) measures, with two to spare for the ends: 16 steps would
        // allow 4 + 2 = 6. A text that does not wrap by itself is tried both ways and may use
        // twice that.
        const int halvings = int(std::ceil(std::log2(steps))) + 2;
        const int tried = fitter.measured();
        EXPECT_GT(tried, 0);
        EXPECT_LE(tried, wrap ? halvings : 2 * halvings);
        // A new fitter starts counting at zero and shares nothing with the first but the kept
        // results.
        TextFitter later(&kept);
        EXPECT_TRUE(later.fit(again));
        EXPECT_EQ(later.measured(), 0) << "the kept result serves";
        EXPECT_DOUBLE_EQ(again.fontSize, first.fontSize);
        EXPECT_EQ(again.wordWrap, first.wordWrap);
        // Another box is another text.
        Primitive wider = p;
        // One unit wider than the 52 measured before, so the kept result must not serve.
        wider.rect.setWidth(53);
        later.fit(wider);
        EXPECT_GT(later.measured(), 0);
    }
}

// Fitting a text of any length at the largest size measures it some dozen times, not once per
// quarter point down to the smallest size (some three thousand times).
TEST(ReportPrepare, FittingAHugeTextMeasuresItBoundedTimes)
{
    Primitive p;
    p.text = QString("混凝土送货单 C30 ").repeated(1000); // 14,000 characters: each measure reads them all
    p.fontFamily = "AR PL UMing CN";
    p.rect = QRectF(0, 0, 190, 20);
    p.fontSize = 400;
    // From 400 down to the smallest size there are between 1,550 and 1,600 quarter points, so log2
    // rounds up to 11 and the bound is 13 for each wrapping, 26 in all.
    const int halvings = int(std::ceil(std::log2((400 - kSmallestFittedSize) / 0.25))) + 2;
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrapping" : "one line");
        p.wordWrap = wrap;
        Primitive q = p;
        // Given no store for its results, so each round has to do its own measuring.
        TextFitter fitter;
        EXPECT_FALSE(fitter.fit(q)) << "it fits at no size";
        // Even when no size fits, the text is left at the smallest one, so it prints as much as it
        // can.
        EXPECT_DOUBLE_EQ(q.fontSize, kSmallestFittedSize);
        EXPECT_LE(fitter.measured(), 2 * halvings);
    }
    // One that fits at some size between is found by halving too.
    Primitive title = p;
    title.text = "澄枫混凝土有限公司送货单";
    title.wordWrap = false;
    // A fresh fitter, so the count checked below is that of the title alone.
    TextFitter fitter;
    EXPECT_TRUE(fitter.fit(title));
    EXPECT_GT(title.fontSize, kSmallestFittedSize);
    EXPECT_LT(title.fontSize, 400);
    EXPECT_LE(fitter.measured(), 2 * halvings);
    Primitive larger = title;
    // One quarter point more must no longer fit. This shows that halving stopped at the largest
    // size that does and not merely at one that fits.
    larger.fontSize += 0.25;
    EXPECT_FALSE(textFits(larger)) << "the largest size that fits";
}

TEST(ReportExpr, UnknownExpressionsOfATemplateAreNamedOnce)
{
    db::MemTable d1;
    // The table has its fields but no rows: expressions can be checked before there is anything to
    // print.
    fillLines(d1, {});
    Report r;
    r.setDataset("Data1", &d1);
    r.setUserFunction(userFn);
    Template t;
    // The misspelt field stands in two objects but may be listed once only. Twice and Page are
    // known and must not appear; Data3 was never given to the report.
    t.bands = {band(BandKind::MasterData, 10,
                    {text("[Data1.\"类别\"] [Data1.\"类列\"]"), text("[Twice(1)][Page] [Data1.\"类列\"]"),
                     text("[Thrice(1)] [1 + (2] [Data3.\"金额\"]")},
                    "Data1")};
    // The list follows the order in which the faults first appear in the template, each with its
    // brackets.
    EXPECT_EQ(r.unknownExpressions(t),
              QStringList({"[Data1.\"类列\"]", "[Thrice(1)]", "[1 + (2]", "[Data3.\"金额\"]"}));
}

TEST(ReportPrepare, FieldDecimalsKeepAPrintedFigureAndMarkedRowsStayOutOfSums)
{
    // Lines of 3.895, 12.5 and 7 (the last marked, e.g. voided); the field set to 3 decimals.
    db::MemTable d1;
    fillLines(d1, {{"", 3.895}, {"", 12.5}, {"作废", 7}});
    // With three decimals set for the field, "0" prints 3.895 and not 4, while "0.##" still drops
    // trailing zeros: 12.5 and 7. The marked row prints but does not count, so the total is 3.895
    // + 12.5 = 16.395.
    const struct
    {
        QString format;
        QStringList lines; // as printed
        QString total;
    } cases[] = {
        {"#,##0.00", {"3.895", "12.500", "7.000"}, "16.395"},
        {"0", {"3.895", "12.500", "7.000"}, "16.395"},
        {"0.##", {"3.895", "12.5", "7"}, "16.395"},
        {"#,##0.0000", {"3.8950", "12.5000", "7.0000"}, "16.3950"}, // never fewer than the pattern's
        {"0.00;(0.00)", {"3.90", "12.50", "7.00"}, "16.40"},      // sections: kept, and summed as printed
    };
    // Summed as printed where the pattern is kept: 1.005 + 1.005 prints 1.01 + 1.01.
    db::MemTable d2;
    // Neither row is marked, so both count. Adding the stored values would give 2.01; adding the
    // printed ones gives 2.02.
    fillLines(d2, {{"", 1.005}, {"", 1.005}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        ReportObject line = text("[Data1.\"金额\"]");
        line.formatKind = FormatKind::Number;
        line.format = c.format;
        // Copied from the line so that both have the same pattern; only the expression differs.
        ReportObject total = line;
        total.text = "[SUM(<Data1.\"金额\">)]";
        Template t;
        t.bands = {band(BandKind::MasterData, 6, {line}, "Data1"), band(BandKind::ReportSummary, 6, {total})};
        Report r;
        r.setTemplate(t);
        r.setDataset("Data1", &d1);
        // Given by field name alone, without a dataset; the total over the field gets the three
        // decimals too.
        r.setFieldDecimals({{"金额", 3}});
        // The second name is a field: a row with something in it, here the third, is left out of
        // sums, and an empty one counts.
        r.setRowsLeftOutOfSums("Data1", "类别");
        r.prepare();
        EXPECT_EQ(texts(r.pages()[0]), c.lines + QStringList{c.total});
        if (c.format.contains(';')) {
            // Setting the same name again replaces the table, and the plain prepare() after it
            // starts the pages anew, so page 0 shows the new rows.
            r.setDataset("Data1", &d2);
            r.prepare();
            EXPECT_EQ(texts(r.pages()[0]), QStringList({"1.01", "1.01", "2.02"}));
        }
    }
}
