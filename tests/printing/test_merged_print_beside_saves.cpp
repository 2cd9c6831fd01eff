// A merged print of many notes beside another program saving the same data file, and the
// prints whose bills vanish, cannot be read or cannot be counted.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <thread>

#include "core/conn_pool.h"
#include "log_reader.h"
#include "platform/db/connection.h"
#include "print_fixture.h"

using printfx::PrintTest;

namespace {

constexpr const char *kFileVar = "KMX_SAVER_FILE";
constexpr const char *kStopVar = "KMX_SAVER_STOP";
constexpr const char *kPrinterDirVar = "KMX_PRINTER_DIR";
constexpr const char *kSeedVar = "KMX_PRINT_KILL_SEED";

// The other program: saves a note again and again, each in a write transaction begun at once
// with the usual 8 s wait for the lock, and reports every save as "saved <ms>" or "refused",
// until the stop file exists; then "longest <ms> refused <count>".
void runSaver()
{
    const QByteArray file = qgetenv(kFileVar);
    if (file.isEmpty())
        GTEST_SKIP() << "run as a child only";
    const QString stop = qEnvironmentVariable(kStopVar);
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(h, 8000);
    qint64 longest = 0;
    int refused = 0;
    for (int round = 0; !QFile::exists(stop); ++round) {
        QElapsedTimer t;
        t.start();
        const QByteArray save = "begin immediate; update ss_sale set m_remark='第" + QByteArray::number(round)
                                + "次保存' where saleid=901; commit;";
        const bool saved = sqlite3_exec(h, save.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!saved) {
            sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
            ++refused;
        }
        longest = std::max(longest, t.elapsed());
        std::printf(saved ? "saved %lld\n" : "refused\n", (long long)t.elapsed());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("longest %lld refused %d\n", (long long)longest, refused);
    std::fflush(stdout);
    sqlite3_close(h);
}

constexpr int kFirst = 1001, kNotes = 400;

// Every idle connection of the pool with a page cache of ten pages: a write transaction's
// changes reach the file after a few notes.
void smallPageCaches()
{
    db::ConnectionPool::instance().closeAll();
    std::vector<std::unique_ptr<db::Connection>> all;
    for (int i = 0; i < 8; ++i) {
        all.push_back(std::make_unique<db::Connection>(DbConnDefName));
        all.back()->exec("pragma cache_size=10");
    }
}

// A program that prints the notes from kFirst on merged again and again in the folder it is
// given, saying "L" once a print's pages are laid out (its counting begins) and "C <us>" once
// counted, with the microseconds the counting took.
void runPrinter()
{
    const QString dir = qEnvironmentVariable(kPrinterDirVar);
    if (dir.isEmpty())
        GTEST_SKIP() << "run as a child only";
    AppPath = dir;
    InitConnectionPool();
    BuildSharedListQueries();
    BuildPrintFieldLists();
    Clt_DM1 = new TClt_DM1;
    CurUserName = QStringLiteral("张会计");
    smallPageCaches();
    QVector<int> ids;
    for (int id = kFirst; id < kFirst + kNotes; ++id)
        ids << id;
    QElapsedTimer counting;
    PrintOutput out;
    out.billLaidOut = [&counting](int id) {
        if (id == kFirst) { // the last one laid out
            std::printf("L\n");
            std::fflush(stdout);
            counting.start();
        }
    };
    SetPrintOutput(out);
    for (;;) {
        PrintRun run;
        const QString result = PrepareSelectedBills(run, ids, nullptr, 1, false);
        if (result.isEmpty())
            std::printf("C %lld\n", (long long)counting.nsecsElapsed() / 1000);
        else
            std::printf("F %s\n", qPrintable(result));
        std::fflush(stdout);
    }
}

class MergedPrintBesideSaves : public PrintTest
{
protected:

    // Notes like note 901, each with a remark of a few kilobytes: a page or more per note.
    void insertLongNotes()
    {
        const QString columns = app.scalar("select group_concat(name) from pragma_table_info('ss_sale') "
                                           "where name not in ('saleid','billcode','m_remark')");
        const QString copied = "s." + QString(columns).replace(",", ",s.");
        app.exec("with recursive k(i) as (select " + QString::number(kFirst) + " union all select i+1 from k where i<"
                 + QString::number(kFirst + kNotes - 1) + ") insert into ss_sale(saleid,billcode,m_remark," + columns
                 + ") select k.i,'SH'||k.i,replace(hex(zeroblob(600)),'0','送货')," + copied + " from k,ss_sale s where s.saleid=901");
    }

};

} // namespace

TEST(MergedPrintSaver, DISABLED_SavesUntilStopped) { runSaver(); }
TEST(MergedPrintPrinter, DISABLED_PrintsUntilKilled) { runPrinter(); }

TEST_F(MergedPrintBesideSaves, PreparesAndCountsWhileAnotherProgramSavesUnhindered)
{
    insertLongNotes();
    smallPageCaches();
    QVector<int> ids;
    for (int id = kFirst; id < kFirst + kNotes; ++id)
        ids << id;

    QTemporaryDir dir;
    const QString stop = dir.filePath("stop");
    QProcess saver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFileVar, db::ConnectionPool::instance().fileOf(DbConnDefName));
    env.insert(kStopVar, stop);
    saver.setProcessEnvironment(env);
    saver.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=MergedPrintSaver.DISABLED_SavesUntilStopped", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(saver.waitForStarted(30000));
    QByteArray said;
    auto nextSave = [&] { // what the saver says next of a save
        for (;;) {
            while (!said.contains('\n') && saver.waitForReadyRead(20000))
                said += saver.readAllStandardOutput();
            const int end = said.indexOf('\n');
            if (end < 0)
                return QByteArray();
            const QByteArray line = said.left(end);
            said.remove(0, end + 1);
            if (line.startsWith("saved") || line.startsWith("refused"))
                return line;
        }
    };
    ASSERT_TRUE(nextSave().startsWith("saved"));

