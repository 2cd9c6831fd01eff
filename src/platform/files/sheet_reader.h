#pragma once
// Reads the cell texts of every sheet of an Excel workbook: .xls (BIFF) and .xlsx alike, so one
// sheet gives the same texts in either format.
#include <QString>
#include <QStringList>
#include <QVector>

namespace files {

struct SheetData {
  QString name;
  // rows[r][c] is the text of row r, column c as the sheet shows it (numbers without a
  // trailing ".0", dates and times by their number formats, empty cells as ""). Every row of
  // the used range is present and holds the same number of columns.
  QVector<QStringList> rows;
};

// Returns "" or the reason the workbook could not be read; on success *sheets holds the
// workbook's sheets in their order.
QString readWorkbook(const QString &path, QVector<SheetData> *sheets);

} // namespace files
