// The designer edits, saves and reloads a template; a damaged file is refused untouched.
#include <QApplication>
#include <QFile>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QGraphicsView>
#include <QTemporaryDir>
#include <QUndoStack>
#include <gtest/gtest.h>

#include "platform/report/report_designer.h"
#include "platform/report/report_preview.h"
#include "platform/ui/message_box.h"
#include "mouse_clicks.h"
#include "report_fixtures.h"
#include "wait_for.h"

namespace {

// Collects the text of each message box while it lives, so a test can read what was said and no
// box waits for a click. Each test declares it first, so it is destroyed last and still answers
// whatever a window asks while closing.
struct Messages
{
    QStringList shown;
    Messages()
    {
        // The handler holds a pointer to this object, so a copied or moved Messages would leave it
        // writing to the old one.
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            shown << text;
            return false; // questions answered 否
        });
    }
    // The handler must go before the object does, or the next message would be added to a list
    // that no longer exists.
    ~Messages() { ui::setMessageBoxHandler({}); }
};

// The sample delivery note's template copied to a temporary folder, with the fixture's note
// as print data.
struct SampleNote
{
    // The order of the members matters: path is built from dir, and the report comes after the
    // tables it is wired to, so it is destroyed before them. The folder and the copy in it go with
    // the fixture, and the template in the source tree is never written to.
    QTemporaryDir dir;
    QString path = dir.filePath("ss_sale2.rpt");
    db::MemTable d1, d2;
    report::Report r;
    SampleNote()
    {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a constructor; a
        // failed copy marks the test failed and construction goes on.
        EXPECT_TRUE(QFile::copy(fixture::templateDir() + "/Sample_Sale.rpt", path));
        fixture::saleNote(d1);
        fixture::saleNote(d2);
        fixture::wire(r, d1, d2);
    }
};

} // namespace

TEST(ReportDesigner, AddMoveSaveReloadAndUndo)
{
    Messages messages;
    SampleNote note;
    const QString &path = note.path;
    report::DesignerWindow w(note.r, path);
    ASSERT_TRUE(w.isLoaded());
    w.show();
    // A copy, not a reference: the undo check below compares the window's template with this
    // untouched one.
    const report::Template original = w.templ();
    const int band = original.bandIndex(report::BandKind::MasterData);
    // Serves both as the count before adding and as the index the new object gets, since objects
    // are appended.
    const int before = original.bands[band].objects.size();

    w.addObject(report::ObjectKind::Text, band);
    ASSERT_EQ(w.templ().bands[band].objects.size(), before + 1);
    // Adding an object also selects it; the move and resize that follow act on that selection.
    ASSERT_EQ(w.selection(), (QVector<std::pair<int, int>>{{band, before}}));
    const QRectF added = w.templ().bands[band].objects[before].rect;
    w.moveSelection(20, 5.5);
    w.resizeSelection(10, 0);
    // change() takes a whole template, so the copy is made after the move and resize and carries
    // them along with the new text.
    report::Template edited = w.templ();
    edited.bands[band].objects[before].text = "车号：[Data1.\"车号\"]";
    w.change(edited, "text");
    // The left edge moves by 20 and the top by 5.5; the right edge moves by 20 + 10, so the width
    // grows by 10 and the height stays.
    EXPECT_EQ(w.templ().bands[band].objects[before].rect, added.translated(20, 5.5).adjusted(0, 0, 10, 0));
    EXPECT_TRUE(w.isModified());

    ASSERT_TRUE(w.save());
    EXPECT_EQ(messages.shown, QStringList{"保存成功！"}) << "saving says so";
    // Cleared so that the count at the end of the test covers only what closing the window says.
    messages.shown.clear();
    EXPECT_FALSE(w.isModified());
    report::Template reloaded;
    QString error;
    ASSERT_TRUE(reloaded.load(path, &error)) << error.toStdString();
    EXPECT_TRUE(reloaded == w.templ());

    // Undo walks back to the template as opened.
    while (w.undoStack()->canUndo())
        w.undoStack()->undo();
    EXPECT_TRUE(w.templ() == original);
    // Adding the object was the first change after opening, so a single redo brings it back.
    w.undoStack()->redo();
    EXPECT_EQ(w.templ().bands[band].objects.size(), before + 1);

    // Arrow keys on the page move the selected object by half a millimetre.
    w.select(band, before);
    const QPointF at = w.templ().bands[band].objects[before].rect.topLeft();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // sendEvent() delivers the key at once, without the event loop or keyboard focus, so the
    // result can be read on the next line.
    QApplication::sendEvent(w.findChild<QGraphicsView *>(), &right);
    EXPECT_EQ(w.templ().bands[band].objects[before].rect.topLeft(), at + QPointF(0.5, 0));

    // Deleting the selection acts on the model.
    w.select(band, 0);
    // Index 0 is an object the template came with, not the added one; the count falls from before
    // + 1 to before.
    w.deleteSelection();
    EXPECT_EQ(w.templ().bands[band].objects.size(), before);
    // The redo, the arrow key and the deletion came after the save, so closing has to ask. The
    // handler answers no, and the count of one shows that no save message follows.
    w.close();
    EXPECT_TRUE(messages.shown.contains("报表模板已修改，是否保存？"));
    EXPECT_TRUE(messages.shown.size() == 1) << messages.shown.join("|").toStdString();
}

