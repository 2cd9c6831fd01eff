#include "report_output.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QTextLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>
#include <vector>

#include <xlsxwriter.h>

#include "cell_layout.h"
#include "image_rows.h"
#include "platform/files/held_temp.h"
#include "platform/files/xls_writer.h"
#include "platform/files/xlsx_scratch.h"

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

// Texts laid out once and drawn again wherever they come back: a merged print draws the same
// captions and most of the same data on every page. A text is laid out as
// QPainter::drawText(box, flags, text) lays it out and drawn the same way, clipped to its box
// only where it needs more room than the box gives. Lives no longer than the painting it
// serves, since it holds fonts; bounded.
class TextLayouts
{
public:
    void draw(QPainter &p, const Primitive &it, const QRectF &box)
    {
        if (it.text.contains(QChar(0x9c))) { // texts of several lengths: left to Qt
            p.setFont(QFont(textFont(it, it.fontSize), p.device()));
            p.drawText(box, textFlags(it), it.text);
            return;
        }
        const TextKey key{it.text, it.fontFamily, it.fontSize, box.width(), box.height(), textFlags(it), it.bold, it.italic};
        auto found = laidOut_.find(key);
        if (found == laidOut_.end()) {
            if (laidOut_.size() >= kMostKept)
                laidOut_.clear();
            p.setFont(QFont(textFont(it, it.fontSize), p.device()));
            found = laidOut_.insert(key, layOut(p, it, box.size()));
        }
        const Laid &t = **found;
        // Where the text needs more room than its box, it is cut at the box.
        const bool clip = !box.contains(QRectF(box.x() + t.xoff, box.y() + t.yoff, t.width, t.height));
        if (clip) {
            p.save();
            p.setClipRect(box, Qt::IntersectClip);
        }
        for (int i = 0; i < t.layout.lineCount(); ++i)
            t.layout.lineAt(i).draw(&p, QPointF(box.x() + t.lineOffsets[i], box.y() + t.yoff));
        if (clip)
            p.restore();
    }

private:
    struct Laid
    {
        QTextLayout layout;
        QVector<qreal> lineOffsets; // each line from the box's left edge
        qreal xoff = 0, yoff = 0, width = 0, height = 0; // the text's bounds in the box
    };

    static std::shared_ptr<Laid> layOut(const QPainter &p, const Primitive &it, const QSizeF &box)
    {
        const int flags = textFlags(it);
        const bool wrap = flags & Qt::TextWordWrap;
        QString text = it.text;
        for (QChar &c : text) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
                c = QLatin1Char(' ');
            else if (c == QLatin1Char('\n'))
                c = QChar::LineSeparator;
        }
        auto t = std::make_shared<Laid>();
        const QFont &font = p.font();
        const QFontMetricsF fm(font);
        t->layout.setText(text);
        t->layout.setFont(font);
        QTextOption option;
        option.setTextDirection(p.layoutDirection());
        option.setAlignment(flags & Qt::AlignJustify ? Qt::AlignJustify : Qt::AlignLeft);
        t->layout.setTextOption(option);
        t->layout.setCacheEnabled(true);
        const qreal lineWidth = wrap ? std::max<qreal>(0, box.width()) : 0x01000000;
        const qreal leading = fm.leading();
        qreal height = -leading, width = 0;
        t->layout.beginLayout();
        for (;;) {
            QTextLine line = t->layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(lineWidth);
            height += leading;
            height = std::ceil(height); // lines start on whole pixels
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();
            width = std::max(width, line.naturalTextWidth());
            if (height >= box.height()) // lines below the box are never seen
                break;
        }
        t->layout.endLayout();
        t->height = height;
        t->width = width;
        t->yoff = flags & Qt::AlignBottom ? box.height() - height : flags & Qt::AlignVCenter ? (box.height() - height) / 2 : 0;
        t->xoff = flags & Qt::AlignRight ? box.width() - width : flags & Qt::AlignHCenter ? (box.width() - width) / 2 : 0;
        for (int i = 0; i < t->layout.lineCount(); ++i) {
            const qreal advance = t->layout.lineAt(i).horizontalAdvance();
            t->lineOffsets.append(flags & Qt::AlignRight ? box.width() - advance
                                  : flags & Qt::AlignHCenter ? (box.width() - advance) / 2 : 0);
        }
        return t;
    }

    static constexpr int kMostKept = 4096;
    QHash<TextKey, std::shared_ptr<Laid>> laidOut_;
};

