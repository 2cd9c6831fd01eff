// One long session in one process, as a plant's day runs it: delivery notes saved, edited,
// voided, restored and deleted, stock-in bills, imports, with list pages, statistics and stock
// summaries read in between on the pooled connections, and ad-hoc statements that make the
// connections' kept statements come and go at every moment. Every figure read is compared with a
// plain recomputation from the bills as it is read, and the whole file once more at the end.
// KMX_SOAK_ROUNDS sets the number of operations (a long run by hand); the printed seed replays a
// run's choices (KMX_SOAK_SEED=N).
#include <QDate>
#include <QHash>
#include <gtest/gtest.h>
#include <map>
#include <random>

#include "../import/import_fixture.h"
#include "../save/child_savers.h"
#include "../save/save_fixture.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "delivery/SS_SaleQuery1_logic.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "platform/ui/message_box.h"
#include "printing/sale_stat.h"
#include "printing/stock_summary.h"
#include "save/bill_state.h"
#include "stockin/logic/purchase_save.h"
#include "test_env.h"

namespace {

// Materials have the keys 1 to kMaterials. The random lines draw from that range, and the stock
// summary must return exactly this many rows.
constexpr int kMaterials = 4;
constexpr int kProduct = 9; // the concrete of the notes' product lines and of the imports
constexpr int kDefaultRounds = 2000;
const QDate kFirstDay(2024, 3, 1);
// Random days run from 1 March to 28 June 2024. The summary ranges for 2023, for all of 2024 and
// up to 2025 count on this.
constexpr int kDays = 120;

// importNotes fills its twelve cells in exactly this order, so a column added or moved here must
// be changed there too.
const QStringList kImportHeader = {"单据编号", "开单日期", "工程名称", "施工单位", "合同编号", "产品名称",
                                   "配比编号", "本车方量", "单价",     "总金额",   "发货时间", "实际方量"};
// The apostrophe in one name tests quoting wherever the name goes into SQL, and 城北工地 is also a
// filter in listPage.
const QStringList kTypedProjects = {"城北工地", "新区三期", "O'Neil 工地"};

// Holds the test database, the random generator and one method for each kind of operation. Writes
// go through the program's own save, state and import calls; reads compare the program's figures
// with sums made here. Choices are drawn from rng in sequence, so adding, removing or reordering a
// draw changes what an already printed seed replays.
class SoakTest : public ::testing::Test
{
protected:
    TestAppDir app;
    std::mt19937_64 rng;
    // Program globals as they were before the test. SetUp fills these before it overwrites
    // anything and TearDown puts them back, so tests later in the same process aren't affected.
    int savedPageSize_ = 30;
    std::array<int, 3> savedPoints_{};
    std::array<bool, 2> savedFlags_{};
    QString savedRole_, savedUser_;

