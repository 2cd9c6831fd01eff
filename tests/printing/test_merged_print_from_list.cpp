// The merged print of a query list counts into the list it was given: each printed bill's row
// once for each time it was printed, found by key, with the window answering meanwhile whatever
// the number of notes.
#include <QVBoxLayout>
#include <QWidget>

#include "event_loop_gaps.h"
#include "platform/ui/grid/data_grid.h"
#include "print_fixture.h"

using printfx::PrintTest;

namespace {

class MergedPrintFromList : public PrintTest
{
protected:
    // Notes first..first+count-1, copies of note 902.
    void insertCopies(int first, int count)
    {
        const QString columns = app.scalar("select group_concat(name) from pragma_table_info('ss_sale') "
                                           "where name not in ('saleid','billcode')");
        const QString copied = "s." + QString(columns).replace(",", ",s.");
        app.exec(QString("with recursive k(i) as (select %1 union all select i+1 from k where i<%2) "
                         "insert into ss_sale(saleid,billcode,%3) select k.i,'SH'||k.i,%4 from k,ss_sale s "
                         "where s.saleid=902")
                     .arg(first)
                     .arg(first + count - 1)
                     .arg(columns, copied));
    }
    void addListRow(int saleId, int printQty)
    {
        list.append();
        list.setFieldValue("saleid", saleId);
        list.setFieldValue("printqty", printQty);
        list.post();
    }
};

} // namespace

// Thousands of notes at the end of a long list, printed from a window showing it: the list's
// rows of the printed notes are counted once each, no other row, and the window's event loop is
// never held for long (a search of the list from its top for each note held it for seconds).
TEST_F(MergedPrintFromList, ThousandsOfNotesAreCountedIntoTheListWithTheWindowAnswering)
{
    constexpr int kFirst = 100001, kPrinted = 3000, kOthers = 12000;
    insertCopies(kFirst, kPrinted);
    list.close();
    list.addField("saleid", QMetaType::LongLong);
    list.addField("printqty", QMetaType::Int);
    for (int id = 1; id <= kOthers; ++id) // rows of notes not printed, before the printed ones
        addListRow(id, 0);
    QVector<int> ids;
    for (int id = kFirst; id < kFirst + kPrinted; ++id) {
        addListRow(id, 2);
        ids << id;
    }
    list.commitChanges();

    QWidget window;
    auto *lay = new QVBoxLayout(&window);
    auto *grid = new ui::DataGrid(&window);
    grid->setShowUnlistedFields(true);
    grid->setTable(&list);
    lay->addWidget(grid);
    window.resize(800, 500);
    window.show();
    int previewedPages = -1;
    PrintOutput out = printOutput();
    out.preview = [&](report::Report &r, const QString &) { previewedPages = int(r.pages().size()); };
    SetPrintOutput(out);

    EventLoopGaps gaps;
    bool finished = false;
    PrintSelectedBillsMerged(&window, ids, &list, 1, [&] { finished = true; });
    ASSERT_TRUE(waitFor([&] { return finished; }, 240000));
    const qint64 longestGap = gaps.longestMs();

    EXPECT_TRUE(messages.empty());
    EXPECT_GE(previewedPages, kPrinted);
    int counted = 0, others = 0;
    for (int r = 0; r < list.rowCount(); ++r) {
        const bool printed = list.value(r, "saleid").toInt() >= kFirst;
        const int qty = list.value(r, "printqty").toInt();
        counted += printed && qty == 3;
        others += !printed && qty != 0;
    }
    EXPECT_EQ(counted, kPrinted);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(app.scalar(QString("select count(*) from ss_sale where saleid>=%1 and printqty=1").arg(kFirst)),
              QString::number(kPrinted));
    EXPECT_EQ(app.scalar(QString("select count(distinct billid)||'/'||count(*) from xt_log where billid>=%1").arg(kFirst)),
              QString("%1/%1").arg(kPrinted));
    EXPECT_LT(longestGap, 1000);
}

// A bill selected twice is printed, counted and logged twice, in the order the print visits the
// bills (from the last selected); the list counts it in the first row of its key only.
TEST_F(MergedPrintFromList, ABillSelectedTwiceCountsTwiceInItsFirstRow)
{
    addListRow(902, 0); // a second row of note 902
    const int lastLog = app.scalar("select ifnull(max(logid),0) from xt_log").toInt();
    PrintRun run;
    ASSERT_EQ(PrepareSelectedBills(run, {902, 903, 902}, &list, 1, false), "");
    EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 902), 2);
    EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 903), 1);
    EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 901), 0);
    EXPECT_EQ(app.scalar(QString("select group_concat(billid||':'||billcode) from (select billid,billcode from xt_log "
                                 "where logid>%1 order by logid)")
                             .arg(lastLog)),
              "902:SH0002,903:SH0003,902:SH0002");
    EXPECT_EQ(app.scalar(QString("select max(logid)-%1 from xt_log").arg(lastLog)), "3");
    QStringList qtys;
    for (int r = 0; r < list.rowCount(); ++r)
        qtys << list.value(r, "saleid").toString() + "=" + list.value(r, "printqty").toString();
    EXPECT_EQ(qtys, QStringList({"901=0", "902=2", "903=1", "902=0"}));
    // The log keys taken are the counter's: the next print's log follows them.
    PrintRun next;
    EXPECT_EQ(PrepareSelectedBills(next, {901}, &list, 1, false), "");
    EXPECT_EQ(app.scalar(QString("select billid from xt_log where logid=%1").arg(lastLog + 4)), "901");
}