// With 12.5 in the box and a double click on the decimals, typing 20 must give 20. If the click
// selected only the digits after the point, the result would be 12.20.
TEST(ReportDesigner, AFigureTypedOverADoubleClickReplacesTheWholeFigure)
{
    Messages messages;
    SampleNote note;
    report::DesignerWindow w(note.r, note.path);
    ASSERT_TRUE(w.isLoaded());
    w.resize(1200, 800);
    w.show();
    // A field takes keyboard focus only in the active window.
    QApplication::setActiveWindow(&w);
    QDoubleSpinBox *margin = nullptr;
    // The spin box is found through the label it is the buddy of, so the label's wording and its
    // buddy link are both part of what this test needs.
    for (QLabel *l : w.findChildren<QLabel *>())
        if (l->text() == "左边距")
            margin = qobject_cast<QDoubleSpinBox *>(l->buddy());
    ASSERT_TRUE(margin);
    margin->setValue(12.5);
    QLineEdit *e = margin->findChild<QLineEdit *>();
    ASSERT_TRUE(e && e->isVisible());
    e->setFocus();
    // The width of "12." plus 3 pixels puts the click just right of the decimal point, halfway
    // down the field.
    doubleClick(e, QPoint(e->fontMetrics().horizontalAdvance("12.") + 3, e->height() / 2)); // on the decimals
    QTest::keyClicks(e, "20");
    // Return ends the entry, so the typed figure has reached the template when it is read below.
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w.templ().page.marginLeft, 20);
}

TEST(ReportDesigner, SavingNamesWhatThePrintDataDoesNotHave)
{
    Messages messages;
    SampleNote note;
    const QString &path = note.path;
    report::DesignerWindow w(note.r, path);
    ASSERT_TRUE(w.isLoaded());
    report::Template t = w.templ();
    const int band = t.bandIndex(report::BandKind::MasterData);
    report::ReportObject o;
    // Three expressions: a misspelt field, the same field spelt rightly, and a function this
    // report does not know. The message has to name the first and the third and leave out the
    // second.
    o.text = "施工单位：[Data1.\"施工单卫\"] [Data1.\"施工单位\"] [AmtToCN(<Data1.\"总金額\">)]";
    t.bands[band].objects.append(o);
    w.change(t, "text");
    ASSERT_TRUE(w.save()); // saved all the same: a clerk may fix it later
    ASSERT_EQ(messages.shown.size(), 1);
    const QString said = messages.shown[0];
    EXPECT_TRUE(said.startsWith("保存成功！")) << said.toStdString();
    EXPECT_TRUE(said.contains("[Data1.\"施工单卫\"]")) << said.toStdString();
    EXPECT_TRUE(said.contains("[AmtToCN(<Data1.\"总金額\">)]")) << said.toStdString();
    EXPECT_FALSE(said.contains("[Data1.\"施工单位\"]")) << said.toStdString();
    report::Template back;
    QString error;
    ASSERT_TRUE(back.load(path, &error)) << error.toStdString();
    EXPECT_TRUE(back == w.templ());
}