    void SetUp() override
    {
        EnsureDeltaLists();
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedPageSize_ = PageSize;
        // The array order matters: TearDown restores by index, so a value added here needs its
        // partner there.
        savedPoints_ = {PointQty, PointAmt, FactQtyType};
        savedFlags_ = {AmtMinus, Lower2Upper};
        savedRole_ = CurUserRole;
        savedUser_ = CurUserName;
        PointQty = 2;
        PointAmt = 2;
        FactQtyType = 0;
        AmtMinus = false;
        Lower2Upper = false;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        // Answers yes to every message box, so no operation stops to wait for a user.
        ui::setMessageBoxHandler([](ui::MessageKind, QWidget *, const QString &, const QString &) { return true; });
        savetest::addBillMasters(app, kMaterials);
        app.exec(QString("insert into aa_goods(goodsid,tablecode,name,goodsflag,costprice) values(%1,'CP9','C30',0,210)")
                     .arg(kProduct));
        // The mix is found by its name: the rows in importNotes give C30配比 as text. Its two lines
        // use materials 1 and 2.
        app.exec("insert into aa_matchno(matchnoid,name) values(5,'C30配比')");
        app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,goodsid,tablecode,name,unit_name,qty,price) "
                 "values(1,5,1,'M1','料1','吨',0.3,400),(2,5,2,'M2','料2','吨',0.7,60)");
        // The stored maximum keys are raised to 10, above the keys 5, 1 and 2 inserted by hand.
        app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_matchno',10),('aa_matchnodetail',10)");
    }
    void TearDown() override
    {
        ui::setMessageBoxHandler({});
        // The fixture owns the data module; the global is cleared so that nobody finds the deleted
        // object through it.
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        PageSize = savedPageSize_;
        PointQty = savedPoints_[0];
        PointAmt = savedPoints_[1];
        FactQtyType = savedPoints_[2];
        AmtMinus = savedFlags_[0];
        Lower2Upper = savedFlags_[1];
        CurUserRole = savedRole_;
        CurUserName = savedUser_;
    }

    // Gives 0 to n - 1. n must be above 0, since a modulo by zero is undefined; callers with a
    // variable count check it first or raise it to 1.
    int pick(int n) { return int(rng() % unsigned(n)); }
    // Gives 0.01 up to most / 100 and never zero: hundredths(500) lies between 0.01 and 5.00.
    double hundredths(int most) { return (1 + pick(most)) / 100.0; }
    QDate day() { return kFirstDay.addDays(pick(kDays)); }

    // A key of a bill of the table, null when there is none.
    qint64 someBill(db::Connection &c, const QString &table, const QString &key, const QString &where = "1=1")
    {
        // Counts the matching bills, then takes one at a random offset. Ordering by key ties the
        // offset to the same bill in a replay. With no match it returns 0 and draws nothing from
        // rng; callers must treat 0 as "nothing to do". The where text goes into the SQL as it
        // stands.
        const qint64 n = c.scalar("select count(*) from " + table + " where " + where).toLongLong();
        if (n == 0)
            return 0;
        return c.scalar("select " + key + " from " + table + " where " + where + " order by " + key + " limit 1 offset "
                            + QString::number(rng() % quint64(n)))
            .toLongLong();
    }

    // --- writes ---------------------------------------------------------------------------

    void newNote()
    {
        // A new note has one product line and one to three material lines; the same material may
        // come up more than once.
        savetest::Note n;
        savetest::appendLine(n.products, kProduct, 1);
        const int lines = 1 + pick(3);
        for (int i = 0; i < lines; ++i)
            savetest::appendLine(n.materials, 1 + pick(kMaterials), hundredths(500), hundredths(500));
        const int project = pick(4);
        const QString typed = project == 0 ? kTypedProjects[pick(int(kTypedProjects.size()))] : QString();
        const double volume = hundredths(1200);
        // Draw 0 means a typed project name with companyid 0. Draws 1 and 2 are company keys, and
        // 3 counts as 1 again, so company 1 gets about half the notes.
        const std::pair<QString, QString> header = {
            "billdate,companyid,kh_name,c_g_qty,totalqty,op_name",
            "'" + day().toString("yyyy-MM-dd") + "'," + QString::number(project > 2 ? 1 : project) + ",'" + SqlQuote(typed)
                + "'," + QString::number(volume) + "," + QString::number(volume) + ",'" + SqlQuote(CurUserName) + "'"};
        const QJsonObject reply = n.save(1, header, QString(), pick(2));
        // An empty message means the save succeeded; otherwise its text appears in the failure.
        ASSERT_EQ(reply.value("msg").toString(), "");
    }

    void editNote(db::Connection &c)
    {
        // Only notes in state 0 are edited; voided ones, in state 2, are left alone.
        const qint64 key = someBill(c, "ss_sale", "saleid", "billstate=0");
        if (!key)
            return;
        savetest::Note n(key);
        const QString code = c.scalar("select billcode from ss_sale where saleid=?1", {key}).toString();
        const int what = pick(3);
        // Changes a quantity, deletes a line or appends one. Deleting needs at least two lines, so
        // an edit never takes a note's last material; when a choice doesn't fit the line count, a
        // line is appended instead.
        if (n.materials.rowCount() > 0 && what == 0) {
            n.materials.setCurrentRow(pick(n.materials.rowCount()));
            n.materials.setFieldValue("qty", hundredths(500));
            n.materials.post();
        } else if (n.materials.rowCount() > 1 && what == 1) {
            n.materials.setCurrentRow(pick(n.materials.rowCount()));
            n.materials.deleteCurrent();
        } else {
            savetest::appendLine(n.materials, 1 + pick(kMaterials), hundredths(500));
        }
        const QString volume = QString::number(hundredths(1200));
        // newNote passes a column list and a value list; an update leaves the first part empty and
        // passes assignments in the second.
        ASSERT_EQ(n.save(2, {"", "c_g_qty=" + volume + ",totalqty=" + volume}, code).value("msg").toString(), "");
    }

    void changeState(db::Connection &c, int kind)
    {
        const QString table = kind ? "pp_purchase" : "ss_sale", key = kind ? "purchaseid" : "saleid";
        // One draw in five deletes; the rest split evenly, so voiding and restoring get two in
        // five each.
        const int op = pick(5) == 0 ? BillDelete : pick(2) ? BillVoid : BillUnvoid;
        // Restoring needs a voided bill (state 2), voiding and deleting a bill in state 0. A
        // voided bill must therefore be restored before this method can delete it. When none fits,
        // the operation does nothing.
        const qint64 bill = someBill(c, table, key, op == BillUnvoid ? "billstate=2" : "billstate=0");
        if (bill) {
            ASSERT_EQ(ChangeBillState(kind, op, bill), "");
        }
    }

    void newStockIn()
    {
        // The inner block gives the connection back before the save starts. The query for
        // purchaseid 0 supplies the detail table's columns; the lines themselves are appended
        // below.
        db::MemTable master{"FDM_Master1"}, detail{"FDM_Detail1"};
        {
            db::Connection c(DbConnDefName);
            detail.load(c.query("select * from pp_purchasedetail where purchaseid=0"));
        }
        // Must be set before the first append, so that the hook runs on each posted line. The loop
        // enters only material, quantity and price.
        detail.setBeforePost(PurchaseLineBeforePost);
        const int lines = 1 + pick(3);
        for (int i = 0; i < lines; ++i) {
            detail.append();
            detail.setFieldValue("goodsid", 1 + pick(kMaterials));
            detail.setFieldValue("qty", hundredths(3000));
            detail.setFieldValue("price", hundredths(50000));
            detail.post();
        }
        PurchaseSaveInput in;
        in.bill.billDate = day();
        in.bill.csName = pick(2) ? QStringLiteral("华通建材") : QStringLiteral("O'Neil 石场");
        // Taken after the last post, so the header's totals come from the lines as the hook left
        // them.
        const PurchaseTotals t = PurchaseLineTotals(detail);
        in.totalQty = t.qty;
        in.totalAmt = t.amt;
        ASSERT_EQ(BuildPurchaseSaveRequest(in, master, detail), "");
    }

    void importNotes()
    {
        QVector<QStringList> rows;
        const int count = 1 + pick(3);
        // One to three rows with whole volumes of 1 to 12. Product and mix names match the records
        // SetUp inserted, so no row may be refused.
        for (int i = 0; i < count; ++i)
            rows << QStringList{"", day().toString("yyyy-MM-dd"), kTypedProjects[pick(int(kTypedProjects.size()))],
                                "城建三公司", "HT-01", "C30", "C30配比", QString::number(1 + pick(12)), "300", "", "", ""};
        const imp::ImportOutcome out = importtest::run(imp::Notes, kImportHeader, rows);
        ASSERT_TRUE(out.failed.isEmpty()) << out.failed.join('\n').toStdString();
    }

    // Distinct statements with values, as searches and one-off reads make them, on a pooled
    // connection: its kept statements are replaced at varying moments of the saves after it.
    void adHocStatements()
    {
        // The number written into the text makes the statements of one call differ from each
        // other, while the compared key is bound as ?1. Up to 79 of them run, sometimes none.
        db::Connection c(DbConnDefName);
        const int count = pick(80);
        const int from = pick(1000);
        for (int i = 0; i < count; ++i)
            c.scalar(QString("select count(*)+%1 from ss_sale where saleid>?1").arg(from + i), {pick(1000)});
    }

    // --- reads, each checked against a recomputation ---------------------------------------

    // A list page's rows carry the running volume and loads of the list's per-row statement.
    void listPage()
    {
        static const QStringList conditions = {"1=1", "b.companyid=1", "b.billstate=0", "b.billdate>='2024-05-01'",
                                               "b.kh_name='城北工地'"};
        const QString condition = conditions[pick(int(conditions.size()))];
        db::MemTable plain;
        // Loads the whole filtered list through the general loader. Its per-row figures, kept by
        // saleid, are what the page must show, whichever page is drawn.
        LoadDataSet(plain, 0, SaleListFrom, SaleListFields, "saleid desc", 1, condition);
        QHash<qint64, std::pair<double, qint64>> want;
        for (int r = 0; r < plain.rowCount(); ++r)
            want.insert(plain.value(r, "saleid").toLongLong(),
                        {plain.value(r, "by_t_b_g_qty").toDouble(), plain.value(r, "by_t_b_c_qty").toLongLong()});
        PageSize = 10 + pick(40);
        // Rounds up: 41 notes at 20 a page make (41 + 19) / 20 = 3 pages. An empty list still
        // counts as one page, which also keeps pick from getting 0.
        const int pages = qMax(1, int((want.size() + PageSize - 1) / PageSize));
        db::MemTable list;
        LoadCounts counts;
        // A new cache for each call, so nothing carries over from an earlier filter or page size.
        ListPageCache cache;
        LoadSaleListPage(list, 1, 1 + pick(pages), condition, &counts, &cache);
        // The count covers the whole filtered list, not just the rows on this page.
        EXPECT_EQ(counts.recordCount, want.size()) << condition.toStdString();
        for (int r = 0; r < list.rowCount(); ++r) {
            const qint64 id = list.value(r, "saleid").toLongLong();
            ASSERT_TRUE(want.contains(id)) << id;
            EXPECT_NEAR(list.value(r, "by_t_b_g_qty").toDouble(), want[id].first, 1e-9) << "note " << id;
            EXPECT_EQ(list.value(r, "by_t_b_c_qty").toLongLong(), want[id].second) << "note " << id;
        }
    }

    // The statistics: the detail's running totals, and the summaries' totals against sums of
    // the bills.
    void statistics(db::Connection &c)
    {
        const QString where = pick(2) ? QStringLiteral("1=1") : "b.billdate>='" + day().toString("yyyy-MM-dd") + "'";
        db::ResultSet rs;
        ASSERT_EQ(QuerySaleStat(StatSaleDetail, 0, false, where, {"billcode", "by_t_b_g_qty", "by_t_b_c_qty"}, &rs), "");
        db::MemTable plain;
        // Sorted by bill code because the rows are compared by position; the size check before the
        // loop keeps the index within both tables.
        LoadDataSet(plain, 0, SaleListFrom, SaleListFields, "b.billcode", 0, where);
        ASSERT_EQ(rs.rows.size(), plain.rowCount());
        for (int r = 0; r < rs.rows.size(); ++r) {
            ASSERT_EQ(rs.value(r, "billcode"), plain.value(r, "billcode")) << r;
            EXPECT_NEAR(rs.value(r, "by_t_b_g_qty").toDouble(), plain.value(r, "by_t_b_g_qty").toDouble(), 1e-9) << r;
            EXPECT_EQ(rs.value(r, "by_t_b_c_qty").toInt(), plain.value(r, "by_t_b_c_qty").toInt()) << r;
        }
        const bool months = pick(2);
        // Any grouping may be drawn, because the groups must add up to the same total in each
        // case. A note that is dropped or counted twice shows up as a difference.
        const int item = pick(int(SaleStatGroupCaptions(StatSaleSummary).size()));
        ASSERT_EQ(QuerySaleStat(StatSaleSummary, item, months, where, {}, &rs), "");
        double volume = 0, loads = 0;
        for (int r = 0; r < rs.rows.size(); ++r) {
            volume += rs.value(r, "by_t_g_qty").toDouble();
            loads += rs.value(r, "by_t_c_qty").toDouble();
        }
        // There is no test on billstate here, so the statistics are expected to count voided notes
        // too, unlike the stock summary below.
        const db::ResultSet notes = c.query("select ifnull(sum(c_g_qty),0),count(*) from ss_sale b where " + where);
        EXPECT_NEAR(volume, notes.rows[0][0].toDouble(), 1e-6) << "item " << item << " months " << months;
        EXPECT_EQ(qint64(loads), notes.rows[0][1].toLongLong()) << "item " << item << " months " << months;
        ASSERT_EQ(QuerySaleStat(StatOutSummary, pick(int(SaleStatGroupCaptions(StatOutSummary).size())), months, where, {},
                                &rs),
                  "");
        double qty = 0;
        for (int r = 0; r < rs.rows.size(); ++r)
            qty += rs.value(r, "by_t_qty").toDouble();
        // Lines are selected by the date of their note, so the same filter text serves both sides.
        EXPECT_NEAR(qty,
                    c.scalar("select ifnull(sum(l.qty),0) from ss_goodsdetail l join ss_sale b on b.saleid=l.saleid where "
                             + where)
                        .toDouble(),
                    1e-6);
    }

    // The sixteen figures of every material over a period, against the valid lines summed here.
    void stockSummary(db::Connection &c, const QDate &b, const QDate &e)
    {
        db::ResultSet rs;
        ASSERT_EQ(QueryStockSummary(StockGoodsWhere(false, {}), b, e, &rs), "");
        std::map<qint64, std::array<double, 12>> sums; // before: in qty/amt, out qty/amt/fqty/famt; inside the same
        const QString from = b.toString("yyyy-MM-dd"), to = e.toString("yyyy-MM-dd");
        // Adds each line to its material's sums, in the first six places when dated before the
        // range and in the last six when inside it. Incoming lines fill two places, outgoing lines
        // the four after them.
        auto add = [&](const db::ResultSet &lines, bool in) {
            for (const db::Row &l : lines.rows) {
                // Keeps yyyy-MM-dd only; in that form text order is date order, so strings can be
                // compared directly.
                const QString date = l[1].toString().left(10);
                // Lines after the end are skipped unless they also lie before the start, which
                // happens when the range is reversed. From 10 May to 30 April, a line of 3 May is
                // past the end but still belongs to the opening stock.
                if (date > to && !(date < from))
                    continue;
                std::array<double, 12> &s = sums[l[0].toLongLong()];
                const int at = date < from ? 0 : 6;
                if (in) {
                    s[size_t(at)] += l[2].toDouble();
                    s[size_t(at + 1)] += l[3].toDouble();
                } else {
                    for (int i = 0; i < 4; ++i)
                        s[size_t(at + 2 + i)] += l[2 + i].toDouble();
                }
            }
        };
        add(c.query("select l.goodsid,b.billdate,l.qty,l.amt from pp_purchasedetail l join pp_purchase b on "
                    "b.purchaseid=l.purchaseid where b.billstate=0 and l.goodsid is not null"),
            true);
        add(c.query("select l.goodsid,b.billdate,l.qty,l.amt,l.f_qty,l.f_amt from ss_goodsdetail l join ss_sale b on "
                    "b.saleid=l.saleid where b.billstate=0 and l.goodsid is not null"),
            false);
        // Every material has a row, even without movements, and the concrete product has none.
        ASSERT_EQ(rs.rows.size(), kMaterials);
        for (int r = 0; r < rs.rows.size(); ++r) {
            const qint64 id = rs.value(r, "by_id").toLongLong();
            // A material without any line gets twelve zeros here, because the map creates a
            // missing entry with its values cleared.
            const std::array<double, 12> s = sums[id];
            const bool after = b > e; // nothing in the range, a closing equal to the opening
            const double in = after ? 0 : 1;
            // The order must follow StockFigureFields: four opening figures, four incoming, four
            // outgoing, four closing. Opening and closing come twice, once with qty and amt going
            // out and once with f_qty and f_amt. With 10 in, 4 out and f_qty 3 before the range,
            // the openings are 6 and 7; 5 in, 2 out and f_qty 1 inside it close at 9 and 11.
            const std::array<double, 16> want = {
                s[0] - s[2], s[1] - s[3], s[0] - s[4], s[1] - s[5],
                in * s[6], in * s[7], in * s[6], in * s[7], in * s[8], in * s[9], in * s[10], in * s[11],
                s[0] - s[2] + in * (s[6] - s[8]), s[1] - s[3] + in * (s[7] - s[9]), s[0] - s[4] + in * (s[6] - s[10]),
                s[1] - s[5] + in * (s[7] - s[11])};
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(rs.value(r, StockFigureFields()[i]).toDouble(), want[size_t(i)], 1e-6)
                    << "material " << id << " " << StockFigureFields()[i].toStdString() << " " << from.toStdString() << ".."
                    << to.toStdString();
        }
    }

    void randomStockSummary(db::Connection &c)
    {
        // Both days are drawn before the case is chosen, so each call uses the same number of
        // draws whichever case runs.
        const QDate a = day(), z = day();
        switch (pick(7)) {
        case 0: stockSummary(c, QDate(2024, 1, 1), QDate(2024, 12, 31)); break;       // the year
        case 1: stockSummary(c, QDate(a.year(), a.month(), 1), QDate(a.year(), a.month(), a.daysInMonth())); break;
        case 2: stockSummary(c, a, a); break;                                           // one day
        case 3: stockSummary(c, qMin(a, z), qMax(a, z)); break;                         // any range
        // Taking a day off the earlier date keeps the start after the end even when both draws
        // give the same day.
        case 4: stockSummary(c, qMax(a, z), qMin(a, z).addDays(-1)); break;             // start after the end
        case 5: stockSummary(c, QDate(2023, 1, 1), QDate(2023, 12, 31)); break;         // before every bill
        default: stockSummary(c, a, QDate(2025, 1, 1)); break;                          // to past the last bill
        }
    }
};

