// The query list's running volume and loads, filled in for the rows read, against the per-row
// correlated sums of the list's own select list, on a generated file with voided notes, notes
// without a project, gaps in the keys and edits made after the notes were written, whatever
// sums the file keeps.
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/data_module.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/running_totals.h"
#include "delivery/SS_SaleQuery1_logic.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "project_sums_file.h"
#include "test_env.h"

namespace {

// Notes are keyed 331 apart, so that they cross the kept sums' stretches of 1,024 and 65,536
// keys over and over, with more notes at the edges of those stretches.
qint64 key(int i) { return i * 331; }

class SaleListRunningTotalsTest : public ::testing::Test
{
protected:
    TestAppDir app;
    int savedPageSize_ = 30;

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedPageSize_ = PageSize;
        // 600 notes over 12 projects: project 12 only among the first notes, project 11 only
        // voided, every 23rd note without a project, every 7th voided; project 13 has one note,
        // in the first key of a wide stretch. Volumes with decimals that binary fractions do not
        // hold.
        QRandomGenerator rng(28);
        db::Connection c(DbConnDefName);
        db::Transaction tx(c);
        for (int p = 1; p <= 13; ++p)
            c.exec("insert into aa_company(companyid,name) values(?1,?2)", {p, QString("工程%1").arg(p)});
        auto note = [&](qint64 id, const QVariant &project, int state) {
            const double volume = int(rng.bounded(120)) / 10.0 + 0.3;
            c.exec("insert into ss_sale(saleid,billcode,billdate,billstate,companyid,kh_name,c_g_qty) "
                   "values(?1,?2,'2024-05-01',?3,?4,?5,?6)",
                   {id, QString("SH%1").arg(id, 7, 10, QChar('0')), state, project,
                    project.isNull() ? QVariant() : QVariant(QString("工程%1").arg(project.toInt())), volume});
        };
        for (int i = 1; i <= 600; ++i) {
            QVariant project = 1 + int(rng.bounded(10));
            if (i % 23 == 0)
                project = QVariant();
            else if (i < 60 && i % 5 == 0)
                project = 12;
            else if (i % 50 == 0)
                project = 11;
            note(key(i), project, (i % 7 == 0 || project == 11) ? 2 : 0);
        }
        // The first and last keys of narrow and wide stretches.
        for (qint64 id : {1023, 1024, 2048, 65535, 65536, 132096})
            note(id, 3, 0);
        note(131072, 13, 0);
        // Project 5 dense in a run of keys, where a row's notes before it in its wide stretch are
        // many: read from its narrow stretch on.
        for (qint64 id = 140002; id < 145000; id += 5)
            if (id % 331 != 0)
                note(id, 5, id % 9 == 0 ? 2 : 0);
        // A tail of consecutive keys over many projects, as a month's statement reads them.
        for (int k = 1; k <= 400; ++k)
            note(200000 + k, k % 2 ? QVariant(1 + k % 10) : QVariant(100 + k / 2), k % 11 == 0 ? 2 : 0);
        // A project numbered far from the others, twice in the tail.
        note(200401, 1000000007, 0);
        note(200403, 1000000007, 0);
        // Edits after the notes were written: voided, restored, moved to another project,
        // volume changed, deleted, keys changed within a narrow stretch and across wide ones.
        c.exec("update ss_sale set billstate=2 where saleid in (?1,?2,?3,65535)", {key(10), key(200), key(400)});
        c.exec("update ss_sale set billstate=0 where saleid in (?1,?2)", {key(7), key(350)});
        c.exec("update ss_sale set companyid=3,kh_name='工程3' where saleid in (?1,?2,1024)", {key(100), key(500)});
        c.exec("update ss_sale set c_g_qty=c_g_qty+2.45 where saleid in (?1,?2)", {key(111), key(598)});
        c.exec("delete from ss_sale where saleid in (?1,?2)", {key(50), key(599)});
        c.exec("update ss_sale set saleid=?1 where saleid=?2", {key(300) + 1, key(300)});
        c.exec("update ss_sale set saleid=?1 where saleid=?2", {196608, key(12)});
        c.exec("update ss_sale set saleid=?1 where saleid=?2", {key(3) + 5, key(590)});
        tx.commit();
    }
    void TearDown() override
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        PageSize = savedPageSize_;
    }
};

struct Figures
{
    QVariant volume, loads;
};

// saleid -> the correlated sums of SaleListFields for the notes the condition finds.
QHash<qint64, Figures> correlated(const QString &condition)
{
    db::MemTable t;
    LoadDataSet(t, 0, SaleListFrom, SaleListFields, "saleid desc", 1, condition);
    QHash<qint64, Figures> out;
    for (int r = 0; r < t.rowCount(); ++r)
        out.insert(t.value(r, "saleid").toLongLong(), {t.value(r, "by_t_b_g_qty"), t.value(r, "by_t_b_c_qty")});
    return out;
}

void expectSameFigures(const db::MemTable &list, const QHash<qint64, Figures> &want)
{
    for (int r = 0; r < list.rowCount(); ++r) {
        const qint64 id = list.value(r, "saleid").toLongLong();
        SCOPED_TRACE("saleid " + std::to_string(id));
        ASSERT_TRUE(want.contains(id));
        const Figures &w = want[id];
        EXPECT_EQ(list.value(r, "by_t_b_g_qty").isNull(), w.volume.isNull());
        EXPECT_NEAR(list.value(r, "by_t_b_g_qty").toDouble(), w.volume.toDouble(), 1e-9);
        EXPECT_EQ(list.value(r, "by_t_b_c_qty").toLongLong(), w.loads.toLongLong());
    }
}

