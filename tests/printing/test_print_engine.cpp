// Print counts, log rows, merged prints and the failures that must not pass silently.
#include <QWidget>

#include "platform/ui/grid/data_grid.h"

#include "print_fixture.h"

using printfx::PrintTest;

namespace {

// One log entry as the tests compare it. In the expected values here flag is 0 for a delivery note
// and 1 for a stock-in bill, so the default of -1 matches neither.
struct LogRow
{
    QString opName, content, code;
    int billId = 0, flag = -1;
};

} // namespace

class PrintEngine : public PrintTest
{
protected:
    // Reads the newest log entry, the one with the highest logid, with one query per column. The
    // five values belong to the same row as long as nothing is logged between the queries, so call
    // it right after the print under test and before the next one.
    LogRow lastLog() const
    {
        LogRow r;
        r.opName = app.scalar("select op_name from xt_log order by logid desc limit 1");
        r.content = app.scalar("select opcontent from xt_log order by logid desc limit 1");
        r.code = app.scalar("select billcode from xt_log order by logid desc limit 1");
        r.billId = app.scalar("select billid from xt_log order by logid desc limit 1").toInt();
        r.flag = app.scalar("select logflag from xt_log order by logid desc limit 1").toInt();
        return r;
    }
};

// Runs four prints in turn and compares the counters before and after each, so a case needs no
// knowledge of what earlier ones left in the database. The checks after the loop read the run of
// the last case.
TEST_F(PrintEngine, EveryPrintOfAStoredBillIsCountedAndLoggedBeforeItIsShown)
{
    struct Case
    {
        const char *name;
        bool preview;
        int billId, styleId, countInList;
        bool exportFlag;
        int previews, prints;
        QString content, code;
        int flag;
        bool listCounted;
    };
    // Order matters at the end: the stock-in bill must stay last, because the dataset checks below
    // the loop expect its RK0001 and its two lines. That case also shows that an export puts up no
    // preview and no print, yet still raises the stored count and writes a log row with its own
    // wording.
    const Case cases[] = {
        {"preview closed without printing", true, 901, 1, 1, false, 1, 0, "【打印】单据【标准送货单】", "SH0001", 0, true},
        {"direct print", false, 902, 1, 1, false, 0, 1, "【打印】单据【标准送货单】", "SH0002", 0, true},
        {"not counted in the list", true, 903, 1, 0, false, 1, 0, "【打印】单据【标准送货单】", "SH0003", 0, false},
        {"stock-in bill exported", true, 801, 4, 1, true, 0, 0, "【导出打印图片】单据【标准入库单】", "RK0001", 1, false},
    };
    PrintRun run; // what the last case's print left
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's lists collect across prints; without clearing them the second case would
        // still see the first one's preview.
        previews.clear();
        prints.clear();
        PrintPreview = c.preview;
        // The expected log flag doubles as the kind of bill: 0 reads the count from ss_sale, 1
        // from pp_purchase. The list count is compared for delivery notes alone.
        const bool sale = c.flag == 0;
        const int before = sale ? dbPrintQty("ss_sale", "saleid", c.billId) : dbPrintQty("pp_purchase", "purchaseid", c.billId);
        const int logsBefore = logCount();
        const int listBefore = sale ? listPrintQty(c.billId) : 0;
        EXPECT_EQ(PrintBill(0, c.billId, "", &list, c.countInList, c.styleId, c.exportFlag, {}, &run), "");
        EXPECT_EQ(int(previews.size()), c.previews);
        EXPECT_EQ(int(prints.size()), c.prints);
        EXPECT_EQ(sale ? dbPrintQty("ss_sale", "saleid", c.billId) : dbPrintQty("pp_purchase", "purchaseid", c.billId),
                  before + 1);
        EXPECT_EQ(logCount(), logsBefore + 1);
        const LogRow log = lastLog();
        EXPECT_EQ(log.opName, "张会计");
        EXPECT_EQ(log.content, c.content);
        EXPECT_EQ(log.code, c.code);
        EXPECT_EQ(log.billId, c.billId);
        EXPECT_EQ(log.flag, c.flag);
        if (sale) {
            // Note 903 is printed with countInList 0: its count in the database rises by one while
            // the list keeps its number.
            EXPECT_EQ(listPrintQty(c.billId), listBefore + (c.listCounted ? 1 : 0));
        }
        // The shown report carries the bill and the title of the style.
        const std::vector<Shown> &shown = c.previews ? previews : prints;
        // The export shows nothing, so there is no page to look at and this block is skipped for
        // it.
        if (!shown.empty()) {
            ASSERT_GE(shown[0].pages, 1);
            EXPECT_TRUE(shown[0].pageTexts[0].contains(c.code));
            EXPECT_TRUE(shown[0].pageTexts[0].contains("澄枫混凝土有限公司送货单"));
        }
    }
    EXPECT_TRUE(messages.empty());
    // Both sale datasets hold the note's one row; the stock-in lines come by line key.
    EXPECT_EQ(run.FDM_PrintData1.value(0, "单据编号").toString(), "RK0001");
    // The stock-in bill has two lines, so Data2 has two rows beside the single header row of
    // Data1.
    ASSERT_EQ(run.FDM_PrintData2.rowCount(), 2);
    EXPECT_EQ(run.FDM_PrintData2.value(0, "名称").toString(), "水泥");
    EXPECT_EQ(run.FDM_PrintData2.value(0, "千").toString(), "8");
}

