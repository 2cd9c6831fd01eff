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

// Columns of a sheet: A to IV in the BIFF formats, A to XFD in .xlsx.
constexpr int kXlsColumns = 256;
constexpr int kXlsxColumns = 16384;

// The cells of one sheet as they are found, then made rectangular.
struct CellSink
{
    struct Cell
    {
        int row, col;
        QString text;
    };
    QVector<Cell> cells;
    int longRow = -1, longCol = -1; // the first cell whose text is longer than a cell holds
    // Columns of the format's sheet: a cell beyond them is in no sheet Excel shows, and is left
    // out rather than widen every row to it.
    int maxCols = kXlsxColumns;
    void add(int row, int col, QString text)
    {
        if (text.isEmpty() || row < 0 || col < 0 || col >= maxCols)
            return;
        if (text.size() > kMaxCellChars) {
            if (longRow < 0) {
                longRow = row;
                longCol = col;
            }
            return;
        }
        cells.push_back({row, col, std::move(text)});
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

// The largest sheet the reader lays out (rows x columns), far beyond any import.
constexpr qint64 kMaxCells = 10'000'000;


QString readXls(const QString &path, QVector<SheetData> *sheets);
// What the user is told about a workbook that has a password.
QString passwordReason(const QString &path);
// An Excel 97-2003 (BIFF8) workbook from its record stream; true once it is read (*error
// empty) or refused (*error set: damaged, a password), false for the older versions, which
// FreeXL reads.
bool readBiff8(const QString &path, QVector<SheetData> *sheets, QString *error);
// The same through FreeXL alone.
QString readXlsWithFreexl(const QString &path, QVector<SheetData> *sheets);
QString readXlsx(const QString &path, QVector<SheetData> *sheets);

} // namespace files::sheetread
