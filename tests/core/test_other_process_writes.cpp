// Another program (a child copy of this test program on the plain engine, as the sqlite3 tool
// would be) writes delivery notes into the data file while our pooled connections sit idle
// with kept statements, after the program has looked at its data folder: a file check on the
// data file and a file dialog listing the folder. Every write of either side must stay visible
// to the other, the query list, a save and a backup must work, and the file must come out
// intact. Any handle of the data file or its side files opened and closed outside the engine
// drops the process's locks; the other program may then write the file under our reads.
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"
#include "platform/db/mem_table.h"
#include "platform/ui/file_dialogs.h"
#include "test_env.h"
#include "wait_for.h"

namespace {

const char *const kFileVar = "KMX_OTHER_WRITER_FILE";
const char *const kFirstVar = "KMX_OTHER_WRITER_FIRST";
constexpr int kNotes = 230;

// The other program: its notes with two material lines and one product line each, in one
// transaction (first > 0), or only a count of notes (first == 0); prints "N <count>".
TEST(OtherProcess, DISABLED_Child)
{
    const QByteArray file = qgetenv(kFileVar);
    const int first = qEnvironmentVariableIntValue(kFirstVar);
    ASSERT_FALSE(file.isEmpty());
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(h, 10000);
    char *err = nullptr;
    if (first > 0) {
        const QByteArray sql =
            QString("begin;"
                    "with recursive n(i) as (select %1 union all select i+1 from n where i<%2) "
                    "insert into ss_sale(saleid,billcode,billdate,billstate,companyid,kh_name,c_g_qty,totalqty,totalamt) "
                    "select i,printf('SH-20261210-%04d',i),'2026-12-10',0,1,'城北一期',i%9+1,i%9+1,(i%9+1)*310 from n;"
                    "with recursive n(i) as (select %1 union all select i+1 from n where i<%2) "
                    "insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,name,qty,price,amt) "
                    "select i*2+k,i,k,'碎石'||k,1.5,80,120 from n, (select 0 k union all select 1);"
                    "with recursive n(i) as (select %1 union all select i+1 from n where i<%2) "
                    "insert into ss_saledetail(saledetailid,saleid,goodsid,name,qty,price,amt) "
                    "select i,i,9,'C30',i%9+1,310,(i%9+1)*310 from n;"
                    "commit;")
                .arg(first)
                .arg(first + kNotes - 1)
                .toUtf8();
        ASSERT_EQ(sqlite3_exec(h, sql.constData(), nullptr, nullptr, &err), SQLITE_OK) << err;
    }
    int notes = -1;
    ASSERT_EQ(sqlite3_exec(
                  h, "select count(*) from ss_sale",
                  [](void *out, int, char **v, char **) { *static_cast<int *>(out) = atoi(v[0]); return 0; }, &notes, &err),
              SQLITE_OK)
        << err;
    ASSERT_EQ(sqlite3_close(h), SQLITE_OK);
    std::printf("N %d\n", notes);
    std::fflush(stdout);
}

// Runs the other program; its count of notes, or -1 when it failed.
int otherProgram(const QString &file, int first)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFileVar, file);
    env.insert(kFirstVar, QString::number(first));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=OtherProcess.DISABLED_Child", "--gtest_also_run_disabled_tests"});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return -1;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("N "))
            return line.mid(2).toInt();
    return -1;
}

// Ways the program looks at its data folder while its connections have the file open.
enum class Look { FileCheck, FolderDialog };

void lookAtDataFolder(Look look, const QString &folder, const QString &file)
{
    if (look == Look::FileCheck) {
        EXPECT_TRUE(db::isSqliteFile(file));
        return;
    }
    // As the program sets its dialogs up; the user goes to the program folder, say to export
    // a list there.
    ui::keepFileDialogsOutOfFiles(*static_cast<QApplication *>(QCoreApplication::instance()));
    QFileDialog dialog(nullptr, QStringLiteral("导出数据"), folder);
    auto *model = dialog.findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    dialog.show();
    // Listed with its kind.
    ASSERT_TRUE(waitFor([&] { return !model->data(model->index(file).siblingAtColumn(2)).toString().isEmpty(); }))
        << file.toStdString();
    dialog.close();
}

class OtherProcessWrites : public ::testing::TestWithParam<Look>
{
};

