// A restore's journal, written by a program on another PC: read for the owner a wait box names
// while the restore holds the data file. The owner's lock is held here, so that every journal
// counts as a running restore's and its owner is told.
#include <QFile>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "fuzz_env.h"
#include "core/globals.h"
#include "maintenance/restore_logic.h"
#include "platform/files/file_lock.h"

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
    fuzz::writeInput(data, size, name);
    const QString owners = RunningRestoreOwnerText();
    for (const QChar c : owners)
        if (!c.isPrint())
            std::abort(); // the box shows only what prints
    if (owners.size() > 200)
        std::abort(); // a host name is cut short
    return 0;
}
