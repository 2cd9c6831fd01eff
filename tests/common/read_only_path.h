#pragma once
// Makes a file or folder read-only for this process while the guard lives. Mode bits do not
// stop root, so there the file system's immutable attribute is used instead; ok() is false
// where neither is possible, and the test should skip.
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(const QString &path) : path_(path)
    {
        if (geteuid() != 0) {
            perms_ = QFile::permissions(path);
            ok_ = QFile::setPermissions(path, perms_ & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup
                                                         | QFile::WriteOther));
            return;
        }
        ok_ = setImmutable(true);
    }
    ~ReadOnlyPath()
    {
        if (!ok_)
            return;
        if (geteuid() != 0)
            QFile::setPermissions(path_, perms_);
        else
            setImmutable(false);
    }
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;
    bool ok() const { return ok_; }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    QString path_;
    QFile::Permissions perms_;
    bool ok_ = false;
};