void drawPageWith(QPainter &p, const PreparedPage &page, double s, TextLayouts &texts);

} // namespace

const QString kExportStopped = QStringLiteral("导出已取消，没有写入任何文件。");

size_t qHash(const TextKey &k, size_t seed)
{
    return qHashMulti(seed, k.text, k.fontFamily, k.fontSize, k.width, k.height, k.flags, k.bold, k.italic);
}

const FitResults::Fit *FitResults::find(const TextKey &key) const
{
    const auto it = fits_.constFind(key);
    return it == fits_.cend() ? nullptr : &*it;
}

void FitResults::insert(const TextKey &key, const Fit &fit)
{
    if (fits_.size() >= kMostKept) // the texts of another print: start over
        fits_.clear();
    fits_.insert(key, fit);
}

namespace {

TextKey keyOf(const Primitive &it)
{
    return TextKey{it.text, it.fontFamily, it.fontSize, it.rect.width(), it.rect.height(), textFlags(it), it.bold, it.italic};
}

// The devices a report is drawn on: exported images, the preview, paper and PDF.
constexpr double kMeasuredResolutions[] = {96, 150, 1200};
constexpr int kDevices = int(std::size(kMeasuredResolutions));

} // namespace

// The measuring devices and the fonts made for them, by family, size, weight and slant.
struct TextFitter::Fonts
{
    struct Key
    {
        QString family;
        double size;
        bool bold, italic;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &k, size_t seed) { return qHashMulti(seed, k.family, k.size, k.bold, k.italic); }

    Fonts()
    {
        for (int i = 0; i < kDevices; ++i) {
            devices[i] = QImage(8, 8, QImage::Format_RGB32);
            devices[i].setDotsPerMeterX(int(std::lround(kMeasuredResolutions[i] / 0.0254)));
            devices[i].setDotsPerMeterY(int(std::lround(kMeasuredResolutions[i] / 0.0254)));
        }
    }
    const QFontMetricsF &metrics(const Primitive &it, double size, int device)
    {
        auto &byFont = made[device];
        const Key key{it.fontFamily, size, it.bold, it.italic};
        auto found = byFont.find(key);
        if (found == byFont.end())
            found = byFont.insert(key, QFontMetricsF(QFont(textFont(it, size), &devices[device]), &devices[device]));
        return *found;
    }

    QImage devices[kDevices];
    QHash<Key, QFontMetricsF> made[kDevices];
};

TextFitter::TextFitter(FitResults *kept) : kept_(kept), fonts_(std::make_unique<Fonts>()) {}
TextFitter::~TextFitter() = default;

// The largest of the sizes stepping down from `own` by a quarter point to kSmallestFittedSize at
// which `fits` holds (kSmallestFittedSize when none does), found by halving: a text fits at
// every size below one it fits at, and a text of any length at any size is measured some
// dozen times, not once per step.
static double largestFitting(double own, const std::function<bool(double)> &fits)
{
    constexpr double step = 0.25;
    if (own <= kSmallestFittedSize)
        return kSmallestFittedSize;
    const int last = int(std::ceil((own - kSmallestFittedSize) / step)); // the smallest size's step
    auto sizeAt = [&](int k) { return std::max(own - k * step, kSmallestFittedSize); };
    if (fits(sizeAt(0)))
        return own;
    if (!fits(sizeAt(last)))
        return kSmallestFittedSize;
    int tooLarge = 0, fitting = last;
    while (fitting - tooLarge > 1) {
        const int mid = tooLarge + (fitting - tooLarge) / 2;
        (fits(sizeAt(mid)) ? fitting : tooLarge) = mid;
    }
    return sizeAt(fitting);
}

