// The Excel 97-2003 (BIFF8) sheet reader of the import: the whole workbook, its listing and its
// last sheet alone (the older versions go to FreeXL and are not ours to fuzz), and the columns
// the import's mapping makes of each sheet read.
#include <cstdlib>

#include "fuzz_env.h"
#include "import/import_fields.h"
#include "platform/files/sheet_reader_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(data, size, QStringLiteral("input.xls"));
    QVector<files::SheetData> sheets;
    QString error;
    files::sheetread::readBiff8(path, &sheets, &error);
    fuzz::checkMessage(error);
    // The listing the import's sheet choice reads, and the one sheet chosen after it.
    QVector<files::SheetData> names;
    QString listed;
    files::sheetread::readBiff8(path, &names, &listed, files::sheetread::kNoSheet);
    fuzz::checkMessage(listed);
    if (error.isEmpty() && names.size() != sheets.size())
        std::abort();
    QVector<files::SheetData> chosen;
    files::sheetread::readBiff8(path, &chosen, &listed, int(names.size()) - 1);
    fuzz::checkMessage(listed);
    for (const files::SheetData &sheet : std::as_const(sheets)) {
        if (sheet.rows.isEmpty())
            continue;
        if (sheet.rows.first().size() > files::sheetread::kXlsColumns)
            std::abort(); // wider than any sheet of the format
        if (imp::SheetColumnNames(sheet.rows.first()).size() > imp::MaxSheetColumns)
            std::abort();
    }
    return 0;
}
