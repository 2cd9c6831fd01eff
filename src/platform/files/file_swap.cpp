#include "file_swap.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QByteArray local(const QString &path) { return QFile::encodeName(path); }

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString folderOf(const QString &path) { return QFileInfo(path).absolutePath(); }

QString copyModeAndOwner(const struct stat &from, const QString &file)
{
    const QByteArray f = local(file);
    struct stat now;
    if (::stat(f.constData(), &now) != 0)
        return errnoText() + " (" + file + ")";
    if ((now.st_uid != from.st_uid || now.st_gid != from.st_gid) && ::chown(f.constData(), from.st_uid, from.st_gid) != 0)
        return "cannot keep the owner: " + errnoText() + " (" + file + ")";
    // After chown, which may clear the set-id bits.
    if (::chmod(f.constData(), from.st_mode & 07777) != 0)
        return "cannot keep the permissions: " + errnoText() + " (" + file + ")";
    return QString();
}

} // namespace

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

QString replaceFile(const QString &newFile, const QString &target, const QString &parked,
                    const QStringList &sideSuffixes)
{
    if (!QFileInfo(newFile).isFile())
        return "missing file: " + newFile;
    struct stat old;
    const bool hadTarget = ::stat(local(target).constData(), &old) == 0;
    if (hadTarget) {
        // The new file takes the place of the old one with its permissions and owner: a data
        // file kept private (0600) or shared with a group stays so.
        const QString e = copyModeAndOwner(old, newFile);
        if (!e.isEmpty())
            return e;
    }
    if (!syncFile(newFile))
        return errnoText() + " (" + newFile + ")";
    if (!parked.isEmpty() && hadTarget) {
        ::unlink(local(parked).constData());
        if (::link(local(target).constData(), local(parked).constData()) != 0) {
            const QString e = copyFileSynced(target, parked);
            if (!e.isEmpty())
                return e;
        }
        syncFolder(folderOf(parked));
    }
    for (const QString &suffix : sideSuffixes) {
        const QByteArray side = local(target + suffix);
        if (::unlink(side.constData()) != 0 && errno != ENOENT)
            return errnoText() + " (" + target + suffix + ")";
    }
    if (::rename(local(newFile).constData(), local(target).constData()) != 0) {
        const QString e = errnoText() + " (" + target + ")";
        // rename() either replaced the target or left it; should it have vanished all the
        // same, the parked copy goes back under its name.
        if (hadTarget && !parked.isEmpty() && !QFileInfo::exists(target))
            ::rename(local(parked).constData(), local(target).constData());
        syncFolder(folderOf(target));
        return e;
    }
    syncFolder(folderOf(target));
    return QString();
}

bool processRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace files
