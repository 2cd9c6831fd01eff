#include "report_output.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QMap>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include <gif_lib.h>
#include <xlsxwriter.h>

#include "platform/files/xls_writer.h"

namespace report {

namespace {

QPageLayout layoutOf(const PreparedPage &page)
{
    const double w = std::min(page.width, page.height), h = std::max(page.width, page.height);
    return QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(),
                                 QPageSize::ExactMatch),
                       page.width > page.height ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QRectF scaled(const QRectF &r, double s)
{
    return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
}

void drawFrame(QPainter &p, const QRectF &r, const Frame &f, double s)
{
    if (!f.any() || f.width <= 0)
        return;
    QPen pen(f.colour, std::max(f.width * s, 1.0));
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    if (f.all()) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        return;
    }
    if (f.left)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (f.top)
        p.drawLine(r.topLeft(), r.topRight());
    if (f.right)
        p.drawLine(r.topRight(), r.bottomRight());
    if (f.bottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// The box a text is laid out in: its rectangle less a small inset, so frames stay clear.
QRectF textBox(const QRectF &r, double s) { return r.adjusted(0.6 * s, 0.2 * s, -0.6 * s, -0.2 * s); }

QFont textFont(const Primitive &it, double size)
{
    QFont f(it.fontFamily);
    f.setPointSizeF(size);
    f.setBold(it.bold);
    f.setItalic(it.italic);
    // Unhinted outlines lay out the same on screen, paper and PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

int textFlags(const Primitive &it) { return int(it.align) | (it.wordWrap ? Qt::TextWordWrap : 0); }

QString gifError(int code)
{
    const char *e = GifErrorString(code);
    return e ? QString::fromLocal8Bit(e) : QString::number(code);
}

// Stacks the pages into one image: continuous paper is read from top to bottom.
QImage stackPages(const PreparedPages &pages, double dpi, QString *error)
{
    const double s = dpi / 25.4;
    double w = 0, h = 0;
    for (const PreparedPage &pg : pages) {
        w = std::max(w, pg.width * s);
        h += std::ceil(pg.height * s);
    }
    if (pages.isEmpty()) {
        *error = QStringLiteral("报表没有可导出的页面。");
        return {};
    }
    if (w * h > 400.0 * 1000 * 1000) {
        *error = QStringLiteral("报表页数太多，合成的图片过大，请分批导出。");
        return {};
    }
    QImage img(int(std::ceil(w)), int(std::ceil(h)), QImage::Format_RGB32);
    if (img.isNull()) {
        *error = QStringLiteral("内存不足，无法生成图片。");
        return {};
    }
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    double y = 0;
    for (const PreparedPage &pg : pages) {
        p.save();
        p.translate(0, y);
        drawPage(p, pg, s);
        p.restore();
        y += std::ceil(pg.height * s);
    }
    return img;
}

} // namespace

namespace {

// Whether the text fits its box at the size on the devices a report is drawn on (exported
// images, the preview, paper and PDF), in a slightly narrower box: glyph advances round
// differently per resolution, and a line that just fits on one would wrap once more on another.
bool fitsAt(const Primitive &it, double size)
{
    constexpr double slack = 0.96;
    static const double resolutions[] = {96, 150, 1200};
    for (const double dpi : resolutions) {
        const double s = dpi / 25.4;
        QImage device(8, 8, QImage::Format_RGB32);
        device.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        device.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        const QRectF inner = textBox(scaled(it.rect, s), s);
        const QRectF box(0, 0, inner.width() * slack, inner.height());
        const QFontMetricsF fm(QFont(textFont(it, size), &device), &device);
        const QRectF need = fm.boundingRect(box, textFlags(it), it.text);
        if (need.width() > box.width() || need.height() > box.height())
            return false;
    }
    return true;
}

double largestFitting(const Primitive &it)
{
    constexpr double step = 0.25;
    double size = it.fontSize;
    while (size > kSmallestFittedSize && !fitsAt(it, size))
        size -= step;
    return std::max(size, kSmallestFittedSize);
}

} // namespace

double fittedFontSize(const Primitive &it) { return largestFitting(it); }

bool textFits(const Primitive &it) { return it.kind != Primitive::Text || it.text.isEmpty() || fitsAt(it, it.fontSize); }

bool fitText(Primitive &it)
{
    if (it.kind != Primitive::Text || it.text.isEmpty() || fitsAt(it, it.fontSize))
        return true;
    // As it is, or wrapped onto more lines where the box is tall enough for them: whichever
    // prints larger.
    double best = -1;
    bool wrap = it.wordWrap;
    for (const bool w : {it.wordWrap, true}) {
        Primitive p = it;
        p.wordWrap = w;
        const double size = largestFitting(p);
        if (size > best && fitsAt(p, size)) {
            best = size;
            wrap = w;
        }
    }
    if (best < 0) {
        it.fontSize = std::min(it.fontSize, kSmallestFittedSize);
        return false;
    }
    it.wordWrap = wrap;
    it.fontSize = std::min(it.fontSize, best);
    return true;
}

void drawPage(QPainter &p, const PreparedPage &page, double s)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const Primitive &it : page.items) {
        const QRectF r = scaled(it.rect, s);
        switch (it.kind) {
        case Primitive::Text: {
            if (it.fill.isValid())
                p.fillRect(r, it.fill);
            if (!it.text.isEmpty()) {
                p.setFont(QFont(textFont(it, it.fontSize), p.device()));
                p.setPen(it.colour);
                p.save();
                p.setClipRect(r, Qt::IntersectClip);
                p.drawText(textBox(r, s), textFlags(it), it.text);
                p.restore();
            }
            drawFrame(p, r, it.frame, s);
            break;
        }
        case Primitive::Line: {
            if (it.lineWidth <= 0)
                break;
            QPen pen(it.lineColour, std::max(it.lineWidth * s, 1.0));
            pen.setCapStyle(Qt::SquareCap);
            p.setPen(pen);
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case Primitive::Rectangle:
            if (it.fill.isValid())
                p.fillRect(r, it.fill);
            if (it.lineWidth > 0) {
                p.setPen(QPen(it.lineColour, std::max(it.lineWidth * s, 1.0)));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
            break;
        case Primitive::Image: {
            if (it.image.isNull())
                break;
            QRectF target = r;
            if (it.keepAspect) {
                QSizeF sz = QSizeF(it.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.center().x() - sz.width() / 2, r.center().y() - sz.height() / 2,
                                sz.width(), sz.height());
            }
            p.drawImage(target, it.image);
            break;
        }
        }
    }
    p.restore();
}

QImage renderPage(const PreparedPage &page, double dpi)
{
    const double s = dpi / 25.4;
    QImage img(int(std::ceil(page.width * s)), int(std::ceil(page.height * s)),
               QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    drawPage(p, page, s);
    return img;
}

QString exportPdf(const PreparedPages &pages, const QString &path)
{
    if (pages.isEmpty())
        return QStringLiteral("报表没有可导出的页面。");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
    {
        QPdfWriter w(&file);
        w.setResolution(600);
        w.setCreator(QStringLiteral("report"));
        w.setPageLayout(layoutOf(pages.first()));
        QPainter p;
        if (!p.begin(&w))
            return QStringLiteral("无法生成PDF文件“%1”。").arg(path);
        const double s = w.resolution() / 25.4;
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                w.setPageLayout(layoutOf(pages[i]));
                w.newPage();
            }
            drawPage(p, pages[i], s);
        }
        p.end();
    }
    if (!file.commit())
        return QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
    return QString();
}

QString exportImage(const PreparedPages &pages, const QString &path, double dpi)
{
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpeg"))
        suffix = QStringLiteral("jpg");
    if (suffix == QLatin1String("tiff"))
        suffix = QStringLiteral("tif");
    if (suffix == QLatin1String("gif"))
        return exportGif(pages, path, dpi);
    const QByteArray fmt = suffix == QLatin1String("tif") ? QByteArray("tiff") : suffix.toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(fmt))
        return QStringLiteral("不支持导出“%1”格式的图片。").arg(suffix.toUpper());
    QString error;
    const QImage img = stackPages(pages, dpi, &error);
    if (img.isNull())
        return error;
    QImageWriter w(path, fmt);
    if (fmt == "jpg")
        w.setQuality(92);
    if (!w.write(img))
        return QStringLiteral("无法写入图片“%1”：%2").arg(path, w.errorString());
    return QString();
}

QString exportGif(const PreparedPages &pages, const QString &path, double dpi)
{
    QString error;
    const QImage img = stackPages(pages, dpi, &error);
    if (img.isNull())
        return error;
    if (img.width() > 65535 || img.height() > 65535)
        return QStringLiteral("报表页数太多，GIF图片放不下，请分批导出。");

    // Fixed palette: a 6x6x6 colour cube and 40 greys, which keeps black text and grey
    // fills of printed forms clean without a per-image quantiser.
    GifColorType colours[256];
    int n = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colours[n++] = GifColorType{GifByteType(r * 51), GifByteType(g * 51),
                                            GifByteType(b * 51)};
    for (int i = 0; i < 40; ++i) {
        const GifByteType v = GifByteType(std::lround(i * 255.0 / 39));
        colours[n++] = GifColorType{v, v, v};
    }
    auto index = [](QRgb px) -> GifByteType {
        const int r = qRed(px), g = qGreen(px), b = qBlue(px);
        const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
        if (mx - mn < 24)
            return GifByteType(216 + std::lround(((r + g + b) / 3.0) * 39 / 255));
        auto q = [](int c) { return int(std::lround(c / 51.0)); };
        return GifByteType(q(r) * 36 + q(g) * 6 + q(b));
    };

    int err = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &err);
    if (!gif)
        return QStringLiteral("无法写入图片“%1”：%2").arg(path, gifError(err));
    ColorMapObject *map = GifMakeMapObject(256, colours);
    bool ok = map && EGifPutScreenDesc(gif, img.width(), img.height(), 8, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) != GIF_ERROR;
    std::vector<GifPixelType> line(img.width());
    for (int y = 0; ok && y < img.height(); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = index(src[x]);
        ok = EGifPutLine(gif, line.data(), img.width()) != GIF_ERROR;
    }
    const int writeErr = gif->Error;
    GifFreeMapObject(map);
    int closeErr = 0;
    if (EGifCloseFile(gif, &closeErr) == GIF_ERROR)
        ok = false;
    if (!ok)
        return QStringLiteral("无法写入图片“%1”：%2").arg(path, gifError(writeErr ? writeErr : closeErr));
    return QString();
}

