// Two windows printing at the same time: the delivery-note query list's merged print (or its
// merged print-image export) runs on its worker while the delivery statistics prints a
// statement. Each comes out page for page as it does alone.
#include <QImage>
#include <QSemaphore>
#include <QTreeWidget>
#include <atomic>
#include <memory>

#include "delivery/SS_SaleQuery1.h"
#include "platform/report/report_output.h"
#include "platform/ui/grid/data_grid.h"
#include "print_fixture.h"
#include "printing/RE_SS_Sale1.h"
#include "printing/print_image_export.h"
#include "printing/sale_stat.h"

namespace {

// What came out: a title (previews) and each page drawn, with its texts to say what differs.
struct Drawn
{
    QString title;
    QVector<QImage> pages;
    QStringList texts;
};

Drawn drawn(const QString &title, const report::PreparedPages &pages)
{
    Drawn d{title, {}, {}};
    for (const report::PreparedPage &p : pages) {
        d.pages << report::renderPage(p, 96);
        d.texts << printfx::pageText(p);
    }
    return d;
}

void expectSame(const Drawn &got, const Drawn &alone, const char *what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(got.title.toStdString(), alone.title.toStdString());
    ASSERT_EQ(got.pages.size(), alone.pages.size());
    for (int i = 0; i < alone.pages.size(); ++i)
        EXPECT_TRUE(got.pages[i] == alone.pages[i])
            << "page " << i + 1 << "\n"
            << got.texts.value(i).toStdString() << "\ninstead of\n"
            << alone.texts.value(i).toStdString();
}

// Holds a merged preparation's worker after its first bill is laid out, until released; releases
// it on the way out whatever happened.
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

// What the query list runs on its worker.
enum class ListWork { MergedPrint, MergedImageExport };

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
        savedExport_ = {ExportStyleId, ExportImageType};
        savedDir_ = ExportImageDir;
        CurUserRole = QStringLiteral("管理员权限");
        PrintFixed = true;
        PrintPreview = true;
        ExportStyleId = 1;
        ExportImageType = 2; // PNG: the pages stacked in one image
        SetPrintOutput(recording());
    }
    void TearDown() override
    {
        CurUserRole = savedRole_;
        SaleReportMode = savedMode_;
        ExportStyleId = savedExport_[0];
        ExportImageType = savedExport_[1];
        ExportImageDir = savedDir_;
        PrintTest::TearDown();
    }
    // Previews drawn into `shown`.
    PrintOutput recording()
    {
        PrintOutput out = printOutput();
        out.preview = [this](report::Report &r, const QString &title) {
            shown.push_back(drawn(title, r.pages())); // the preview keeps its own copy of the pages
            if (auto inside = std::exchange(duringPreview, {}))
                inside();
        };
        return out;
    }

    // 送货查询 with its three notes ticked running `work`, while 送货明细统计 prints the
    // project's statement of May; alone, and at once in two orders.
    void printFromTwoWindows(ListWork work)
    {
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
        SaleReportMode = StatSaleDetail;
        auto stat = std::make_unique<TFrm_RE_SS_Sale1>();
        stat->setAttribute(Qt::WA_DeleteOnClose, false);
        int statLoads = 0;
        QObject::connect(stat.get(), &TFrm_RE_SS_Sale1::statLoaded, [&] { ++statLoads; });
        stat->show();
        ASSERT_TRUE(waitFor([&] { return statLoads == 1 && stat->isEnabled(); }));
        stat->StatWhere = "b.companyid=9001";
        stat->StatPeriod = {QDate(2024, 5, 1), QDate(2024, 5, 31)};

        // The list's work, and what it gave once done (a preview, or the one exported image).
        int runs = 0;
        bool exported = false;
        auto start = [&] {
            ++runs;
            if (work == ListWork::MergedPrint) {
                query.PrintSelectedSales(1);
                return;
            }
            ExportImageDir = app.file(QString("导出%1/").arg(runs));
            exported = false;
            PrintImageExportJob job;
            job.bills = SelectedBills(*query.cxGrid1);
            job.dataSet = &query.FDM_Master1;
            ExportPrintImages(&query, job, [&] { exported = true; });
        };
        auto done = [&](size_t statements) {
            return waitFor([&] {
                return query.isEnabled()
                       && (work == ListWork::MergedPrint ? shown.size() == statements + 1 : exported);
            });
        };
        auto listOutput = [&](size_t at) -> Drawn {
            if (work == ListWork::MergedPrint)
                return shown.at(at);
            const QStringList files = QDir(ExportImageDir).entryList(QDir::Files);
            if (files.size() != 1)
                return {};
            return {QString(), {QImage(ExportImageDir + files[0]).convertToFormat(QImage::Format_RGB32)}, files};
        };
        auto statement = [&] { stat->PrintSaleStatement(2); };

        // Each alone.
        start();
        ASSERT_TRUE(done(0));
        const Drawn listAlone = listOutput(0);
        ASSERT_EQ(listAlone.pages.size(), work == ListWork::MergedPrint ? 3 : 1);
        statement();
        ASSERT_EQ(shown.size(), work == ListWork::MergedPrint ? 2u : 1u);
        const Drawn statementAlone = shown.back();
        ASSERT_GE(statementAlone.pages.size(), 1);

        // At once: the list's worker holds after its first note while the statement is printed
        // whole, or runs on to its end while the statement's preview is open.
        for (bool finishInsidePreview : {false, true}) {
            SCOPED_TRACE(finishInsidePreview ? "the list's work ends under the statement's preview"
                                             : "statement printed while the list's work is held");
            shown.clear();
            WorkerHold hold(recording());
            start();
            ASSERT_TRUE(hold.waitUntilHeld());
            if (finishInsidePreview)
                duringPreview = [&] {
                    hold.release();
                    ASSERT_TRUE(done(1));
                };
            statement();
            hold.release();
            ASSERT_TRUE(done(1));
            // The statement was shown first either way.
            expectSame(shown.at(0), statementAlone, "statement");
            expectSame(listOutput(1), listAlone, "the list's work");
        }
        for (const QString &m : messages) // only the export says where its file went
            EXPECT_TRUE(work == ListWork::MergedImageExport && m.startsWith("导出成功！")) << m.toStdString();
    }

private:
    QString savedRole_;
    int savedMode_ = 0;
    std::array<int, 2> savedExport_{};
    QString savedDir_;
};

} // namespace

TEST_F(PrintsAtOnce, AMergedPrintAndAStatementOfTwoWindowsEachPrintAsAlone)
{
    printFromTwoWindows(ListWork::MergedPrint);
}

TEST_F(PrintsAtOnce, AMergedImageExportAndAStatementOfTwoWindowsEachComeOutAsAlone)
{
    printFromTwoWindows(ListWork::MergedImageExport);
}
