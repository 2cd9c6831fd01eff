#pragma once
// The print engine: a print style (row of pr_printcfg) names a template of the Print folder;
// the engine loads it into a print's own report, fills its FDM_PrintData1/FDM_PrintData2 for
// the style's type, sets the title and then designs, previews, prints or leaves the report
// to the caller's export. Printing a stored delivery note or stock-in bill adds one to its
// printqty and writes one xt_log row in one transaction, before the report is shown.
#include <QDate>
#include <QString>
#include <QVector>
#include <functional>

#include "platform/db/mem_table.h"
#include "platform/report/report_engine.h"

namespace ui { class DataGrid; }
class QWidget;

// The report state of one print: the report, the two print datasets its templates read as
// "Data1" (FDM_PrintData1, master rows) and "Data2" (FDM_PrintData2, detail rows), and what
// the engine kept of the style and bill. Every print, merged print, export and statement mail
// has its own, so windows printing at the same time never share one; one thread uses it at a
// time (a worker prepares it, then hands it to a step on the user-interface thread).
struct PrintRun
{
    PrintRun();
    PrintRun(const PrintRun &) = delete;
    PrintRun &operator=(const PrintRun &) = delete;

    db::MemTable FDM_PrintData1{"FDM_PrintData1"};
    db::MemTable FDM_PrintData2{"FDM_PrintData2"};
    report::Report frxReport1;
    QString styleName; // stylename of the style loaded
    QString billCode;  // bill code of the last bill whose print data was loaded
};

// Style types (column flag of pr_printcfg).
enum PrintStyleType {
    PrintSale = 0,          // 送货单
    PrintSaleAccount = 1,   // 送货对账单
    PrintOutDetail = 2,     // 出库对账单
    PrintInBill = 3,        // 入库单
    PrintInDetail = 4,      // 入库对账单
};

// How a finished report reaches the operator. Tests replace the members so that no window
// opens; an empty member falls back to the real window or printer.
struct PrintOutput
{
    std::function<void(report::Report &, const QString &title)> preview; // modal preview
    std::function<QString()> printerCheck;                // "" when a printer is there, else the message
    std::function<QString(report::Report &)> print;      // prints without the dialog; "" or the message
    std::function<void(report::Report &, const QString &path)> design; // modal designer
    // Told on the preparing thread after each bill of a merged print is laid out (a test holds
    // the worker there to print from another window meanwhile).
    std::function<void(int billId)> billLaidOut;
};
void SetPrintOutput(const PrintOutput &output);

// The bill dates a statement was asked for; a null date where the condition bounds none.
// Statements carry it as the fields 对账起始日期 and 对账截止日期 of both datasets, a bound not
// asked standing as the first or last bill date of the statement's rows.
struct StatementPeriod
{
    QDate from, to;
};

// One bill (billId > 0), one statement (condition) or one template to design, in `run` (the
// caller's, to export or read afterwards) or in a report state of the call's own.
// Returns "" when done, else the failure text, which is also shown unless exportFlag is set
// (the exporting caller reports it). A delivery statement whose notes span several projects is
// prepared here as one statement per project, merged, also when exporting. A statement whose
// condition matches no row is neither shown nor left to export: the answer is
// NoStatementRowsText().
QString PrintBill(int design, int billId, const QString &condition, db::MemTable *listTable,
                  int countInList, int styleId, bool exportFlag, const StatementPeriod &period = {},
                  PrintRun *run = nullptr);

// What every way of printing, previewing, exporting or mailing a statement answers when the
// statement has no rows.
QString NoStatementRowsText();

// The style's template previewed over empty datasets that carry every field of its type.
void PreviewPrintStyle(int styleId);

// One selected row of a bill list: its row number in the view (0-based) and its bill key.
struct SelectedBill
{
    int viewRow = 0;
    int billId = 0;
};
// The grid's ticked rows (check-box mode) or selected rows, in view order, keyed by the
// table's "saleid" or "purchaseid".
QVector<SelectedBill> SelectedBills(const ui::DataGrid &grid);

// All selected bills (in selection order; visited from the last to the first) prepared into
// one report left in run's report. The pages are laid out from short reads, bill by bill, with
// no transaction open; all the prints are counted at the end in one short transaction. Returns
// "" or the failure text; after a failure nothing is counted and no page is left to print. Runs
// on a worker; the counts reach listTable through a step on the user-interface thread.
QString PrepareSelectedBills(PrintRun &run, const QVector<int> &billIds, db::MemTable *listTable, int styleId,
                             bool exportFlag);
// The same for the grid's selection; call it on the user-interface thread.
QString PrepareSelectedBills(PrintRun &run, const ui::DataGrid &grid, int styleId, bool exportFlag);

// The merged print of a query list: prepares on a worker behind the wait box of window, then
// previews (PrintPreview) or prints the report on the user-interface thread.
void PrintSelectedBillsMerged(QWidget *window, const QVector<int> &billIds, db::MemTable *listTable,
                              int styleId, std::function<void()> done = {});

// Kind 0: the delivery note's print row into run's FDM_PrintData1, kind 1 into FDM_PrintData2.
void LoadSalePrintData(PrintRun &run, int kind, int saleId);
