// Temporary folders of writers where the file system keeps no locks: each writer still works in a
// folder of its own, says the system's reason when it cannot make one, and leaves nothing; a
// clean-up that could not ask whether a folder is held says so.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/files/held_temp.h"
#include "platform/files/xlsx_writer.h"

namespace {

struct NoLocks
{
    explicit NoLocks(int error = ENOLCK) { files::failFolderLocksForTest(error); }
    ~NoLocks() { files::failFolderLocksForTest(0); }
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

// With locks, a held folder is a living writer's: it stays and the clean-up answers that all
// else went.
TEST(HeldTemp, CleanUpKeepsAHeldFolderAndTakesTheRest)
{
    QTemporaryDir dir;
    const files::HeldTempFolder running(dir.path(), ".export_");
    ASSERT_EQ(running.error(), QString());
    QDir().mkpath(dir.filePath(".export_dead00/sub"));
    QFile f(dir.filePath("loose"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(files::emptyFolderExceptHeld(dir.path()));
    EXPECT_EQ(entriesIn(dir.path()), QStringList({QDir(running.path()).dirName()}));
}

} // namespace