// Goes through a statement, an export, a style preview, the designer and an unknown style type.
// The log count is taken once at the start and compared at the very end, so a log row written by
// any of these steps fails there.
TEST_F(PrintEngine, StatementsAndStylePreviewsAreNeverCounted)
{
    PrintPreview = false; // a statement opens in the preview all the same
    const int logsBefore = logCount();
    PrintRun statement;
    // The condition starts at 2024-05-15, which leaves out SH0001 of the 14th. SH0002 and SH0003
    // remain: one project gives one row in Data1, two notes give two rows in Data2.
    EXPECT_EQ(PrintBill(0, 0, "b.billdate>='2024-05-15'", nullptr, 0, 2, false, {}, &statement), "");
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0].pageTexts.join("").contains("SH0002"));
    EXPECT_FALSE(previews[0].pageTexts.join("").contains("SH0001"));
    EXPECT_EQ(statement.FDM_PrintData1.rowCount(), 1);
    EXPECT_EQ(statement.FDM_PrintData2.rowCount(), 2);

    // The material-out statement with the export flag: filled, not shown.
    app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,qty,price,amt)values(1,902,'CL0001','水泥',3.8,420,1596)");
    PrintRun exported;
    EXPECT_EQ(PrintBill(0, 0, "b.saleid=902", nullptr, 0, 3, true, {}, &exported), "");
    // Still the one preview of the statement above: with the export flag the data is left in the
    // run for the caller, and no window is asked for.
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_EQ(exported.FDM_PrintData2.value(0, "名称").toString(), "水泥");
    EXPECT_EQ(exported.FDM_PrintData2.value(0, "d_单价").toDouble(), 420);

    // Style preview with no bill: empty datasets that still carry the field captions.
    PrintOutput out = printOutput();
    // Filled by the preview hook below. Rows and fields are checked inside the hook, while the
    // report is at hand; afterwards the pointers serve just to prove that the hook ran and found
    // both datasets.
    const db::MemTable *previewed[2] = {};
    out.preview = [&](report::Report &r, const QString &title) {
        previews.push_back({title, int(r.pages().size()), {}});
        previewed[0] = r.dataset("Data1");
        previewed[1] = r.dataset("Data2");
        EXPECT_EQ(previewed[1]->rowCount(), 0);
        EXPECT_TRUE(previewed[1]->hasField("d_分"));
        EXPECT_TRUE(previewed[0]->hasField("厂商名称"));
    };
    // The hook replaces the fixture's own preview, so it has to add to previews itself for the
    // count of 2 to hold. The fixture's output is put back afterwards, since the later steps rely
    // on it to record what they open.
    SetPrintOutput(out);
    PreviewPrintStyle(5);
    EXPECT_EQ(previews.size(), 2u);
    ASSERT_TRUE(previewed[0] && previewed[1]);
    SetPrintOutput(printOutput());

    // Designing opens the designer on the style's template and counts nothing.
    EXPECT_EQ(PrintBill(1, 0, "b.saleid=0", nullptr, 0, 1, false), "");
    ASSERT_EQ(designed.size(), 1u);
    EXPECT_EQ(designed[0], app.file("Print/Sample_Sale.rpt"));
    EXPECT_EQ(previews.size(), 2u);

    // A style type outside 0 to 4 loads nothing and is never counted.
    app.exec("insert into pr_printcfg(printcfgid,flag,stylename,PrintFile,curno)values(77,7,'其他','Sample_Sale.rpt',1)");
    // The call asks for everything that normally counts, a stored note, the list and countInList
    // 1. It still returns an empty message, and both counts of note 901 stay at 0.
    EXPECT_EQ(PrintBill(0, 901, "", &list, 1, 77, false), "");
    EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 901), 0);
    EXPECT_EQ(listPrintQty(901), 0);
    EXPECT_EQ(logCount(), logsBefore);
    EXPECT_TRUE(messages.empty());
}

