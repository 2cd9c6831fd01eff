#pragma once
// Drawing prepared pages and writing them out: printer, PDF, images (one tall image for many
// pages), GIF, and spreadsheets with the texts placed in cells by their position.
#include <QString>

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

// A page as an image at the given resolution (white paper).
QImage renderPage(const PreparedPage &page, double dpi);

// Every function returns an empty text on success, else the message to show.
QString exportPdf(const PreparedPages &pages, const QString &path);
// JPG, PNG, BMP or TIF by the file's suffix; several pages are stacked into one image.
QString exportImage(const PreparedPages &pages, const QString &path, double dpi = 150);
QString exportGif(const PreparedPages &pages, const QString &path, double dpi = 150);
QString exportXlsx(const PreparedPages &pages, const QString &path);
QString exportXls(const PreparedPages &pages, const QString &path);
// Picks the writer by the file's suffix (pdf, png, jpg, jpeg, bmp, tif, tiff, gif, xls, xlsx).
QString exportFile(const PreparedPages &pages, const QString &path);

// Prints on a printer that is already set up.
QString printTo(QPrinter &printer, const PreparedPages &pages);
// Prints on the default printer, with the print dialog when asked. With no printer installed
// it returns the message to show; a cancelled dialog returns an empty text and prints nothing.
QString printReport(const PreparedPages &pages, QWidget *parent, bool showDialog);

// Texts of a page laid out as a grid of cells: columns and rows from the texts' edges.
struct CellText
{
    int row = 0, col = 0, lastRow = 0, lastCol = 0; // merged range
    QString text;
    bool bold = false;
    double fontSize = 10;
    Qt::Alignment align;
    bool framed = false;
};
struct CellGrid
{
    QVector<double> colWidths;  // mm
    QVector<double> rowHeights; // mm
    QVector<CellText> cells;
};
CellGrid layoutCells(const PreparedPages &pages);

} // namespace report