TEST_F(SaleListRunningTotalsTest, PagesAndRereadRowsCarryTheCorrelatedSumsWhateverSumsTheFileKeeps)
{
    // Pages whose rows of a project lie close together or far apart, in every kind of file;
    // in a file of one row per project the notes before a page are read forward, back from
    // the project's total or in one pass from the page on, and without kept sums forward.
    struct Case
    {
        const char *what;
        QString condition;
        int pageSize;
        QVector<int> pages; // 0: every row at once
    };
    const Case cases[] = {
        {"全部: newest, middle, oldest pages", "1=1", 30, {1, 2, 10, 20}},
        {"全部 as one load", "1=1", 30, {0}},
        {"one project: first, deep and last page", "b.companyid=3", 7, {1, 4, 8, 9, 10}},
        {"a page spanning two projects", "b.companyid in (2,7)", 25, {1, 2, 3, 4, 5}},
        {"a project only among the first notes", "b.kh_name='工程12'", 3, {1, 2, 3, 4}},
        {"a project's only note", "b.companyid=13", 30, {1}},
        {"a dense project: pages in and before its dense run", "b.companyid=5", 30, {1, 2, 10, 20, 30, 35, 36}},
        {"a dense project's rows far apart", "b.companyid=5 and (b.saleid<100000 or b.saleid>144000)", 30, {0, 1, 2}},
        {"only voided notes", "b.billstate=2", 30, {1, 2, 3}},
        {"notes without a project", "b.companyid is null", 30, {1}},
        {"the edges of the stretches, the file's first and last notes",
         "b.saleid in (331,1023,1024,2048,65536,131072,132096,196608,198600,200400)", 30, {1}},
        {"the tail over many projects as one load", "b.saleid>200000", 30, {0}},
        {"no match", "b.saleid=1", 30, {1}},
    };
    for (ProjectSums kind : {ProjectSums::Stretches, ProjectSums::ProjectTotals, ProjectSums::None}) {
        MakeProjectSums(app, kind);
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + ", " + ProjectSumsName(kind));
            const QHash<qint64, Figures> want = correlated(k.condition);
            PageSize = k.pageSize;
            ListPageCache pages;
            for (int page : k.pages) {
                SCOPED_TRACE("page " + std::to_string(page));
                db::MemTable list;
                LoadCounts counts;
                LoadSaleListPage(list, page == 0 ? 0 : 1, qMax(1, page), k.condition, &counts, &pages);
                EXPECT_EQ(list.rowCount(),
                          page == 0 ? want.size() : qBound(0, int(want.size()) - (page - 1) * k.pageSize, k.pageSize));
                expectSameFigures(list, want);
            }
        }
        // Rows read again after a change, as the list refreshes them.
        db::MemTable fresh;
        ReadSaleRows(fresh, {331, 1024, 65536, 131072, key(345), 198600});
        EXPECT_EQ(fresh.rowCount(), 6);
        expectSameFigures(fresh, correlated("1=1"));
    }
}

TEST_F(SaleListRunningTotalsTest, RowsReadInTheOpenSnapshotStandForTheirNotes)
{
    // Rows read in the snapshot still open, with their states and volumes: a tail of the file
    // holds nearly every note from its first key on, the rest read by the gaps between the rows
    // (voided notes, notes of the rows' projects the condition leaves out, keys past the last
    // row); a note on two rows (as its lines are) counts once. Rows far apart are read the
    // other ways.
    struct Case
    {
        const char *what;
        QString condition;
        bool tail; // no note read but those between and after the rows
    };
    const Case cases[] = {
        {"the tail, voided notes included", "b.saleid>200000", true},
        {"the tail's valid notes", "b.saleid>200000 and b.billstate=0", true},
        {"the tail less some of its projects' notes", "b.saleid>200000 and b.saleid%17<>0", true},
        {"the tail but its last notes", "b.saleid>200000 and b.saleid<200390", true},
        {"the tail and the notes without a project", "b.saleid>200200 or b.companyid is null", false},
        {"every note, keys far apart", "1=1", false},
        {"one project's notes", "b.companyid=3", false},
    };
    for (ProjectSums kind : {ProjectSums::Stretches, ProjectSums::ProjectTotals, ProjectSums::None}) {
        MakeProjectSums(app, kind);
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + ", " + ProjectSumsName(kind));
            const QHash<qint64, Figures> want = correlated(k.condition);
            db::Connection conn(DbConnDefName);
            db::ResultSet rs;
            QStringList statements;
            {
                db::ReadSnapshot snapshot(conn);
                rs = conn.query("select b.saleid,b.companyid,b.billstate,b.c_g_qty,0.0 as by_t_b_g_qty,0 as by_t_b_c_qty "
                                "from ss_sale b cross join (select 1 union all select 2) where " + k.condition, {});
                sqlite3_trace_v2(
                    conn.handle(), SQLITE_TRACE_STMT,
                    [](unsigned, void *to, void *st, void *) {
                        static_cast<QStringList *>(to)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(st))));
                        return 0;
                    },
                    &statements);
                FillRunningTotalsOfRead(conn, rs);
                sqlite3_trace_v2(conn.handle(), 0, nullptr, nullptr);
            }
            db::MemTable list;
            list.load(rs);
            ASSERT_EQ(list.rowCount(), 2 * want.size());
            expectSameFigures(list, want);
            QStringList notesRead;
            for (const QString &st : statements)
                if (st.contains("ss_sale") && !st.contains("max(saleid)") && !st.contains("n.saleid<j.value->>1"))
                    notesRead << st;
            if (kind != ProjectSums::None) {
                EXPECT_EQ(notesRead.isEmpty(), k.tail) << notesRead.join('\n').toStdString();
            }
        }
    }
}

} // namespace
