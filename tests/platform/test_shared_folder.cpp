// What a program makes in a shared folder is for every user the folder lets in, whatever its
// umask: new files and folders get the folder's group and other access, never more; a file
// another user replaces keeps its mode; another user's program holds the maintenance mark and
// writes config.ini after the first user's did.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "other_user.h"
#include "platform/db/file_sharing.h"
#include "platform/files/file_swap.h"
#include "platform/files/folder_access.h"
#include "platform/files/held_temp.h"
#include "platform/files/ini_file.h"

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0177777;
}

struct Umask
{
    mode_t before;
    explicit Umask(mode_t m) : before(::umask(m)) {}
    ~Umask() { ::umask(before); }
};

TEST(SharedFolder, WhatIsMadeInAFolderGetsItsAccessNeverMore)
{
    struct Case
    {
        mode_t folder;
        mode_t newFolder, newFile, privateFile; // privateFile: a file never for others (config.ini)
    };
    const Case cases[] = {
        {0700, 0700, 0600, 0600},   {0750, 0750, 0640, 0640},   {0770, 0770, 0660, 0660},
        {0775, 0775, 0664, 0660},   {0777, 0777, 0666, 0660},   {02770, 02770, 0660, 0660},
        {0711, 0711, 0600, 0600}, // execute alone is no access to a file
    };
    for (const Case &c : cases) {
        const std::string context = "folder " + std::to_string(c.folder);
        QTemporaryDir dir;
        const QString folder = dir.filePath("shared");
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folder), 0);
        const Umask strict(077); // a PC whose umask keeps everything private
        {
            const files::HeldTempFolder staging(folder, ".backup_");
            ASSERT_EQ(staging.error(), QString()) << context;
            EXPECT_EQ(modeOf(staging.path()), c.newFolder) << context;
        }
        ASSERT_TRUE(files::makeGrantedPath(folder + "/a/b")) << context;
        EXPECT_EQ(modeOf(folder + "/a"), c.newFolder) << context;
        EXPECT_EQ(modeOf(folder + "/a/b"), c.newFolder) << context;
        // A file put in place where none was, and one never for others.
        for (const auto &[name, without, expected] : {std::tuple{"archive.zip", mode_t(0), c.newFile},
                                                      std::tuple{"config.ini", mode_t(S_IRWXO), c.privateFile}}) {
            const QString part = dir.filePath(QString(name) + ".part");
            QFile f(part);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            ASSERT_EQ(files::replaceFile(part, folder + "/" + name, without), QString()) << context;
            EXPECT_EQ(modeOf(folder + "/" + name), expected) << context << " " << name;
        }
        // The maintenance mark beside a data file.
        {
            const db::MaintenanceHold hold(folder + "/data.db");
            EXPECT_TRUE(hold.marked()) << context;
        }
        EXPECT_EQ(modeOf(folder + "/data.db.maint"), c.newFile) << context;
    }
}

// A file that replaces another keeps that one's mode, never the umask's or the folder's.
TEST(SharedFolder, AReplacedFileKeepsItsMode)
{
    QTemporaryDir dir;
    for (const mode_t old : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        const QString target = dir.filePath("t.ini");
        QFile::remove(target);
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.close();
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), old), 0);
        IniFile ini(target);
        ASSERT_TRUE(ini.writeString("S", "k", "v"));
        ASSERT_TRUE(ini.save()) << ini.error().toStdString();
        EXPECT_EQ(modeOf(target), old & 0660) << old; // never for others: it holds passwords
    }
}

const char *const kDirVar = "KMX_SHARED_FOLDER_DIR";
const char *const kModeVar = "KMX_SHARED_FOLDER_MODE";

