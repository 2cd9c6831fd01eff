#pragma once
// Test workbooks: one description of sheets written as .xls (a small BIFF8 writer that can
// express what the program's own exporter never writes: several sheets, date formats, RK and
// MULRK numbers, booleans, cached formula results, the 1904 date system) and as .xlsx (through
// libxlsxwriter), plus .xlsx packages built from hand-written XML parts.
#include <QByteArray>
#include <QString>
#include <QVector>
#include <utility>

namespace sheetfix {

struct Cell
{
    enum Kind { Number, Text, Bool, FormulaNumber, FormulaText };
    int row = 0, col = 0;
    Kind kind = Number;
    double number = 0;
    QString text;
    QString format; // number format code; "" = General, "#14" = built-in format 14
};

struct Sheet
{
    QString name;
    QVector<Cell> cells;
};

// The data of a BIFF8 BOF record opening the globals (kind 0x0005) or a worksheet (0x0010).
QByteArray bofData(int kind);
// .xls bytes; `date1904` sets the workbook's 1904 date system, `password` marks the workbook
// as encrypted (a FILEPASS record; the content stays plain). Integral numbers that fit go
// out as RK records, runs of them in one row as MULRK, others as NUMBER; texts in column 0
// go out as LABEL (inline), others through the shared string table, some of them with
// formatting runs and phonetic data.
QByteArray xlsBytes(const QVector<Sheet> &sheets, bool date1904 = false, bool password = false);
// The same workbook with its stream (under 4096 bytes) in the compound document's mini stream,
// as some programs store small workbooks; empty when the stream is too big for it.
QByteArray miniStreamXls(const QVector<Sheet> &sheets);
// Writes an .xlsx through libxlsxwriter; `inlineStrings` writes texts inline instead of shared.
bool writeXlsx(const QString &path, const QVector<Sheet> &sheets, bool inlineStrings = false);
// An .xlsx (a zip) of the given members (name, content).
bool writeZip(const QString &path, const QVector<std::pair<QString, QByteArray>> &members);

} // namespace sheetfix
