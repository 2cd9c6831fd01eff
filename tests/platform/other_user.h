#pragma once
// Another user of a shared program folder, for the tests of what one user's program leaves for
// another's (a share may map each PC to a user of its own): this test program started again as
// uid and gid 65534, running one of its disabled tests. Taking another user needs root; the
// tests skip with a message otherwise.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <memory>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace otheruser {

inline constexpr uid_t kUid = 65534;
inline constexpr gid_t kGid = 65534;

inline bool available() { return ::geteuid() == 0; }
inline const char *skipText() { return "another user's program needs root to take another uid"; }

// Starts the disabled test `test` of this program as the other user, with `vars` set.
inline std::unique_ptr<QProcess> start(const QString &test, const QList<QPair<QString, QString>> &vars)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &v : vars)
        env.insert(v.first, v.second);
    env.insert("HOME", "/tmp");
    env.remove("XDG_RUNTIME_DIR");
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGid) != 0 || ::setuid(kUid) != 0)
            ::_exit(97);
    });
    child->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + test, "--gtest_also_run_disabled_tests"});
    return child;
}

// Runs it to its end; its output (the exit code is checked by the caller through *code).
inline QByteArray run(const QString &test, const QList<QPair<QString, QString>> &vars, int *code)
{
    auto child = start(test, vars);
    child->waitForFinished(240000);
    *code = child->exitStatus() == QProcess::NormalExit ? child->exitCode() : -1;
    return child->readAll();
}

// Shares `folder` and all it holds with the other user as a plant shares its program folder
// through a group: the group owns everything, folders rwx for it with the set-group-ID bit
// (what is made in them takes the group), files rw.
inline void shareWithGroup(const QString &folder)
{
    auto share = [](const QString &path) {
        const QByteArray p = QFile::encodeName(path);
        struct stat st;
        if (::lstat(p.constData(), &st) != 0 || S_ISLNK(st.st_mode))
            return;
        (void)::chown(p.constData(), uid_t(-1), kGid);
        (void)::chmod(p.constData(), S_ISDIR(st.st_mode) ? 02770 : (st.st_mode & 0777) | 0660);
    };
    share(folder);
    for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        share(it.next());
}

} // namespace otheruser
