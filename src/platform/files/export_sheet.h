#pragma once
// What a grid hands to the file writers: captions, widths, the rows as shown and the summary
// line. Numbers stay numbers (with the grid's display pattern) so spreadsheets can add them
// up; everything else is the text the grid shows. The rows come one at a time, formatted as
// the writer takes them, so that an export of a large result never holds it twice.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

class QIODevice;

namespace files {

struct ExportColumn
{
    QString caption;
    int widthPx = 100;
    bool numeric = false;
    QString numberFormat; // Delphi-style pattern ("#,##0.00"); empty = general
};

class ExportSource
{
public:
    // What a row is: a data row, the caption row of a group (text in the first cell) or the
    // summaries under a group.
    enum RowKind { DataRow = 0, GroupRow = 1, SubtotalRow = 2 };
    // Takes one row: double for numeric columns (null = empty), else text. The cells live only
    // for the call; false stops the rows.
    using RowSink = std::function<bool(int kind, const QVector<QVariant> &cells)>;

    virtual ~ExportSource() = default;

    QString title;                    // sheet name / page title
    QVector<ExportColumn> columns;
    QStringList footer;               // summary texts under the rows; empty = no footer row

    virtual qint64 rowCount() const = 0;
    // Hands the rows to `sink` in their order, as often as asked; false when the sink stopped.
    virtual bool forEachRow(const RowSink &sink) const = 0;

    // Text of a cell as the grid shows it (numbers through their pattern).
    QString cellText(const QVector<QVariant> &cells, int col) const;
    // The footer of a numeric column as a number ("5,400.00" -> 5400), so that spreadsheets
    // get a figure they can sum; false for a text ("合计") or a column of texts.
    bool footerNumber(int col, double *value) const;
};

// A sheet whose rows are all held: the report engine's cells, the import templates.
class ExportSheet : public ExportSource
{
public:
    QVector<QVector<QVariant>> rows;  // as RowSink's cells
    QVector<int> rowKinds;            // RowKind per row; missing entries are data rows

    qint64 rowCount() const override { return rows.size(); }
    bool forEachRow(const RowSink &sink) const override;
    using ExportSource::cellText;
    QString cellText(int row, int col) const;
    int rowKind(int row) const { return row >= 0 && row < rowKinds.size() ? rowKinds[row] : DataRow; }
};

// Excel number format for a Delphi pattern (the two agree except for quoting and "#,##."
// forms without a leading digit).
QString excelNumberFormat(const QString &delphiPattern);

// A sheet name spreadsheet programs accept: no []:*?/\, at most 31 characters, not empty.
QString safeSheetName(const QString &title);

// Writes `bytes` through a temporary file in the target's folder that replaces the target
// only when complete. Returns "" or the reason it failed.
QString writeFileAtomically(const QString &path, const QByteArray &bytes);
// The same for content written piece by piece: `write` returns "" or why it stopped; a failed
// write to `out` is reported by the file's own reason.
QString writeFileAtomically(const QString &path, const std::function<QString(QIODevice *out)> &write);

} // namespace files
