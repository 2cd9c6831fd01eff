#pragma once
// Excel 97-2003 workbooks (.xls, BIFF8 in a compound document) of one sheet: texts through
// the shared string table, numbers with their display format, a bold header row and an
// optional summary row. Also builds the shipped import templates.
#include <QByteArray>
#include <QString>

#include "export_sheet.h"

namespace files {

// The largest sheet the format holds.
constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;

// The complete file content, or an empty array with *error set when the sheet is too big.
QByteArray xlsBytes(const ExportSheet &sheet, QString *error = nullptr);
// Returns "" or the reason the file could not be written; the target is replaced only by a
// complete workbook.
QString writeXls(const QString &path, const ExportSheet &sheet);
// A compound document holding `stream` as its "Workbook" stream: the container of an .xls file.
QByteArray compoundFile(QByteArray stream);

} // namespace files
