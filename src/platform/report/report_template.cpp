/*
 * Converts a report template between its in-memory form and XML, and loads and saves it as a file.
 * Reading goes from load, which limits the size, through the bounds check in fromXml to readObject
 * for each object; Reader carries the parser position and the first fault through all of it.
 * fromXml fills a separate Template and assigns it only on success, so a failed read leaves the
 * old content in place. toXml leaves out many values that equal the reader's defaults, so the two
 * sides must be changed together.
 */
#include "report_template.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

#include "platform/files/xml_bounds.h"

namespace report {

namespace {

// What a template may hold: the samples have at most 82 elements of at most 14 attributes
// (the designer writes 22 at most) three deep; a designed form stays far below these.
constexpr files::XmlBounds kTemplateXmlBounds{100'000, files::kMaxXmlAttributes, 16};

// Ties a band kind to the word used in the file and the caption for people. Changing a name makes
// templates already saved with it unreadable; a caption can change freely.
struct KindName
{
    BandKind kind;
    const char *name;
    const char *caption;
};
const KindName kKinds[] = {
    {BandKind::ReportTitle, "ReportTitle", "报表标题"},
    {BandKind::PageHeader, "PageHeader", "页眉"},
    {BandKind::MasterData, "MasterData", "主数据"},
    {BandKind::GroupHeader, "GroupHeader", "分组头"},
    {BandKind::DetailData, "DetailData", "明细数据"},
    {BandKind::GroupFooter, "GroupFooter", "分组尾"},
    {BandKind::PageFooter, "PageFooter", "页脚"},
    {BandKind::ReportSummary, "ReportSummary", "报表合计"},
};

QString num(double v) { return QString::number(v, 'g', 10); }

// Gives the words readObject accepts; flags with no horizontal part come out as "left".
QString alignH(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

// Here the fallback is "center", the same as the reader's default for a missing valign.
QString alignV(Qt::Alignment a)
{
    if (a & Qt::AlignTop)
        return QStringLiteral("top");
    if (a & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return QStringLiteral("center");
}

// One letter per drawn side, in the order L, T, R, B; a frame without sides gives an empty string.
QString frameSides(const Frame &f)
{
    QString s;
    if (f.left)
        s += 'L';
    if (f.top)
        s += 'T';
    if (f.right)
        s += 'R';
    if (f.bottom)
        s += 'B';
    return s;
}

// Reading helpers collect the first fault so a damaged file is named, not half-loaded.
struct Reader
{
    // Shared with fromXml: the helpers read the attributes of the element the parser stands on, so
    // they must be called before it moves on.
    QXmlStreamReader &xml;
    // Empty as long as nothing is wrong; the loops in fromXml stop once it is set.
    QString error;

    // Only the first fault is kept, with the line the parser has reached, since later ones may
    // just follow from it.
    void fail(const QString &what)
    {
        if (error.isEmpty())
            error = QStringLiteral("第 %1 行：%2").arg(xml.lineNumber()).arg(what);
    }
    // A missing attribute quietly gives def. One that is no number or lies out of range records a
    // fault and also gives def, so the caller can go on reading until the next check of error.
    double number(const QString &attr, double def, double min, double max)
    {
        const auto a = xml.attributes();
        if (!a.hasAttribute(attr))
            return def;
        bool ok = false;
        const double v = a.value(attr).toDouble(&ok);
        // "nan" reads as a number and passes any comparison: refused with the others.
        if (!ok || !std::isfinite(v) || v < min || v > max) {
            fail(QStringLiteral("属性 %1 的值“%2”无效").arg(attr, a.value(attr).toString()));
            return def;
        }
        return v;
    }
    // A paper side: a printer must take it (see kMaxPageSide).
    double pageSide(const QString &attr, const QString &caption, double def)
    {
        // The wide range lets number() refuse only negative or unreadable values, so that a side
        // too small or too large gets the message below, which names the paper limits.
        const double v = number(attr, def, 0, 1e9);
        if (v < kMinPageSide || v > kMaxPageSide) {
            fail(QStringLiteral("纸张%1 %2 毫米超出了打印机能用的纸张范围（%3～%4 毫米）")
                     .arg(caption, num(v), num(kMinPageSide), num(kMaxPageSide)));
            return def;
        }
        return v;
    }
    // Knows just the four spellings below, in lower case; anything else, an empty value included,
    // is a fault and not taken as false.
    bool flag(const QString &attr, bool def)
    {
        const auto a = xml.attributes();
        if (!a.hasAttribute(attr))
            return def;
        const QString v = a.value(attr).toString();
        if (v == QLatin1String("1") || v == QLatin1String("true"))
            return true;
        if (v == QLatin1String("0") || v == QLatin1String("false"))
            return false;
        fail(QStringLiteral("属性 %1 的值“%2”无效").arg(attr, v));
        return def;
    }
    // An attribute that is present but empty returns empty text, not def.
    QString text(const QString &attr, const QString &def = QString())
    {
        const auto a = xml.attributes();
        return a.hasAttribute(attr) ? a.value(attr).toString() : def;
    }
    // Has three outcomes: a missing attribute gives def, an empty value or "none" gives an invalid
    // QColor that stands for no colour, and an unreadable value records a fault.
    QColor colour(const QString &attr, const QColor &def)
    {
        const auto a = xml.attributes();
        if (!a.hasAttribute(attr))
            return def;
        const QString v = a.value(attr).toString();
        if (v.isEmpty() || v == QLatin1String("none"))
            return QColor();
        QColor c = QColor::fromString(v);
        if (!c.isValid())
            fail(QStringLiteral("颜色“%1”无效").arg(v));
        return c;
    }
    // Width and height may be negative, down to -5000, so code using the rectangle cannot count on
    // its left being smaller than its right.
    QRectF rect()
    {
        return QRectF(number("x", 0, -1000, 5000), number("y", 0, -1000, 5000),
                      number("w", 0, -5000, 5000), number("h", 0, -5000, 5000));
    }
};

// Expects o.kind to be set and the parser to stand on the object's start tag. All attributes are
// read before readElementText, which moves the parser to the end tag, where the loop in fromXml
// picks up the next object.
void readObject(Reader &r, ReportObject &o)
{
    o.name = r.text("name");
    o.rect = r.rect();
    o.visible = r.flag("visible", true);
    switch (o.kind) {
    case ObjectKind::Text: {
        // Font and size fall back to what a new ReportObject holds.
        o.fontFamily = r.text("font", o.fontFamily);
        o.fontSize = r.number("size", o.fontSize, 1, 400);
        o.bold = r.flag("bold", false);
        o.italic = r.flag("italic", false);
        o.textColour = r.colour("colour", Qt::black);
        // "none" is a valid answer from colour(), but text needs a colour to be drawn in, so it
        // turns black.
        if (!o.textColour.isValid())
            o.textColour = Qt::black;
        const QString h = r.text("halign", "left");
        if (h == QLatin1String("left"))
            o.hAlign = Qt::AlignLeft;
        else if (h == QLatin1String("center"))
            o.hAlign = Qt::AlignHCenter;
        else if (h == QLatin1String("right"))
            o.hAlign = Qt::AlignRight;
        else if (h == QLatin1String("justify"))
            o.hAlign = Qt::AlignJustify;
        else
            r.fail(QStringLiteral("水平对齐“%1”无效").arg(h));
        const QString v = r.text("valign", "center");
        if (v == QLatin1String("top"))
            o.vAlign = Qt::AlignTop;
        else if (v == QLatin1String("center"))
            o.vAlign = Qt::AlignVCenter;
        else if (v == QLatin1String("bottom"))
            o.vAlign = Qt::AlignBottom;
        else
            r.fail(QStringLiteral("垂直对齐“%1”无效").arg(v));
        o.wordWrap = r.flag("wrap", false);
        o.shrinkToFit = r.flag("fit", false);
        const QString fk = r.text("formatKind");
        if (fk.isEmpty())
            o.formatKind = FormatKind::None;
        else if (fk == QLatin1String("number"))
            o.formatKind = FormatKind::Number;
        else if (fk == QLatin1String("date"))
            o.formatKind = FormatKind::DateTime;
        else
            r.fail(QStringLiteral("格式类型“%1”无效").arg(fk));
        // A format without a kind is dropped, so FormatKind::None goes with an empty format.
        o.format = o.formatKind == FormatKind::None ? QString() : r.text("format");
        break;
    }
    case ObjectKind::Line:
    case ObjectKind::Rectangle:
        o.lineWidth = r.number("lineWidth", o.lineWidth, 0, 20);
        o.lineColour = r.colour("lineColour", Qt::black);
        break;
    case ObjectKind::Picture:
        o.imageFile = r.text("file");
        o.keepAspect = r.flag("keepAspect", true);
        break;
    }
    if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Rectangle) {
        // The letters may come in any order, in either case and more than once: "tl" sets top and
        // left. Any other letter is a fault.
        const QString sides = r.text("frame");
        for (QChar c : sides) {
            switch (c.toUpper().unicode()) {
            case 'L': o.frame.left = true; break;
            case 'T': o.frame.top = true; break;
            case 'R': o.frame.right = true; break;
            case 'B': o.frame.bottom = true; break;
            default: r.fail(QStringLiteral("边框“%1”无效").arg(sides));
            }
        }
        o.frame.width = r.number("frameWidth", o.frame.width, 0, 20);
        o.frame.colour = r.colour("frameColour", Qt::black);
        // The default is an invalid colour, meaning no fill, which toXml in turn leaves out.
        o.fill = r.colour("fill", QColor());
    }
    // The element's own text: the text object's content, the picture's base64 PNG.
    const QString body = r.xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    // Text is kept exactly as written, blanks and line breaks included; for a picture the white
    // space around the base64 is cut off.
    if (o.kind == ObjectKind::Text)
        o.text = body;
    else if (o.kind == ObjectKind::Picture && !body.trimmed().isEmpty())
        o.imageData = QByteArray::fromBase64(body.trimmed().toLatin1());
}

} // namespace

// A kind that is not in the table gives an empty string.
QString bandKindName(BandKind kind)
{
    for (const auto &k : kKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return QString();
}

// Compares exactly, upper and lower case included. When the name is unknown, *kind is left
// untouched.
bool bandKindFromName(const QString &name, BandKind *kind)
{
    for (const auto &k : kKinds)
        if (name == QLatin1String(k.name)) {
            *kind = k.kind;
            return true;
        }
    return false;
}

QString bandKindCaption(BandKind kind)
{
    for (const auto &k : kKinds)
        if (k.kind == kind)
            return QString::fromUtf8(k.caption);
    return QString();
}

// Known names are matched in any case and set the upright size: "a4" gives A4, 210 x 297. Any
// other name becomes "Custom" and keeps the present width and height. The orientation is not
// touched.
void PageSetup::setPaper(const QString &name)
{
    if (name.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0) {
        paper = QStringLiteral("A4");
        width = 210;
        height = 297;
    } else if (name.compare(QLatin1String("A5"), Qt::CaseInsensitive) == 0) {
        paper = QStringLiteral("A5");
        width = 148;
        height = 210;
    } else {
        paper = QStringLiteral("Custom");
    }
}

// Returns the first match in band order, ignoring case. Unnamed objects are skipped, so an empty
// name finds nothing. The pointer goes into the band's own list and must not be kept across
// changes to bands or objects.
ReportObject *Template::findObject(const QString &name)
{
    for (Band &b : bands)
        for (ReportObject &o : b.objects)
            if (!o.name.isEmpty() && o.name.compare(name, Qt::CaseInsensitive) == 0)
                return &o;
    return nullptr;
}

const ReportObject *Template::findObject(const QString &name) const
{
    // Shares the search with the other overload; the result is const again, so the caller cannot
    // write through it.
    return const_cast<Template *>(this)->findObject(name);
}

Band *Template::findBand(BandKind kind)
{
    const int i = bandIndex(kind);
    // Points into bands, so adding, removing or sorting bands makes it stale.
    return i < 0 ? nullptr : &bands[i];
}

const Band *Template::findBand(BandKind kind) const
{
    const int i = bandIndex(kind);
    return i < 0 ? nullptr : &bands[i];
}

// Finds only the first band of a kind; where a kind may occur more than once, the others have to
// be found by walking bands.
int Template::bandIndex(BandKind kind) const
{
    for (int i = 0; i < bands.size(); ++i)
        if (bands[i].kind == kind)
            return i;
    return -1;
}

void Template::sortBands()
{
    // Group footers come out inner first, which is the order they are written in.
    std::stable_sort(bands.begin(), bands.end(), [](const Band &a, const Band &b) {
        // The numeric order of BandKind decides the result, so reordering that enum reorders the
        // bands. The sort is stable, which keeps bands of one kind in their present order.
        return int(a.kind) < int(b.kind);
    });
}

// Writes the bands in their present order, without sorting. Within an element the attributes must
// come before any text, because the writer closes the start tag as soon as text follows.
QByteArray Template::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement("Report");
    w.writeAttribute("version", "1");

    // Attributes written after writeEmptyElement still belong to it, until the next element
    // begins.
    w.writeEmptyElement("Page");
    w.writeAttribute("paper", page.paper);
    w.writeAttribute("width", num(page.width));
    w.writeAttribute("height", num(page.height));
    w.writeAttribute("orientation", page.landscape ? "landscape" : "portrait");
    w.writeAttribute("marginLeft", num(page.marginLeft));
    w.writeAttribute("marginTop", num(page.marginTop));
    w.writeAttribute("marginRight", num(page.marginRight));
    w.writeAttribute("marginBottom", num(page.marginBottom));

    for (const Band &b : bands) {
        w.writeStartElement("Band");
        w.writeAttribute("type", bandKindName(b.kind));
        w.writeAttribute("height", num(b.height));
        if (!b.dataset.isEmpty())
            w.writeAttribute("dataset", b.dataset);
        if (!b.groupExpression.isEmpty())
            w.writeAttribute("group", b.groupExpression);
        for (const ReportObject &o : b.objects) {
            // Indexed by the value of ObjectKind, so the words must stand in the order of that
            // enum; a new kind needs a word here and a branch in fromXml.
            static const char *const elems[] = {"Text", "Line", "Rectangle", "Picture"};
            w.writeStartElement(elems[int(o.kind)]);
            if (!o.name.isEmpty())
                w.writeAttribute("name", o.name);
            w.writeAttribute("x", num(o.rect.x()));
            w.writeAttribute("y", num(o.rect.y()));
            w.writeAttribute("w", num(o.rect.width()));
            w.writeAttribute("h", num(o.rect.height()));
            // Written only when it differs from what the reader assumes: a missing "visible" means
            // shown, as a missing "bold" means not bold and a missing "keepAspect" means kept.
            if (!o.visible)
                w.writeAttribute("visible", "0");
            if (o.kind == ObjectKind::Text) {
                w.writeAttribute("font", o.fontFamily);
                w.writeAttribute("size", num(o.fontSize));
                if (o.bold)
                    w.writeAttribute("bold", "1");
                if (o.italic)
                    w.writeAttribute("italic", "1");
                if (o.textColour != QColor(Qt::black))
                    w.writeAttribute("colour", o.textColour.name());
                w.writeAttribute("halign", alignH(o.hAlign));
                w.writeAttribute("valign", alignV(o.vAlign));
                if (o.wordWrap)
                    w.writeAttribute("wrap", "1");
                if (o.shrinkToFit)
                    w.writeAttribute("fit", "1");
                if (o.formatKind != FormatKind::None) {
                    // "date" stands for FormatKind::DateTime, the one other kind readObject knows.
                    w.writeAttribute("formatKind",
                                     o.formatKind == FormatKind::Number ? "number" : "date");
                    w.writeAttribute("format", o.format);
                }
            }
            if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Rectangle) {
                w.writeAttribute("lineWidth", num(o.lineWidth));
                if (o.lineColour != QColor(Qt::black))
                    w.writeAttribute("lineColour", o.lineColour.name());
            }
            if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Rectangle) {
                // Width and colour are written only together with at least one side.
                if (o.frame.any()) {
                    w.writeAttribute("frame", frameSides(o.frame));
                    w.writeAttribute("frameWidth", num(o.frame.width));
                    if (o.frame.colour != QColor(Qt::black))
                        w.writeAttribute("frameColour", o.frame.colour.name());
                }
                if (o.fill.isValid())
                    w.writeAttribute("fill", o.fill.name());
            }
            if (o.kind == ObjectKind::Picture) {
                if (!o.imageFile.isEmpty())
                    w.writeAttribute("file", o.imageFile);
                if (!o.keepAspect)
                    w.writeAttribute("keepAspect", "0");
                // The picture's bytes travel as base64 in the element's text, because raw bytes
                // cannot stand in XML.
                if (!o.imageData.isEmpty())
                    w.writeCharacters(QString::fromLatin1(o.imageData.toBase64()));
            }
            if (o.kind == ObjectKind::Text)
                w.writeCharacters(o.text);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Returns false and fills *error, if given, with the first fault found. The order matters: the
// bounds check, then the parse into t, then the parser's own errors, and only then the assignment.
bool Template::fromXml(const QByteArray &data, QString *error)
{
    // Checked before the parser sees the bytes: its time grows with the square of the
    // attributes on one element, and what is read with the objects.
    if (const QString why = files::checkXmlBounds(data, kTemplateXmlBounds); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    QXmlStreamReader xml(data);
    Reader r{xml, {}};
    Template t;
    // The bands are to come from the data alone, whatever a new Template starts with.
    t.bands.clear();
    bool sawReport = xml.readNextStartElement() && xml.name() == QLatin1String("Report");
    // Well-formed XML with another root is named as not a template. Broken XML is left to the
    // check after the loop, which gives the line.
    if (!sawReport && !xml.hasError())
        r.fail(QStringLiteral("这不是报表模板文件"));
    // Ends at the closing tag of the root, at the first fault, or at a parser error. A parser
    // error does not show in r.error, so it is asked for separately below.
    while (sawReport && r.error.isEmpty() && xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Page")) {
            t.page.paper = r.text("paper", "A4");
            t.page.width = r.pageSide("width", QStringLiteral("宽度"), 210);
            t.page.height = r.pageSide("height", QStringLiteral("高度"), 297);
            const QString o = r.text("orientation", "portrait");
            if (o != QLatin1String("portrait") && o != QLatin1String("landscape"))
                r.fail(QStringLiteral("纸张方向“%1”无效").arg(o));
            t.page.landscape = o == QLatin1String("landscape");
            t.page.marginLeft = r.number("marginLeft", 10, 0, 500);
            t.page.marginTop = r.number("marginTop", 10, 0, 500);
            t.page.marginRight = r.number("marginRight", 10, 0, 500);
            t.page.marginBottom = r.number("marginBottom", 10, 0, 500);
            // Moves to the end of the Page element. Without it the next readNextStartElement would
            // meet that end tag, return false and end the loop before any following band was read.
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("Band")) {
            Band b;
            // The band's attributes are read before the inner loop, which moves the parser on to
            // its objects.
            const QString type = r.text("type");
            if (!bandKindFromName(type, &b.kind)) {
                r.fail(QStringLiteral("区域类型“%1”无效").arg(type));
                break;
            }
            b.height = r.number("height", 10, 0, 2000);
            b.dataset = r.text("dataset");
            b.groupExpression = r.text("group");
            // Runs until the band's end tag, which leaves the parser ready for the next element of
            // the report.
            while (r.error.isEmpty() && xml.readNextStartElement()) {
                ReportObject o;
                // Refers to the parser's own text, so it is used only before readObject moves the
                // parser.
                const auto n = xml.name();
                if (n == QLatin1String("Text"))
                    o.kind = ObjectKind::Text;
                else if (n == QLatin1String("Line"))
                    o.kind = ObjectKind::Line;
                else if (n == QLatin1String("Rectangle"))
                    o.kind = ObjectKind::Rectangle;
                else if (n == QLatin1String("Picture"))
                    o.kind = ObjectKind::Picture;
                else {
                    r.fail(QStringLiteral("未知的对象“%1”").arg(n.toString()));
                    break;
                }
                readObject(r, o);
                b.objects.append(o);
            }
            // A band cut short by a fault is added as well; that has no effect, because t is then
            // thrown away.
            t.bands.append(b);
        } else {
            r.fail(QStringLiteral("未知的元素“%1”").arg(xml.name().toString()));
        }
    }
    // The parser's own text is English; the operator reads which line and what kind of fault.
    if (r.error.isEmpty() && xml.hasError())
        r.error = QStringLiteral("第 %1 行：%2")
                      .arg(xml.lineNumber())
                      .arg(xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                               ? QStringLiteral("文件不完整")
                               : QStringLiteral("格式不正确"));
    if (r.error.isEmpty() && !sawReport)
        r.error = QStringLiteral("这不是报表模板文件");
    if (!r.error.isEmpty()) {
        if (error)
            *error = r.error;
        return false;
    }
    *this = t;
    return true;
}

// Every failure gives a message with the file's name, and the template keeps its old content,
// since only a successful fromXml changes it.
bool Template::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // In the program's words: the library's text may be English ("Is a directory").
        const QFileInfo info(path);
        // The folder test comes first, because a folder exists too and would otherwise be reported
        // as a file that cannot be read.
        const QString why = info.isDir()    ? QStringLiteral("该位置是一个文件夹")
                            : !info.exists() ? QStringLiteral("文件不存在")
                                             : QStringLiteral("没有读取权限或读取出错");
        if (error)
            *error = QStringLiteral("无法打开报表模板“%1”：%2").arg(info.fileName(), why);
        return false;
    }
    // Refuses by the reported size before anything is read. Sizes are shown in units of 1,048,576
    // bytes, so 3,670,016 bytes read as 3.5 MB.
    if (f.size() > kMaxTemplateBytes) {
        if (error)
            *error = QStringLiteral("报表模板“%1”有 %2 MB，超过了 %3 MB，不是报表模板文件")
                         .arg(QFileInfo(path).fileName())
                         .arg(double(f.size()) / (1 << 20), 0, 'f', 1)
                         .arg(kMaxTemplateBytes >> 20);
        return false;
    }
    QString why;
    // Read up to the limit, also of a file that grows meanwhile.
    const QByteArray bytes = f.read(kMaxTemplateBytes + 1);
    // The read asks for one byte more than allowed, and only that extra byte tells a file above
    // the limit from one exactly at it.
    if (bytes.size() > kMaxTemplateBytes)
        why = QStringLiteral("文件超过了 %1 MB").arg(kMaxTemplateBytes >> 20);
    // A file that is too long is not parsed at all; otherwise fromXml puts its reason into why.
    if (!why.isEmpty() || !fromXml(bytes, &why)) {
        if (error)
            *error = QStringLiteral("报表模板“%1”已损坏，无法读取。\n%2")
                         .arg(QFileInfo(path).fileName(), why);
        return false;
    }
    return true;
}

bool Template::save(const QString &path, QString *error) const
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves the old template as it was. The chain stops at the first step that fails, so
    // commit() is not reached after a failed write.
    if (!f.open(QIODevice::WriteOnly) || f.write(toXml()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法保存报表模板“%1”：%2").arg(QFileInfo(path).fileName(),
                                                                    f.errorString());
        return false;
    }
    return true;
}

} // namespace report
