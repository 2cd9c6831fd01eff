#include "held_temp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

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

enum class Unheld { Removed, Held, Unopened, NotRemoved };

// Removes the folder `path` unless a living writer holds it (or it cannot be opened to ask).
Unheld removeIfUnheld(const QString &path)
{
    const int fd = openFolder(QFile::encodeName(path));
    if (fd < 0)
        return Unheld::Unopened;
    Unheld r = Unheld::Held;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        r = QDir(path).removeRecursively() ? Unheld::Removed : Unheld::NotRemoved;
    ::close(fd);
    return r;
}

} // namespace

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
        if (r == Unheld::Unopened || r == Unheld::NotRemoved)
            ok = false;
    }
    return ok;
}

HeldTempFolder::HeldTempFolder(const QString &parent, const QString &prefix)
{
    removeDeadTempFolders(parent, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(parent).absoluteFilePath(prefix + randomLetters());
        const QByteArray local = QFile::encodeName(path);
        if (::mkdir(local.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            error_ = systemError(parent);
            return;
        }
        // Another writer's clean-up may have taken the folder between its making and its lock.
        const int fd = openFolder(local);
        struct stat st;
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = path;
        return;
    }
    error_ = QStringLiteral("无法在“%1”中创建临时文件夹").arg(QDir::toNativeSeparators(parent));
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
