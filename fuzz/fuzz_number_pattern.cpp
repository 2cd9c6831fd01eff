// The number and date patterns of templates, grids and settings: the first 8 bytes are the
// value, the rest the pattern.
#include <cstring>

#include "fuzz_env.h"
#include "platform/format/delphi_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    double value = 0;
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    const QString pattern = QString::fromUtf8(fuzz::bytes(data, size));
    formatFloat(pattern, value);
    formatShownNumber(pattern, value);
    withUnitsDigit(pattern);
    patternDecimals(pattern);
    formatDateTime(pattern, QDateTime(QDate(2026, 3, 1), QTime(20, 5, 9, 42)));
    return 0;
}
