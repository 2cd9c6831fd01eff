#include "xlsx_scratch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace files {

QString xlsxScratchError(lxw_worksheet *ws)
{
    if (!ws || !ws->optimize_tmpfile)
        return {};
    errno = 0;
    if (std::fflush(ws->optimize_tmpfile) == 0 && !std::ferror(ws->optimize_tmpfile))
        return {};
    // A failed flush sets errno; an earlier failed write left only the stream's error flag.
    const int code = errno ? errno : EIO;
    return QString::fromLocal8Bit(std::strerror(code));
}

void discardXlsx(lxw_workbook *wb, lxw_worksheet *ws)
{
    if (ws && ws->optimize_tmpfile) {
        std::fclose(ws->optimize_tmpfile);
        ws->optimize_tmpfile = ws->file = nullptr;
    }
    lxw_workbook_free(wb);
}

} // namespace files
