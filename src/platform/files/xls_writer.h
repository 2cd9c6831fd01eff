#pragma once
// Excel 97-2003 workbooks (.xls, BIFF8 in a compound document) of one sheet: texts through
// the shared string table, numbers with their display format, a bold header row and an
// optional summary row. Also builds the shipped import templates.
#include <QByteArray>
#include <QString>

#include "export_sheet.h"

namespace files {

// The largest sheet the format holds.
constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;

// Returns "" or the reason the file could not be written (also a sheet too big for the
// format); the target is replaced only by a complete workbook.
QString writeXls(const QString &path, const ExportSource &sheet);
// A compound document holding `stream` as its "Workbook" stream: the container of an .xls file.
QByteArray compoundFile(QByteArray stream);
// The same container around a stream of `streamSize` bytes written between its two parts.
struct CompoundFrame
{
    QByteArray head, tail;
};
CompoundFrame compoundFrame(quint32 streamSize);

} // namespace files