// Whether the text fits its box at the size on every device a report is drawn on, in a slightly
// narrower box: glyph advances round differently per resolution, and a line that just fits on
// one would wrap once more on another.
bool TextFitter::fitsAt(const Primitive &it, double size)
{
    constexpr double slack = 0.96;
    ++measured_;
    for (int i = 0; i < kDevices; ++i) {
        const double s = kMeasuredResolutions[i] / 25.4;
        const QRectF inner = textBox(scaled(it.rect, s), s);
        const QRectF box(0, 0, inner.width() * slack, inner.height());
        const QRectF need = fonts_->metrics(it, size, i).boundingRect(box, textFlags(it), it.text);
        if (need.width() > box.width() || need.height() > box.height())
            return false;
    }
    return true;
}

// The largest size, stepping down from the text's own, at which it fits as it is or wrapped,
// whichever prints larger; each size and wrapping measured once.
FitResults::Fit TextFitter::search(const Primitive &it)
{
    struct Measured
    {
        bool wrap;
        double size;
        bool fits;
    };
    QVarLengthArray<Measured, 64> measured;
    Primitive p = it;
    auto fitsAs = [&](bool wrap, double size) {
        for (const Measured &m : measured)
            if (m.wrap == wrap && m.size == size)
                return m.fits;
        p.wordWrap = wrap;
        const bool fits = fitsAt(p, size);
        measured.append({wrap, size, fits});
        return fits;
    };
    if (fitsAs(it.wordWrap, it.fontSize))
        return {it.fontSize, it.wordWrap, true};
    auto largest = [&](bool wrap) { return largestFitting(it.fontSize, [&](double size) { return fitsAs(wrap, size); }); };
    double best = -1;
    bool wrap = it.wordWrap;
    for (const bool w : {it.wordWrap, true}) {
        const double size = largest(w);
        if (size > best && fitsAs(w, size)) {
            best = size;
            wrap = w;
        }
    }
    if (best < 0)
        return {std::min(it.fontSize, kSmallestFittedSize), it.wordWrap, false};
    return {std::min(it.fontSize, best), wrap, true};
}

bool TextFitter::fit(Primitive &it)
{
    if (it.kind != Primitive::Text || it.text.isEmpty())
        return true;
    FitResults::Fit fit;
    const TextKey key = kept_ ? keyOf(it) : TextKey();
    if (const FitResults::Fit *known = kept_ ? kept_->find(key) : nullptr) {
        fit = *known;
    } else {
        fit = search(it);
        if (kept_)
            kept_->insert(key, fit);
    }
    it.fontSize = fit.fontSize;
    it.wordWrap = fit.wordWrap;
    return fit.fits;
}

bool TextFitter::fits(const Primitive &it)
{
    return it.kind != Primitive::Text || it.text.isEmpty() || fitsAt(it, it.fontSize);
}

double TextFitter::fittedSize(const Primitive &it)
{
    return largestFitting(it.fontSize, [&](double size) { return fitsAt(it, size); });
}

double fittedFontSize(const Primitive &it) { return TextFitter().fittedSize(it); }

bool textFits(const Primitive &it) { return TextFitter().fits(it); }

bool fitText(Primitive &it) { return TextFitter().fit(it); }

void drawPage(QPainter &p, const PreparedPage &page, double s)
{
    TextLayouts texts;
    drawPageWith(p, page, s, texts);
}

