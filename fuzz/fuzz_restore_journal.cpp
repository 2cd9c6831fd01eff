// A restore's journal, written by a program on another PC, another user or a damaged disk: read
// for the owner a wait box names while the restore holds the data file, and read as the start
// reads it before it finishes or undoes the restore. The owner's lock is held here, so that every
// journal counts as a running restore's and its owner is told. Every name the start would act on
// has the form the restore writes, in this program folder, and none is a database file's.
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "fuzz_env.h"
#include "core/conn_pool.h"
#include "core/globals.h"
#include "maintenance/restore_logic.h"
#include "platform/files/file_lock.h"

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

bool isLive(const QString &path)
{
    for (const QString &live : {DataFilePath(), GridCfgFilePath(), UpdateCfgFilePath()})
        if (path == live || path.startsWith(live + QLatin1Char('-')))
            return true;
    return false;
}

void checkNames(const restorejournal::Journal &j)
{
    const QString print = AppPath + QStringLiteral("/Print/");
    for (const auto &p : j.templates) {
        const QString name = p.second.mid(print.size());
        require(p.second.startsWith(print) && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'))
                && name.endsWith(QLatin1String(".rpt"), Qt::CaseInsensitive));
        require(p.first == p.second + QLatin1Char('.') + j.tag + QStringLiteral(".restore"));
        require(!isLive(p.first) && !isLive(p.second));
    }
    for (const QString &name : {j.kept, j.keptPrint})
        require(name.isEmpty() || (!name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'))));
    require(j.kept.isEmpty() || restorejournal::isKeptCopyName(j.kept, j.started));
    require(j.keptPrint.isEmpty() || restorejournal::isKeptTemplatesName(j.keptPrint, j.started));
    require(j.legacyStaged.isEmpty() == j.legacyKept.isEmpty());
    if (!j.legacyStaged.isEmpty()) {
        require(j.legacyStaged == DataFilePath() + QLatin1Char('.') + j.tag + QStringLiteral(".restore"));
        require(j.legacyKept.startsWith(KeptDataFolder())
                && restorejournal::isKeptCopyName(j.legacyKept.mid(KeptDataFolder().size()), j.started));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::init();
    static const QString name = QStringLiteral("restore.pending.0123456789ab");
    static const int lockFd = [] {
        const int fd = ::open(QFile::encodeName(AppPath + QLatin1Char('/') + name + QStringLiteral(".lock")).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock l = files::wholeFileLock(F_WRLCK);
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &l) != 0)
            std::abort();
        return fd;
    }();
    (void)lockFd;
    const QString path = fuzz::writeInput(data, size, name);
    const QString owners = RunningRestoreOwnerText();
    for (const QChar c : owners)
        if (!c.isPrint())
            std::abort(); // the box shows only what prints
    if (owners.size() > 200)
        std::abort(); // a host name is cut short
    restorejournal::Journal j;
    if (restorejournal::read(path, &j)) {
        require(j.tag == QStringLiteral("0123456789ab"));
        checkNames(j);
    }
    // As an earlier version's journal, whose names carry its run.
    const QString old = fuzz::writeInput(data, size, QStringLiteral("restore.pending"));
    if (restorejournal::read(old, &j))
        checkNames(j);
    QFile::remove(old);
    return 0;
}