TEST(ReportDesigner, SavingNamesATextThatWouldBeCut)
{
    Messages messages;
    SampleNote note;
    report::DesignerWindow w(note.r, note.path);
    ASSERT_TRUE(w.isLoaded());
    ASSERT_TRUE(w.save());
    ASSERT_EQ(messages.shown.size(), 1);
    // Exact equality is the baseline: the sample alone gives no warning, so the one expected later
    // can only come from the object added below.
    EXPECT_EQ(messages.shown[0], "保存成功！") << "the sample fits its note";
    // The project's name in a box of one short line: cut even at the smallest size.
    report::Template t = w.templ();
    const int band = t.bandIndex(report::BandKind::MasterData);
    report::ReportObject o;
    o.text = "[Data1.\"工程名称\"]";
    // Six millimetres by four leaves room for a character or two of a whole project name.
    o.rect = QRectF(0, 0, 6, 4);
    o.shrinkToFit = true;
    t.bands[band].objects.append(o);
    w.change(t, "text");
    // Selected, the panel says so beside the text.
    w.select(band, int(t.bands[band].objects.size()) - 1);
    bool said = false;
    // isHidden() rather than isVisible(): the window has not been shown yet, so isVisible() would
    // be false for every label, whereas isHidden() tells whether the panel itself hid this one.
    for (const QLabel *l : w.findChildren<QLabel *>())
        said = said || (!l->isHidden() && l->text().contains("放不下"));
    EXPECT_TRUE(said);
    // A picture for looking at, written only when the variable is set; the checks are the same
    // either way.
    if (!qEnvironmentVariableIsEmpty("KMX_REPORT_OUT")) {
        w.resize(1366, 768);
        w.show();
        QApplication::processEvents();
        w.grab().save(fixture::outDir() + "/designer-cut.png");
    }
    ASSERT_TRUE(w.save());
    // The list was not cleared, so entry 0 is the first save and entry 1 is this one.
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.shown[1].startsWith("保存成功！")) << messages.shown[1].toStdString();
    EXPECT_TRUE(messages.shown[1].contains("放不下")) << messages.shown[1].toStdString();
    EXPECT_TRUE(messages.shown[1].contains(o.text)) << messages.shown[1].toStdString();
}

// A damaged file, or one of a page no printer takes, is refused with the reason and kept as it was.
TEST(ReportDesigner, DamagedFileIsReportedAndKept)
{
    // The first file breaks off inside a tag; the second is well-formed XML whose page is too
    // large. Both must be refused, each with its own reason.
    const struct { const char *name; QByteArray bytes; const char *reason; } cases[] = {
        {"broken.rpt", "<Report version=\"1\"><Band type=\"MasterData\" height=\"12\"><Text x=\"1\"", "已损坏"},
        {"huge.rpt", "<Report><Page paper=\"Custom\" width=\"2000\" height=\"2000\"/></Report>", "纸张宽度 2000 毫米超出了"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Messages messages;
        QTemporaryDir dir;
        const QString path = dir.filePath(c.name);
        {
            // The inner scope closes the file, so all its bytes are on disk before designReport()
            // reads it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        report::Report r;
        EXPECT_FALSE(report::designReport(r, path));
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].contains(c.name) && messages.shown[0].contains(c.reason)) << messages.shown[0].toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Compared byte for byte, so even rewriting the file in another layout would fail.
        EXPECT_EQ(f.readAll(), c.bytes);
    }
}

