#pragma once
// Drawing prepared pages and writing them out: printer, PDF, images (one tall image for many
// pages, drawn and written a page at a time), GIF, and spreadsheets with the texts placed in cells by their position.
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "report_engine.h"

class QPainter;
class QPrinter;
class QWidget;

namespace report {

// Draws a page with its top-left corner at the painter's origin, pxPerMm device pixels per mm.
// Fonts are sized for the painter's device, whose resolution must match pxPerMm.
void drawPage(QPainter &p, const PreparedPage &page, double pxPerMm);

// The smallest size a text marked to fit is shrunk to: smaller print is not read reliably.
constexpr double kSmallestFittedSize = 7;

// The largest font size, at most the text's own and no smaller than kSmallestFittedSize, at
// which its text fits its box as drawPage draws it (wrapped when it wraps).
double fittedFontSize(const Primitive &text);

// Fits a text marked to fit: shrunk to the largest size at which it fits, and wrapped onto more
// lines where it does not fit on one line at the smallest size but the box is tall enough for
// them. False when it does not fit even so (it is then printed at the smallest size, cut).
bool fitText(Primitive &text);

// Whether a text fits its box at its own size.
bool textFits(const Primitive &text);

// What a text's measure depends on: the text, its font, the size of its box, its alignment and
// wrapping.
struct TextKey
{
    QString text, fontFamily;
    double fontSize = 0, width = 0, height = 0;
    int flags = 0;
    bool bold = false, italic = false;
    bool operator==(const TextKey &) const = default;
};
size_t qHash(const TextKey &key, size_t seed = 0);

// What fitting texts found, kept by a report between its preparations: a merged print fits the
// same texts note after note. Plain values only, so it may outlive every font; bounded.
class FitResults
{
public:
    struct Fit
    {
        double fontSize = 0;
        bool wordWrap = false;
        bool fits = false;
    };
    const Fit *find(const TextKey &key) const;
    void insert(const TextKey &key, const Fit &fit);
    int size() const { return int(fits_.size()); }

private:
    static constexpr int kMostKept = 8192;
    QHash<TextKey, Fit> fits_;
};

// Measures texts as fitText, textFits and fittedFontSize do, keeping the fonts and devices it
// measures with while it lives (one preparation), and what it found in `kept` when given.
class TextFitter
{
public:
    explicit TextFitter(FitResults *kept = nullptr);
    ~TextFitter();
    TextFitter(const TextFitter &) = delete;
    TextFitter &operator=(const TextFitter &) = delete;

    bool fit(Primitive &text);
    bool fits(const Primitive &text);
    double fittedSize(const Primitive &text);
    // Measurements made, for the tests of what is kept.
    int measured() const { return measured_; }

private:
    struct Fonts;
    bool fitsAt(const Primitive &text, double size);
    FitResults::Fit search(const Primitive &text);

    FitResults *kept_;
    std::unique_ptr<Fonts> fonts_;
    int measured_ = 0;
};

// A page as an image at the given resolution (white paper).
QImage renderPage(const PreparedPage &page, double dpi);
// The size of that image, pixels.
QSize pageImageSize(const PreparedPage &page, double dpi);
// The part `part` (pixels of that image) of it alone, as large as the part: a large page at a
// large zoom is drawn only where it is seen. Null when the memory for it cannot be had.
QImage renderPagePart(const PreparedPage &page, double dpi, const QRect &part);

// Told after each page an export has written, with the pages written and all of them; an
// answer of false stops the export, which then answers kExportStopped.
using PageProgress = std::function<bool(qsizetype written, qsizetype all)>;
extern const QString kExportStopped;

// Every function returns an empty text on success, else the message to show. They read the
// pages only, so a preview may go on drawing the same pages on another thread meanwhile.
QString exportPdf(const PreparedPages &pages, const QString &path, const PageProgress &progress = {});
// JPG, PNG, BMP, TIF or GIF by the file's suffix; several pages are stacked into one image,
// written a page at a time. A stack taller than the format holds is refused before it is drawn.
QString exportImage(const PreparedPages &pages, const QString &path, double dpi = 150,
                    const PageProgress &progress = {});
QString exportGif(const PreparedPages &pages, const QString &path, double dpi = 150,
                  const PageProgress &progress = {});
QString exportXlsx(const PreparedPages &pages, const QString &path, const PageProgress &progress = {});
QString exportXls(const PreparedPages &pages, const QString &path, const PageProgress &progress = {});
// Picks the writer by the file's suffix (pdf, png, jpg, jpeg, bmp, tif, tiff, gif, xls, xlsx).
// The file is written in a folder of this export's own beside the target and put in its place
// only once it is whole: a failed or stopped export leaves nothing at the target. Images are
// drawn at `imageDpi`.
QString exportFile(const PreparedPages &pages, const QString &path, const PageProgress &progress = {},
                   double imageDpi = 150);

// Prints on a printer that is already set up.
QString printTo(QPrinter &printer, const PreparedPages &pages);
// Prints on the default printer, with the print dialog when asked. With no printer installed
// it returns the message to show; a cancelled dialog returns an empty text and prints nothing.
QString printReport(const PreparedPages &pages, QWidget *parent, bool showDialog);

} // namespace report
