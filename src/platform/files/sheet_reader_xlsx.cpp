// Excel 2007 workbooks: a zip archive of XML parts, inflated with libzip piece by piece. The
// small parts (relationships, workbook, styles) go through QXmlStreamReader; the shared strings
// and the worksheets, which hold nearly all the bytes, through the scanner of
// sheet_reader_scanner.h, which never holds more of a part than one piece and the tag or text
// it is in. A text longer than a cell can hold is refused as soon as it is, so a small file
// that inflates to one huge string never takes more memory than a cell's worth.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <zip.h>

#include "sheet_reader_parts.h"
#include "sheet_reader_scanner.h"
#include "xml_bounds.h"

namespace files::sheetread {

namespace {

// Relationships, workbook and styles are read whole; real ones stay far below this.
constexpr qint64 kMaxSmallPartBytes = qint64(32) << 20;
// What they may hold before the XML reader walks them: Excel keeps at most 64,000 cell formats,
// a handful of elements each.
constexpr files::XmlBounds kSmallPartBounds{2'000'000, files::kMaxXmlAttributes, kMaxXlsxDepth};

struct ZipCloser
{
    void operator()(zip_t *za) const { zip_discard(za); }
};

class Package
{
public:
    explicit Package(zip_t *za) : za_(za) {}
    // The library's text of the last fault, for the error log.
    QString detail() const { return detail_; }
    void setDetail(const QString &text) const { detail_ = text; }
    bool has(const QString &part) const { return zip_name_locate(za_.get(), part.toUtf8().constData(), ZIP_FL_NOCASE) >= 0; }
    // The part to read piece by piece; null with *error set when it cannot be opened.
    std::unique_ptr<PartStream> open(const QString &part, QString *error) const
    {
        const zip_int64_t index = zip_name_locate(za_.get(), part.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) {
            *error = QStringLiteral("缺少 %1").arg(part);
            return nullptr;
        }
        zip_file_t *f = zip_fopen_index(za_.get(), zip_uint64_t(index), 0);
        if (!f) {
            *error = QStringLiteral("%1 无法解压，文件已损坏").arg(part);
            detail_ = QString::fromLocal8Bit(zip_strerror(za_.get()));
            return nullptr;
        }
        return std::make_unique<PartStream>(f, part, &detail_);
    }
    // A small part read whole; "" or the reason it could not be.
    QString read(const QString &part, QByteArray *out) const
    {
        out->clear();
        QString error;
        const std::unique_ptr<PartStream> in = open(part, &error);
        if (!in)
            return error;
        char buf[65536];
        qint64 n;
        while ((n = in->read(buf, sizeof buf)) > 0) {
            if (n > kMaxSmallPartBytes - out->size()) {
                out->clear();
                return QStringLiteral("%1 过大").arg(part);
            }
            out->append(buf, qsizetype(n));
        }
        if (n < 0) {
            out->clear();
            return in->error();
        }
        // Bounded before the XML reader walks it: its time grows with the square of the
        // attributes on one element.
        if (const QString why = checkXmlBounds(*out, kSmallPartBounds); !why.isEmpty()) {
            out->clear();
            return QStringLiteral("%1 %2").arg(part, why);
        }
        return {};
    }

private:
    std::unique_ptr<zip_t, ZipCloser> za_;
    mutable QString detail_;
};

// The operator reads where and what kind of fault; the reader's own English goes to the log.
QString xmlError(const Package &pkg, const QString &part, const QXmlStreamReader &x)
{
    pkg.setDetail(QStringLiteral("%1:%2: %3").arg(part, QString::number(x.lineNumber()), x.errorString()));
    return QStringLiteral("%1 第 %2 行：%3")
        .arg(part, QString::number(x.lineNumber()),
             x.error() == QXmlStreamReader::PrematureEndOfDocumentError ? QStringLiteral("内容不完整")
                                                                        : QStringLiteral("格式不正确"));
}

// The attribute by its local name, whatever its namespace ("r:id" in either OOXML flavour).
QStringView attr(const QXmlStreamReader &x, QLatin1StringView name)
{
    for (const QXmlStreamAttribute &a : x.attributes())
        if (a.name() == name)
            return a.value();
    return {};
}

// OOXML writes characters XML cannot hold as "_xHHHH_" (and a literal "_x" as "_x005F_x").
QString unescapeText(QString s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('_') && i + 6 < s.size() && s[i + 1] == QLatin1Char('x') && s[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// "" or the reason: reads `part` and hands each start element to `onElement`.
template <typename F>
QString parsePart(const Package &pkg, const QString &part, QByteArray *buffer, F onElement)
{
    QString error = pkg.read(part, buffer);
    if (!error.isEmpty())
        return error;
    QXmlStreamReader x(*buffer);
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement)
            onElement(x);
    }
    return x.hasError() ? xmlError(pkg, part, x) : QString();
}

// A relationship target relative to the part that names it, as a member name.
QString resolve(const QString &fromPart, QStringView target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1).toString());
    const qsizetype slash = fromPart.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash < 0 ? QString() : fromPart.left(slash + 1);
    return QDir::cleanPath(dir + target.toString());
}

