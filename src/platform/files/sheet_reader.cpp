/*
 * Reads Excel workbooks into rows of text and holds the helpers that turn stored numbers, dates
 * and cell positions into that text. The three public functions go through readBook, which picks
 * the .xls or .xlsx reader by the file's first bytes and tells it which sheets to read whole.
 * CellSink::finish turns a sheet's collected cells into a full grid, after refusing sizes that
 * would take too much memory. Errors come back as text for the operator, empty on success, with
 * the technical detail kept apart in libraryText.
 */
#include "sheet_reader.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <cmath>

#include "sheet_reader_parts.h"

namespace files {

namespace sheetread {

// Rounds to 15 digits by writing the number and parsing it back, then writes the result in its
// shortest form: 2.9999999999999996 becomes 3 and prints as "3". Zero, infinities and NaN all give
// "0". to_chars ignores the locale, so the decimal sign is a point everywhere.
QString numberText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    char buf[64];
    // A spreadsheet keeps 15 significant digits: 0.1+0.2 shows as 0.3, not 0.30000000000000004.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    double v = value;
    std::from_chars(buf, r.ptr, v);
    // Below 1e15 a whole number fits qint64 with room to spare and prints without point or
    // exponent.
    if (std::abs(v) < 1e15 && v == std::trunc(v))
        return QString::number(qint64(v));
    const double a = std::abs(v);
    r = std::to_chars(buf, buf + sizeof buf, v,
                      a >= 1e-6 && a < 1e21 ? std::chars_format::fixed : std::chars_format::scientific);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString serialText(double serial, bool date1904, DateKind kind)
{
    const double whole = std::floor(serial);
    // Clamped before the cast, as converting a double beyond the range of qint64 is undefined.
    qint64 days = whole < -1e9 ? qint64(-1e9) : whole > 1e9 ? qint64(1e9) : qint64(whole);
    qint64 secs = std::lround(86400.0 * (serial - whole));
    if (secs >= 86400) { // 23:59:59.6 rounds into the next day
        secs -= 86400;
        ++days;
    }
    // Written digit by digit: a sheet of delivery times holds tens of thousands of these.
    char buf[20];
    int n = 0;
    // Writes exactly two characters whatever the value, so the longest text, 19 characters, fits
    // buf.
    auto two = [&](int v) {
        buf[n++] = char('0' + v / 10 % 10);
        buf[n++] = char('0' + v % 10);
    };
    if (kind != DateKind::Time) {
        // These defaults are written as they stand for serial 60, since QDate cannot hold
        // 1900-02-29. The base date moves by a day around it: 59 counts from 1899-12-31 to
        // 1900-02-28, 61 from 1899-12-30 to 1900-03-01.
        int y = 1900, m = 2, d = 29; // the day the 1900 date system counts although it never was
        days = qMax<qint64>(days, 1);
        if (date1904)
            QDate(1904, 1, 1).addDays(days).getDate(&y, &m, &d);
        else if (days != 60)
            QDate(1899, 12, days < 60 ? 31 : 30).addDays(days).getDate(&y, &m, &d);
        two(y / 100);
        two(y % 100);
        buf[n++] = '-';
        two(m);
        buf[n++] = '-';
        two(d);
        if (kind == DateKind::Date)
            return QString::fromLatin1(buf, n);
        buf[n++] = ' ';
    }
    two(int(secs / 3600));
    buf[n++] = ':';
    two(int(secs / 60 % 60));
    buf[n++] = ':';
    two(int(secs % 60));
    return QString::fromLatin1(buf, n);
}

// Tells whether a number format shows a date, a time, both or neither. Without a code the built-in
// format number decides; otherwise the letters of the code do, leaving out quoted text, escapes
// and brackets. "yyyy-mm-dd hh:mm" gives DateTime, "mm:ss" Time, "mmm" Date.
DateKind formatKind(int numFmtId, const QString &code)
{
    if (code.isEmpty()) {
        if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 31) || numFmtId == 36
            || (numFmtId >= 50 && numFmtId <= 54) || numFmtId == 57 || numFmtId == 58)
            return DateKind::Date;
        if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 32 && numFmtId <= 35) || (numFmtId >= 45 && numFmtId <= 47)
            || numFmtId == 55 || numFmtId == 56)
            return DateKind::Time;
        return numFmtId == 22 ? DateKind::DateTime : DateKind::None;
    }
    bool y = false, d = false, m = false, h = false, s = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        if (c == QLatin1Char(';'))
            break; // the first section decides
        if (c == QLatin1Char('"')) {
            const int end = int(code.indexOf(QLatin1Char('"'), i + 1));
            // An unclosed quote runs to the end of the code and ends the loop; an unclosed bracket
            // does the same.
            i = end < 0 ? int(code.size()) : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i; // an escaped literal, a space as wide as a character, a fill character
        } else if (c == QLatin1Char('[')) {
            const int end = int(code.indexOf(QLatin1Char(']'), i + 1));
            const QString inner = code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1).toLower();
            // Only one repeated letter counts, so the "d" in [Red] is not taken for a day.
            if (!inner.isEmpty() && inner.count(inner[0]) == inner.size()) { // [h] [mm] [ss]: elapsed time
                h = h || inner[0] == QLatin1Char('h');
                m = m || inner[0] == QLatin1Char('m');
                s = s || inner[0] == QLatin1Char('s');
            }
            i = end < 0 ? int(code.size()) : end;
        } else if (code.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            // Skipped whole, or its "m" would count as a month or minute.
            i += 4;
        } else if (code.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            i += 2;
        } else if (c == QLatin1Char('y')) {
            y = true;
        } else if (c == QLatin1Char('d')) {
            d = true;
        } else if (c == QLatin1Char('m')) {
            m = true;
        } else if (c == QLatin1Char('h')) {
            h = true;
        } else if (c == QLatin1Char('s')) {
            s = true;
        }
    }
    // "m" is the month next to days or years, the minute next to hours or seconds.
    const bool date = y || d || (m && !h && !s);
    const bool time = h || s;
    return date && time ? DateKind::DateTime : date ? DateKind::Date : time ? DateKind::Time : DateKind::None;
}