namespace {

void drawPageWith(QPainter &p, const PreparedPage &page, double s, TextLayouts &texts)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A part of a page (the preview's) draws only what reaches into it.
    const QRectF part = p.hasClipping() ? p.clipBoundingRect() : QRectF();
    for (const Primitive &it : page.items) {
        const QRectF r = scaled(it.rect, s);
        if (!part.isNull()) {
            const double pen = std::max({it.lineWidth, it.frame.width, 1.0}) * s + 2;
            if (!r.normalized().adjusted(-pen, -pen, pen, pen).intersects(part))
                continue;
        }
        switch (it.kind) {
        case Primitive::Text: {
            if (it.fill.isValid())
                p.fillRect(r, it.fill);
            if (!it.text.isEmpty()) {
                // Text is filled with the pen's colour alone, so a frame's pen of that colour
                // draws it too: a PDF writes every change of pen in full.
                const QPen &pen = p.pen();
                if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || pen.color() != it.colour)
                    p.setPen(it.colour);
                texts.draw(p, it, textBox(r, s));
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

} // namespace

QSize pageImageSize(const PreparedPage &page, double dpi)
{
    const double s = dpi / 25.4;
    return QSize(int(std::ceil(page.width * s)), int(std::ceil(page.height * s)));
}

QImage renderPage(const PreparedPage &page, double dpi)
{
    return renderPagePart(page, dpi, QRect(QPoint(0, 0), pageImageSize(page, dpi)));
}

QImage renderPagePart(const PreparedPage &page, double dpi, const QRect &part)
{
    const double s = dpi / 25.4;
    QImage img(part.size(), QImage::Format_RGB32);
    if (img.isNull())
        return img;
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(-part.topLeft());
    if (part != QRect(QPoint(0, 0), pageImageSize(page, dpi)))
        p.setClipRect(part);
    TextLayouts texts;
    drawPageWith(p, page, s, texts);
    return img;
}

QString exportPdf(const PreparedPages &pages, const QString &path, const PageProgress &progress)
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
        TextLayouts texts;
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                w.setPageLayout(layoutOf(pages[i]));
                w.newPage();
            }
            drawPageWith(p, pages[i], s, texts);
            if (progress && !progress(i + 1, pages.size())) {
                p.end();
                file.cancelWriting();
                return kExportStopped;
            }
        }
        p.end();
    }
    if (!file.commit())
        return QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
    return QString();
}

namespace {

// The rows of a page's image at `dpi`: pages are stacked on whole pixels.
int pageRows(const PreparedPage &page, double dpi) { return pageImageSize(page, dpi).height(); }

// Stacks the pages into one image, continuous paper read from top to bottom: each page is drawn
// and written before the next, so no more than a page is held whatever their number. A picture
// the format cannot hold is refused from the pages' sizes before anything is drawn.
QString exportStacked(const PreparedPages &pages, const QString &path, const QByteArray &format, double dpi,
                      const PageProgress &progress)
{
    if (pages.isEmpty())
        return QStringLiteral("报表没有可导出的页面。");
    int width = 0;
    qint64 height = 0;
    for (const PreparedPage &pg : pages) {
        width = std::max(width, pageImageSize(pg, dpi).width());
        height += pageRows(pg, dpi);
    }
    const QString kind = format == "tiff" ? QStringLiteral("TIF") : QString::fromLatin1(format).toUpper();
    const qint64 most = mostImageRows(format, width);
    if (height > most) {
        qsizetype fit = 0;
        for (qint64 rows = 0; fit < pages.size() && (rows += pageRows(pages[fit], dpi)) <= most;)
            ++fit;
        if (fit == 0)
            return QStringLiteral("报表页面太大，%1图片放不下。").arg(kind);
        return QStringLiteral("报表页数太多，%1图片放不下，请分批导出（每批最多 %2 页）。").arg(kind).arg(fit);
    }
    QString error;
    const std::unique_ptr<ImageRows> out = openImageRows(format, path, width, height, dpi, &error);
    if (!out)
        return QStringLiteral("无法写入图片“%1”：%2").arg(path, error);
    const double s = dpi / 25.4;
    TextLayouts texts; // fonts made for this resolution, which every page's band has
    QImage band;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const int rows = pageRows(pages[i], dpi);
        if (band.height() != rows) {
            band = QImage(width, rows, QImage::Format_RGB32);
            if (band.isNull())
                return QStringLiteral("内存不足，无法生成图片。");
            band.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
            band.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        }
        band.fill(Qt::white);
        {
            QPainter p(&band);
            drawPageWith(p, pages[i], s, texts);
        }
        if (!out->write(band, rows))
            return QStringLiteral("无法写入图片“%1”：%2").arg(path, out->error());
        if (progress && !progress(i + 1, pages.size()))
            return kExportStopped;
    }
    if (!out->finish())
        return QStringLiteral("无法写入图片“%1”：%2").arg(path, out->error());
    return QString();
}

} // namespace

