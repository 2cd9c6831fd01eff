/*
 * Streams a grid out as CSV, as an HTML table or as an Excel 2003 XML workbook. Each writer gives
 * writeFileAtomically a callback that sends the column captions, the rows from forEachRow and an
 * optional footer through a Utf8Out, which batches the text and remembers a failed write. The row
 * callbacks return ok(), so forEachRow is told once the device has refused data. finish() has to
 * be the last call, because it sends what is still buffered and supplies the result string. Cell
 * text passes through the escaper of its format first: csvCell, esc or xmlEsc.
 */
#include "text_exports.h"

#include <QIODevice>
#include <QStringList>

#include "platform/format/delphi_format.h"

namespace files {

namespace {

// Quotes only where the text needs it, doubling the quotes inside: a"b becomes "a""b", while plain
// text comes back unchanged.
QString csvCell(const QString &s)
{
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n'))
        || s.contains(QLatin1Char('\r'))) {
        QString q = s;
        q.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    }
    return s;
}

// Unlike xmlEsc, this leaves control characters and line breaks as they are.
QString esc(const QString &s) { return s.toHtmlEscaped(); }

// Text going out as UTF-8 through a buffer, so that a large export is never held whole.
class Utf8Out
{
public:
    explicit Utf8Out(QIODevice *out) : out_(out) {}
    Utf8Out &operator<<(const QString &s)
    {
        buf_ += s;
        // The limit counts UTF-16 units, not bytes. It is tested after a whole string has been
        // added, so the buffer can run past 65536, but a surrogate pair inside one string is never
        // cut between two conversions.
        if (buf_.size() >= 1 << 16)
            flush();
        return *this;
    }
    bool flush()
    {
        // Once a write has failed or come up short, ok_ stays false and nothing more is sent, so
        // no later text can land after a gap.
        if (ok_ && !buf_.isEmpty()) {
            const QByteArray b = buf_.toUtf8();
            ok_ = out_->write(b) == b.size();
        }
        // The buffer is emptied even after a failure, so it cannot keep growing if more text
        // arrives.
        buf_.resize(0);
        return ok_;
    }
    bool ok() const { return ok_; }
    // "" or why the file could not be written.
    QString finish() { return flush() ? QString() : out_->errorString(); }

private:
    // Not owned; it must outlive this object.
    QIODevice *out_;
    QString buf_;
    bool ok_ = true;
};

// Keeps characters that XML 1.0 cannot hold out of the file.
QString xmlEsc(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        const ushort u = c.unicode();
        // Of the control characters below 0x20, only tab, line feed and carriage return are kept.
        if (u < 0x20 && u != 0x09 && u != 0x0a && u != 0x0d)
            continue;
        out += c;
    }
    out = out.toHtmlEscaped();
    // This has to follow the escaping, which would otherwise turn the & of &#10; into &amp;. A
    // line break inside a cell thus becomes a character reference: "a", break, "b" gives a&#10;b.
    out.replace(QLatin1String("\n"), QLatin1String("&#10;"));
    return out;
}

} // namespace

QString writeCsv(const QString &path, const ExportSource &sheet)
{
    return writeFileAtomically(path, [&sheet](QIODevice *out) {
        // The byte-order mark goes straight to the device, before Utf8Out exists, so it is sure to
        // come first. It bypasses ok_ and therefore needs its own check.
        if (out->write("\xEF\xBB\xBF", 3) != 3)
            return out->errorString();
        Utf8Out o(out);
        QStringList line;
        for (const auto &c : sheet.columns)
            line << csvCell(c.caption);
        o << line.join(QLatin1Char(',')) + QLatin1String("\r\n");
        // The row kind is ignored: group and subtotal rows become ordinary lines with one field
        // for each column.
        sheet.forEachRow([&](int, const QVector<QVariant> &cells) {
            line.clear();
            for (int c = 0; c < sheet.columns.size(); ++c)
                line << csvCell(sheet.cellText(cells, c));
            o << line.join(QLatin1Char(',')) + QLatin1String("\r\n");
            return o.ok();
        });
        if (!sheet.footer.isEmpty()) {
            line.clear();
            for (const QString &f : sheet.footer)
                line << csvCell(f);
            o << line.join(QLatin1Char(',')) + QLatin1String("\r\n");
        }
        return o.finish();
    });
}

