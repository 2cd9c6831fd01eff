// The Excel 97-2003 (BIFF8) sheet reader of the import (the older versions go to FreeXL and
// are not ours to fuzz).
#include "fuzz_env.h"
#include "platform/files/sheet_reader_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(data, size, QStringLiteral("input.xls"));
    QVector<files::SheetData> sheets;
    QString error;
    files::sheetread::readBiff8(path, &sheets, &error);
    fuzz::checkMessage(error);
    return 0;
}
