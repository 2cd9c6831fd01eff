// The xlsx sheet reader of the import, with its workbook parts mutated behind the zip layer, and
// the columns the import's mapping makes of each sheet read.
#include <cstdlib>

#include "fuzz_env.h"
#include "import/import_fields.h"
#include "zip_mutator.h"
#include "platform/files/sheet_reader_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(data, size, QStringLiteral("input.xlsx"));
    QVector<files::SheetData> sheets;
    const QString error = files::sheetread::readXlsx(path, &sheets);
    fuzz::checkMessage(error);
    // The listing the import's sheet choice reads, and the one sheet chosen after it.
    QVector<files::SheetData> names, chosen;
    fuzz::checkMessage(files::sheetread::readXlsx(path, &names, files::sheetread::kNoSheet));
    if (error.isEmpty() && names.size() != sheets.size())
        std::abort();
    // Of one sheet the whole read was that sheet's read: a part inflated to its limit costs
    // seconds under the sanitizers, and twice that nears the run's time-out.
    if (names.size() > 1)
        fuzz::checkMessage(files::sheetread::readXlsx(path, &chosen, int(names.size()) - 1));
    for (const files::SheetData &sheet : std::as_const(sheets))
        if (!sheet.rows.isEmpty() && imp::SheetColumnNames(sheet.rows.first()).size() > imp::MaxSheetColumns)
            std::abort();
    return 0;
}

// Mutations go into the members, packed again, so that they reach the reader behind the zip layer.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned seed)
{
    return fuzz::mutateZipMember(data, size, maxSize, seed);
}