TEST_P(OtherProcessWrites, BothSidesSeeEveryWriteAndTheFileStaysIntact)
{
    TestAppDir app;
    const QString file = DataFilePath();
    PageSize = 30;
    // Idle pooled connections with kept statements, as after a while of work.
    {
        db::Connection a(DbConnDefName), b(DbConnDefName), c(DbConnDefName);
        for (db::Connection *conn : {&a, &b, &c})
            conn->scalar("select count(*) from ss_sale where saleid>?1", {0});
        db::Transaction tx(a);
        a.exec("insert into ss_sale(saleid,billcode,billdate,companyid,c_g_qty) values(?1,?2,'2026-12-12',1,5)",
               {1, "SH-20261212-0001"});
        tx.commit();
    }
    db::MemTable list;
    ListPageCache cache;
    LoadDataSet(list, 1, SaleListFrom, SaleListFields, "saleid desc", 1, "", nullptr, &cache);
    ASSERT_EQ(RecordCount.load(), 1);

    lookAtDataFolder(GetParam(), app.path(), file);

    // The other program writes and ends; the list is loaded again.
    ASSERT_EQ(otherProgram(file, 101), kNotes + 1);
    double runningTotal = 5;
    for (int i = 101; i < 101 + kNotes; ++i)
        runningTotal += i % 9 + 1;
    ListPageCache reloaded;
    LoadDataSet(list, 1, SaleListFrom, SaleListFields, "saleid desc", 1, "", nullptr, &reloaded);
    EXPECT_EQ(RecordCount.load(), kNotes + 1);
    ASSERT_EQ(list.rowCount(), 30);
    EXPECT_EQ(list.value(0, "saleid").toLongLong(), 100 + kNotes);
    EXPECT_DOUBLE_EQ(list.value(0, "by_t_b_g_qty").toDouble(), runningTotal);

    // Our save reaches the other program, and its next notes reach us, between page turns.
    {
        db::Connection conn(DbConnDefName);
        db::Transaction tx(conn);
        conn.exec("insert into ss_sale(saleid,billcode,billdate,companyid,c_g_qty) values(?1,?2,'2026-12-12',1,5)",
                  {2, "SH-20261212-0002"});
        conn.exec("insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,qty) values(?1,?2,1,2)", {1, 2});
        tx.commit();
    }
    LoadDataSet(list, 1, SaleListFrom, SaleListFields, "saleid desc", 2, "", nullptr, &reloaded);
    ASSERT_EQ(list.rowCount(), 30);
    EXPECT_EQ(list.value(0, "saleid").toLongLong(), 100 + kNotes - 30);
    EXPECT_EQ(otherProgram(file, 0), kNotes + 2);
    lookAtDataFolder(GetParam(), app.path(), file);
    EXPECT_EQ(otherProgram(file, 1001), 2 * kNotes + 2);
    ListPageCache again;
    LoadDataSet(list, 1, SaleListFrom, SaleListFields, "saleid desc", 1, "", nullptr, &again);
    EXPECT_EQ(RecordCount.load(), 2 * kNotes + 2);
    ASSERT_EQ(list.rowCount(), 30);
    EXPECT_EQ(list.value(0, "saleid").toLongLong(), 1000 + kNotes);

    // A backup of the file as it is now, checked.
    QTemporaryDir out;
    db::copyDatabase(file, out.filePath("copy.db"));
    EXPECT_EQ(db::checkDatabase(out.filePath("copy.db"), false), "ok");
    EXPECT_EQ(db::readScalar(out.filePath("copy.db"), "select count(*) from ss_sale").toInt(), 2 * kNotes + 2);

    // Everything closed: the file alone holds every write of both sides.
    db::ConnectionPool::instance().closeAll();
    EXPECT_EQ(db::checkDatabase(file, false), "ok");
    EXPECT_EQ(db::readScalar(file, "select count(*)||'/'||(select count(*) from ss_goodsdetail) from ss_sale").toString(),
              QString("%1/%2").arg(2 * kNotes + 2).arg(2 * 2 * kNotes + 1));
}

INSTANTIATE_TEST_SUITE_P(Looks, OtherProcessWrites, ::testing::Values(Look::FileCheck, Look::FolderDialog),
                         [](const auto &info) { return info.param == Look::FileCheck ? "FileCheck" : "FolderDialog"; });

} // namespace
