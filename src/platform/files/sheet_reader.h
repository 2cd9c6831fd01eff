#pragma once
// Reads the cell texts of the sheets of an Excel workbook: .xls (BIFF) and .xlsx alike, so one
// sheet gives the same texts in either format.
//
// The texts:
// - numbers: integers without a decimal point ("42", "13812345678"); other values rounded to the
//   15 significant digits a spreadsheet keeps and written as the shortest text that reads back
//   ("0.1", "2.75", 0.1+0.2 as "0.3"); no thousands separators, never an exponent between
//   1e-6 and 1e21. A number format other than a date or time one does not change the text
//   ("12.5" under "0.00", "0.5" under "0%").
// - numbers under a date or time format (built-in or custom, the 1900 or 1904 date system):
//   dates "yyyy-MM-dd", dates with a time "yyyy-MM-dd hh:mm:ss", times "hh:mm:ss" (rounded to
//   the second, 24-hour clock, whatever the format shows).
// - texts as typed (spaces kept), rich texts as their plain characters; booleans "TRUE" and
//   "FALSE"; error values as shown ("#N/A", "#DIV/0!"); formulas by the result the file keeps.
// - empty cells "".
// The content decides the format, not the file name: a workbook saved under the other
// extension still reads.
// Refused with the reason: a text longer than the 32,767 characters of an Excel cell, and a
// sheet whose used range is mostly empty cells or more than 10,000,000 cells (refused as the
// cells are read, before the rest of the sheet is); memory while reading follows what the chosen
// sheet's cells hold, however far a small file inflates or however many strings its shared table
// holds. The XML parts of an .xlsx are bounded before they are parsed: no element with more than
// 128 attributes, none nested deeper than 64, no more than 2,000,000 elements in a part read
// whole, no document type declaration. A .xls record naming a column past IV (its 16 bits
// reach 65,535) is left out: no sheet of the format has that column, and it would widen every
// row to it.
#include <QString>
#include <QStringList>
#include <QVector>

namespace files {

struct SheetData {
  QString name;
  // rows[r][c] is the text of row r, column c as the sheet shows it (numbers without a
  // trailing ".0", dates and times by their number formats, empty cells as ""). Every row of
  // the used range is present and holds the same number of columns.
  // The used range starts at A1 (rows[r] is the sheet's row r + 1) and ends with the last row
  // and the last column holding a text; an empty sheet has no rows.
  QVector<QStringList> rows;
};

// Each returns "" or the reason, in the operator's words, the workbook could not be read; a
// library's own text of the fault, where there is one, goes to *libraryText (for the error log).
// None touches shared state, so a worker thread may call them.
//
// The workbook's worksheets in their order (chart sheets left out), by name: no sheet's cells
// are read, so a workbook of many large sheets is listed at the cost of its names.
QString listSheets(const QString &path, QStringList *names, QString *libraryText = nullptr);
// The worksheet at `index` of listSheets, read whole; the other sheets' cells are not read.
QString readSheet(const QString &path, int index, SheetData *sheet, QString *libraryText = nullptr);
// Every worksheet read whole, in their order.
QString readWorkbook(const QString &path, QVector<SheetData> *sheets, QString *libraryText = nullptr);

} // namespace files
