// 送货查询 right after an action on one note: every shown figure of its project (the running
// volume and loads of the later notes, the project's totals) is read again at once, the
// operator keeps his place, ticks and sort, and the footer counts the valid notes only.
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "bill_query_test.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "delivery/SS_SaleQuery1.h"
#include "platform/format/delphi_format.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/message_box.h"
#include "test_env.h"
#include "wait_for.h"

namespace {

// Opens the list on forty notes, runs commands on it and compares the shown figures with sums
// worked out in plain SQL over the same database. The expected values are therefore not literals
// but follow the data as it stands after each action. The helpers translate between note ids,
// table rows and view rows, which differ as soon as the grid is sorted.
class SaleQueryAfterActions : public ::testing::Test
{
protected:
    TestAppDir app;
    std::vector<QString> messages;
    QString savedRole_;
    int savedPageSize_ = 30;
    std::unique_ptr<TFrm_SS_SaleQuery1> w;
    int loads = 0;

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedRole_ = CurUserRole;
        savedPageSize_ = PageSize;
        // Smaller than the forty notes on purpose: notes 1 to 10 are off the page but still count
        // in the running figures of those shown.
        PageSize = 30;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            messages.push_back(text);
            return true;
        });
        app.exec("insert into aa_company(companyid,name,t_g_qty,t_c_qty) values(1,'城南花园',0,0),"
                 "(2,'滨江大厦',0,0)");
        // 40 notes, two projects taking turns unevenly, every tenth without a project, note 12
        // voided; volumes with decimals.
        for (int i = 1; i <= 40; ++i) {
            // The test for ten comes first, so note 30 has no project although it divides by
            // three. Note 9 goes to project 2 and note 7 to project 1.
            const QVariant project = i % 10 == 0 ? QVariant() : QVariant(i % 3 == 0 ? 2 : 1);
            // Volume is i % 7 + 5.5 and amount 300 times that: note 16 gets 2 + 5.5 = 7.5 and
            // 2250. The code is padded to four digits, so sorting it as text gives the same order
            // as the ids.
            app.exec(QString("insert into ss_sale(saleid,billcode,billdate,billstate,companyid,kh_name,c_g_qty,"
                             "totalqty,price,totalamt) values(%1,'SH-%2','2026-05-01',%3,%4,'工程',%5,%5,300,%6)")
                         .arg(i)
                         .arg(i, 4, 10, QChar('0'))
                         .arg(i == 12 ? 2 : 0)
                         .arg(project.isNull() ? QString("null") : project.toString())
                         .arg(i % 7 + 5.5)
                         .arg((i % 7 + 5.5) * 300));
        }
        // The projects' kept totals as the save engine keeps them.
        app.exec("update aa_company set t_g_qty=(select ifnull(sum(c_g_qty),0) from ss_sale s where "
                 "s.companyid=aa_company.companyid and billstate=0),t_c_qty=(select count(1) from ss_sale s where "
                 "s.companyid=aa_company.companyid and billstate=0)");
        // Created after the notes and totals are in place, so its first load already sees them.
        w = std::make_unique<TFrm_SS_SaleQuery1>();
        // A fixed height lower than thirty rows need, so that there is something to scroll; the
        // first test asserts that.
        w->resize(1366, 700);
        QObject::connect(w.get(), &BillQueryList::pageLoaded, [this] { ++loads; });
        ASSERT_TRUE(ShowAllBills(*w));
        ASSERT_EQ(w->FDM_Master1.rowCount(), 30); // notes 40 down to 11
    }
    // The window is destroyed first, while the data module, the edit hook and the message handler
    // are still there for it.
    void TearDown() override
    {
        w.reset();
        SaleEditDialogHook = nullptr;
        ui::setMessageBoxHandler({});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole_;
        PageSize = savedPageSize_;
    }

    // Takes the count before the action, so a signal sent during the action itself also ends the
    // wait.
    void act(const std::function<void()> &action)
    {
        const int before = loads;
        action();
        ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
    }
    // Gives the row in the table, not in the sorted view, and -1 if the note is not on the page.
    int rowOf(int id) const { return w->FDM_Master1.locate("saleid", id); }
    void focus(int id)
    {
        ui::DataGrid *g = w->cxGrid1;
        g->view()->setCurrentIndex(g->view()->model()->index(g->viewRow(rowOf(id)), 1));
    }
    // Returns 0 when no row is current, an id that none of the notes has.
    int focusedId() const
    {
        const int r = w->cxGrid1->currentTableRow();
        return r < 0 ? 0 : w->FDM_Master1.value(r, "saleid").toInt();
    }
    // Sorted by id, so the comparison does not depend on the order in which the grid reports its
    // ticks.
    QVector<int> tickedIds() const
    {
        QVector<int> out;
        for (int r : w->cxGrid1->checkedTableRows())
            out << w->FDM_Master1.value(r, "saleid").toInt();
        std::sort(out.begin(), out.end());
        return out;
    }

    // Every shown row against the plain correlated sums and the project's kept totals.
    void expectFiguresRight(const char *after)
    {
        // Puts the name of the action into each failure message, since the same checks run after
        // several actions.
        SCOPED_TRACE(after);
        const db::MemTable &t = w->FDM_Master1;
        for (int r = 0; r < t.rowCount(); ++r) {
            const QString id = t.value(r, "saleid").toString();
            // For a note without a project the comparison with a null companyid matches nothing,
            // so the sum is null and arrives as an empty text, while the count below gives 0.
            const QString volume = app.scalar("select (select sum(c_g_qty) from ss_sale x where x.billstate=0 and "
                                              "x.companyid=b.companyid and x.saleid<=b.saleid) from ss_sale b where "
                                              "saleid=" + id);
            const QString trips = app.scalar("select (select count(1) from ss_sale x where x.billstate=0 and "
                                             "x.companyid=b.companyid and x.saleid<=b.saleid) from ss_sale b where "
                                             "saleid=" + id);
            // The expected total is the one kept in aa_company, not a new sum over the notes. A
            // note without a project has no matching row, gives an empty text and is left out
            // below.
            const QString total = app.scalar("select ifnull(a.t_g_qty,'') from ss_sale b left join aa_company a on "
                                             "a.companyid=b.companyid where saleid=" + id);
            const QVariant shown = t.value(r, "by_t_b_g_qty");
            if (volume.isEmpty()) {
                // Without a project there is no running volume, and the grid may hold either null
                // or 0 for it.
                EXPECT_TRUE(shown.isNull() || shown.toDouble() == 0) << "note " << id.toStdString();
            } else {
                EXPECT_NEAR(shown.toDouble(), volume.toDouble(), 1e-9) << "note " << id.toStdString();
            }
            EXPECT_EQ(t.value(r, "by_t_b_c_qty").toInt(), trips.toInt()) << "note " << id.toStdString();
            if (!total.isEmpty()) {
                EXPECT_NEAR(t.value(r, "by_t_g_qty").toDouble(), total.toDouble(), 1e-9) << "note " << id.toStdString();
            }
        }
    }
    // A total as the footer of `field` shows it: rounded to its pattern's decimals.
    double footerShown(const char *field, double total) const
    {
        // The rounding comes from the column's own footer format, so a changed pattern needs no
        // change here. A field without a column returns the total unrounded.
        for (const ui::GridColumn &c : w->cxGrid1->columns())
            if (c.field.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                shownNumber(c.footerFormat, total, &total);
        return total;
    }
    // The footer against the valid notes among the rows shown.
    void expectFooterOfValidRows(const char *after)
    {
        SCOPED_TRACE(after);
        double volume = 0, amount = 0;
        const db::MemTable &t = w->FDM_Master1;
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.value(r, "billstate").toInt() != 2) {
                volume += t.value(r, "c_g_qty").toDouble();
                amount += t.value(r, "totalamt").toDouble();
            }
        EXPECT_NEAR(w->cxGrid1->footerValue("c_g_qty").toDouble(), footerShown("c_g_qty", volume), 1e-9);
        EXPECT_NEAR(w->cxGrid1->footerValue("totalamt").toDouble(), footerShown("totalamt", amount), 1e-6);
    }
};

