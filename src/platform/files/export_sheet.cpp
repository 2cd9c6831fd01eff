/*
 * Supplies what sheet exports share: cell and footer values by column, number patterns and sheet
 * names in the form Excel accepts, and file writing that replaces the target only once everything
 * is written. Rows go to a sink one at a time, and the sink can stop the walk.
 */
#include "export_sheet.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "folder_access.h"
#include "platform/format/delphi_format.h"

namespace files {

// Reads the shown footer text back as a number: "1,234.50" gives 1234.5, while "Total" gives
// false. A null value pointer just asks whether there is a number.
bool ExportSource::footerNumber(int col, double *value) const
{
    if (col < 0 || col >= footer.size() || col >= columns.size() || !columns[col].numeric)
        return false;
    QString t = footer[col].trimmed();
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok && !t.isEmpty();
}

QString ExportSource::cellText(const QVector<QVariant> &cells, int col) const
{
    if (col < 0 || col >= cells.size())
        return {};
    const QVariant &v = cells[col];
    if (v.isNull())
        return {};
    // A number that arrives as text is shown as it came, without the column's pattern.
    if (col < columns.size() && columns[col].numeric && v.canConvert<double>()
        && v.typeId() != QMetaType::QString)
        return formatShownNumber(columns[col].numberFormat, v.toDouble());
    return v.toString();
}

// False means the sink stopped the walk; a sheet without rows gives true.
bool ExportSheet::forEachRow(const RowSink &sink) const
{
    for (int i = 0; i < rows.size(); ++i)
        if (!sink(rowKind(i), rows[i]))
            return false;
    return true;
}

QString ExportSheet::cellText(int row, int col) const
{
    if (row < 0 || row >= rows.size())
        return {};
    return cellText(rows[row], col);
}

QString excelNumberFormat(const QString &p)
{
    if (p.isEmpty())
        return QStringLiteral("General");
    QString f = p;
    // "#.####" / "#,##.##" would show "." alone for zero in Excel; give it a leading digit.
    if (f.startsWith(QLatin1String("#.")))
        f = QLatin1Char('0') + f.mid(1);
    f.replace(QLatin1String("#,##."), QLatin1String("#,##0."));
    // Delphi quotes literals with ' too; Excel only with ". A "%" is a plain suffix in our
    // patterns (no scaling), while Excel would multiply by 100: escape it.
    QString out;
    // Tracks whether the loop is inside a literal, where a percent sign needs no escape: 0.0%
    // becomes 0.0\%, but 0'%' becomes 0"%".
    bool quoted = false;
    for (QChar c : f) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quoted = !quoted;
            out += QLatin1Char('"');
        } else if (c == QLatin1Char('%') && !quoted) {
            out += QLatin1String("\\%");
        } else {
            out += c;
        }
    }
    return out;
}

QString safeSheetName(const QString &title)
{
    QString n = title;
    for (QChar c : QStringLiteral("[]:*?/\\"))
        n.replace(c, QLatin1Char('_'));
    // Excel allows 31 characters; trimming after the cut also removes a blank left at its end.
    n = n.left(31).trimmed();
    return n.isEmpty() ? QStringLiteral("Sheet1") : n;
}

QString writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    return writeFileAtomically(path, [&bytes](QIODevice *out) {
        // A short write counts as a failure too.
        return out->write(bytes) == bytes.size() ? QString() : out->errorString();
    });
}

QString writeFileAtomically(const QString &path, const std::function<QString(QIODevice *out)> &write)
{
    QSaveFile f(path);
    // Must be asked before commit() puts a file at this path.
    const bool isNew = !QFileInfo::exists(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    // A new file is for every user the folder lets in (a replaced one keeps its own mode).
    if (isNew)
        (void)grantFolderAccess(f.handle(), path, 0666);
    const QString why = write(&f);
    // Cancelling drops the temporary file, so a file already at the path keeps its content.
    if (!why.isEmpty()) {
        f.cancelWriting();
        return why;
    }
    if (!f.commit())
        return f.errorString();
    return {};
}

} // namespace files
