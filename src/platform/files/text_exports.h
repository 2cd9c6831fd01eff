#pragma once
// Plain-text grid exports, written as the rows come. Each returns "" or the reason the file
// could not be written; the target is replaced only by a complete file.
#include <QString>

#include "export_sheet.h"

namespace files {

// Comma-separated lines, UTF-8 with a byte-order mark so spreadsheet programs read Chinese
// text correctly; a cell holding a comma, quote or line break is quoted.
QString writeCsv(const QString &path, const ExportSource &sheet);
// A self-contained UTF-8 HTML page with one table.
QString writeHtml(const QString &path, const ExportSource &sheet);
// XML Spreadsheet 2003 (opens in spreadsheet programs; plain XML for everything else).
QString writeXmlSheet(const QString &path, const ExportSource &sheet);

} // namespace files