CellGrid layoutCells(const PreparedPages &pages)
{
    struct Placed
    {
        QRectF r;
        const Primitive *p;
    };
    QVector<Placed> texts;
    QVector<double> xs, ys;
    double offset = 0;
    for (const PreparedPage &pg : pages) {
        for (const Primitive &it : pg.items) {
            if (it.kind != Primitive::Text || it.text.trimmed().isEmpty())
                continue;
            const QRectF r = it.rect.translated(0, offset);
            texts.append({r, &it});
            xs << r.left() << r.right();
            ys << r.top() << r.bottom();
        }
        offset += pg.height;
    }
    // Edges closer than a millimetre are one edge, so neighbouring boxes share a cell line.
    auto edges = [](QVector<double> v) {
        std::sort(v.begin(), v.end());
        QVector<double> out;
        for (double e : v)
            if (out.isEmpty() || e - out.last() > 1.0)
                out.append(e);
        return out;
    };
    const QVector<double> cx = edges(xs), cy = edges(ys);
    auto at = [](const QVector<double> &e, double v) {
        int best = 0;
        for (int i = 1; i < e.size(); ++i)
            if (std::abs(e[i] - v) < std::abs(e[best] - v))
                best = i;
        return best;
    };
    CellGrid g;
    for (int i = 0; i + 1 < cx.size(); ++i)
        g.colWidths.append(cx[i + 1] - cx[i]);
    for (int i = 0; i + 1 < cy.size(); ++i)
        g.rowHeights.append(cy[i + 1] - cy[i]);
    QSet<qint64> used;
    for (const Placed &t : texts) {
        CellText c;
        c.col = at(cx, t.r.left());
        c.row = at(cy, t.r.top());
        c.lastCol = std::max(c.col, at(cx, t.r.right()) - 1);
        c.lastRow = std::max(c.row, at(cy, t.r.bottom()) - 1);
        // Overlapping texts cannot share cells: the later one keeps just its first cell.
        bool clash = false;
        for (int r = c.row; r <= c.lastRow && !clash; ++r)
            for (int k = c.col; k <= c.lastCol && !clash; ++k)
                clash = used.contains(qint64(r) << 20 | k);
        if (clash) {
            if (used.contains(qint64(c.row) << 20 | c.col))
                continue;
            c.lastRow = c.row;
            c.lastCol = c.col;
        }
        for (int r = c.row; r <= c.lastRow; ++r)
            for (int k = c.col; k <= c.lastCol; ++k)
                used.insert(qint64(r) << 20 | k);
        c.text = t.p->text;
        c.bold = t.p->bold;
        c.fontSize = t.p->fontSize;
        c.align = t.p->align;
        c.framed = t.p->frame.any();
        g.cells.append(c);
    }
    return g;
}

