// Two windows printing at the same time: the merged print of the delivery-note query list runs
// on its worker while the delivery statistics prints a statement. Each comes out page for page
// as it does alone.
#include <QImage>
#include <QSemaphore>
#include <QTreeWidget>
#include <atomic>
#include <memory>

#include "delivery/SS_SaleQuery1.h"
#include "platform/report/report_output.h"
#include "platform/ui/grid/data_grid.h"
#include "printing/RE_SS_Sale1.h"
#include "printing/sale_stat.h"
#include "print_fixture.h"

namespace {

struct Drawn
{
    QString title;
    report::PreparedPages pages;
};

class PrintsAtOnce : public printfx::PrintTest
{
protected:
    std::vector<Drawn> shown;
    std::function<void()> duringPreview; // runs inside the next preview, as its window's loop would

    void SetUp() override
    {
        PrintTest::SetUp();
        savedRole_ = CurUserRole;
        savedMode_ = SaleReportMode;
        CurUserRole = QStringLiteral("管理员权限");
        PrintFixed = true;
        PrintPreview = true;
        SetPrintOutput(recording());
    }
    // Previews recorded in `shown`.
    PrintOutput recording()
    {
        PrintOutput out = printOutput();
        out.preview = [this](report::Report &r, const QString &title) {
            shown.push_back({title, r.pages()}); // the preview keeps its own copy of the pages
            if (auto inside = std::exchange(duringPreview, {}))
                inside();
        };
        return out;
    }
    void TearDown() override
    {
        CurUserRole = savedRole_;
        SaleReportMode = savedMode_;
        PrintTest::TearDown();
    }

    // The same pages, drawn: same size and pixels, page by page.
    static void expectSamePages(const Drawn &got, const Drawn &alone, const char *what)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(got.title.toStdString(), alone.title.toStdString());
        ASSERT_EQ(got.pages.size(), alone.pages.size());
        for (int i = 0; i < alone.pages.size(); ++i)
            EXPECT_TRUE(report::renderPage(got.pages[i], 96) == report::renderPage(alone.pages[i], 96))
                << "page " << i + 1 << "\n"
                << printfx::pageText(got.pages[i]).toStdString() << "\ninstead of\n"
                << printfx::pageText(alone.pages[i]).toStdString();
    }

private:
    QString savedRole_;
    int savedMode_ = 0;
};

// Holds a merged print's worker after its first bill is laid out, until released; releases it
// on the way out whatever happened.
class WorkerHold
{
public:
    explicit WorkerHold(PrintOutput out)
    {
        out.billLaidOut = [s = s_](int) {
            if (s->armed.exchange(false)) {
                s->held.release();
                s->go.acquire();
            }
        };
        SetPrintOutput(out);
    }
    ~WorkerHold() { release(); }
    // A failed test must not leave the worker waiting; the minute only bounds that failure.
    bool waitUntilHeld() { return s_->held.tryAcquire(1, 60000); }
    void release()
    {
        if (!s_->released.exchange(true))
            s_->go.release();
    }

private:
    struct State
    {
        std::atomic<bool> armed{true}, released{false};
        QSemaphore held, go;
    };
    std::shared_ptr<State> s_ = std::make_shared<State>(); // the hook may outlive a failed test
};

} // namespace

TEST_F(PrintsAtOnce, AMergedPrintAndAStatementOfTwoWindowsEachPrintAsAlone)
{
    // 送货查询 with its three notes ticked.
    TFrm_SS_SaleQuery1 query;
    int loads = 0;
    QObject::connect(&query, &TFrm_SS_SaleQuery1::pageLoaded, [&] { ++loads; });
    query.show();
    ASSERT_TRUE(waitFor([&] { return loads == 1; }));
    query.TreeView1->setCurrentItem(query.TreeView1->topLevelItem(0)); // 全部
    query.TreeView1Click();
    ASSERT_TRUE(waitFor([&] { return loads == 2 && query.isEnabled(); }));
    ASSERT_EQ(query.FDM_Master1.rowCount(), 3);
    query.cxGrid1->setAllChecked(true);
    // 送货明细统计 over the project's notes of May.
    SaleReportMode = StatSaleDetail;
    auto stat = std::make_unique<TFrm_RE_SS_Sale1>();
    stat->setAttribute(Qt::WA_DeleteOnClose, false);
    int statLoads = 0;
    QObject::connect(stat.get(), &TFrm_RE_SS_Sale1::statLoaded, [&] { ++statLoads; });
    stat->show();
    ASSERT_TRUE(waitFor([&] { return statLoads == 1 && stat->isEnabled(); }));
    stat->StatWhere = "b.companyid=9001";
    stat->StatPeriod = {QDate(2024, 5, 1), QDate(2024, 5, 31)};

    auto mergedPrint = [&] { query.PrintSelectedSales(1); };
    auto mergedDone = [&] { return query.isEnabled() && shown.size() == 2; };
    auto statement = [&] { stat->PrintSaleStatement(2); };

    // Each alone.
    mergedPrint();
    ASSERT_TRUE(waitFor([&] { return query.isEnabled() && shown.size() == 1; }));
    statement();
    ASSERT_EQ(shown.size(), 2u);
    const Drawn mergedAlone = shown[0], statementAlone = shown[1];
    ASSERT_GE(mergedAlone.pages.size(), 3);
    ASSERT_GE(statementAlone.pages.size(), 1);

    // At once: the merged print's worker holds after its first note while the statement is
    // printed whole, or runs on to its end while the statement's preview is open.
    for (bool finishInsidePreview : {false, true}) {
        SCOPED_TRACE(finishInsidePreview ? "merged print ends under the statement's preview"
                                         : "statement printed while the merged print is held");
        shown.clear();
        WorkerHold hold(recording());
        mergedPrint();
        ASSERT_TRUE(hold.waitUntilHeld());
        if (finishInsidePreview)
            duringPreview = [&] {
                hold.release();
                ASSERT_TRUE(waitFor(mergedDone));
            };
        statement();
        hold.release();
        ASSERT_TRUE(waitFor(mergedDone));
        // The statement was shown first either way.
        expectSamePages(shown[0], statementAlone, "statement");
        expectSamePages(shown[1], mergedAlone, "merged print");
    }
    EXPECT_TRUE(messages.empty());
}
