// Excel 2007 workbooks: a zip archive of XML parts, read with libzip and QXmlStreamReader.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <memory>
#include <zip.h>

#include "sheet_reader_parts.h"

namespace files::sheetread {

namespace {

// No part of a workbook we read comes near this; a larger one is a damaged or hostile file.
constexpr qint64 kMaxPartBytes = qint64(1) << 30;

struct ZipCloser
{
    void operator()(zip_t *za) const { zip_discard(za); }
};

class Package
{
public:
    explicit Package(zip_t *za) : za_(za) {}
    bool has(const QString &part) const { return zip_name_locate(za_.get(), part.toUtf8().constData(), ZIP_FL_NOCASE) >= 0; }
    // "" or the reason the part could not be read.
    QString read(const QString &part, QByteArray *out) const
    {
        out->clear();
        const zip_int64_t index = zip_name_locate(za_.get(), part.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return QStringLiteral("缺少 %1").arg(part);
        zip_file_t *f = zip_fopen_index(za_.get(), zip_uint64_t(index), 0);
        if (!f)
            return QStringLiteral("%1 无法解压（%2）").arg(part, QString::fromLocal8Bit(zip_strerror(za_.get())));
        zip_stat_t st;
        if (zip_stat_index(za_.get(), zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
            && st.size < zip_uint64_t(kMaxPartBytes))
            out->reserve(qsizetype(st.size));
        char buf[65536];
        zip_int64_t n;
        QString error;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) {
            if (out->size() + n > kMaxPartBytes) {
                error = QStringLiteral("%1 过大").arg(part);
                break;
            }
            out->append(buf, qsizetype(n));
        }
        if (n < 0)
            error = QStringLiteral("%1 无法解压（%2）").arg(part, QString::fromLocal8Bit(zip_file_strerror(f)));
        zip_fclose(f);
        if (!error.isEmpty())
            out->clear();
        return error;
    }

private:
    std::unique_ptr<zip_t, ZipCloser> za_;
};

QString xmlError(const QString &part, const QXmlStreamReader &x)
{
    return QStringLiteral("%1 第 %2 行：%3").arg(part).arg(x.lineNumber()).arg(x.errorString());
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

// The text of a string item (<si> or <is>): its own <t> or the <t> of its runs, never the
// phonetic hints (<rPh>). The reader stands on the item's start and ends on its end.
QString itemText(QXmlStreamReader &x)
{
    QString text;
    while (x.readNextStartElement()) {
        if (x.name() == u"t") {
            text += x.readElementText();
        } else if (x.name() == u"r") {
            while (x.readNextStartElement()) {
                if (x.name() == u"t")
                    text += x.readElementText();
                else
                    x.skipCurrentElement();
            }
        } else {
            x.skipCurrentElement();
        }
    }
    return unescapeText(std::move(text));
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
    return x.hasError() ? xmlError(part, x) : QString();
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
bool parseRef(QStringView ref, int *row, int *col)
{
    qsizetype i = 0;
    int c = 0, r = 0;
    while (i < ref.size() && ref[i].isLetter() && c <= 16384)
        c = c * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
    if (c == 0 || i == ref.size())
        return false;
    while (i < ref.size() && ref[i].isDigit() && r <= 1048576)
        r = r * 10 + (ref[i++].unicode() - '0');
    if (i != ref.size() || r == 0 || c > 16384 || r > 1048576)
        return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

struct Book
{
    bool date1904 = false;
    QStringList strings;       // shared strings
    QVector<DateKind> xfKinds; // per cell format: does it show a date or time
};

QString cellText(const Book &book, QStringView type, int xf, QString value, QString *error)
{
    if (value.isEmpty())
        return value;
    if (type == u"s") {
        bool ok = false;
        const int i = value.toInt(&ok);
        if (!ok || i < 0 || i >= book.strings.size()) {
            *error = QStringLiteral("单元格引用了不存在的共享字符串 %1").arg(value);
            return {};
        }
        return book.strings[i];
    }
    if (type == u"str" || type == u"inlineStr")
        return unescapeText(std::move(value));
    if (type == u"b")
        return value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type == u"e")
        return value;
    const DateKind kind = xf >= 0 && xf < book.xfKinds.size() ? book.xfKinds[xf] : DateKind::None;
    if (type == u"d") { // an ISO 8601 date, written by few programs
        QDateTime dt = QDateTime::fromString(value, Qt::ISODate);
        if (!dt.isValid())
            return value;
        if (kind == DateKind::Time)
            return dt.time().toString(QStringLiteral("hh:mm:ss"));
        if (kind == DateKind::DateTime || dt.time() != QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return value;
    if (kind != DateKind::None && number >= 0 && number < 2958466) // Excel's last day is 9999-12-31
        return serialText(number, book.date1904, kind);
    return numberText(number);
}

QString readSheet(const Package &pkg, const QString &part, const Book &book, SheetData *sheet)
{
    QByteArray buffer;
    QString error = pkg.read(part, &buffer);
    if (!error.isEmpty())
        return error;
    CellSink sink;
    QXmlStreamReader x(buffer);
    int row = -1;
    while (!x.atEnd() && error.isEmpty()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"row") {
            const int r = attr(x, QLatin1StringView("r")).toInt();
            row = r > 0 ? r - 1 : row + 1;
            int col = -1;
            while (x.readNextStartElement()) {
                if (x.name() != u"c") {
                    x.skipCurrentElement();
                    continue;
                }
                int cr = row, cc = col + 1;
                QStringView type;
                int xf = 0;
                const QXmlStreamAttributes attrs = x.attributes();
                for (const QXmlStreamAttribute &a : attrs) {
                    if (a.name() == u"r") {
                        if (!parseRef(a.value(), &cr, &cc)) {
                            error = QStringLiteral("单元格位置 %1 无效").arg(a.value());
                            break;
                        }
                    } else if (a.name() == u"t") {
                        type = a.value();
                    } else if (a.name() == u"s") {
                        xf = a.value().toInt();
                    }
                }
                col = cc;
                QString value;
                bool inlineText = false;
                while (x.readNextStartElement()) {
                    if (x.name() == u"v") {
                        value = x.readElementText();
                    } else if (x.name() == u"is") {
                        value = itemText(x);
                        inlineText = true;
                    } else {
                        x.skipCurrentElement();
                    }
                }
                if (!error.isEmpty())
                    break;
                sink.add(cr, cc, inlineText ? value : cellText(book, type, xf, std::move(value), &error));
            }
        }
    }
    if (error.isEmpty() && x.hasError())
        error = xmlError(part, x);
    if (!error.isEmpty())
        return QStringLiteral("%1：%2").arg(part, error);
    return sink.finish(sheet);
}

QString readBook(const Package &pkg, QVector<SheetData> *sheets)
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

    QString stringsPart, stylesPart;
    for (const Rel &r : std::as_const(rels)) {
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            stringsPart = r.target;
        else if (r.type.endsWith(QLatin1String("/styles")))
            stylesPart = r.target;
    }
    if (!stringsPart.isEmpty() && pkg.has(stringsPart)) {
        error = parsePart(pkg, stringsPart, &buffer, [&](QXmlStreamReader &x) {
            if (x.name() == u"si")
                book.strings << itemText(x);
        });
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
            return xmlError(stylesPart, x);
    }

    for (const SheetRef &ref : std::as_const(order)) {
        const Rel rel = rels.value(ref.relId);
        if (!rel.type.endsWith(QLatin1String("/worksheet")))
            continue; // chart sheets and dialog sheets hold no cells
        SheetData sheet;
        sheet.name = ref.name;
        error = readSheet(pkg, rel.target, book, &sheet);
        if (!error.isEmpty())
            return error;
        sheets->push_back(std::move(sheet));
    }
    if (sheets->isEmpty())
        return QStringLiteral("工作簿中没有工作表");
    return {};
}

} // namespace

QString readXlsx(const QString &path, QVector<SheetData> *sheets)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        return QStringLiteral("无法读取 Excel 文件：%1（文件已损坏或不是 Excel 工作簿）").arg(path);
    const QString error = readBook(Package(za), sheets);
    return error.isEmpty() ? error : QStringLiteral("无法读取 Excel 文件：%1（%2）").arg(path, error);
}

} // namespace files::sheetread