// Tells an empty result from a failed read: the unknown column in the last case must give its own
// message, not the one for no details, or a database error would look like a month without
// business.
TEST_F(PrintEngine, AStatementOfNothingIsAnsweredInsteadOfPrintedBlank)
{
    // Notes of 2024-05 only; note 901 has no material lines.
    struct Case
    {
        const char *name;
        int styleId;
        QString condition;
        StatementPeriod period;
        QString answer;
    };
    const QString none = "当前没有对账明细！";
    const Case cases[] = {
        {"delivery statement of a month without notes", 2, "b.billdate>='2024-06-01' and b.billdate<='2024-06-30'",
         {QDate(2024, 6, 1), QDate(2024, 6, 30)}, none},
        {"material-out statement of a note without lines", 3, "b.saleid=901", {}, none},
        {"stock-in statement of a month without bills", 5, "b.billdate>='2024-06-01'", {QDate(2024, 6, 1), {}}, none},
        {"a read that fails is no empty statement", 2, "b.nosuchcolumn=1", {},
         "打印失败！\r\n原因：读取对账明细失败，详见错误日志！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The return value is the same either way; the flag decides who tells the user. Without it
        // the engine shows the answer once, with it messages stays empty and the caller has the
        // returned text.
        for (bool exportFlag : {false, true}) {
            messages.clear();
            PrintRun run;
            EXPECT_EQ(PrintBill(0, 0, c.condition, nullptr, 0, c.styleId, exportFlag, c.period, &run), c.answer);
            // Shown once by the engine; an exporting caller says it itself and gets no pages.
            EXPECT_EQ(messages, exportFlag ? std::vector<QString>{} : std::vector<QString>{c.answer});
            EXPECT_TRUE(run.frxReport1.pages().empty());
        }
    }
    EXPECT_TRUE(previews.empty());
    // The style's own preview still shows its template over empty datasets.
    messages.clear();
    PreviewPrintStyle(2);
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PrintEngine, AStatementOverSeveralProjectsIsOneStatementPerProject)
{
    // Adds a second project with one note, 904, dated the 16th, so the condition from 2024-05-15
    // covers notes 902 and 903 of the first project and 904 of the second. The material lines give
    // both projects something to list in style 3.
    app.exec("insert into aa_company(companyid,name,changerate)values(9002,'阳光花园',100)");
    insertNote(904, "SH0004", "2024-05-16", "川A12345", 9, 415);
    app.exec("update ss_sale set companyid=9002,kh_name='阳光花园' where saleid=904");
    app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,qty,price,amt)values"
             "(1,902,'CL0001','水泥',3.8,420,1596),(2,904,'CL0002','碎石',5,95,475)");
    // Delivery statement and material-out statement: no page lists another project's notes.
    for (int styleId : {2, 3}) {
        SCOPED_TRACE(styleId);
        previews.clear();
        EXPECT_EQ(PrintBill(0, 0, "b.billdate>='2024-05-15'", nullptr, 0, styleId, false), "");
        ASSERT_EQ(previews.size(), 1u);
        bool sawFirst = false, sawSecond = false;
        for (const QString &page : previews[0].pageTexts) {
            const bool first = page.contains("城南花园"), second = page.contains("阳光花园");
            // Being unequal means that exactly one of the two names is on the page: a page with
            // both projects fails, and so does a page with neither.
            EXPECT_NE(first, second) << page.toStdString();
            // The codes are compared as equalities, so each page of a project must carry its code,
            // not merely be free of the other's. This holds while a project's statement fits on
            // one page; more notes in the data could push SH0002 off a second page.
            if (styleId == 2) {
                EXPECT_EQ(page.contains("SH0004"), second) << page.toStdString();
                EXPECT_EQ(page.contains("SH0002"), first) << page.toStdString();
            }
            sawFirst |= first;
            sawSecond |= second;
        }
        EXPECT_TRUE(sawFirst && sawSecond);
    }
    // A renamed project: the notes' own names head their statements.
    app.exec("update ss_sale set kh_name='阳光花园二期' where saleid=903");
    previews.clear();
    EXPECT_EQ(PrintBill(0, 0, "b.companyid=9001", nullptr, 0, 2, false), "");
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].pageTexts.size(), 2);
    for (const QString &page : previews[0].pageTexts)
        EXPECT_NE(page.contains("SH0003"), page.contains("SH0001")) << page.toStdString();
    // The name goes back first, or the next statement would still split in two.
    app.exec("update ss_sale set kh_name='城南花园' where saleid=903");
    // One project: one statement, as before.
    previews.clear();
    EXPECT_EQ(PrintBill(0, 0, "b.companyid=9001", nullptr, 0, 2, false), "");
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_FALSE(previews[0].pageTexts.join("").contains("阳光花园"));
    EXPECT_TRUE(messages.empty());
}