// A page no printer takes is refused with the reason, by the reader and in the page settings;
// so is a file far larger than any template.
TEST(ReportDesigner, APageNoPrinterTakesIsRefused)
{
    // Both limits belong to the range: 1200 by 10 is accepted, while 1201 and 9 each miss by one.
    // The 210 by 2000 page has a good width, so it fails only if the height is checked too.
    const struct { const char *page; bool reads; } pages[] = {
        {"<Page width=\"841\" height=\"1189\"/>", true}, // A0
        {"<Page width=\"1200\" height=\"10\"/>", true},
        {"<Page width=\"1201\" height=\"297\"/>", false},
        {"<Page width=\"210\" height=\"2000\"/>", false},
        {"<Page width=\"9\" height=\"297\"/>", false},
    };
    for (const auto &c : pages) {
        SCOPED_TRACE(c.page);
        report::Template t;
        QString error;
        EXPECT_EQ(t.fromXml(QByteArray("<Report>") + c.page + "</Report>", &error), c.reads);
        if (!c.reads)
            EXPECT_TRUE(error.contains("超出了打印机能用的纸张范围（10～1200 毫米）")) << error.toStdString();
    }

    Messages messages;
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.rpt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Report/>");
        // One byte over the limit, reached by lengthening the file rather than writing megabytes.
        ASSERT_TRUE(f.resize(report::kMaxTemplateBytes + 1));
    }
    QString error;
    EXPECT_FALSE(report::Template().load(path, &error));
    EXPECT_TRUE(error.contains("超过了 16 MB")) << error.toStdString();
    report::Report r;

    // The page settings take no larger a page.
    report::DesignerWindow w(r, dir.filePath("new.rpt"));
    // new.rpt does not exist in the fresh folder, and that counts as loaded: the window starts a
    // new template.
    ASSERT_TRUE(w.isLoaded());
    w.show();
    QDoubleSpinBox *width = nullptr;
    for (QLabel *l : w.findChildren<QLabel *>())
        if (l->text() == "宽度(mm)")
            width = qobject_cast<QDoubleSpinBox *>(l->buddy());
    ASSERT_NE(width, nullptr);
    // A spin box clamps a value set from code to its range, so 2000 reaches the template as the
    // largest side.
    width->setValue(2000);
    EXPECT_DOUBLE_EQ(w.templ().page.width, report::kMaxPageSide);
}

TEST(ReportDesigner, NewFileStartsWithDataBands)
{
    Messages messages;
    QTemporaryDir dir;
    report::Report r;
    report::DesignerWindow w(r, dir.filePath("new.rpt"));
    ASSERT_TRUE(w.isLoaded());
    EXPECT_NE(w.templ().findObject("Title"), nullptr);
    EXPECT_GE(w.templ().bandIndex(report::BandKind::DetailData), 0);
    // The footer is added before the header on purpose: the order checked below must come from the
    // kinds of the bands, not from the order of the calls.
    w.addBand(report::BandKind::PageFooter);
    w.addBand(report::BandKind::PageHeader);
    // Bands stay in print order.
    const auto &b = w.templ().bands;
    // Comparing the kinds as numbers relies on BandKind listing its values in print order; a kind
    // inserted elsewhere in that enum would break this.
    for (int i = 1; i < b.size(); ++i)
        EXPECT_LE(int(b[i - 1].kind), int(b[i].kind));
    ASSERT_TRUE(w.save());
    report::Template back;
    QString error;
    EXPECT_TRUE(back.load(dir.filePath("new.rpt"), &error));
}

