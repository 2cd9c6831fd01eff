// The Excel 97-2003 (BIFF8) sheet reader of the import (the older versions go to FreeXL and
// are not ours to fuzz), and the columns the import's mapping makes of each sheet read.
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
