// The data file's head reader, as the restore check runs it on the first megabyte of every
// data member of an archive.
#include <cstdlib>

#include "fuzz_env.h"
#include "platform/db/db_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const db::FileHead h = db::readFileHead(fuzz::bytes(data, size));
    if (!h.isDatabase && (h.tablesComplete || !h.tables.isEmpty()))
        std::abort();
    return 0;
}