TEST(ReportPreview, NavigatesZoomsAndExports)
{
    Messages messages;
    db::MemTable a, b;
    report::Report r;
    QString error;
    ASSERT_TRUE(r.loadFromFile(fixture::templateDir() + "/Sample_Sale.rpt", &error));
    // prepare(true) adds to the pages already there, so three notes give pages 0, 1 and 2. The
    // tables are refilled and wired anew for each note.
    for (int serial : {1, 2, 3}) {
        fixture::saleNote(a, serial);
        fixture::saleNote(b, serial);
        fixture::wire(r, a, b);
        r.prepare(true);
    }
    report::PreviewWindow w(r.pages());
    w.resize(900, 700);
    w.show();
    w.setZoom(1.0);
    EXPECT_DOUBLE_EQ(w.zoom(), 1.0);
    w.goToPage(2);
    EXPECT_EQ(w.currentPage(), 2);
    w.goToPage(99);
    // A number past the end leaves the view on the last page, index 2.
    EXPECT_EQ(w.currentPage(), 2);
    w.goToPage(0);
    EXPECT_EQ(w.currentPage(), 0);
    w.setZoom(-2); // whole page fits the window
    EXPECT_LT(w.zoom(), 1.0);

    QTemporaryDir dir;
    w.exportTo(dir.filePath("notes.pdf"));
    // The export need not be finished when exportTo() returns; its message marks the end, so the
    // file is looked for only after that.
    ASSERT_TRUE(waitFor([&] { return !messages.shown.isEmpty(); }));
    EXPECT_TRUE(QFile::exists(dir.filePath("notes.pdf")));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].startsWith("导出完成"));
}

// Pages of the largest size at the largest zoom are drawn only where they are seen, and what is
// kept of them stays bounded while every page is looked at.
TEST(ReportPreview, LargePagesAtLargeZoomKeepBoundedImages)
{
    report::PreparedPages pages(6);
    for (report::PreparedPage &pg : pages) {
        pg.width = pg.height = report::kMaxPageSide;
        report::Primitive box;
        box.kind = report::Primitive::Rectangle;
        // The page less 10 on each side, so nearly every part of it has something to draw.
        box.rect = QRectF(10, 10, 1180, 1180);
        box.fill = Qt::yellow;
        pg.items << box;
    }
    report::PreviewWindow w(pages);
    w.resize(1366, 768);
    w.show();
    w.setZoom(5.0);
    // The qint64 comes first so the whole product is computed in 64 bits: 16,785,408 bytes on top
    // of the 64 MB allowed below.
    const qint64 screen = qint64(1366) * 768 * 4 * 4; // a screen's worth of tiles, with their edges
    for (int i = 0; i < pages.size(); ++i) {
        w.goToPage(i);
        // grab() paints the window, and painting is what fills the kept images; without it there
        // would be nothing to measure.
        const QImage shown = w.grab().toImage();
        ASSERT_FALSE(shown.isNull());
        EXPECT_GT(w.keptImageBytes(), 0);
        EXPECT_LE(w.keptImageBytes(), (qint64(64) << 20) + screen) << "page " << i;
    }
}

TEST(ReportPreview, MergedNotesOpenOnTheFirstPage)
{
    db::MemTable a, b;
    report::Report r;
    QString error;
    ASSERT_TRUE(r.loadFromFile(fixture::templateDir() + "/Sample_Sale.rpt", &error));
    for (int serial = 1; serial <= 12; ++serial) {
        fixture::saleNote(a, serial);
        fixture::saleNote(b, serial);
        fixture::wire(r, a, b);
        r.prepare(true);
    }
    // One page per note, so page 0 is the first note and the check below means something.
    ASSERT_EQ(r.pages().size(), 12);
    // Laid out before the window has its size, then fitted again once it is shown: the
    // page in view is judged on the layout it was seen in, not the larger window.
    report::PreviewWindow w(r.pages());
    w.show();
    EXPECT_EQ(w.currentPage(), 0);
}