// Each failing print is tried twice, first as a normal call and then with the export flag. The
// text must come back from the call and be shown exactly once in the first try, and not be shown
// in the second.
TEST_F(PrintEngine, APrintThatCannotHappenIsReportedAndNotCounted)
{
    app.exec("insert into pr_printcfg(printcfgid,flag,stylename,PrintFile,curno)values(70,0,'丢失模板','ss_sale9.rpt',9)");
    struct Case
    {
        const char *name;
        int design, billId, styleId;
        bool directPrint;
        QString message;
    };
    const Case cases[] = {
        {"style deleted", 0, 901, 999, false, "打印失败！\r\n原因：找不到打印样式！"},
        {"style deleted, designer", 1, 0, 999, false, "打印失败！\r\n原因：找不到打印样式！"},
        {"template missing", 0, 901, 70, false, "打印失败！\r\n原因：打印模板文件不存在：" + app.file("Print/ss_sale9.rpt")},
        {"template missing, statement", 0, 0, 70, false, "打印失败！\r\n原因：打印模板文件不存在：" + app.file("Print/ss_sale9.rpt")},
        {"bill deleted", 0, 950, 1, false, "打印失败！\r\n原因：找不到该单据，可能已被删除！"},
        {"no printer", 0, 901, 1, true, "没有打印机"},
    };
    // Set for all cases, though only the direct print is expected to meet it: the previewing cases
    // must still fail for their own reasons, not for the printer.
    printerMessage = "没有打印机";
    const int logsBefore = logCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        PrintPreview = !c.directPrint;
        EXPECT_EQ(PrintBill(c.design, c.billId, "", &list, 1, c.styleId, false), c.message);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        // With the export flag the caller reports it.
        messages.clear();
        // An export needs no printer, so the last case succeeds here and returns an empty text,
        // while the others fail again. That is what directPrint stands for in this comparison, and
        // why one log row and one list count for 901 are expected at the end.
        EXPECT_EQ(PrintBill(c.design, c.billId, "", &list, 1, c.styleId, true).isEmpty(), c.directPrint);
        EXPECT_TRUE(messages.empty());
    }
    EXPECT_TRUE(previews.empty());
    EXPECT_TRUE(prints.empty());
    EXPECT_TRUE(designed.empty());
    EXPECT_EQ(logCount(), logsBefore + 1); // only the export of the last case
    EXPECT_EQ(listPrintQty(901), 1);
}

