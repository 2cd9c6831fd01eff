#include "file_sharing.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/files/file_lock.h"
#include "platform/files/folder_access.h"

namespace db {

namespace {

// The file a path names once every link is followed; a file that does not exist yet is named
// by its folder's real path.
QString realPath(const QString &file)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// The side file whose lock marks a data file held: beside the file the links lead to, so that
// every name of it (and every PC on a share) meets the same mark.
QString markFileOf(const QString &dataFile) { return realPath(dataFile) + QStringLiteral(".maint"); }

// The holds of this process, by mark file: its descriptor and how many holds share it. One
// descriptor per file, so nested holds never meet each other's lock.
struct Holds
{
    struct Entry
    {
        int fd = -1;
        int count = 0;
        QHash<Qt::HANDLE, int> byThread; // holds each thread took
    };
    QMutex mutex;
    QHash<QString, Entry> byFile; // by mark file
};

Holds &holds()
{
    static Holds h;
    return h;
}

} // namespace

MaintenanceHold::MaintenanceHold(const QString &dataFile)
    : markFile_(markFileOf(dataFile)), owner_(QThread::currentThreadId())
{
    Holds &h = holds();
    QMutexLocker lock(&h.mutex);
    auto it = h.byFile.find(markFile_);
    if (it != h.byFile.end()) {
        ++it->count;
        ++it->byThread[owner_];
        marked_ = true;
        return;
    }
    // Never removed: another run may hold the same file the moment this one would remove it.
    // An open description's lock (not a process's): closing some other descriptor of the file
    // in this process (a look by heldForMaintenance) leaves it standing.
    // A shared lock needs only read access: another user's mark (of a run on another PC of a
    // share) is held as it is; a new one is made with the access its folder grants.
    const QByteArray name = QFile::encodeName(markFile_);
    int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        (void)files::grantFolderAccess(fd, markFile_, 0666);
    else if (errno == EEXIST)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // A shared lock: two runs may hold one file at once; a look for a write lock meets either.
    flock l = files::wholeFileLock(F_RDLCK);
    if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
        ::close(fd);
        return;
    }
    Holds::Entry e;
    e.fd = fd;
    e.count = 1;
    e.byThread.insert(owner_, 1);
    h.byFile.insert(markFile_, e);
    marked_ = true;
}

MaintenanceHold::~MaintenanceHold()
{
    if (!marked_)
        return;
    Holds &h = holds();
    QMutexLocker lock(&h.mutex);
    auto it = h.byFile.find(markFile_);
    if (it == h.byFile.end())
        return;
    if (--it->byThread[owner_] <= 0)
        it->byThread.remove(owner_);
    if (--it->count > 0)
        return;
    ::close(it->fd); // drops the lock
    h.byFile.erase(it);
}

bool heldForMaintenance(const QString &dataFile)
{
    // A look needs no write access (another user's mark).
    const int fd = ::open(QFile::encodeName(markFileOf(dataFile)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // no mark file: never held
    flock l = files::wholeFileLock(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool heldForMaintenanceByOthers(const QString &dataFile)
{
    {
        Holds &h = holds();
        QMutexLocker lock(&h.mutex);
        const auto it = h.byFile.constFind(markFileOf(dataFile));
        if (it != h.byFile.cend() && it->byThread.value(QThread::currentThreadId()) > 0)
            return false;
    }
    return heldForMaintenance(dataFile);
}

} // namespace db