// Row and column count from 0. Column letters have no zero digit, hence the c - 1 at each step:
// column 27 starts with c = 28, gives B, then c = 1 gives A, so row 0 is "AB1".
QString cellName(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

QString cellPlace(const QString &sheet, int row, int col)
{
    // Both values go into one arg call, so a "%2" within a sheet name is not filled in.
    return QStringLiteral("工作表“%1”的单元格 %2").arg(sheet, cellName(row, col));
}

QString tooLongReason(const QString &where)
{
    return QStringLiteral("%1 的文字超过 %2 个字符，超出 Excel 单元格的上限").arg(where, QString::number(kMaxCellChars));
}

QString passwordReason(const QString &path)
{
    return QStringLiteral("Excel 文件设有密码，请在 Excel 中取消密码后再导入：%1").arg(path);
}

// Multiplied in 64 bits, as rows times columns can overflow an int.
bool CellSink::tooBig() const { return qint64(rows) * cols > kMaxCells; }

QString CellSink::finish(SheetData *sheet)
{
    const int nRows = rows, nCols = cols;
    if (longRow >= 0)
        return tooLongReason(cellPlace(sheet->name, longRow, longCol));
    const qint64 layout = qint64(nRows) * nCols;
    // Checked before the grid is allocated: a few cells far apart would otherwise ask for a huge,
    // nearly empty one. Small grids may be as sparse as they like.
    if (tooBig() || (layout > kSparseCells && layout > kMaxEmptyPerCell * cells.size()))
        return QStringLiteral("工作表“%1”的数据区太大（%2 行 × %3 列），请删去不导入的行和列后再试")
            .arg(sheet->name, QString::number(nRows), QString::number(nCols));
    // The rows start out sharing one empty list, and only a row that gets a cell is copied. Each
    // cell must lie within rows and cols; of two at one place the later wins.
    sheet->rows = QVector<QStringList>(nRows, QStringList(nCols, QString()));
    for (Cell &c : cells)
        sheet->rows[c.row][c.col] = std::move(c.text);
    cells.clear();
    return {};
}

} // namespace sheetread

namespace {

// The workbook read by its content, not its name: one saved under the other extension still reads.
QString readBook(const QString &path, QVector<SheetData> *sheets, int whole, QString *libraryText)
{
    // `whole` is the index of the sheet to read, or kNoSheet or kEverySheet.
    sheets->clear();
    QString detail;
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return QStringLiteral("文件不存在：%1").arg(path);
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        detail = file.errorString();
        error = QStringLiteral("无法打开文件：%1").arg(path);
    } else {
        const QByteArray head = file.read(8);
        file.close();
        if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
            error = sheetread::readXls(path, sheets, whole, &detail);
        else if (head.startsWith("PK\x03\x04"))
            error = sheetread::readXlsx(path, sheets, whole, &detail);
        else
            error = QStringLiteral("不是 Excel 文件（.xls 或 .xlsx）：%1").arg(path);
    }
    // A reader may fail after adding sheets; callers never see such a partial result.
    if (!error.isEmpty())
        sheets->clear();
    if (libraryText)
        *libraryText = error.isEmpty() ? QString() : detail;
    return error;
}

} // namespace

// A name's position in the list is the index readSheet expects.
QString listSheets(const QString &path, QStringList *names, QString *libraryText)
{
    names->clear();
    QVector<SheetData> sheets;
    const QString error = readBook(path, &sheets, sheetread::kNoSheet, libraryText);
    for (const SheetData &s : std::as_const(sheets))
        names->push_back(s.name);
    return error;
}

// Leaves `sheet` empty on every failure, so nothing from an earlier read remains in it.
QString readSheet(const QString &path, int index, SheetData *sheet, QString *libraryText)
{
    *sheet = {};
    if (index < 0)
        return QStringLiteral("工作簿中没有所选的工作表");
    QVector<SheetData> sheets;
    const QString error = readBook(path, &sheets, index, libraryText);
    if (!error.isEmpty())
        return error;
    if (index >= sheets.size()) // the file changed since its sheets were listed
        return QStringLiteral("工作簿中没有所选的工作表");
    *sheet = std::move(sheets[index]);
    return {};
}

QString readWorkbook(const QString &path, QVector<SheetData> *sheets, QString *libraryText)
{
    return readBook(path, sheets, sheetread::kEverySheet, libraryText);
}

} // namespace files