TEST_F(SaleQueryAfterActions, EveryFigureOfTheProjectIsRightAfterEachActionAndThePlaceIsKept)
{
    expectFiguresRight("the load");
    ui::DataGrid *g = w->cxGrid1;
    // The opposite of the newest-first load order, so a lost sort would show at once: note 40 on
    // top in place of note 11.
    g->sortBy("billcode", Qt::AscendingOrder);
    QScrollBar *bar = g->view()->verticalScrollBar();
    // Without a range to scroll, the checks of the bar's position would pass whatever happened.
    ASSERT_GT(bar->maximum(), 0);
    // Halfway, so that a jump to the top or to the bottom is noticed.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    focus(33);
    // 作废 of two ticked earlier notes, one of each project.
    g->setRowChecked(g->viewRow(rowOf(14)), true);
    // Note 14 belongs to project 1 and note 15 to project 2, so the running figures of later notes
    // change in both projects.
    g->setRowChecked(g->viewRow(rowOf(15)), true);
    act([&] { w->N1Click(); });
    ASSERT_EQ(app.scalar("select group_concat(billstate) from ss_sale where saleid in (14,15)"), "2,2");
    expectFiguresRight("作废");
    expectFooterOfValidRows("作废");
    EXPECT_EQ(focusedId(), 33);
    EXPECT_EQ(tickedIds(), (QVector<int>{14, 15}));
    EXPECT_EQ(g->sortField(), "billcode");
    // Note 11 is the oldest on the page, so the rows are still in ascending order.
    EXPECT_EQ(g->value(0, "saleid").toInt(), 11);
    EXPECT_EQ(bar->value(), scrolled);

    // Works on the ticks left from the step before, which is also why they must survive an action.
    act([&] { w->N2Click(); });
    expectFiguresRight("反作废");
    expectFooterOfValidRows("反作废");
    EXPECT_EQ(focusedId(), 33);
    EXPECT_EQ(tickedIds(), (QVector<int>{14, 15}));

    // 修改单据 of an earlier note: more volume; then another moved to the other project.
    g->setAllChecked(false);
    // Stands in for the edit dialog. Note 16 gains 2, from 7.5 to 9.5, which raises the later
    // notes of project 1; any other note moves to project 2.
    SaleEditDialogHook = [&](QWidget *, int id) {
        app.exec(id == 16 ? QString("update ss_sale set c_g_qty=c_g_qty+2 where saleid=16")
                          : QString("update ss_sale set companyid=2 where saleid=%1").arg(id));
        return true;
    };
    focus(16);
    act([&] { w->N8Click(); });
    expectFiguresRight("修改单据: volume");
    // Note 17 leaves project 1, so its later notes lose the volume while those of project 2 gain
    // it.
    focus(17);
    act([&] { w->N8Click(); });
    expectFiguresRight("修改单据: project");
    EXPECT_EQ(focusedId(), 17);
    EXPECT_EQ(g->sortField(), "billcode");
    EXPECT_EQ(bar->value(), scrolled);

    // 删除 of an earlier note.
    focus(19);
    act([&] { w->SpBtDeleteClick(); });
    // Checked first, because expectFiguresRight goes through the rows shown and would not notice a
    // note that should be gone.
    ASSERT_EQ(rowOf(19), -1);
    expectFiguresRight("删除");
    expectFooterOfValidRows("删除");
    EXPECT_EQ(g->sortField(), "billcode");
}

