#include "file_swap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folder_access.h"
#include "held_temp.h"

namespace files {

namespace {

QByteArray local(const QString &path) { return QFile::encodeName(path); }

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString folderOf(const QString &path) { return QFileInfo(path).absolutePath(); }

// The new file takes the old one's mode, and its owner where the system allows: a user who is not
// the owner (another PC's program on a share) may give it the old group at most, and the
// file is then that user's. A data file kept private (0600) or shared with a group stays so.
// Only a change that changes something is asked (another user's file refuses any). *takenOver
// tells whether the file is now the old one's owner's or this user's, as it should be.
QString copyModeAndOwner(const struct stat &from, const QString &file, mode_t withoutBits, bool *takenOver)
{
    const QByteArray f = local(file);
    struct stat now;
    if (::stat(f.constData(), &now) != 0)
        return errnoText() + " (" + file + ")";
    if ((now.st_uid != from.st_uid || now.st_gid != from.st_gid) && ::chown(f.constData(), from.st_uid, from.st_gid) != 0) {
        if (errno != EPERM)
            return "cannot keep the owner: " + errnoText() + " (" + file + ")";
        if (now.st_gid != from.st_gid)
            (void)::chown(f.constData(), uid_t(-1), from.st_gid); // refused unless one of its groups
    }
    // After chown, which may clear the set-id bits.
    if (::stat(f.constData(), &now) != 0)
        return errnoText() + " (" + file + ")";
    *takenOver = now.st_uid == from.st_uid || now.st_uid == ::geteuid();
    const mode_t mode = from.st_mode & 07777 & ~withoutBits;
    if ((now.st_mode & 07777) != mode && ::chmod(f.constData(), mode) != 0)
        return "cannot keep the permissions: " + errnoText() + " (" + file + ")";
    return QString();
}

// The mode a new target gets, given like copyModeAndOwner: only when it changes something.
QString giveMode(const QString &file, mode_t mode, bool *takenOver)
{
    const QByteArray f = local(file);
    struct stat now;
    if (::stat(f.constData(), &now) != 0)
        return errnoText() + " (" + file + ")";
    *takenOver = now.st_uid == ::geteuid();
    if ((now.st_mode & 07777) != mode && ::chmod(f.constData(), mode) != 0)
        return "cannot set the permissions: " + errnoText() + " (" + file + ")";
    return QString();
}

// Whether `file` and `folder` are on one file system, so that a rename() carries one to the other.
bool sameFileSystem(const QString &file, const QString &folder)
{
    struct stat a, b;
    return ::stat(local(file).constData(), &a) == 0 && ::stat(local(folder).constData(), &b) == 0 && a.st_dev == b.st_dev;
}

} // namespace

QString resolvedPath(const QString &path)
{
    // Not cleaned: ".." after a linked folder is the kernel's to follow.
    QString p = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + '/' + path;
    char buf[PATH_MAX];
    for (int hops = 0; hops < 40; ++hops) {
        const ssize_t n = ::readlink(local(p).constData(), buf, sizeof buf - 1);
        if (n <= 0)
            break;
        const QString to = QFile::decodeName(QByteArray(buf, int(n)));
        p = to.startsWith('/') ? to : p.left(p.lastIndexOf('/') + 1) + to;
    }
    const int slash = p.lastIndexOf('/');
    char real[PATH_MAX];
    if (::realpath(local(p.left(qMax(slash, 1))).constData(), real) == nullptr)
        return QDir::cleanPath(p);
    const QString folder = QFile::decodeName(real);
    return (folder.endsWith('/') ? folder : folder + '/') + p.mid(slash + 1);
}

QString makeSwapFile(const QString &file, RunLock &lock)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = file + '.' + QString::number(runningProcessNumber()) + '_' + randomLetters() + QStringLiteral(".swap");
        if (!lock.create(lockFileOf(name))) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        const int fd = ::open(local(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        const int e = errno;
        lock.release();
        // One left by a run that is gone, without its lock: the next clean-up takes it.
        if (e != EEXIST) {
            errno = e;
            return QString();
        }
    }
    errno = EEXIST;
    return QString();
}

namespace {

// What makeSwapFile puts after the file's name, as a pattern.
const QString kSwapTail = QStringLiteral("\\.\\d+_[A-Za-z0-9]{6}\\.swap");

// Beside the path itself and, when it is a link, beside the file it names.
QStringList pathAndLinkTarget(const QString &path)
{
    const QString link = QFileInfo(path).absoluteFilePath();
    const QString real = resolvedPath(path);
    return real == link ? QStringList{real} : QStringList{link, real};
}

} // namespace

int removeSwapLeftovers(const QString &path)
{
    int removed = 0;
    for (const QString &file : pathAndLinkTarget(path)) {
        const QFileInfo fi(file);
        const QRegularExpression own("^(" + QRegularExpression::escape(fi.fileName()) + kSwapTail + ")(\\.lock)?$");
        QSet<QString> swaps;
        for (const QString &name : QDir(fi.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QRegularExpressionMatch m = own.match(name);
            if (m.hasMatch())
                swaps.insert(fi.absolutePath() + '/' + m.captured(1));
        }
        for (const QString &swap : std::as_const(swaps)) {
            const bool was = QFileInfo::exists(swap);
            const RunLock::Answer a = removeUnlessRunning(swap);
            if (was && (a == RunLock::Taken || a == RunLock::Absent) && !QFileInfo::exists(swap))
                ++removed;
        }
    }
    return removed;
}

int removeSwapLeftoversIn(const QString &folder)
{
    static const QRegularExpression swap("^(.+)" + kSwapTail + "(\\.lock)?$");
    QSet<QString> targets;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = swap.match(name);
        if (m.hasMatch())
            targets.insert(QDir(folder).filePath(m.captured(1)));
    }
    int removed = 0;
    for (const QString &target : std::as_const(targets))
        removed += removeSwapLeftovers(target);
    return removed;
}

bool syncFile(const QString &path)
{
    const int fd = ::open(local(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString copyFileSynced(const QString &source, const QString &target)
{
    const int in = ::open(local(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errnoText() + " (" + source + ")";
    const int out = ::open(local(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        const QString e = errnoText() + " (" + target + ")";
        ::close(in);
        return e;
    }
    QString err;
    static constexpr size_t kChunk = 1 << 20;
    QByteArray buf(int(kChunk), Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), kChunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errnoText() + " (" + source + ")";
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf.constData() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                err = errnoText() + " (" + target + ")";
                break;
            }
            done += w;
        }
        if (!err.isEmpty())
            break;
    }
    if (err.isEmpty() && ::fsync(out) != 0)
        err = errnoText() + " (" + target + ")";
    ::close(out);
    ::close(in);
    if (!err.isEmpty())
        ::unlink(local(target).constData());
    return err;
}

QString replaceFile(const QString &newFile, const QString &target, mode_t withoutBits)
{
    if (!QFileInfo(newFile).isFile())
        return "missing file: " + newFile;
    // A link stays where it is; the file it names is what gets replaced.
    const QString real = resolvedPath(target);
    QString incoming = newFile;
    QString copied; // the copy made on the target's file system, removed unless put in place
    RunLock swapLock; // held until the copy is in place or removed
    // A synced copy of `newFile` of this user's own beside the target.
    auto copyBeside = [&]() -> QString {
        copied = makeSwapFile(real, swapLock);
        if (copied.isEmpty())
            return errnoText() + " (" + real + ")";
        const QString e = copyFileSynced(newFile, copied);
        if (!e.isEmpty()) {
            copied.clear();
            swapLock.release();
            return e;
        }
        incoming = copied;
        return QString();
    };
    if (!sameFileSystem(newFile, folderOf(real))) {
        const QString e = copyBeside();
        if (!e.isEmpty())
            return e;
    }
    auto fail = [&](const QString &e) {
        if (!copied.isEmpty())
            ::unlink(local(copied).constData());
        return e;
    };
    struct stat old;
    const bool hadTarget = ::stat(local(real).constData(), &old) == 0;
    // A new file is for every user its folder lets in.
    const mode_t newMode = folderGrantedMode(folderOf(real), false, 0666 & ~withoutBits);
    auto takeModeAndOwner = [&](bool *takenOver) {
        if (hadTarget)
            return copyModeAndOwner(old, incoming, withoutBits, takenOver);
        const QString e = giveMode(incoming, newMode, takenOver);
        // A file system that keeps no modes refuses; its files are everyone's already.
        return e.isEmpty() || *takenOver ? QString() : e;
    };
    bool takenOver = true;
    QString e = takeModeAndOwner(&takenOver);
    // Another user's file (a restore of theirs that this start finishes) that this user cannot
    // give the mode or owner it should have: a copy of this user's own takes its place.
    if ((!e.isEmpty() || !takenOver) && copied.isEmpty()) {
        const QString c = copyBeside();
        if (!c.isEmpty())
            return e.isEmpty() ? c : e;
        e = takeModeAndOwner(&takenOver);
    }
    if (!e.isEmpty())
        return fail(e);
    if (!syncFile(incoming))
        return fail(errnoText() + " (" + incoming + ")");
    if (::rename(local(incoming).constData(), local(real).constData()) != 0) {
        const QString e = errnoText() + " (" + real + ")";
        syncFolder(folderOf(real));
        return fail(e);
    }
    syncFolder(folderOf(real));
    if (!copied.isEmpty())
        ::unlink(local(newFile).constData());
    if (folderOf(newFile) != folderOf(real))
        syncFolder(folderOf(newFile));
    return QString();
}

} // namespace files