// The other user's side: "hold" holds the mark of <dir>/data.db until <dir>/release exists;
// "ini" reads and writes <dir>/config.ini.
TEST(SharedFolder, DISABLED_Child)
{
    const QString dir = qEnvironmentVariable(kDirVar);
    if (dir.isEmpty())
        GTEST_SKIP() << "run as a child only";
    ASSERT_EQ(::geteuid(), otheruser::kUid);
    if (qEnvironmentVariable(kModeVar) == "hold") {
        const db::MaintenanceHold hold(dir + "/data.db");
        std::printf(hold.marked() ? "held\n" : "not held\n");
        std::fflush(stdout);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!QFile::exists(dir + "/release") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    IniFile ini(dir + "/config.ini");
    std::printf("read %s\n", qPrintable(ini.readString("Bak_Cfg", "B_path")));
    ASSERT_TRUE(ini.writeString("Bak_Cfg", "B_lastdate0", "2024-05-15 08:00:00"));
    const bool saved = ini.save();
    std::printf(saved ? "saved\n" : "not saved: %s\n", qPrintable(ini.error()));
}

TEST(SharedFolder, AnotherUsersProgramHoldsTheMarkTheFirstUsersRunMade)
{
    if (!otheruser::available())
        GTEST_SKIP() << otheruser::skipText();
    // As the first user's run left it, and as an earlier version left it (private to its user).
    for (const bool earlier : {false, true}) {
        QTemporaryDir dir;
        otheruser::shareWithGroup(dir.path());
        {
            const db::MaintenanceHold first(dir.filePath("data.db"));
            ASSERT_TRUE(first.marked());
        }
        if (earlier) {
            ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("data.db.maint")).constData(), 0644), 0);
        }
        auto child = otheruser::start("SharedFolder.DISABLED_Child", {{kDirVar, dir.path()}, {kModeVar, "hold"}});
        QByteArray out;
        while (!out.contains("held\n") && child->waitForReadyRead(60000))
            out += child->readAll();
        ASSERT_TRUE(out.endsWith("held\n") && !out.contains("not held")) << "earlier: " << earlier << " " << out.toStdString();
        EXPECT_TRUE(db::heldForMaintenance(dir.filePath("data.db")));
        EXPECT_TRUE(db::heldForMaintenanceByOthers(dir.filePath("data.db"))) << "earlier: " << earlier;
        QFile(dir.filePath("release")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(child->waitForFinished(60000));
        EXPECT_EQ(child->exitCode(), 0) << out.toStdString() << child->readAll().toStdString();
        EXPECT_FALSE(db::heldForMaintenance(dir.filePath("data.db")));
    }
}

TEST(SharedFolder, AnotherUsersProgramWritesConfigAfterTheFirstUsers)
{
    if (!otheruser::available())
        GTEST_SKIP() << otheruser::skipText();
    QTemporaryDir dir;
    otheruser::shareWithGroup(dir.path());
    const QString config = dir.filePath("config.ini");
    {
        IniFile ini(config);
        ASSERT_TRUE(ini.writeString("Bak_Cfg", "B_path", "/backups/"));
        ASSERT_TRUE(ini.save());
    }
    int code = -1;
    const QByteArray out = otheruser::run("SharedFolder.DISABLED_Child", {{kDirVar, dir.path()}, {kModeVar, "ini"}}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("read /backups/\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("saved\n")) << out.toStdString();
    // Both users' settings, the file still the group's and never for others; the one who wrote
    // it last owns it.
    const IniFile after(config);
    EXPECT_EQ(after.readString("Bak_Cfg", "B_path"), "/backups/");
    EXPECT_EQ(after.readString("Bak_Cfg", "B_lastdate0"), "2024-05-15 08:00:00");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, otheruser::kGid);
    EXPECT_EQ(st.st_uid, otheruser::kUid);
}

// A config.ini this user may not read is never written over with only what this write holds.
TEST(SharedFolder, ConfigThatCannotBeReadIsNeverReplaced)
{
    if (!otheruser::available())
        GTEST_SKIP() << otheruser::skipText();
    QTemporaryDir dir;
    otheruser::shareWithGroup(dir.path());
    const QString config = dir.filePath("config.ini");
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Bak_Cfg]\r\nB_path=/backups/\r\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0600), 0); // one user's alone
    int code = -1;
    const QByteArray out = otheruser::run("SharedFolder.DISABLED_Child", {{kDirVar, dir.path()}, {kModeVar, "ini"}}, &code);
    EXPECT_TRUE(out.contains("not saved: 无法读取“" + config.toUtf8() + "”")) << out.toStdString();
    EXPECT_EQ(IniFile(config).readString("Bak_Cfg", "B_path"), "/backups/");
    EXPECT_EQ(files::removeSwapLeftovers(config), 0);
}

} // namespace
