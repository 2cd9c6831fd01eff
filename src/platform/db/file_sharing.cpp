#include "file_sharing.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/files/file_lock.h"

namespace db {

namespace {

// Where the test switch keeps its folder: in the environment, so that child processes a test
// starts on that folder see it as well.
const char *const kNetworkFolderVar = "DB_DECLARED_NETWORK_FOLDER";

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

// File system types (statfs f_type) whose files other hosts reach as well, or that give no
// memory mapping shared by every process using a file.
bool networkType(unsigned long type)
{
    switch (type) {
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x6969:     // NFS
    case 0x65735546: // FUSE (sshfs, network drives, ...)
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x73757245: // Coda
    case 0x564C:     // NCP
    case 0x01161970: // GFS2 (a disk shared by several hosts)
    case 0x7461636F: // OCFS2
    case 0x0BD00BD0: // Lustre
    case 0x47504653: // GPFS
    case 0x786F4256: // a virtual machine's shared folder
        return true;
    default:
        return false;
    }
}

bool underFolder(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')));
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

// What this process found of the sharing of a data file, by its real path: the descriptor of
// its "<data file>.share" mark (-1 while there is none), whether this process keeps a rollback
// journal on it, and how many of its looks hold the mark's switch byte.
//
// The mark's bytes: a program that keeps a rollback journal on the file holds a shared lock on
// byte 0 for its life (earlier versions: on the whole file). A program on the file's own host
// that finds byte 0 free keeps write-ahead-log connections and holds byte 2 for its life (its
// idle connections hold no lock on the file, and would switch it back to write-ahead logging at
// their next write: the file is never switched back under them), and byte 1 from that look
// until its connection has switched the file. A program taking byte 0 first waits for byte 1
// to be free: a look that missed its mark has ended in the switch, and its open then finds the
// switched file with byte 2 held, and says that another program keeps it so.
struct ShareMarks
{
    struct Entry
    {
        int fd = -1;
        bool rollback = false;
        bool walHere = false; // this process holds the write-ahead-log byte
        int switching = 0;
    };
    QMutex mutex;
    QHash<QString, Entry> byFile;
};

constexpr off_t kKeptByte = 0, kSwitchByte = 1, kWalByte = 2;
// How long a first mark waits for the looks that missed it to end: they end within their
// connection's switch, which waits for a lock the busy limit at most.
constexpr int kSwitchWaitMs = 20000;

flock oneByte(short type, off_t at) { return files::byteRangeLock(type, at, 1); }

// Whether another open description holds a lock on byte `at` of the mark; `thatByteOnly`: an
// earlier version's whole-file mark, which covers every byte, does not count. (A program's
// locks on neighbouring bytes are one range to the system.)
bool byteLocked(int fd, off_t at, bool thatByteOnly)
{
    flock l = oneByte(F_WRLCK, at);
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0 || l.l_type == F_UNLCK)
        return false;
    return !thatByteOnly || l.l_len != 0;
}

// One look less holds the switch byte; the last lets it go.
void releaseSwitch(ShareMarks::Entry &e)
{
    if (--e.switching > 0 || e.fd < 0)
        return;
    flock l = oneByte(F_UNLCK, kSwitchByte);
    ::fcntl(e.fd, F_OFD_SETLK, &l);
}

ShareMarks &shareMarks()
{
    static ShareMarks m;
    return m;
}

bool onNetworkPath(const QString &path)
{
    if (underFolder(path, qEnvironmentVariable(kNetworkFolderVar)))
        return true;
    struct statfs fs;
    if (::statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &fs) != 0)
        return false;
    return networkType(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul);
}

} // namespace

bool onNetworkFileSystem(const QString &file) { return onNetworkPath(realPath(file)); }

std::function<void()> SharedUseLookedHook;