QString relsOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QLatin1String("_rels/") + part.mid(slash + 1) + QLatin1String(".rels");
}

struct Rel
{
    QString type, target;
};

QString readRels(const Package &pkg, const QString &part, QHash<QString, Rel> *rels)
{
    QByteArray buffer;
    const QString relsPart = relsOf(part);
    if (!pkg.has(relsPart))
        return {};
    return parsePart(pkg, relsPart, &buffer, [&](QXmlStreamReader &x) {
        if (x.name() == u"Relationship" && attr(x, QLatin1StringView("TargetMode")) != u"External")
            rels->insert(attr(x, QLatin1StringView("Id")).toString(),
                         {attr(x, QLatin1StringView("Type")).toString(), resolve(part, attr(x, QLatin1StringView("Target")))});
    });
}

// Column and row (from 0) of a reference such as "AB12"; false when it is not one.
bool parseRef(QByteArrayView ref, int *row, int *col)
{
    qsizetype i = 0;
    int c = 0, r = 0;
    while (i < ref.size() && c <= kXlsxColumns && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z')))
        c = c * 26 + ((ref[i++] & ~0x20) - 'A' + 1);
    if (c == 0 || i == ref.size())
        return false;
    while (i < ref.size() && r <= 1048576 && ref[i] >= '0' && ref[i] <= '9')
        r = r * 10 + (ref[i++] - '0');
    if (i != ref.size() || r == 0 || c > kXlsxColumns || r > 1048576)
        return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

// The shared strings, one after the other in one text: a table of many short strings costs
// little more than their characters. A string becomes a QString of its own when a cell first
// takes it, and cells taking it again share that one.
class StringTable
{
public:
    qsizetype size() const { return ends_.size(); }
    void append(const QString &s)
    {
        chars_ += s;
        ends_.push_back(quint32(chars_.size()));
    }
    QString at(qsizetype i)
    {
        auto it = made_.constFind(i);
        if (it != made_.constEnd())
            return *it;
        const qsizetype from = i == 0 ? 0 : ends_[i - 1];
        return *made_.insert(i, chars_.mid(from, qsizetype(ends_[i]) - from));
    }
    void squeeze()
    {
        chars_.squeeze();
        ends_.squeeze();
    }

private:
    QString chars_;
    QVector<quint32> ends_; // a part of 512 MB holds fewer characters than 2^32
    QHash<qsizetype, QString> made_;
};

struct Book
{
    bool date1904 = false;
    StringTable strings;
    QVector<DateKind> xfKinds; // per cell format: does it show a date or time
};

QString cellText(Book &book, QByteArrayView type, int xf, const QByteArray &value, QString *error)
{
    if (value.isEmpty())
        return {};
    if (type == "s") {
        const QByteArrayView index = QByteArrayView(value).trimmed();
        int i = -1;
        const auto r = std::from_chars(index.constData(), index.constData() + index.size(), i);
        if (r.ec != std::errc() || r.ptr != index.constData() + index.size() || i < 0 || i >= book.strings.size()) {
            *error = QStringLiteral("单元格引用了不存在的共享字符串 %1").arg(QString::fromUtf8(value));
            return {};
        }
        return book.strings.at(i);
    }
    if (type == "str" || type == "inlineStr")
        return unescapeText(QString::fromUtf8(value));
    if (type == "b")
        return value.trimmed() == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type == "e")
        return QString::fromUtf8(value);
    const DateKind kind = xf >= 0 && xf < book.xfKinds.size() ? book.xfKinds[xf] : DateKind::None;
    if (type == "d") { // an ISO 8601 date, written by few programs
        const QString iso = QString::fromUtf8(value);
        const QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
        if (!dt.isValid())
            return iso;
        if (kind == DateKind::Time)
            return dt.time().toString(QStringLiteral("hh:mm:ss"));
        if (kind == DateKind::DateTime || dt.time() != QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    double number = 0;
    const auto r = std::from_chars(value.constData(), value.constData() + value.size(), number);
    if (r.ec != std::errc() || r.ptr != value.constData() + value.size()) {
        bool ok = false;
        number = QString::fromUtf8(value).trimmed().toDouble(&ok);
        if (!ok)
            return QString::fromUtf8(value);
    }
    if (kind != DateKind::None && number >= 0 && number < 2958466) // Excel's last day is 9999-12-31
        return serialText(number, book.date1904, kind);
    return numberText(number);
}

// The text of a rich or plain string (a shared <si> or an inline <is>): its <t> or its runs'
// <t>, never the phonetic hints (<rPh>). The scanner stands after the start tag and ends after
// the end tag named `end`.
bool richText(SheetScanner &x, QByteArrayView end, QByteArray *out)
{
    SheetScanner::Tag t;
    while (x.next(&t)) {
        if (t.closing) {
            if (t.name == end)
                return true;
        } else if (t.name == "rPh") {
            if (!x.skipElement(t))
                return false;
        } else if (t.name == "t" && !t.empty) {
            if (!x.text(out))
                return false;
        }
    }
    return false;
}

// Where a scanner stopped, for the operator: a text too long in `where`, or the place in
// `part` where it lost its way.
QString scanError(const SheetScanner &x, const QString &part, const QString &where)
{
    if (x.textTooLong())
        return tooLongReason(where);
    return QStringLiteral("%1 第 %2 行：%3")
        .arg(part, QString::number(x.line()), x.error().isEmpty() ? QStringLiteral("内容不完整") : x.error());
}

QString readStrings(const Package &pkg, const QString &part, StringTable *strings)
{
    QString error;
    const std::unique_ptr<PartStream> in = pkg.open(part, &error);
    if (!in)
        return error;
    SheetScanner x(in.get());
    SheetScanner::Tag t;
    QByteArray text;
    auto where = [&] { return QStringLiteral("共享字符串表（%1）第 %2 项").arg(part, QString::number(strings->size() + 1)); };
    while (x.next(&t)) {
        if (t.closing) {
            if (t.name == "sst")
                break;
            continue;
        }
        if (t.name != "si")
            continue;
        // More strings than the largest sheet read has cells: their offsets alone would grow
        // past what any cell takes.
        if (strings->size() >= kMaxCells)
            return QStringLiteral("共享字符串表（%1）的字符串超过 %2 个").arg(part, QString::number(kMaxCells));
        text.clear();
        if (!t.empty && !richText(x, "si", &text))
            return scanError(x, part, where());
        const QString s = unescapeText(QString::fromUtf8(text));
        if (s.size() > kMaxCellChars)
            return tooLongReason(where());
        strings->append(s);
    }
    if (!x.error().isEmpty())
        return scanError(x, part, part);
    strings->squeeze();
    return {};
}

QString readSheet(const Package &pkg, const QString &part, Book &book, SheetData *sheet)
{
    QString error;
    const std::unique_ptr<PartStream> in = pkg.open(part, &error);
    if (!in)
        return error;
    CellSink sink;
    SheetScanner x(in.get());
    SheetScanner::Tag t;
    int row = -1, col = -1;
    bool finished = false;
    // Within a cell: its place, type, format and value.
    int cr = 0, cc = 0, xf = 0;
    QByteArray type, value;
    bool inCell = false, isInline = false;
    auto where = [&] { return cellPlace(sheet->name, cr, cc); };
    auto inPart = [&](const QString &text) { return QStringLiteral("%1 %2").arg(part, text); };
    while (error.isEmpty() && x.next(&t)) {
        if (t.closing) {
            if (t.name == "c" && inCell) {
                QString text = isInline ? unescapeText(QString::fromUtf8(value)) : cellText(book, type, xf, value, &error);
                if (!error.isEmpty())
                    error = inPart(error);
                if (!sink.add(cr, cc, std::move(text)) && error.isEmpty())
                    return sink.finish(sheet); // refused as it is read: a text too long, a layout too big
                inCell = false;
            } else if (t.name == "worksheet") {
                finished = true;
                break;
            }
            continue;
        }
        if (t.name == "row") {
            const int r = x.attr(t, "r").toInt();
            row = r > 0 ? r - 1 : row + 1;
            col = -1;
        } else if (t.name == "c") {
            cr = qMax(row, 0); // a cell outside any row stands in the first
            cc = col + 1;
            const QByteArray ref = x.attr(t, "r");
            if (!ref.isEmpty() && !parseRef(ref, &cr, &cc)) {
                error = inPart(QStringLiteral("单元格位置 %1 无效").arg(QString::fromUtf8(ref)));
                break;
            }
            if (cc >= kXlsxColumns || cr >= 1048576) {
                error = inPart(QStringLiteral("单元格超出工作表的范围"));
                break;
            }
            row = qMax(row, cr);
            col = cc;
            type = x.attr(t, "t");
            xf = x.attr(t, "s").toInt();
            value.clear();
            isInline = false;
            inCell = !t.empty;
        } else if (t.name == "v" && inCell && !t.empty) {
            value.clear();
            if (!x.text(&value))
                break;
        } else if (t.name == "is" && inCell && !t.empty) {
            isInline = true;
            if (!richText(x, "is", &value))
                break;
        } else if (t.name == "f" || t.name == "extLst") {
            if (!x.skipElement(t))
                break;
        }
    }
    if (error.isEmpty() && !finished)
        return scanError(x, part, where());
    if (!error.isEmpty())
        return error;
    return sink.finish(sheet);
}

QString readBook(const Package &pkg, QVector<SheetData> *sheets, int whole)
{
    QByteArray buffer;
    // The package names its workbook part; nearly always xl/workbook.xml.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QHash<QString, Rel> rootRels;
    QString error = readRels(pkg, QString(), &rootRels);
    if (!error.isEmpty())
        return error;
    for (const Rel &r : std::as_const(rootRels))
        if (r.type.endsWith(QLatin1String("/officeDocument")))
            workbookPart = r.target;
    if (!pkg.has(workbookPart))
        return QStringLiteral("不是 Excel 工作簿（缺少 %1）").arg(workbookPart);

    Book book;
    struct SheetRef
    {
        QString name, relId;
    };
    QVector<SheetRef> order;
    error = parsePart(pkg, workbookPart, &buffer, [&](QXmlStreamReader &x) {
        if (x.name() == u"workbookPr") {
            const QStringView v = attr(x, QLatin1StringView("date1904"));
            book.date1904 = v == u"1" || v == u"true";
        } else if (x.name() == u"sheet") {
            order.push_back({attr(x, QLatin1StringView("name")).toString(), attr(x, QLatin1StringView("id")).toString()});
        }
    });
    if (!error.isEmpty())
        return error;
    QHash<QString, Rel> rels;
    error = readRels(pkg, workbookPart, &rels);
    if (!error.isEmpty())
        return error;

    // The worksheets by name; every one has a part of its own (sheets naming one part would each
    // inflate it again).
    struct Worksheet
    {
        QString name, part;
    };
    QVector<Worksheet> worksheets;
    QSet<QString> parts;
    for (const SheetRef &ref : std::as_const(order)) {
        const Rel rel = rels.value(ref.relId);
        if (!rel.type.endsWith(QLatin1String("/worksheet")))
            continue; // chart sheets and dialog sheets hold no cells
        if (parts.contains(rel.target.toLower()))
            return QStringLiteral("工作表“%1”与前面的工作表是同一部分 %2").arg(ref.name, rel.target);
        parts.insert(rel.target.toLower());
        worksheets.push_back({ref.name, rel.target});
    }
    if (worksheets.isEmpty())
        return QStringLiteral("工作簿中没有工作表");
    for (const Worksheet &w : std::as_const(worksheets))
        sheets->push_back({w.name, {}});
    if (whole == kNoSheet || whole >= worksheets.size())
        return {};

    QString stringsPart, stylesPart;
    for (const Rel &r : std::as_const(rels)) {
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            stringsPart = r.target;
        else if (r.type.endsWith(QLatin1String("/styles")))
            stylesPart = r.target;
    }
    if (!stringsPart.isEmpty() && pkg.has(stringsPart)) {
        error = readStrings(pkg, stringsPart, &book.strings);
        if (!error.isEmpty())
            return error;
    }
    if (!stylesPart.isEmpty() && pkg.has(stylesPart)) {
        QHash<int, QString> codes;
        bool inCellXfs = false;
        QByteArray styles;
        error = pkg.read(stylesPart, &styles);
        if (!error.isEmpty())
            return error;
        QXmlStreamReader x(styles);
        while (!x.atEnd()) {
            const auto token = x.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (x.name() == u"numFmt")
                    codes.insert(attr(x, QLatin1StringView("numFmtId")).toInt(), attr(x, QLatin1StringView("formatCode")).toString());
                else if (x.name() == u"cellXfs")
                    inCellXfs = true;
                else if (x.name() == u"xf" && inCellXfs) {
                    const int id = attr(x, QLatin1StringView("numFmtId")).toInt();
                    book.xfKinds << formatKind(id, codes.value(id));
                }
            } else if (token == QXmlStreamReader::EndElement && x.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if (x.hasError())
            return xmlError(pkg, stylesPart, x);
    }

    // Only the sheets asked for are read: a workbook of many large sheets costs the one chosen.
    for (int i = 0; i < worksheets.size(); ++i) {
        if (whole != kEverySheet && whole != i)
            continue;
        error = readSheet(pkg, worksheets[i].part, book, &(*sheets)[i]);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

} // namespace

QString readXlsx(const QString &path, QVector<SheetData> *sheets, int whole, QString *detail)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za) {
        if (detail) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            *detail = QString::fromLocal8Bit(zip_error_strerror(&e));
            zip_error_fini(&e);
        }
        return QStringLiteral("无法读取 Excel 文件：%1（文件已损坏或不是 Excel 工作簿）").arg(path);
    }
    const Package pkg(za);
    const QString error = readBook(pkg, sheets, whole);
    if (detail)
        *detail = error.isEmpty() ? QString() : pkg.detail();
    return error.isEmpty() ? error : QStringLiteral("无法读取 Excel 文件：%1（%2）").arg(path, error);
}

} // namespace files::sheetread