// The bills are handed over as 901, 902, 903 and come out in reverse.
TEST_F(PrintEngine, MergedPrintStartsWithTheLastSelectedBillInOneTransaction)
{
    const int logsBefore = logCount();
    PrintRun run;
    EXPECT_EQ(PrepareSelectedBills(run, {901, 902, 903}, &list, 1, false), "");
    const report::PreparedPages &pages = run.frxReport1.pages();
    QStringList order;
    // A code is noted only when it differs from the one before, so a bill of several pages counts
    // once, while a bill whose pages were split by another would appear twice and fail the
    // comparison.
    for (const report::PreparedPage &p : pages)
        for (const char *code : {"SH0001", "SH0002", "SH0003"})
            if (printfx::pageText(p).contains(code) && (order.isEmpty() || order.last() != code))
                order << code;
    EXPECT_EQ(order, QStringList({"SH0003", "SH0002", "SH0001"}));
    EXPECT_EQ(logCount(), logsBefore + 3);
    // The newest row comes first in this list, so 901 was logged last: the log follows the page
    // order 903, 902, 901.
    EXPECT_EQ(app.scalar("select group_concat(billid) from (select billid from xt_log order by logid desc limit 3)"),
              "901,902,903");
    for (int id : {901, 902, 903}) {
        EXPECT_EQ(dbPrintQty("ss_sale", "saleid", id), 1);
        EXPECT_EQ(listPrintQty(id), 1);
    }

    // One bill that fails takes back the whole run: nothing counted, nothing to print.
    PrintRun failed;
    // Taken from the end, 903 comes before the bill that does not exist. Its counts are therefore
    // the telling ones: they must still be 1 from the first run, not 2.
    EXPECT_EQ(PrepareSelectedBills(failed, {901, 950, 903}, &list, 1, false), "打印失败！\r\n原因：找不到该单据，可能已被删除！");
    EXPECT_TRUE(failed.frxReport1.pages().isEmpty());
    EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 903), 1);
    EXPECT_EQ(listPrintQty(903), 1);
    EXPECT_EQ(logCount(), logsBefore + 3);
}

// The merged print works in the background and reports through the callback, so results may be
// read only after finished is set. The callback also has to come when the print is refused, or the
// last wait would time out.
TEST_F(PrintEngine, MergedPrintOfTheListPreviewsOrPrintsOnceAfterTheWorker)
{
    QWidget window;
    window.show();
    for (bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "print");
        previews.clear();
        prints.clear();
        PrintPreview = preview;
        bool finished = false;
        PrintSelectedBillsMerged(&window, {902, 903}, &list, 1, [&] { finished = true; });
        ASSERT_TRUE(waitFor([&] { return finished; }));
        const std::vector<Shown> &shown = preview ? previews : prints;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].pageTexts.first().contains("SH0003"));
        EXPECT_TRUE(shown[0].pageTexts.last().contains("SH0002"));
        // The window must be usable again by the time the callback has run.
        EXPECT_TRUE(window.isEnabled());
    }
    // Note 903 was printed in both rounds, once as a preview and once directly, and each round
    // counts.
    EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 903), 2);
    EXPECT_TRUE(messages.empty());

    // Without a printer the merged print is refused before anything is counted.
    printerMessage = "没有打印机";
    // PrintPreview is still false from the second round, so this print goes to a printer and meets
    // the message set above.
    bool finished = false;
    PrintSelectedBillsMerged(&window, {901}, &list, 1, [&] { finished = true; });
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 901), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "没有打印机");
}

// Checks that a sorted grid still leads to the right bills: a checked row is a position in the
// view, and the bill key must come from the record shown there.
TEST_F(PrintEngine, TheGridsSelectionGivesViewRowsAndBillKeys)
{
    ui::DataGrid grid;
    grid.setShowUnlistedFields(true);
    grid.setTable(&list);
    grid.sortBy("saleid", Qt::DescendingOrder); // view rows 903, 902, 901
    grid.setCheckSelection(true);
    grid.setRowChecked(0, true);
    grid.setRowChecked(2, true);
    // View rows 0 and 2 are checked, which are 903 and 901 in the descending order; 902 between
    // them is left out.
    const QVector<SelectedBill> bills = SelectedBills(grid);
    ASSERT_EQ(bills.size(), 2);
    EXPECT_EQ(bills[0].viewRow, 0);
    EXPECT_EQ(bills[0].billId, 903);
    EXPECT_EQ(bills[1].viewRow, 2);
    EXPECT_EQ(bills[1].billId, 901);

    PrintRun run;
    EXPECT_EQ(PrepareSelectedBills(run, grid, 1, false), "");
    const report::PreparedPages &pages = run.frxReport1.pages();
    ASSERT_GE(pages.size(), 2);
    // The merged print starts with the last selected row, here view row 2, so 901 comes first and
    // 903 last.
    EXPECT_TRUE(printfx::pageText(pages.first()).contains("SH0001"));
    EXPECT_TRUE(printfx::pageText(pages.last()).contains("SH0003"));
    EXPECT_EQ(listPrintQty(901), 1);
    EXPECT_EQ(listPrintQty(902), 0);
}