SharedUseLook::SharedUseLook(const QString &dataFile, bool beforeSwitch) : path_(realPath(dataFile))
{
    ShareMarks &m = shareMarks();
    QMutexLocker lock(&m.mutex);
    ShareMarks::Entry &e = m.byFile[path_];
    if (e.rollback) {
        rollback_ = true;
        walElsewhere_ = e.fd >= 0 && byteLocked(e.fd, kWalByte, true);
        return;
    }
    if (e.walHere)
        return; // its connections stay as they are: a program through a share is refused meanwhile
    const bool network = onNetworkPath(path_);
    if (e.fd < 0) {
        // Read access is all a shared lock needs. Never removed: another program may be
        // locking it the moment this one would remove it.
        e.fd = ::open(QFile::encodeName(path_ + QStringLiteral(".share")).constData(), O_RDONLY | O_CREAT | O_CLOEXEC,
                      0666);
    }
    if (!network) {
        if (e.fd < 0)
            return; // no side file can be made here (a read-only folder): nothing to look at
        bool switchHeld = false;
        if (beforeSwitch) {
            if (e.switching == 0) {
                flock l = oneByte(F_RDLCK, kSwitchByte);
                switchHeld = ::fcntl(e.fd, F_OFD_SETLK, &l) == 0;
            } else {
                switchHeld = true;
            }
            if (switchHeld)
                ++e.switching;
        }
        if (!byteLocked(e.fd, kKeptByte, false)) {
            // From here this process keeps write-ahead-log connections for its whole run.
            flock l = oneByte(F_RDLCK, kWalByte);
            e.walHere = ::fcntl(e.fd, F_OFD_SETLK, &l) == 0;
            if (switchHeld) {
                switching_ = true; // held until the connection has switched (the destructor)
                lock.unlock();
                if (const std::function<void()> hook = SharedUseLookedHook) // a copy: it may reset itself
                    hook();
            }
            return;
        }
        if (switchHeld)
            releaseSwitch(e);
    }
    rollback_ = true;
    e.rollback = true;
    // Held until the process ends (an open description's lock: closing other descriptors of
    // the file leaves it). Where the side file cannot be made or locked (a read-only folder)
    // this process still keeps the rollback journal; only the file's host is not told.
    if (e.fd < 0)
        return;
    flock l = oneByte(F_RDLCK, kKeptByte);
    ::fcntl(e.fd, F_OFD_SETLK, &l);
    // A look on the host that began before this mark may still switch the file: its end is
    // awaited, so this open meets the file as that switch left it.
    for (int waited = 0; waited < kSwitchWaitMs && byteLocked(e.fd, kSwitchByte, true); waited += 10)
        ::usleep(10000);
    walElsewhere_ = byteLocked(e.fd, kWalByte, true);
}

SharedUseLook::~SharedUseLook()
{
    if (!switching_)
        return;
    ShareMarks &m = shareMarks();
    QMutexLocker lock(&m.mutex);
    const auto it = m.byFile.find(path_);
    if (it != m.byFile.end())
        releaseSwitch(*it);
}

bool keepsRollbackJournal(const QString &dataFile) { return SharedUseLook(dataFile, false).keepsRollbackJournal(); }

void declareNetworkFolder(const QString &folder)
{
    {
        ShareMarks &m = shareMarks();
        QMutexLocker lock(&m.mutex);
        for (const ShareMarks::Entry &e : std::as_const(m.byFile))
            if (e.fd >= 0)
                ::close(e.fd);
        m.byFile.clear();
    }
    if (folder.isEmpty()) {
        qunsetenv(kNetworkFolderVar);
        return;
    }
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    qputenv(kNetworkFolderVar, QFile::encodeName(canonical.isEmpty() ? QDir(folder).absolutePath() : canonical));
}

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
    const int fd = ::open(QFile::encodeName(markFile_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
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
    const QByteArray name = QFile::encodeName(markFileOf(dataFile));
    int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) // another user's mark: a look needs no write access
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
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
