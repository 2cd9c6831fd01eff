#pragma once
// The shared 导出数据 command of every grid: asks for a file and writes the grid's rows as
// an Excel 2007 or 97-2003 workbook, comma-separated text, an HTML page or an XML file.
#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;
namespace ui { class DataGrid; }

// File-dialog entries, in their order in the dialog.
enum class ExportKind { Xlsx = 1, Xls = 2, Text = 3, Html = 4, Xml = 5 };

void ExportGridView(QWidget *owner, ui::DataGrid *grid);
void ExportBandedGridView(QWidget *owner, ui::DataGrid *grid);

// Window caption [+ "_" + tab caption when the grid is a tab page] + "_" + YYYYMMDDHHMMSS.
QString ExportProposedName(QWidget *owner, ui::DataGrid *grid, const QDateTime &now);
// Writes the grid's rows (in check-box mode the ticked ones, or all when none is ticked);
// "" or the reason, also when there is no row to write.
QString ExportGridToFile(ui::DataGrid *grid, const QString &path, ExportKind kind, const QString &title = {});

// Tests replace the save dialog: return false for cancel, else the chosen path and entry.
using ExportFileDialog =
    std::function<bool(QWidget *owner, const QString &proposedName, QString *path, ExportKind *kind)>;
void SetExportFileDialog(ExportFileDialog dialog);