    // Halfway through the layout the saver saves once more, and the print goes on.
    int laidOut = 0;
    QByteArray midPrintSave;
    PrintOutput out = printOutput();
    out.billLaidOut = [&](int) {
        if (++laidOut == kNotes / 2) {
            said.clear();
            saver.readAllStandardOutput();
            midPrintSave = nextSave();
        }
    };
    SetPrintOutput(out);
    PrintRun run;
    const QString result = PrepareSelectedBills(run, ids, nullptr, 1, false);

    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(saver.waitForFinished(30000));
    QByteArray summary; // "longest <ms> refused <count>"
    for (const QByteArray &l : saver.readAllStandardOutput().split('\n'))
        if (l.startsWith("longest "))
            summary = l;
    EXPECT_EQ(result, "");
    EXPECT_EQ(laidOut, kNotes);
    EXPECT_GE(run.frxReport1.pages().size(), kNotes);
    EXPECT_TRUE(midPrintSave.startsWith("saved")) << midPrintSave.toStdString();
    // Each note counted and logged once.
    EXPECT_EQ(app.scalar(QString("select count(*) from ss_sale where saleid>=%1 and printqty=1").arg(kFirst)),
              QString::number(kNotes));
    EXPECT_EQ(app.scalar(QString("select count(distinct billid)||'/'||count(*) from xt_log where billid>=%1").arg(kFirst)),
              QString("%1/%1").arg(kNotes));
    // The other program was never refused and never waited long.
    const QList<QByteArray> figures = summary.split(' ');
    ASSERT_EQ(figures.size(), 4) << summary.toStdString();
    EXPECT_EQ(figures[3], "0");
    EXPECT_LE(figures[1].toLongLong(), 3000);
}

// What the operator is told when a bill goes between its layout and its count, when its data
// cannot be read, and when its count cannot be written: the truth, and nothing counted.
TEST_F(MergedPrintBesideSaves, APrintThatFailsSaysWhyAndCountsNothing)
{
    const QString gone = "打印失败！\r\n原因：找不到该单据，可能已被删除！";
    const QString unread = "打印失败！\r\n原因：读取单据失败，详见错误日志！";
    const QString uncounted = "打印失败！\r\n原因：未能记录打印次数，详见错误日志！";
    enum class Fault { DeletedMeanwhile, ReadFails, CountFails };
    struct Case
    {
        const char *name;
        Fault fault;
        bool merged;
        QString message;
    };
    const Case cases[] = {
        {"merged, deleted after its layout", Fault::DeletedMeanwhile, true, gone},
        {"single, deleted after its read", Fault::DeletedMeanwhile, false, gone},
        {"merged, read fails", Fault::ReadFails, true, unread},
        {"single, read fails", Fault::ReadFails, false, unread},
        {"merged, count fails", Fault::CountFails, true, uncounted},
        {"single, count fails", Fault::CountFails, false, uncounted},
    };
    const QString qtys = "select group_concat(printqty) from (select printqty from ss_sale order by saleid)";
    int victim = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++victim; // a note of the case's own
        insertNote(victim, QString("SH%1").arg(victim), "2024-05-16", "川A12345", 9, 415);
        const int logsBefore = logCount();
        const QString qtyBefore = app.scalar(qtys);
        if (c.fault == Fault::ReadFails)
            app.exec("alter table aa_carno rename to aa_carno_away");
        if (c.fault == Fault::CountFails)
            app.exec("create trigger no_log before insert on xt_log begin select raise(abort,'log refused'); end");
        PrintOutput out = printOutput();
        if (c.fault == Fault::DeletedMeanwhile) {
            auto remove = [this, victim] { app.exec(QString("delete from ss_sale where saleid=%1").arg(victim)); };
            out.billLaidOut = [remove, victim](int id) {
                if (id == victim)
                    remove();
            };
            out.printerCheck = [remove] {
                remove();
                return QString();
            };
        }
        SetPrintOutput(out);
        messages.clear();
        QString result;
        int pages = 0;
        if (c.merged) {
            PrintRun run;
            result = PrepareSelectedBills(run, {victim, 902, 903}, &list, 1, false); // the victim laid out last
            pages = int(run.frxReport1.pages().size());
        } else {
            PrintPreview = c.fault != Fault::DeletedMeanwhile; // a direct print checks the printer after the read
            result = PrintBill(0, victim, "", &list, 1, 1, false);
            EXPECT_EQ(messages, std::vector<QString>{c.message});
            EXPECT_TRUE(previews.empty() && prints.empty());
        }
        EXPECT_EQ(result, c.message);
        EXPECT_EQ(pages, 0);
        EXPECT_EQ(logCount(), logsBefore);
        if (c.fault == Fault::DeletedMeanwhile)
            EXPECT_EQ(app.scalar(QString("select count(*) from ss_sale where saleid=%1").arg(victim)), "0");
        else
            EXPECT_EQ(app.scalar(qtys), qtyBefore);
        for (int id : {902, 903})
            EXPECT_EQ(listPrintQty(id), 0);
        if (c.fault == Fault::ReadFails)
            app.exec("alter table aa_carno_away rename to aa_carno");
        if (c.fault == Fault::CountFails) {
            app.exec("drop trigger no_log");
            EXPECT_TRUE(readTodayErrorLog().contains("log refused"));
        }
        PrintPreview = true;
    }
    // Once nothing is in the way the same prints are counted.
    SetPrintOutput(printOutput());
    PrintRun run;
    EXPECT_EQ(PrepareSelectedBills(run, {902, 903}, &list, 1, false), "");
    EXPECT_EQ(PrintBill(0, 901, "", &list, 1, 1, false), "");
    for (int id : {901, 902, 903}) {
        EXPECT_EQ(dbPrintQty("ss_sale", "saleid", id), 1);
        EXPECT_EQ(listPrintQty(id), 1);
    }
}

