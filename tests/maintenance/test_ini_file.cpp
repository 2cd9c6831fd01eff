// config.ini rewritten by the program keeps what the plant gave it: its permissions and owner.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "maintenance_fixture.h"
#include "platform/files/ini_file.h"

using namespace mainttest;

namespace {

struct stat statOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st;
}

TEST(IniFile, RewriteKeepsPermissionsAndOwnerANewFileIsPrivate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    writeFile(path, "[Other]\r\nMoreSoft=0\r\n");
    const QByteArray p = QFile::encodeName(path);
    ASSERT_EQ(::chmod(p.constData(), 0664), 0); // everyone may read it: that is taken away
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(p.constData(), 4321, 4322), 0);
    }
    IniFile ini(path);
    ini.writeInteger("Other", "MoreSoft", 1);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(IniFile(path).readInteger("Other", "MoreSoft", 0), 1);
    const struct stat st = statOf(path);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"config.ini"}));

    IniFile fresh(dir.filePath("new.ini"));
    fresh.writeString("Email_Cfg", "E_password", "secret");
    ASSERT_TRUE(fresh.save());
    EXPECT_EQ(statOf(dir.filePath("new.ini")).st_mode & 07777, 0600u);
    // A place that cannot take the file: false, nothing left beside it.
    QDir().mkpath(dir.filePath("taken.ini"));
    IniFile blocked(dir.filePath("taken.ini"));
    blocked.writeInteger("Other", "MoreSoft", 1);
    EXPECT_FALSE(blocked.save());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

} // namespace
