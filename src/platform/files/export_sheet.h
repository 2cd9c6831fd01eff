#pragma once
// What a grid hands to the file writers: captions, widths and the rows as shown.
// Numbers stay numbers (with the grid's display pattern) so spreadsheets can add them up;
// everything else is the text the grid shows.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace files {

struct ExportColumn
{
    QString caption;
    int widthPx = 100;
    bool numeric = false;
    QString numberFormat; // Delphi-style pattern ("#,##0.00"); empty = general
};

struct ExportSheet
{
    // What a row is: a data row, the caption row of a group (text in the first cell) or the
    // summaries under a group.
    enum RowKind { DataRow = 0, GroupRow = 1, SubtotalRow = 2 };

    QString title;                    // sheet name / page title
    QVector<ExportColumn> columns;
    QVector<QVector<QVariant>> rows;  // double for numeric columns (null = empty), else text
    QVector<int> rowKinds;            // RowKind per row; missing entries are data rows
    QStringList footer;               // summary texts under the rows; empty = no footer row

    // Text of a cell as the grid shows it (numbers through their pattern).
    QString cellText(int row, int col) const;
    int rowKind(int row) const { return row >= 0 && row < rowKinds.size() ? rowKinds[row] : DataRow; }
    // The footer of a numeric column as a number ("5,400.00" -> 5400), so that spreadsheets
    // get a figure they can sum; false for a text ("合计") or a column of texts.
    bool footerNumber(int col, double *value) const;
};

// Excel number format for a Delphi pattern (the two agree except for quoting and "#,##."
// forms without a leading digit).
QString excelNumberFormat(const QString &delphiPattern);

// A sheet name spreadsheet programs accept: no []:*?/\, at most 31 characters, not empty.
QString safeSheetName(const QString &title);

// Writes `bytes` through a temporary file in the target's folder that replaces the target
// only when complete. Returns "" or the reason it failed.
QString writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace files
