// Excel workbooks of the BIFF formats: BIFF8 from its records (sheet_reader_biff.cpp), the
// older versions (Excel 5/95) through FreeXL, which hands out dates and times as text already
// (without formula results: it reads those cells as empty).
#include <QDate>
#include <QFile>
#include <freexl.h>

#include "sheet_reader_parts.h"

namespace files::sheetread {

namespace {

// Gives the bracketed part of the message when freexl_open fails; a code without its own case gets
// the general wording, so the result is never empty.
QString freexlReason(int rc)
{
    switch (rc) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("文件中没有工作簿（文件可能设有打开密码）");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("文件结构异常");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("文字编码无法识别");
    default:
        return QStringLiteral("文件已损坏或不是 Excel 工作簿");
    }
}

// FreeXL rounds 23:59:59.6 up to "24:00:00" of the same day; move it to 00:00:00 of the next.
QString dateTimeText(const char *text, int type)
{
    QString t = QString::fromLatin1(text);
    if (!t.endsWith(QLatin1String("24:00:00")))
        return t;
    // A bare time has no date to carry the extra day into, so it wraps to midnight.
    if (type == FREEXL_CELL_TIME)
        return QStringLiteral("00:00:00");
    // The first ten characters are the date: "2023-12-31 24:00:00" becomes "2024-01-01 00:00:00".
    // If they do not form a valid date, the text is returned as it came.
    const QDate day = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() ? day.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(" 00:00:00") : t;
}

// Closes the workbook on every return path of readXlsWithFreexl. A copy would close the same
// handle twice.
struct Handle
{
    const void *h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

} // namespace

QString readXls(const QString &path, QVector<SheetData> *sheets, int whole, QString *detail)
{
    QString error;
    // True means the BIFF8 reader has settled the file, whether error is empty or not; only false
    // leads on to FreeXL.
    if (readBiff8(path, sheets, &error, whole, detail))
        return error;
    // readXlsWithFreexl only appends, so entries left from the first attempt would shift the sheet
    // positions.
    sheets->clear();
    return readXlsWithFreexl(path, sheets, whole);
}

// Returns an empty string or the reason for failure; on failure, sheets finished earlier stay in
// the list.
QString readXlsWithFreexl(const QString &path, QVector<SheetData> *sheets, int whole)
{
    Handle book;
    const QByteArray local = QFile::encodeName(path);
    int rc = freexl_open(local.constData(), &book.h);
    if (rc != FREEXL_OK)
        return QStringLiteral("无法读取 Excel 文件：%1（%2）").arg(path, freexlReason(rc));
    unsigned int value = 0;
    if (freexl_get_info(book.h, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK && value != FREEXL_BIFF_PLAIN)
        return passwordReason(path);
    unsigned int count = 0;
    if (freexl_get_info(book.h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return QStringLiteral("无法读取 Excel 文件：%1（文件已损坏或不是 Excel 工作簿）").arg(path);
    for (unsigned short i = 0; i < count; ++i) {
        SheetData sheet;
        const char *name = nullptr;
        if (freexl_get_worksheet_name(book.h, i, &name) == FREEXL_OK && name)
            sheet.name = QString::fromUtf8(name);
        // A sheet not asked for still gets an entry with its name, so list positions match the
        // workbook's: with whole = 2 and four sheets, four entries result and only the third holds
        // cells.
        if (whole != kEverySheet && whole != int(i)) {
            sheets->push_back(std::move(sheet));
            continue;
        }
        unsigned int nRows = 0;
        unsigned short nCols = 0;
        // Selecting comes first: the dimensions and the cell values below are those of the active
        // worksheet.
        if (freexl_select_active_worksheet(book.h, i) != FREEXL_OK
            || freexl_worksheet_dimensions(book.h, &nRows, &nCols) != FREEXL_OK)
            return QStringLiteral("无法读取 Excel 文件：%1（工作表“%2”已损坏）").arg(path, sheet.name);
        CellSink sink;
        sink.maxCols = kXlsColumns;
        const int cols = qMin<int>(nCols, kXlsColumns);
        // Turns false once the sink refuses a cell, which ends both loops; finish() then supplies
        // the reason.
        bool reading = true;
        for (unsigned int r = 0; r < nRows && reading; ++r)
            for (unsigned short c = 0; c < cols && reading; ++c) {
                FreeXL_CellValue v;
                // A cell that cannot be fetched is skipped and does not fail the sheet.
                if (freexl_get_cell_value(book.h, r, c, &v) != FREEXL_OK)
                    continue;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    reading = sink.add(int(r), c, QString::number(v.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    reading = sink.add(int(r), c, numberText(v.value.double_value));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    reading = sink.add(int(r), c, QString::fromUtf8(v.value.text_value));
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    reading = sink.add(int(r), c, dateTimeText(v.value.text_value, v.type));
                    break;
                default:
                    break;
                }
            }
        // Must run before the push below, which moves the sheet into the list.
        const QString error = sink.finish(&sheet);
        if (!error.isEmpty())
            return error;
        sheets->push_back(std::move(sheet));
    }
    return {};
}

} // namespace files::sheetread
