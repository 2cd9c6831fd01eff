#include "held_temp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_lock.h"
#include "folder_access.h"

namespace files {

namespace {

std::atomic<int> injectedLockError{0};

QString systemError(const QString &path)
{
    return QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(" (") + QDir::toNativeSeparators(path)
           + QStringLiteral(")");
}

// The byte of a lock file only its run locks: a clean-up's lock leaves it.
constexpr off_t kRunByte = 0;

// A write lock on the whole lock file (a run's) or on all but its first byte (a clean-up's), or
// the failure a test asked for; 0 or -1 with errno.
int lockWhole(int fd, bool asRun = true)
{
    if (const int e = injectedLockError.load()) {
        errno = e;
        return -1;
    }
    struct flock l = asRun ? wholeFileLock(F_WRLCK) : byteRangeLock(F_WRLCK, kRunByte + 1, 0);
    int r;
    do
        r = ::fcntl(fd, F_OFD_SETLK, &l);
    while (r != 0 && errno == EINTR);
    return r;
}

bool heldElsewhere(int error) { return error == EAGAIN || error == EACCES; }

// Whether the file open as `fd` still has a name: a clean-up may have taken and removed it
// between its opening and its lock.
bool stillNamed(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

} // namespace

void failRunLocksForTest(int error) { injectedLockError.store(error); }

QString randomLetters()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return s;
}

QString runningHostName()
{
    const QString posed = qEnvironmentVariable("KMX_TEST_PC");
    return posed.isEmpty() ? QSysInfo::machineHostName() : posed.section(QLatin1Char(' '), 0, 0);
}

qint64 runningProcessNumber()
{
    const QString posed = qEnvironmentVariable("KMX_TEST_PC");
    return posed.isEmpty() ? QCoreApplication::applicationPid() : posed.section(QLatin1Char(' '), 1, 1).toLongLong();
}

QString lockFileOf(const QString &thing) { return thing + QStringLiteral(".lock"); }

bool RunLock::create(const QString &lockFile)
{
    release();
    const QByteArray local = QFile::encodeName(lockFile);
    const int fd = ::open(local.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // Whatever the umask: a program of another user (a share may map each PC to its own) must
    // open it to ask. A share that keeps no modes refuses the change; its files are everyone's.
    (void)::fchmod(fd, 0666);
    if (lockWhole(fd) == 0) {
        if (!stillNamed(fd)) {
            ::close(fd);
            errno = EEXIST;
            return false;
        }
        held_ = true;
    } else if (heldElsewhere(errno)) {
        // A clean-up took it between its making and its lock, and removes it.
        ::close(fd);
        errno = EEXIST;
        return false;
    }
    fd_ = fd;
    path_ = lockFile;
    return true;
}

RunLock::Answer RunLock::take(const QString &lockFile)
{
    release();
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Absent : Unasked;
    if (lockWhole(fd, false) != 0) {
        const int e = errno;
        ::close(fd);
        return heldElsewhere(e) ? Running : Unasked;
    }
    // Its run (or another clean-up) removed it meanwhile: it is no longer anyone's.
    if (!stillNamed(fd)) {
        ::close(fd);
        return Absent;
    }
    fd_ = fd;
    held_ = true;
    path_ = lockFile;
    return Taken;
}

bool RunLock::wait(const QString &lockFile)
{
    release();
    const QByteArray local = QFile::encodeName(lockFile);
    for (;;) {
        const int fd = ::open(local.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        (void)::fchmod(fd, 0666); // another user's keeps its mode: it was made so
        int r = -1;
        if (const int e = injectedLockError.load()) {
            errno = e;
        } else {
            struct flock l = wholeFileLock(F_WRLCK);
            do
                r = ::fcntl(fd, F_OFD_SETLKW, &l);
            while (r != 0 && errno == EINTR);
        }
        // The one it waited for removed it on its way out: the next one is a new file.
        if (r == 0 && !stillNamed(fd)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        held_ = r == 0;
        path_ = lockFile;
        return true;
    }
}

void RunLock::release()
{
    if (fd_ >= 0) {
        ::unlink(QFile::encodeName(path_).constData());
        ::close(fd_);
    }
    fd_ = -1;
    held_ = false;
    path_.clear();
}

void RunLock::releaseKeepingFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    held_ = false;
    path_.clear();
}

bool heldByItsRun(const QString &lockFile)
{
    struct flock l = byteRangeLock(F_WRLCK, kRunByte, 1);
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    int r;
    if (const int e = injectedLockError.load()) {
        errno = e;
        r = -1;
    } else {
        do
            r = ::fcntl(fd, F_OFD_GETLK, &l);
        while (r != 0 && errno == EINTR);
    }
    ::close(fd);
    return r != 0 || l.l_type != F_UNLCK;
}

RunLock::Answer removeUnlessRunning(const QString &thing)
{
    RunLock lock;
    const RunLock::Answer a = lock.take(lockFileOf(thing));
    if (a == RunLock::Running || a == RunLock::Unasked)
        return a;
    const QFileInfo fi(thing);
    if (fi.isDir() && !fi.isSymLink())
        QDir(thing).removeRecursively();
    else if (fi.exists() || fi.isSymLink())
        QFile::remove(thing);
    if (QFileInfo::exists(thing) || QFileInfo(thing).isSymLink())
        lock.releaseKeepingFile();
    else
        lock.release();
    return a;
}

int removeDeadTempFolders(const QString &parent, const QString &prefix)
{
    const QRegularExpression own(QStringLiteral("^(") + QRegularExpression::escape(prefix)
                                 + QStringLiteral("[A-Za-z0-9]{6})(\\.lock)?$"));
    QSet<QString> things;
    for (const QString &name : QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = own.match(name);
        if (m.hasMatch())
            things.insert(m.captured(1));
    }
    int removed = 0;
    for (const QString &name : std::as_const(things)) {
        const QString path = QDir(parent).absoluteFilePath(name);
        const bool was = QFileInfo(path).isDir();
        const RunLock::Answer a = removeUnlessRunning(path);
        if (was && (a == RunLock::Taken || a == RunLock::Absent) && !QFileInfo::exists(path))
            ++removed;
    }
    return removed;
}

bool emptyFolderExceptHeld(const QString &parent)
{
    QSet<QString> things;
    for (const QString &name : QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        things.insert(name.endsWith(QLatin1String(".lock")) ? name.chopped(5) : name);
    bool ok = true;
    for (const QString &name : std::as_const(things)) {
        const QString path = QDir(parent).absoluteFilePath(name);
        // A thing a running program holds is its own; one whose lock cannot be asked stays too.
        const RunLock::Answer a = removeUnlessRunning(path);
        if (a == RunLock::Unasked)
            ok = false;
        else if (a != RunLock::Running && (QFileInfo::exists(path) || QFileInfo::exists(lockFileOf(path))))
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
        // The lock first: a folder without one is no running writer's.
        if (!lock_.create(lockFileOf(path))) {
            why = errno;
            if (why == EEXIST)
                continue;
            break;
        }
        // With the access the parent grants: another user's clean-up must be able to remove
        // it once its writer is gone.
        why = makeGrantedFolder(path);
        if (why != 0) {
            lock_.release();
            // A folder of that name left by a writer that is gone: the next clean-up takes it.
            if (why == EEXIST)
                continue;
            break;
        }
        path_ = path;
        return;
    }
    error_ = QStringLiteral("无法在“%1”中创建临时文件夹（%2）")
                 .arg(QDir::toNativeSeparators(parent), QString::fromLocal8Bit(std::strerror(why)));
}

HeldTempFolder::~HeldTempFolder()
{
    // The writer's own folder goes whether or not its lock could be taken; the lock file last,
    // and only once the folder is gone.
    if (!path_.isEmpty() && !QDir(path_).removeRecursively() && QFileInfo(path_).isDir())
        lock_.releaseKeepingFile();
    else
        lock_.release();
}

QString HeldTempFolder::place(const QString &name, const QString &target) const
{
    if (path_.isEmpty())
        return error_;
    const QByteArray staged = QFile::encodeName(path_ + QLatin1Char('/') + name);
    // What is placed is for every user the target's folder lets in, whatever the writer's umask.
    (void)::chmod(staged.constData(), folderGrantedMode(QFileInfo(target).absolutePath(), false, 0666));
    if (::rename(staged.constData(), QFile::encodeName(target).constData()) != 0)
        return systemError(target);
    return QString();
}

} // namespace files
