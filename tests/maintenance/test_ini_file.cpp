// config.ini rewritten by the program keeps what the plant gave it: its permissions and owner.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "maintenance_fixture.h"
#include "platform/files/ini_file.h"

using namespace mainttest;

namespace {

// Saves small ini files in temporary folders through IniFile, then checks the result by stat, by
// folder listing and by reading the file again with a new IniFile. The first test follows mode,
// owner and leftovers through a rewrite, a new file and a save that cannot succeed. The second
// feeds in text holding line breaks and checks both the values in memory and the bytes on disk.
// statOf starts from a zeroed struct, so a failed stat is reported and answers mode 0.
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
        // Only root can give a file to another owner. The two ids differ from root's own, so a
        // save that put a new file in place without restoring them would show.
        ASSERT_EQ(::chown(p.constData(), 4321, 4322), 0);
    }
    IniFile ini(path);
    ini.writeInteger("Other", "MoreSoft", 1);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(IniFile(path).readInteger("Other", "MoreSoft", 0), 1);
    const struct stat st = statOf(path);
    // The owner's and group's bits stay and those of others go: 0664 becomes 0660.
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    // Hidden files are listed too, so a temporary file left by the save would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"config.ini"}));

    IniFile fresh(dir.filePath("new.ini"));
    fresh.writeString("Email_Cfg", "E_password", "secret");
    ASSERT_TRUE(fresh.save());
    EXPECT_EQ(statOf(dir.filePath("new.ini")).st_mode & 07777, 0600u);
    // A place that cannot take the file: false, nothing left beside it.
    QDir().mkpath(dir.filePath("taken.ini"));
    // A folder already stands under this name, so no file can be put there.
    IniFile blocked(dir.filePath("taken.ini"));
    blocked.writeInteger("Other", "MoreSoft", 1);
    EXPECT_FALSE(blocked.save());
    // The folder is not counted, which leaves config.ini and new.ini.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(IniFile, NoKeyOrValueAddsALine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    const QByteArray original = "[Net_Cfg]\r\nUpdateSite=http://site\r\n[Baidu_NetDisk_Cfg]\r\nB_N_folder=db\r\n";
    writeFile(path, original);
    const QString lines = "\r\n[Net_Cfg]\r\nUpdateSite=http://elsewhere";
    struct Case
    {
        const char *name;
        QString section, key, value;
    };
    // Written as it stands, the key case would end the B_N_code line, open a second [Net_Cfg] and
    // add UpdateSite=x below it.
    const QList<Case> cases = {
        {"CR LF in a value", "Baidu_NetDisk_Cfg", "B_N_access_token", "AT" + lines},
        {"LF in a value", "Baidu_NetDisk_Cfg", "B_N_access_token", "AT\n[Net_Cfg]"},
        {"a lone CR in a value", "Baidu_NetDisk_Cfg", "B_N_access_token", "AT\r[Net_Cfg]"},
        {"a break at the end", "Baidu_NetDisk_Cfg", "B_N_folder", "db\n"},
        {"vertical tab", "Other", "Note", "a\vb"},
        {"form feed", "Other", "Note", "a\fb"},
        {"next line", "Other", "Note", QStringLiteral("a\u0085b")},
        {"line separator", "Other", "Note", QStringLiteral("a\u2028b")},
        {"paragraph separator", "Other", "Note", QStringLiteral("a\u2029b")},
        {"a break in a key", "Baidu_NetDisk_Cfg", "B_N_code\r\n[Net_Cfg]\r\nUpdateSite", "x"},
        {"a break in a section", "Other]\r\n[Net_Cfg", "UpdateSite", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, because one refused write makes its later save fail.
        IniFile ini(path);
        EXPECT_FALSE(ini.writeString(c.section, c.key, c.value));
        // The refused text must not reach the values in memory either, nor leave an empty section
        // behind.
        EXPECT_EQ(ini.readString("Net_Cfg", "UpdateSite"), "http://site");
        EXPECT_EQ(ini.readString("Baidu_NetDisk_Cfg", "B_N_folder"), "db");
        EXPECT_FALSE(ini.sectionExists("Other"));
        // What was written beside the refused value is not kept either: the caller's save fails.
        EXPECT_TRUE(ini.writeString("Baidu_NetDisk_Cfg", "B_N_code", "C0DE"));
        EXPECT_FALSE(ini.save());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), original);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"config.ini"}));

    // Text with no break goes in as it is; a file with lone CRs is read line by line.
    IniFile ini(path);
    EXPECT_TRUE(ini.writeString("Other", "Note", QStringLiteral("a=b ; [c] 中\t")));
    ASSERT_TRUE(ini.save());
    // The tab at the end is gone when the value is read back, while the second equals sign, the
    // semicolon and the brackets stay part of it.
    EXPECT_EQ(IniFile(path).readString("Other", "Note"), QStringLiteral("a=b ; [c] 中"));
    writeFile(path, "[Net_Cfg]\rUpdateSite=http://site\r[Other]\rMoreSoft=1\r");
    EXPECT_EQ(IniFile(path).readString("Net_Cfg", "UpdateSite"), "http://site");
    EXPECT_EQ(IniFile(path).readInteger("Other", "MoreSoft", 0), 1);
}

} // namespace
