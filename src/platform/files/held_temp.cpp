#include "held_temp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

std::atomic<int> injectedLockError{0};

QString systemError(const QString &path)
{
    return QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(" (") + QDir::toNativeSeparators(path)
           + QStringLiteral(")");
}

QString randomLetters()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return s;
}

int openFolder(const QByteArray &path) { return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// flock, or the failure a test asked for; 0 or -1 with errno.
int lockFolder(int fd, int operation)
{
    if (const int e = injectedLockError.load()) {
        errno = e;
        return -1;
    }
    int r;
    do
        r = ::flock(fd, operation);
    while (r != 0 && errno == EINTR);
    return r;
}

enum class Unheld { Removed, Held, Unasked, Unopened, NotRemoved };

// Removes the folder `path` unless a living writer holds it (or it cannot be opened or its lock
// asked, as where the file system keeps no locks: then it may be a living writer's too).
Unheld removeIfUnheld(const QString &path)
{
    const int fd = openFolder(QFile::encodeName(path));
    if (fd < 0)
        return Unheld::Unopened;
    Unheld r = Unheld::Held;
    if (lockFolder(fd, LOCK_EX | LOCK_NB) == 0)
        r = QDir(path).removeRecursively() ? Unheld::Removed : Unheld::NotRemoved;
    else if (errno != EWOULDBLOCK)
        r = Unheld::Unasked;
    ::close(fd);
    return r;
}

} // namespace

void failFolderLocksForTest(int error) { injectedLockError.store(error); }

int removeDeadTempFolders(const QString &parent, const QString &prefix)
{
    const QRegularExpression own(QStringLiteral("^") + QRegularExpression::escape(prefix) + QStringLiteral("[A-Za-z0-9]{6}$"));
    int removed = 0;
    for (const QFileInfo &fi : QDir(parent).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        // Held by no one: its writer is gone.
        if (own.match(fi.fileName()).hasMatch() && removeIfUnheld(fi.absoluteFilePath()) == Unheld::Removed)
            ++removed;
    }
    return removed;
}

bool emptyFolderExceptHeld(const QString &parent)
{
    bool ok = true;
    for (const QFileInfo &fi : QDir(parent).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!fi.isDir() || fi.isSymLink()) {
            ok = QFile::remove(fi.absoluteFilePath()) && ok;
            continue;
        }
        // A folder a writer holds is its writer's; one that cannot be opened stays too. One made
        // a moment ago and not yet held may go: its maker sees that and makes another.
        const Unheld r = removeIfUnheld(fi.absoluteFilePath());
        if (r != Unheld::Removed && r != Unheld::Held)
            ok = false;
    }
    return ok;
}

HeldTempFolder::HeldTempFolder(const QString &parent, const QString &prefix)
{
    removeDeadTempFolders(parent, prefix);
    int why = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(parent).absoluteFilePath(prefix + randomLetters());
        const QByteArray local = QFile::encodeName(path);
        if (::mkdir(local.constData(), 0700) != 0) {
            why = errno;
            if (why == EEXIST)
                continue;
            break;
        }
        const int fd = openFolder(local);
        if (fd < 0) {
            why = errno;
            // Another writer's clean-up took the folder between its making and its lock.
            if (why == ENOENT)
                continue;
            ::rmdir(local.constData());
            break;
        }
        const bool held = lockFolder(fd, LOCK_EX) == 0;
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        // Where the file system keeps no locks (a share without a lock service) the folder is
        // this writer's all the same: mkdir made it, and no clean-up can take it, for none can
        // lock it either. It goes with the writer; one killed leaves it.
        if (held)
            fd_ = fd;
        else
            ::close(fd);
        path_ = path;
        return;
    }
    error_ = QStringLiteral("无法在“%1”中创建临时文件夹（%2）")
                 .arg(QDir::toNativeSeparators(parent), QString::fromLocal8Bit(std::strerror(why)));
}

HeldTempFolder::~HeldTempFolder()
{
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
    if (fd_ >= 0)
        ::close(fd_);
}

QString HeldTempFolder::place(const QString &name, const QString &target) const
{
    if (path_.isEmpty())
        return error_;
    if (::rename(QFile::encodeName(path_ + QLatin1Char('/') + name).constData(), QFile::encodeName(target).constData()) != 0)
        return systemError(target);
    return QString();
}

} // namespace files