// A program killed while it counts a merged print's prints (its changes already in the file)
// leaves every note counted by each print it finished and by none it did not.
TEST_F(MergedPrintBesideSaves, KilledWhileCountingLeavesWholePrintsOnly)
{
    insertLongNotes();
    db::ConnectionPool::instance().closeAll();
    const quint64 seed = qEnvironmentVariableIsSet(kSeedVar)
                             ? qEnvironmentVariable(kSeedVar).toULongLong()
                             : quint64(std::chrono::system_clock::now().time_since_epoch().count());
    SCOPED_TRACE(QString("%1=%2").arg(kSeedVar).arg(seed).toStdString());
    std::mt19937_64 rng(seed);
    int counted = 0, maybe = 0; // prints reported counted; killed in their counting
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kPrinterDirVar, app.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=MergedPrintPrinter.DISABLED_PrintsUntilKilled", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForStarted(30000));
        // A whole print tells how long its counting takes; the next is killed at a random moment
        // of its counting.
        QByteArray out;
        auto waitFor = [&](const std::function<bool()> &said) {
            while (!said() && child.state() == QProcess::Running && child.waitForReadyRead(60000))
                out += child.readAllStandardOutput();
            return said();
        };
        const auto countedLine = [&] { return out.indexOf("\nC "); };
        ASSERT_TRUE(waitFor([&] { return countedLine() >= 0 && out.indexOf('\n', countedLine() + 1) >= 0; }))
            << out.toStdString();
        const qint64 countingUs = out.mid(countedLine() + 3).split('\n').first().toLongLong();
        ASSERT_GT(countingUs, 0) << out.toStdString();
        ASSERT_TRUE(waitFor([&] { return out.count("L\n") >= 2; })) << out.toStdString();
        QThread::usleep(rng() % countingUs);
        child.kill();
        child.waitForFinished(30000);
        out += child.readAllStandardOutput();
        EXPECT_FALSE(out.contains("F ")) << out.toStdString();
        counted += int(out.count("\nC "));
        maybe += 2 - int(out.count("\nC "));
    }
    // The program's next start: a read-write open plays the cut transaction back.
    db::Connection c(DbConnDefName);
    EXPECT_EQ(c.scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(c.scalar("pragma journal_mode").toString(), "delete");
    const QString range = QString("between %1 and %2").arg(kFirst).arg(kFirst + kNotes - 1);
    const int times = c.scalar("select min(printqty) from ss_sale where saleid " + range).toInt();
    EXPECT_EQ(c.scalar("select max(printqty) from ss_sale where saleid " + range).toInt(), times);
    EXPECT_GE(times, counted);
    EXPECT_LE(times, counted + maybe);
    EXPECT_EQ(c.scalar("select count(*) from xt_log where billid " + range).toInt(), times * kNotes);
    EXPECT_EQ(c.scalar("select count(distinct logid) from xt_log").toInt(), c.scalar("select count(*) from xt_log").toInt());
}