QString exportXlsx(const PreparedPages &pages, const QString &path)
{
    const CellGrid g = layoutCells(pages);
    if (g.rowHeights.size() > 1048576 || g.colWidths.size() > 16384)
        return QStringLiteral("报表太大，无法导出为Excel文件。");
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        return QStringLiteral("无法写入文件“%1”。").arg(path);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (int c = 0; c < g.colWidths.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), g.colWidths[c] / 1.9, nullptr);
    for (int r = 0; r < g.rowHeights.size(); ++r)
        worksheet_set_row(ws, lxw_row_t(r), g.rowHeights[r] * 72 / 25.4, nullptr);
    QMap<QString, lxw_format *> formats;
    for (const CellText &c : g.cells) {
        const QString key = QStringLiteral("%1|%2|%3|%4").arg(c.bold).arg(c.fontSize).arg(int(c.align)).arg(c.framed);
        lxw_format *f = formats.value(key);
        if (!f) {
            f = workbook_add_format(wb);
            if (c.bold)
                format_set_bold(f);
            format_set_font_size(f, c.fontSize);
            format_set_align(f, (c.align & Qt::AlignHCenter) ? LXW_ALIGN_CENTER
                                : (c.align & Qt::AlignRight) ? LXW_ALIGN_RIGHT
                                                             : LXW_ALIGN_LEFT);
            format_set_align(f, (c.align & Qt::AlignTop) ? LXW_ALIGN_VERTICAL_TOP
                                : (c.align & Qt::AlignBottom) ? LXW_ALIGN_VERTICAL_BOTTOM
                                                              : LXW_ALIGN_VERTICAL_CENTER);
            format_set_text_wrap(f);
            if (c.framed)
                format_set_border(f, LXW_BORDER_THIN);
            formats.insert(key, f);
        }
        const QByteArray text = c.text.toUtf8();
        if (c.lastRow > c.row || c.lastCol > c.col)
            worksheet_merge_range(ws, lxw_row_t(c.row), lxw_col_t(c.col), lxw_row_t(c.lastRow),
                                  lxw_col_t(c.lastCol), text.constData(), f);
        else
            worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.col), text.constData(), f);
    }
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR)
        return QStringLiteral("无法写入文件“%1”：%2").arg(path, QString::fromLatin1(lxw_strerror(e)));
    return QString();
}