QString writeHtml(const QString &path, const ExportSource &sheet)
{
    return writeFileAtomically(path, [&sheet](QIODevice *out) {
        Utf8Out h(out);
        // The class names n, f, g and s in this style sheet must match those written on the cells
        // and rows below.
        h << QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") + esc(sheet.title)
                 + QLatin1String("</title>\n<style>\n"
                 "body{font-family:\"WenQuanYi Micro Hei\",\"Microsoft YaHei\",sans-serif;font-size:13px;}\n"
                 "table{border-collapse:collapse;}\n"
                 "th,td{border:1px solid #c5cfdb;padding:3px 8px;white-space:nowrap;}\n"
                 "th{background:#eef2f7;font-weight:normal;}\n"
                 "td.n{text-align:right;}\n"
                 "tr.f td{font-weight:bold;color:#c0392b;background:#fafbfc;}\n"
                 "tr.g td{font-weight:bold;background:#eef2f7;}\n"
                 "tr.s td{font-weight:bold;color:#c0392b;}\n"
                 "</style>\n</head>\n<body>\n<table>\n<tr>");
        // arg() runs before the caption is joined on, so a "%1" inside a caption is not taken for
        // a placeholder.
        for (const auto &c : sheet.columns)
            h << QStringLiteral("<th style=\"min-width:%1px\">").arg(c.widthPx) + esc(c.caption) + QLatin1String("</th>");
        h << QLatin1String("</tr>\n");
        sheet.forEachRow([&](int kind, const QVector<QVariant> &cells) {
            if (kind == ExportSource::GroupRow) {
                // A group row is one cell spanning the table, with the text of column 0. qMax
                // keeps the span at 1 when there are no columns.
                h << QStringLiteral("<tr class=\"g\"><td colspan=\"%1\">").arg(qMax(1, int(sheet.columns.size())))
                         + esc(sheet.cellText(cells, 0)) + QLatin1String("</td></tr>\n");
                return h.ok();
            }
            h << (kind == ExportSource::SubtotalRow ? QLatin1String("<tr class=\"s\">") : QLatin1String("<tr>"));
            for (int c = 0; c < sheet.columns.size(); ++c)
                h << (sheet.columns[c].numeric ? QLatin1String("<td class=\"n\">") : QLatin1String("<td>"))
                         + esc(sheet.cellText(cells, c)) + QLatin1String("</td>");
            h << QLatin1String("</tr>\n");
            return h.ok();
        });
        if (!sheet.footer.isEmpty()) {
            h << QLatin1String("<tr class=\"f\">");
            // The loop follows the footer's own length, so the column index is checked before its
            // numeric flag is read; surplus footer cells get a plain td.
            for (int c = 0; c < sheet.footer.size(); ++c)
                h << (c < sheet.columns.size() && sheet.columns[c].numeric ? QLatin1String("<td class=\"n\">")
                                                                            : QLatin1String("<td>"))
                         + esc(sheet.footer[c]) + QLatin1String("</td>");
            h << QLatin1String("</tr>\n");
        }
        h << QLatin1String("</table>\n</body>\n</html>\n");
        return h.finish();
    });
}

