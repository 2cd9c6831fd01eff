#include "leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "platform/files/file_swap.h"
#include "restore_logic.h"

namespace {

// What earlier versions' compactions and swaps of the data file left beside it (and beside the
// file it names when it is a link) when they were cut short: "<data file>.<pid>_<stamp>.compact"
// or ".parked" with their side files, each as large as the data file. Only those of processes
// that no longer run.
void removeCompactionLeftovers()
{
    static const QRegularExpression run(QStringLiteral("\\.(\\d+)_\\d{17}\\.(compact|parked)(-wal|-shm|-journal)?$"));
    QStringList files{DataFilePath()};
    const QString real = files::resolvedPath(DataFilePath());
    if (real != DataFilePath())
        files << real;
    for (const QString &file : std::as_const(files)) {
        const QString folder = QFileInfo(file).absolutePath();
        const QString base = QFileInfo(file).fileName() + QLatin1Char('.');
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (!name.startsWith(base))
                continue;
            const QRegularExpressionMatch m = run.match(name);
            if (m.hasMatch() && !files::processRuns(m.captured(1).toLongLong()))
                QFile::remove(folder + QLatin1Char('/') + name);
        }
    }
    files::removeSwapLeftovers(DataFilePath());
}

// Rollback journals in the kept-copies folder whose copy is gone (a copy cut short that an earlier
// version removed without its journal): no file of a run that goes on, whose copy is there.
void removeOrphanJournals()
{
    const QString folder = KeptDataFolder();
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.db-journal")}, QDir::Files | QDir::Hidden))
        if (!QFileInfo::exists(folder + name.chopped(8)))
            QFile::remove(folder + name);
}

} // namespace

QString ClearMaintenanceLeftovers(int retentionDays)
{
    const QString told = FinishInterruptedRestore();
    removeCompactionLeftovers();
    removeOrphanJournals();
    // New contents of config.ini (they hold the passwords) that a run ended before they went
    // into place.
    files::removeSwapLeftovers(AppPath + QStringLiteral("/config.ini"));
    // Also when no backup runs (the purge of the backups does it too).
    PurgeKeptDataCopies(retentionDays);
    return told;
}
