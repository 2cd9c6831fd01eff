#pragma once
// Helpers of the backup, restore and repair tests: a program folder with its data module,
// delivery notes written as the save engine commits them, and looks into archives and files.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <ostream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/conn_pool.h"
#include "core/startup.h"
#include "maintenance/maintenance_registration.h"
#include "platform/ui/message_box.h"
#include <sqlite3.h>
#include "core/data_module.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"
#include "platform/db/file_sharing.h"
#include "platform/files/zip_archive.h"
#include "program_start.h"
#include "test_env.h"

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os) { *os << '[' << list.join("|").toStdString() << ']'; }

namespace mainttest {

// A program folder with the data module (its settings read from the folder's config.ini).
struct AppWithModule
{
    TestAppDir app;
    AppWithModule()
    {
        CurUserName = QStringLiteral("管理员");
        Clt_DM1 = new TClt_DM1;
    }
    ~AppWithModule()
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }
};

// One delivery note with eight material lines in one transaction, on a pooled connection.
inline void insertNote(db::Connection &c, qint64 key, const QString &marker = QString())
{
    db::Transaction tx(c);
    c.exec("insert into ss_sale(saleid,billcode,billdate,billstate,companyid,kh_name,c_g_qty,m_remark) values(?1,?2,"
           "'2024-05-15',0,1,'城北一期',?3,?4)",
           {key, QStringLiteral("SH-20240515-%1").arg(key, 5, 10, QChar('0')), 1.0 + double(key % 7), marker});
    for (int g = 1; g <= 8; ++g)
        c.exec("insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,name,qty) values(?1,?2,?3,'料',1.5)",
               {key * 10 + g, key, g});
    tx.commit();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes this process has handed to write() so far, to any file; -1 when the system does not say.
inline qint64 bytesWritten()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

inline QStringList memberNames(const QString &archive)
{
    QVector<files::ZipMember> members;
    EXPECT_EQ(files::listZip(archive, &members), QString()) << archive.toStdString();
    QStringList names;
    for (const files::ZipMember &m : members)
        names << m.name;
    return names;
}

// Unpacks the archive's data member into a folder of its own and answers its path.
inline QString unpackDataMember(const QString &archive, const QString &folder)
{
    EXPECT_EQ(files::unzipTo(archive, folder, [](const files::ZipMember &m) { return m.name.endsWith(".bak"); }),
              QString());
    const QStringList found = QDir(folder).entryList({"*.bak"}, QDir::Files);
    return found.isEmpty() ? QString() : folder + "/" + found.first();
}

// The side files whose locks mark a data file held for maintenance stay beside it for good (a run
// may take a mark the moment another would remove it): no leftovers.
inline QStringList withoutHoldMarks(QStringList names)
{
    names.removeIf([](const QString &n) { return n.endsWith(QLatin1String(".maint")); });
    return names;
}

inline QString scalarOf(const QString &file, const QString &sql) { return db::readScalar(file, sql).toString(); }

// The data file made private (0600) and, where the test may (as root), given to another owner;
// expectKept() checks that the file now in its place still has both.
struct PrivateDataFile
{
    const bool root = ::geteuid() == 0;
    const QByteArray path = QFile::encodeName(DataFilePath());
    PrivateDataFile()
    {
        db::ConnectionPool::instance().closeAll();
        EXPECT_EQ(::chmod(path.constData(), 0600), 0);
        if (root) {
            EXPECT_EQ(::chown(path.constData(), 4321, 4322), 0);
        }
    }
    void expectKept() const
    {
        struct stat st;
        ASSERT_EQ(::stat(path.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        if (root) {
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 4322u);
        }
    }
};

// A small file system mounted over `folder` for one test, where the machine lets the test mount
// one (as root); `mounted` says whether it did. A full disk without filling the real one.
struct SmallDisk
{
    const QByteArray folder;
    bool mounted = false;
    SmallDisk(const QString &path, const char *size) : folder(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        mounted = ::mount("kmxsmall", folder.constData(), "tmpfs", 0, (QByteArray("size=") + size).constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(folder.constData(), MNT_DETACH);
    }
};

// The file of `app` as made before the monthly stock sums were kept: no table, no triggers.
inline void dropStockMonths(const TestAppDir &app)
{
    app.exec("drop table ss_stockmonths");
    for (const char *t : {"pp_purchasedetail_stock", "pp_purchase_stock", "ss_goodsdetail_stock", "ss_sale_stock"})
        for (const char *op : {"insert", "delete", "update"})
            app.exec(QString("drop trigger if exists trg_%1_%2").arg(t, op));
}

// Bytes that do not compress, kept in the data file: a file of some megabytes in one statement.
inline void addNoise(db::Connection &c, int bytes)
{
    c.exec("create table if not exists noise(b blob)");
    c.exec("insert into noise values(randomblob(?1))", {bytes});
}

// Runs the disabled test `test` of this program in a child with `vars` set, and kills it
// (SIGKILL) `killAfterUs` after it printed "go" (never when -1). Answers its output; *msToDone
// is the time from "go" to "done" when it ran to its end, else -1.
inline QByteArray runKilledChild(const QString &test, const QList<QPair<QString, QString>> &vars, qint64 killAfterUs,
                                 qint64 *msToDone = nullptr)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &v : vars)
        env.insert(v.first, v.second);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + test, "--gtest_also_run_disabled_tests"});
    QByteArray out;
    if (msToDone)
        *msToDone = -1;
    if (!child.waitForStarted(30000))
        return out;
    while (!out.contains("go\n") && child.state() == QProcess::Running && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    QElapsedTimer t;
    t.start();
    if (killAfterUs >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
        child.kill();
    }
    child.waitForFinished(120000);
    out += child.readAllStandardOutput();
    if (msToDone && out.contains("done\n"))
        *msToDone = t.elapsed();
    return out;
}

// In a child started by a test: the program folder named by `dirVar` with its pool and an
// operator. False when this is no such child.
inline bool enterChildFolder(const char *dirVar)
{
    const QString dir = qEnvironmentVariable(dirVar);
    if (dir.isEmpty())
        return false;
    AppPath = dir;
    InitConnectionPool();
    CurUserName = QStringLiteral("王五");
    return true;
}

// The program's whole start after a killed run, the maintenance part registered as the program
// registers it: it goes on, leaves no journal to play back and the data file whole; what it showed.
inline QStringList nextStart()
{
    RegisterMaintenance();
    const ProgramStart start = StartAsTheProgram();
    EXPECT_TRUE(start.wentOn) << start.shown.join("\n").toStdString();
    EXPECT_TRUE(start.journalsLeft.isEmpty()) << start.journalsLeft.join(", ").toStdString();
    EXPECT_EQ(db::checkDatabase(DataFilePath(), false), "ok");
    return start.shown;
}

// The start's step of clearing what maintenance runs left, alone, with its message box answered
// here; what it showed. For a start while another program holds a restore: the whole start
// would wait for that program's data file.
inline QStringList clearLeftoversStep()
{
    QStringList shown;
    ui::setMessageBoxHandler([&](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    RegisterMaintenance();
    StartupClearLeftovers();
    ui::setMessageBoxHandler({});
    return shown;
}

// Runs `fn` while another program holds the data file's write lock; what `fn` answered.
inline QString whileAnotherProgramWrites(const std::function<QString()> &fn)
{
    sqlite3 *other = db::openSqliteFile(DataFilePath());
    EXPECT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    const QString r = fn();
    sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    return r;
}

} // namespace mainttest
