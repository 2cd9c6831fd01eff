#pragma once
// Print-image export: the selected bills of a list rendered by the print engine with the
// style, format and folder chosen in TFrm_Clt_FrxExport1 (ExportStyleId, ExportImageType,
// ExportImageDir), one file per bill, or one file for all when PrintFixed is on.
#include <QString>
#include <QVector>
#include <functional>

#include "platform/report/report_engine.h"
#include "print_engine.h"

class QWidget;
namespace db { class MemTable; }

// What the calling list hands over.
struct PrintImageExportJob
{
    QVector<SelectedBill> bills;     // selected rows in view order
    db::MemTable *dataSet = nullptr; // the list's rows; their printqty follows the count
    int pageNo = 1;                  // the list's current page: first part of every file name
};

// ".jpg", ".pdf", ".png", ".bmp", ".gif", ".tif", ".xls", ".xlsx" for 0..7, else "".
QString ExportFileExtension(int imageType);

// Writes the prepared pages to `path`, which ends with the export type's extension
// (ExportFileExtension), whole or not at all: "" or the failure text. A type out of range
// writes nothing.
QString ExportPagesAs(const report::PreparedPages &pages, int imageType, const QString &path);

// Writes run's report to ExportImageDir as page_row_name + extension. With PrintFixed off the
// report is prepared afresh from the template and print data the engine left in run, and the
// name comes from the bill's print row. "" or the failure text; `written` gets the file's path.
QString ExportBillImage(PrintRun &run, int rowNo, int pageNo, QString *written = nullptr);

// The export proper (a worker's body): the text to show when done, which says where the
// files went (the file itself when there is one), or the failure.
QString RunPrintImageExport(const PrintImageExportJob &job);

// Runs the export on a worker behind the wait box of the main window; returns at once.
void ExportPrintImages(QWidget *mainWindow, const PrintImageExportJob &job, std::function<void()> done = {});