QString writeXmlSheet(const QString &path, const ExportSource &sheet)
{
    return writeFileAtomically(path, [&sheet](QIODevice *out) {
        Utf8Out x(out);
        x << QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<?mso-application progid=\"Excel.Sheet\"?>\n"
                           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
                           " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
                           " <Styles>\n"
                           "  <Style ss:ID=\"h\"><Font ss:Bold=\"1\"/><Interior ss:Color=\"#EEF2F7\" ss:Pattern=\"Solid\"/></Style>\n"
                           "  <Style ss:ID=\"f\"><Font ss:Bold=\"1\" ss:Color=\"#C0392B\"/></Style>\n"
                           "  <Style ss:ID=\"g\"><Font ss:Bold=\"1\"/></Style>\n");
        // A number column's pattern, on its own and on a summary row, so that a spreadsheet
        // shows its figures as the grid does.
        for (int c = 0; c < sheet.columns.size(); ++c) {
            const ExportColumn &col = sheet.columns[c];
            // Columns skipped here have no n or fn style, so the rows below must not refer to one;
            // the test for "formatted" relies on the same conditions.
            if (!col.numeric || col.numberFormat.isEmpty())
                continue;
            const QString format = QLatin1String("<NumberFormat ss:Format=\"") + xmlEsc(excelNumberFormat(col.numberFormat))
                                   + QLatin1String("\"/>");
            // The column index makes the style names unique: column 3 gets n3 for ordinary rows
            // and fn3 for subtotals.
            x << QStringLiteral("  <Style ss:ID=\"n%1\">").arg(c) + format + QLatin1String("</Style>\n")
                     + QStringLiteral("  <Style ss:ID=\"fn%1\"><Font ss:Bold=\"1\" ss:Color=\"#C0392B\"/>").arg(c) + format
                     + QLatin1String("</Style>\n");
        }
        x << QLatin1String(" </Styles>\n");
        x << QLatin1String(" <Worksheet ss:Name=\"") + xmlEsc(safeSheetName(sheet.title)) + QLatin1String("\">\n  <Table>\n");
        // Pixels become points at 96 per inch, so 100 px gives 75. Narrow columns are held at 20:
        // 24 px would give 18 and is raised.
        for (const auto &c : sheet.columns)
            x << QStringLiteral("   <Column ss:Width=\"%1\"/>\n").arg(qMax(20, c.widthPx * 3 / 4));
        x << QLatin1String("   <Row>");
        for (const auto &c : sheet.columns)
            x << QLatin1String("<Cell ss:StyleID=\"h\"><Data ss:Type=\"String\">") + xmlEsc(c.caption)
                     + QLatin1String("</Data></Cell>");
        x << QLatin1String("</Row>\n");
        sheet.forEachRow([&](int kind, const QVector<QVariant> &cells) {
            x << QLatin1String("   <Row>");
            const QLatin1String cell = kind == ExportSource::GroupRow      ? QLatin1String("<Cell ss:StyleID=\"g\">")
                                       : kind == ExportSource::SubtotalRow ? QLatin1String("<Cell ss:StyleID=\"f\">")
                                                                           : QLatin1String("<Cell>");
            for (int c = 0; c < sheet.columns.size(); ++c) {
                const ExportColumn &col = sheet.columns[c];
                // A row shorter than the column list yields a null value here, which takes the
                // text branch. A cell is still written, and since cells carry no index, that keeps
                // later ones in their columns.
                const QVariant v = c < cells.size() ? cells[c] : QVariant();
                // The figure as shown (13.005 in "0.00" is 13.01), whatever a reader makes of
                // the pattern.
                double shown = 0;
                // Only a non-null value in a numeric column that is not stored as a string, and
                // that shownNumber accepts, becomes a Number cell; the rest is written as text.
                if (col.numeric && !v.isNull() && v.typeId() != QMetaType::QString
                    && shownNumber(col.numberFormat, v.toDouble(), &shown)) {
                    // Number cells in group rows, or in columns without a pattern, fall back to
                    // the row's general style, so each n or fn name used was declared above.
                    const bool formatted = !col.numberFormat.isEmpty() && kind != ExportSource::GroupRow;
                    const QString style = kind == ExportSource::SubtotalRow ? QStringLiteral("fn%1").arg(c)
                                                                            : QStringLiteral("n%1").arg(c);
                    // Negative zero compares equal to 0, so it is written as 0 and not -0. Fifteen
                    // significant digits hide binary residue: 13.01 is written as 13.01.
                    x << (formatted ? QLatin1String("<Cell ss:StyleID=\"") + style + QLatin1String("\">") : QString(cell))
                             + QLatin1String("<Data ss:Type=\"Number\">") + QString::number(shown == 0 ? 0.0 : shown, 'g', 15)
                             + QLatin1String("</Data></Cell>");
                } else
                    x << cell + QLatin1String("<Data ss:Type=\"String\">") + xmlEsc(sheet.cellText(cells, c))
                             + QLatin1String("</Data></Cell>");
            }
            x << QLatin1String("</Row>\n");
            return x.ok();
        });
        // The footer arrives as strings, so its cells are typed String with style f; the fn styles
        // serve subtotal rows alone.
        if (!sheet.footer.isEmpty()) {
            x << QLatin1String("   <Row>");
            for (const QString &f : sheet.footer)
                x << QLatin1String("<Cell ss:StyleID=\"f\"><Data ss:Type=\"String\">") + xmlEsc(f)
                         + QLatin1String("</Data></Cell>");
            x << QLatin1String("</Row>\n");
        }
        x << QLatin1String("  </Table>\n </Worksheet>\n</Workbook>\n");
        // The closing tags are usually still in the buffer, so a device that fills up at the very
        // end is noticed only by this last flush.
        return x.finish();
    });
}

} // namespace files