QString exportImage(const PreparedPages &pages, const QString &path, double dpi, const PageProgress &progress)
{
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "jpeg")
        format = "jpg";
    if (format == "tif")
        format = "tiff";
    if (!writesImageRows(format))
        return QStringLiteral("不支持导出“%1”格式的图片。").arg(QString::fromLatin1(format).toUpper());
    return exportStacked(pages, path, format, dpi, progress);
}

QString exportGif(const PreparedPages &pages, const QString &path, double dpi, const PageProgress &progress)
{
    return exportStacked(pages, path, "gif", dpi, progress);
}

namespace {

// A text's cells on their way out. A range is written row by row as the sheet goes and named
// as a range on its last row.
struct OpenCell
{
    CellText cell;
    QByteArray text;
    lxw_format *format = nullptr;
    bool merged() const { return cell.lastRow > cell.row || cell.lastCol > cell.col; }
};

// The cells of a grid as the rows of a sheet under an empty caption row, placed again each time
// they are asked for: a row is handed on once no later page reaches it.
class GridRows : public files::ExportSource
{
public:
    explicit GridRows(const CellGrid &grid) : grid_(grid)
    {
        title = QStringLiteral("报表");
        for (int c = 0; c < grid.usedColumns(); ++c) {
            const double mm = c < grid.columnCount() ? grid.columnWidth(c) : 0;
            columns.append(files::ExportColumn{QString(), int(std::lround(mm * 96 / 25.4)), false, QString()});
        }
    }

    qint64 rowCount() const override { return grid_.usedRows(); }

    bool forEachRow(const RowSink &sink) const override
    {
        const qsizetype rows = grid_.usedRows();
        const int cols = grid_.usedColumns();
        const QVector<QVariant> empty(cols);
        std::map<qsizetype, QVector<QVariant>> open;
        CellPlacer placer(grid_);
        qsizetype next = 0;
        while (!placer.atEnd()) {
            // Each text goes into the cell at its top-left corner (the writer has no ranges).
            for (const CellText &c : placer.nextPage()) {
                QVector<QVariant> &row = open[c.row];
                if (row.isEmpty())
                    row = empty;
                row[c.col] = c.text;
            }
            for (const qsizetype done = std::min(placer.rowsDone(), rows); next < done; ++next) {
                const auto it = open.find(next);
                const bool more = sink(DataRow, it == open.end() ? empty : it->second);
                if (it != open.end())
                    open.erase(it);
                if (!more)
                    return false;
            }
        }
        return true;
    }

private:
    const CellGrid &grid_;
};

} // namespace

QString exportXlsx(const PreparedPages &pages, const QString &path, const PageProgress &progress)
{
    const CellGrid grid(pages);
    if (grid.usedRows() > qsizetype(LXW_ROW_MAX) || grid.usedColumns() > int(LXW_COL_MAX))
        return QStringLiteral("报表太大，无法导出为Excel文件。");
    // A row goes to the library's scratch file, beside the workbook, once the next one starts:
    // the sheet is written in the rows' order and never held.
    QByteArray scratch = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratch.data();
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *ws = wb ? workbook_add_worksheet(wb, nullptr) : nullptr;
    if (!ws) {
        lxw_workbook_free(wb);
        return QStringLiteral("无法写入文件“%1”。").arg(path);
    }
    for (int c = 0; c < grid.columnCount(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), grid.columnWidth(c) / 1.9, nullptr);

    std::map<std::tuple<bool, quint64, int, bool>, lxw_format *> formats;
    auto formatOf = [&](const CellText &c) {
        lxw_format *&f = formats[{c.bold, std::bit_cast<quint64>(c.fontSize), int(c.align), c.framed}];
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
        }
        return f;
    };

    // A row once left cannot be written again: each row is written whole, with the part of
    // every range that crosses it. A range is named on its last row, where the library writes
    // that row's part itself and refuses the rows above, written as they passed.
    std::vector<OpenCell> open;
    auto writeRow = [&](qsizetype r) {
        const lxw_row_t row = lxw_row_t(r);
        if (r < grid.rowCount())
            worksheet_set_row(ws, row, grid.rowHeight(r) * 72 / 25.4, nullptr);
        for (const OpenCell &o : open) {
            const CellText &c = o.cell;
            if (r < c.row || r > c.lastRow)
                continue;
            if (o.merged() && r == c.lastRow) {
                worksheet_merge_range(ws, lxw_row_t(c.row), lxw_col_t(c.col), row, lxw_col_t(c.lastCol),
                                      o.text.constData(), o.format);
                continue;
            }
            if (r == c.row)
                worksheet_write_string(ws, row, lxw_col_t(c.col), o.text.constData(), o.format);
            for (int k = r == c.row ? c.col + 1 : c.col; k <= c.lastCol; ++k)
                worksheet_write_blank(ws, row, lxw_col_t(k), o.format);
        }
    };
    auto discard = [&] { files::discardXlsx(wb, ws); };
    CellPlacer placer(grid);
    qsizetype next = 0, placed = 0;
    while (!placer.atEnd()) {
        for (CellText &c : placer.nextPage()) {
            lxw_format *f = formatOf(c);
            QByteArray text = c.text.toUtf8();
            open.push_back(OpenCell{std::move(c), std::move(text), f});
        }
        for (const qsizetype done = placer.rowsDone(); next < done; ++next)
            writeRow(next);
        std::erase_if(open, [next](const OpenCell &o) { return o.cell.lastRow < next; });
        if (progress && !progress(++placed, pages.size())) {
            discard();
            return kExportStopped;
        }
    }
    // The library writes the rows to its scratch file unchecked and packs what got there: a
    // short write (a full disk) is found here, or the workbook would be placed without them.
    if (const QString reason = files::xlsxScratchError(ws); !reason.isEmpty()) {
        discard();
        return QStringLiteral("无法写入文件“%1”：%2").arg(path, reason);
    }
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR)
        return QStringLiteral("无法写入文件“%1”：%2").arg(path, QString::fromLatin1(lxw_strerror(e)));
    return QString();
}