// Every figure after the last operation: stock and project totals against the bills, the kept
// sums, the file's integrity, and the reads once more.
void expectWholeFileConsistent(db::Connection &c)
{
    // SQLite answers with the single row "ok" when it finds nothing wrong, otherwise with a
    // description of the damage.
    EXPECT_EQ(c.scalar("pragma integrity_check").toString(), "ok");
    savetest::expectConsistent(c);
}

} // namespace

TEST_F(SoakTest, ALongSessionKeepsEveryFigureRight)
{
    const quint64 seed = savetest::announcedSeed("KMX_SOAK_SEED");
    rng.seed(seed);
    // A value that isn't a number reads as 0: no operations run, only the checks after the loop.
    const int rounds = qEnvironmentVariableIsSet("KMX_SOAK_ROUNDS") ? qEnvironmentVariableIntValue("KMX_SOAK_ROUNDS")
                                                                    : kDefaultRounds;
    // Puts the seed into the text of each failure, so a failed run can be repeated from its log.
    SCOPED_TRACE("KMX_SOAK_SEED=" + std::to_string(seed));
    // A connection held by the session all along, as a window holds one: the other calls take
    // other pooled connections beside it.
    db::Connection held(DbConnDefName);
    // Counts the write branches taken, including edits and state changes that found no suitable
    // bill.
    int saves = 0;
    // An ASSERT in a helper leaves only that helper, so the loop checks for failures itself and
    // stops at the first operation that went wrong.
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        SCOPED_TRACE("operation " + std::to_string(round));
        // The limits are cumulative percentages: 30 new notes, 12 edits, 10 note state changes, 12
        // stock-ins, 5 stock-in state changes and 3 imports make 72 writes. The other 28 are 10
        // ad-hoc batches, 6 list pages, 5 statistics and 7 stock summaries.
        const int what = pick(100);
        if (what < 30) {
            newNote();
            ++saves;
        } else if (what < 42) {
            editNote(held);
            ++saves;
        } else if (what < 52) {
            changeState(held, 0);
            ++saves;
        } else if (what < 64) {
            newStockIn();
            ++saves;
        } else if (what < 69) {
            changeState(held, 1);
            ++saves;
        } else if (what < 72) {
            importNotes();
            ++saves;
        } else if (what < 82) {
            adHocStatements();
        } else if (what < 88) {
            listPage();
        } else if (what < 93) {
            statistics(held);
        } else {
            randomStockSummary(held);
        }
        // True after operations 500, 1000 and so on, which narrows down when a fault in the file
        // arose without checking all of it each time.
        if (round % 500 == 499)
            expectWholeFileConsistent(held);
    }
    std::printf("%d operations, %d of them saves, state changes and imports\n", rounds, saves);
    expectWholeFileConsistent(held);
    savetest::expectRollbackJournal(held);
    listPage();
    statistics(held);
    // Seven random draws, which may repeat a kind of range and leave out another.
    for (int i = 0; i < 7; ++i)
        randomStockSummary(held);
}
