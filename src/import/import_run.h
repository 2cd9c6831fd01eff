#pragma once
// The run of an import over the data rows of a sheet, without the window: every row is its
// own unit of work (rows are committed in groups, a failed one undone alone), blank rows are
// skipped and counted, a row whose rules fail or throw is listed with its reason and the run
// goes on. Everything it reads was taken from the window before the run started.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "import_cells.h"

namespace imp {

struct ImportOutcome
{
    QStringList succeeded, failed; // result lines in sheet order
    int blankRows = 0;
};

// Rows saved under one commit: at most this many, begun at most this long ago. Other programs'
// saves wait for a group's commit, so it stays short.
struct ImportGroups
{
    qsizetype rows = 100;
    qint64 ms = 250;
};

// rows: the sheet's data rows (the header row left out), in sheet order. progress(done) is
// called after each row, on the calling thread. Each failure line is also written to the
// error log ("C_10000"). A row is told saved once its group is committed; a group whose commit
// fails has its rows told failed with the reason.
ImportOutcome ImportRows(const ImportMapping &mapping, const QVector<QStringList> &rows,
                         const std::function<void(int done)> &progress = {}, const ImportGroups &groups = {});

// Number of the first data row in the result lines: the sheet row for master data (the
// header is row 1), the note's count for delivery notes.
int FirstRowNumber(int kind);

// Writes the lines to file, each ending CR LF, UTF-8 without a byte-order mark, replacing
// the file only when complete. Returns "" or the reason it failed.
QString ExportResultLines(const QString &file, const QStringList &lines);

} // namespace imp