QString exportXls(const PreparedPages &pages, const QString &path)
{
    // The program's one BIFF8 writer takes a sheet of columns and rows: each text goes into
    // the cell at its top-left corner (the writer has no merged ranges), under an empty
    // caption row.
    const CellGrid g = layoutCells(pages);
    files::ExportSheet sheet;
    sheet.title = QStringLiteral("报表");
    for (double w : g.colWidths)
        sheet.columns.append(files::ExportColumn{QString(), int(std::lround(w * 96 / 25.4)), false, QString()});
    sheet.rows.resize(g.rowHeights.size());
    for (auto &row : sheet.rows)
        row.resize(g.colWidths.size());
    for (const CellText &c : g.cells)
        sheet.rows[c.row][c.col] = c.text;
    return files::writeXls(path, sheet);
}

QString exportFile(const PreparedPages &pages, const QString &path)
{
    const QString s = QFileInfo(path).suffix().toLower();
    if (s == QLatin1String("pdf"))
        return exportPdf(pages, path);
    if (s == QLatin1String("xlsx"))
        return exportXlsx(pages, path);
    if (s == QLatin1String("xls"))
        return exportXls(pages, path);
    if (s == QLatin1String("gif"))
        return exportGif(pages, path);
    return exportImage(pages, path);
}

QString printTo(QPrinter &printer, const PreparedPages &pages)
{
    if (pages.isEmpty())
        return QStringLiteral("报表没有可打印的页面。");
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(pages.first()));
    QPainter p;
    if (!p.begin(&printer))
        return QStringLiteral("无法开始打印，请检查打印机。");
    const double s = printer.resolution() / 25.4;
    const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int to = printer.toPage() > 0 ? std::min<int>(printer.toPage(), pages.size()) : pages.size();
    bool first = true;
    for (int i = from - 1; i < to; ++i) {
        if (!first) {
            printer.setPageLayout(layoutOf(pages[i]));
            printer.newPage();
        }
        first = false;
        drawPage(p, pages[i], s);
    }
    p.end();
    return QString();
}

QString printReport(const PreparedPages &pages, QWidget *parent, bool showDialog)
{
    if (QPrinterInfo::availablePrinters().isEmpty())
        return QStringLiteral("没有安装打印机，无法打印。\n请先在系统中添加打印机，或把报表导出为PDF文件。");
    QPrinter printer(QPrinter::HighResolution);
    if (!pages.isEmpty())
        printer.setPageLayout(layoutOf(pages.first()));
    if (showDialog) {
        QPrintDialog dlg(&printer, parent);
        dlg.setMinMax(1, int(pages.size()));
        if (dlg.exec() != QDialog::Accepted)
            return QString();
    }
    return printTo(printer, pages);
}

} // namespace report
