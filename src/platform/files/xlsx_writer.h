#pragma once
// Excel 2007 workbooks (.xlsx) of one sheet, written with libxlsxwriter a row at a time.
#include <QString>

#include "export_sheet.h"

namespace files {

// Returns "" or the reason the file could not be written. The target is replaced only by a
// complete workbook.
QString writeXlsx(const QString &path, const ExportSource &sheet);

} // namespace files
