// Temporary folders of writers: where the file system keeps no locks each writer still works in a
// folder of its own, says the system's reason when it cannot make one, and leaves nothing; a
// clean-up takes only what no running writer holds, and what it could not ask stays.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/held_temp.h"
#include "platform/files/xlsx_writer.h"

namespace {

struct NoLocks
{
    explicit NoLocks(int error = ENOLCK) { files::failRunLocksForTest(error); }
    ~NoLocks() { files::failRunLocksForTest(0); }
};

class Sheet : public files::ExportSource
{
public:
    Sheet()
    {
        title = QStringLiteral("送货明细");
        columns.push_back({QStringLiteral("单据编号"), 100, false, QString()});
        columns.push_back({QStringLiteral("方量"), 80, true, QStringLiteral("#,##0.00")});
    }
    qint64 rowCount() const override { return 3; }
    bool forEachRow(const RowSink &sink) const override
    {
        for (int r = 0; r < 3; ++r)
            if (!sink(DataRow, {QStringLiteral("SH-%1").arg(r), r * 1.5}))
                return false;
        return true;
    }
};

QStringList entriesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(HeldTemp, WithoutLocksEachWriterHasAFolderOfItsOwnAndLeavesNothing)
{
    for (const int error : {ENOLCK, EOPNOTSUPP}) {
        SCOPED_TRACE(error);
        QTemporaryDir dir;
        const NoLocks noLocks(error);
        for (const char *name : {"a.xlsx", "b.xlsx", "a.xlsx"})
            ASSERT_EQ(files::writeXlsx(dir.filePath(QString::fromLatin1(name)), Sheet()), QString()) << name;
        EXPECT_EQ(entriesIn(dir.path()), QStringList({"a.xlsx", "b.xlsx"}));

        {
            const files::HeldTempFolder one(dir.path(), ".backup_");
            const files::HeldTempFolder two(dir.path(), ".backup_");
            ASSERT_EQ(one.error(), QString());
            ASSERT_EQ(two.error(), QString());
            EXPECT_NE(one.path(), two.path());
            QFile part(one.path() + "/part");
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
            part.close();
            // Whether a writer holds them cannot be asked: they stay (the workbooks go), and the
            // clean-up says so.
            EXPECT_FALSE(files::emptyFolderExceptHeld(dir.path()));
            EXPECT_EQ(files::removeDeadTempFolders(dir.path(), ".backup_"), 0);
            EXPECT_TRUE(QFile::exists(one.path() + "/part"));
            EXPECT_TRUE(QDir(two.path()).exists());
            EXPECT_EQ(one.place("part", dir.filePath("placed")), QString());
        }
        EXPECT_EQ(entriesIn(dir.path()), QStringList({"placed"}));
        EXPECT_TRUE(files::emptyFolderExceptHeld(dir.path()));
        EXPECT_EQ(entriesIn(dir.path()), QStringList());
    }
}

TEST(HeldTemp, AFolderThatCannotBeMadeGivesTheSystemsReason)
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath("file");
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const bool locks : {true, false}) {
        SCOPED_TRACE(locks);
        const NoLocks noLocks(locks ? 0 : ENOLCK);
        const files::HeldTempFolder t(notAFolder, ".export_");
        EXPECT_EQ(t.error(), QStringLiteral("无法在“%1”中创建临时文件夹（%2）")
                                 .arg(QDir::toNativeSeparators(notAFolder), QString::fromLocal8Bit(std::strerror(ENOTDIR))));
        EXPECT_EQ(t.path(), QString());
        EXPECT_EQ(files::writeXlsx(notAFolder + "/a.xlsx", Sheet()), t.error());
    }
    EXPECT_EQ(entriesIn(dir.path()), QStringList({"file"}));
}

// With locks, a held folder is a running writer's: it stays with its lock file, and the
// clean-up answers that all else went, a dead writer's folder with its lock file too.
TEST(HeldTemp, CleanUpKeepsAHeldFolderAndTakesTheRest)
{
    QTemporaryDir dir;
    const files::HeldTempFolder running(dir.path(), ".export_");
    ASSERT_EQ(running.error(), QString());
    QDir().mkpath(dir.filePath(".export_dead00/sub"));
    for (const char *name : {"loose", ".export_dead00.lock", ".export_gone00.lock"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(files::emptyFolderExceptHeld(dir.path()));
    const QString name = QDir(running.path()).dirName();
    EXPECT_EQ(entriesIn(dir.path()), QStringList({name, name + ".lock"}));
}

// The lock file is every user's to open and lock, whatever the umask: a program of another user
// (a share may map each PC to a user of its own) asks it, and is refused while the run holds it.
TEST(HeldTemp, ALockFileIsEveryUsersAndAnotherUserSeesItHeld)
{
    QTemporaryDir dir;
    const mode_t before = ::umask(077);
    const files::HeldTempFolder running(dir.path(), ".backup_");
    ::umask(before);
    ASSERT_EQ(running.error(), QString());
    const QByteArray lock = QFile::encodeName(files::lockFileOf(running.path()));
    struct stat st;
    ASSERT_EQ(::stat(lock.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's view needs root to take another uid";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    // A child of another user asks the lock with the system calls alone (a forked copy of a
    // threaded program runs nothing else): 1 held, 2 taken, 3 not opened, 4 no other uid.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(4);
        const int fd = ::open(lock.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            ::_exit(3);
        struct flock l{};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        ::_exit(::fcntl(fd, F_OFD_SETLK, &l) == 0 ? 2 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// What cannot be asked counts as running: a folder whose lock file cannot be opened (here a
// folder stands in its place) stays, and the clean-up says so; its own writer still removes it.
TEST(HeldTemp, AFolderWhoseLockCannotBeOpenedStays)
{
    QTemporaryDir dir;
    {
        const files::HeldTempFolder one(dir.path(), ".restore_");
        ASSERT_EQ(one.error(), QString());
        QDir().mkpath(dir.filePath(".restore_odd000/part"));
        QDir().mkpath(dir.filePath(".restore_odd000.lock"));
        EXPECT_FALSE(files::emptyFolderExceptHeld(dir.path()));
        EXPECT_EQ(files::removeDeadTempFolders(dir.path(), ".restore_"), 0);
        EXPECT_TRUE(QDir(one.path()).exists());
    }
    EXPECT_EQ(entriesIn(dir.path()), QStringList({".restore_odd000", ".restore_odd000.lock"}));
}

} // namespace

// What is placed from the folder takes the access the target's folder grants, not the writer's
// umask: another user of a group folder may read and replace the export.
TEST(HeldTemp, APlacedFileHasTheTargetFoldersAccess)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 02770), 0);
    const mode_t before = ::umask(077);
    {
        const files::HeldTempFolder own(dir.path(), ".export_");
        ASSERT_EQ(own.error(), QString());
        QFile f(own.path() + "/export.pdf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pdf");
        f.close();
        EXPECT_EQ(own.place("export.pdf", dir.filePath("out.pdf")), QString());
    }
    ::umask(before);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("out.pdf")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}