QString exportXls(const PreparedPages &pages, const QString &path, const PageProgress &progress)
{
    // Refused from the edges, before any text is placed: a print of many pages would be laid
    // out for nothing.
    const CellGrid grid(pages);
    if (1 + grid.usedRows() > files::kXlsMaxRows || grid.usedColumns() > files::kXlsMaxColumns)
        return QStringLiteral("数据超出 Excel2003 文件的容量（最多 %1 行、%2 列），请导出为 Excel2007 文件！")
            .arg(files::kXlsMaxRows).arg(files::kXlsMaxColumns);
    // The sheet is small (the format holds 65,536 rows): it is written in one go, told as a whole.
    if (progress && !progress(pages.size(), pages.size()))
        return kExportStopped;
    return files::writeXls(path, GridRows(grid));
}

QString exportFile(const PreparedPages &pages, const QString &path, const PageProgress &progress, double imageDpi)
{
    const QFileInfo target(path);
    const QString s = target.suffix().toLower();
    // Held while the export runs: a later export there removes it only once this run is gone.
    const files::HeldTempFolder own(target.absolutePath(), QStringLiteral(".export_"));
    if (!own.error().isEmpty())
        return own.error();
    const QString name = QStringLiteral("export.") + s;
    const QString file = own.path() + QLatin1Char('/') + name;
    QString error;
    if (s == QLatin1String("pdf"))
        error = exportPdf(pages, file, progress);
    else if (s == QLatin1String("xlsx"))
        error = exportXlsx(pages, file, progress);
    else if (s == QLatin1String("xls"))
        error = exportXls(pages, file, progress);
    else if (s == QLatin1String("gif"))
        error = exportGif(pages, file, imageDpi, progress);
    else
        error = exportImage(pages, file, imageDpi, progress);
    if (!error.isEmpty())
        return error.replace(file, path); // the operator knows the file by the name chosen
    // A stop asked while the writer closed its file (a workbook is packed at the end) still
    // holds: the whole file goes with the folder.
    if (progress && !progress(pages.size(), pages.size()))
        return kExportStopped;
    return own.place(name, target.absoluteFilePath());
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
    TextLayouts texts;
    for (int i = from - 1; i < to; ++i) {
        if (!first) {
            printer.setPageLayout(layoutOf(pages[i]));
            printer.newPage();
        }
        first = false;
        drawPageWith(p, pages[i], s, texts);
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