TEST_F(SaleQueryAfterActions, TheFooterCountsTheValidNotesOfWhatItCovers)
{
    // A page holding a voided note (12); two more of its notes voided.
    expectFooterOfValidRows("the first page");
    w->cxGrid1->setRowChecked(w->cxGrid1->viewRow(rowOf(20)), true);
    // Note 20 has no project and note 21 belongs to project 2; the footer must drop both alike.
    w->cxGrid1->setRowChecked(w->cxGrid1->viewRow(rowOf(21)), true);
    act([&] { w->N1Click(); });
    expectFooterOfValidRows("作废 on the page");
    // A second way to the same sum, straight from the database: the page holds the notes from 11
    // up, so the condition on the id matches it.
    EXPECT_NEAR(w->cxGrid1->footerValue("c_g_qty").toDouble(),
                footerShown("c_g_qty", app.scalar("select sum(c_g_qty) from ss_sale where saleid>=11 and billstate=0").toDouble()),
                1e-9);
    EXPECT_EQ(w->cxGrid1->footerText("billstate"), "合计");

    // The whole search (全部 of the pager): the valid notes of every page.
    act([&] { w->SpBtAll->click(); });
    ASSERT_EQ(w->FDM_Master1.rowCount(), 40);
    // Notes 12, 20 and 21 are voided by now, so 37 of the 40 rows shown are summed.
    EXPECT_NEAR(w->cxGrid1->footerValue("c_g_qty").toDouble(),
                footerShown("c_g_qty", app.scalar("select sum(c_g_qty) from ss_sale where billstate=0").toDouble()), 1e-9);
    EXPECT_NEAR(w->cxGrid1->footerValue("totalamt").toDouble(),
                footerShown("totalamt", app.scalar("select sum(totalamt) from ss_sale where billstate=0").toDouble()), 1e-6);
}

} // namespace
