// The xlsx sheet reader of the import.
#include "fuzz_env.h"
#include "platform/files/sheet_reader_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(data, size, QStringLiteral("input.xlsx"));
    QVector<files::SheetData> sheets;
    fuzz::checkMessage(files::sheetread::readXlsx(path, &sheets));
    return 0;
}
