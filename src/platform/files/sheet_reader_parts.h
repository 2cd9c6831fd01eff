#pragma once
// What the .xls and .xlsx halves of the workbook reader share: one way to write numbers, dates
// and times as text, and one way to turn the cells found into the rectangular sheet callers get.
#include <QHash>
#include <QString>
#include <QVector>

#include "sheet_reader.h"

namespace files::sheetread {

enum class DateKind { None, Date, DateTime, Time };

// A number as text: integers without a decimal point, other values rounded to the 15 significant
// digits a spreadsheet keeps and then written as the shortest text that reads back to them.
QString numberText(double value);

// A serial day number under a date/time format, as "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or
// "hh:mm:ss". Days count as the .xls library counts them (serial 60 is 1900-02-29, serials
// below 1 show the first day), times round to the second.
QString serialText(double serial, bool date1904, DateKind kind);

// Whether a number format shows a date, a date and time, a time or neither: the built-in ids
// (14-22, 45-47 and the Chinese 27-36, 50-58) or the format code, looked at outside quoted and
// escaped literals and [...] blocks (except the elapsed [h] [m] [s]).
DateKind formatKind(int numFmtId, const QString &code);

// Characters a cell holds at most in Excel; a longer text is no sheet Excel wrote.
constexpr int kMaxCellChars = 32767;
// Why a text over kMaxCellChars is refused; `where` names the cell or the string.
QString tooLongReason(const QString &where);

// A layout of more cells than this must hold one real cell in kMaxEmptyPerCell at least: the
// empty cells cost memory as well.
constexpr qint64 kSparseCells = 4'000'000;
constexpr qint64 kMaxEmptyPerCell = 16;

// The largest sheet the reader lays out (rows x columns), far beyond any import.
constexpr qint64 kMaxCells = 10'000'000;

// Columns of a sheet: A to IV in the BIFF formats, A to XFD in .xlsx.
constexpr int kXlsColumns = 256;
constexpr int kXlsxColumns = 16384;

// The cells of one sheet as they are found, then made rectangular. The layout is checked as
// cells come: once it passes kMaxCells no cell more is kept, and the reader may stop there.
struct CellSink
{
    struct Cell
    {
        int row, col;
        QString text;
    };
    QVector<Cell> cells;
    int longRow = -1, longCol = -1; // the first cell whose text is longer than a cell holds
    int rows = 0, cols = 0;         // the layout so far, from A1
    // Columns of the format's sheet: a cell beyond them is in no sheet Excel shows, and is left
    // out rather than widen every row to it.
    int maxCols = kXlsxColumns;
    // Whether a cell at (row, col) is one the sheet has (within its columns).
    bool inSheet(int row, int col) const { return row >= 0 && col >= 0 && col < maxCols; }
    // The layout grown by a cell at (row, col); false once it is more than a sheet may hold.
    bool place(int row, int col)
    {
        rows = qMax(rows, row + 1);
        cols = qMax(cols, col + 1);
        return !tooBig();
    }
    bool tooBig() const;
    // False once the sheet is refused (a text too long, a layout too big): reading on is wasted.
    bool add(int row, int col, QString text)
    {
        if (text.isEmpty() || !inSheet(row, col))
            return longRow < 0 && !tooBig();
        if (text.size() > kMaxCellChars) {
            if (longRow < 0) {
                longRow = row;
                longCol = col;
            }
            return false;
        }
        if (!place(row, col))
            return false;
        cells.push_back({row, col, std::move(text)});
        return longRow < 0;
    }
    // Fills sheet->rows from A1 to the last row and column holding text; "" or the reason the
    // sheet is refused: a text too long for a cell, or a layout too big to hold (in all, or
    // for the few cells that are really there).
    QString finish(SheetData *sheet);
};

// "B12" for row 11, column 1 (from 0).
QString cellName(int row, int col);
// How a cell is named to the operator.
QString cellPlace(const QString &sheet, int row, int col);



// Which sheets a read takes whole: every one, none (their names only), or the one at an index.
constexpr int kEverySheet = -1;
constexpr int kNoSheet = -2;

// The readers of each format: *sheets gets every worksheet's name in order, and the cells of
// the sheets `whole` names; *detail (when given) a library's own text of a fault.
QString readXls(const QString &path, QVector<SheetData> *sheets, int whole = kEverySheet, QString *detail = nullptr);
// What the user is told about a workbook that has a password.
QString passwordReason(const QString &path);
// An Excel 97-2003 (BIFF8) workbook from its record stream; true once it is read (*error
// empty) or refused (*error set: damaged, a password), false for the older versions, which
// FreeXL reads.
bool readBiff8(const QString &path, QVector<SheetData> *sheets, QString *error, int whole = kEverySheet,
               QString *detail = nullptr);
// The same through FreeXL alone.
QString readXlsWithFreexl(const QString &path, QVector<SheetData> *sheets, int whole = kEverySheet);
QString readXlsx(const QString &path, QVector<SheetData> *sheets, int whole = kEverySheet, QString *detail = nullptr);

} // namespace files::sheetread
