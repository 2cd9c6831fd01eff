#pragma once
// libxlsxwriter's constant-memory sheets: the rows go to a scratch file with writes the library
// does not check, and the close packs whatever got there. A short write (a full disk) is found
// only by asking the scratch file before the close.
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;

namespace files {

// "" when every row the sheet was given reached its scratch file, else the reason (errno's
// text). Call it after the last row and before workbook_close.
QString xlsxScratchError(lxw_worksheet *ws);

// Frees a workbook without writing it: the library's free leaves a constant-memory sheet's
// scratch file open.
void discardXlsx(lxw_workbook *wb, lxw_worksheet *ws);

} // namespace files
