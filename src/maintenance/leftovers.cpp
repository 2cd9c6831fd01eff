#include "leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "platform/files/file_swap.h"
#include "platform/files/held_temp.h"
#include "platform/files/ini_file.h"
#include "core/error_log.h"
#include "platform/db/connection.h"
#include "platform/db/file_sharing.h"
#include "backup_data.h"
#include "restore_logic.h"

namespace {

// What earlier versions' compactions and swaps of the data file left beside it (and beside the
// file it names when it is a link) when they were cut short: "<data file>.<pid>_<stamp>.compact"
// or ".parked" with their side files, each as large as the data file. Only those no running
// program holds by their lock file.
void removeCompactionLeftovers()
{
    static const QRegularExpression run(QStringLiteral("^(.*\\.\\d+_\\d{17}\\.(?:compact|parked))(-wal|-shm|-journal|\\.lock)?$"));
    QStringList files{DataFilePath()};
    const QString real = files::resolvedPath(DataFilePath());
    if (real != DataFilePath())
        files << real;
    for (const QString &file : std::as_const(files)) {
        const QString folder = QFileInfo(file).absolutePath();
        const QString base = QFileInfo(file).fileName() + QLatin1Char('.');
        QSet<QString> things;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            const QRegularExpressionMatch m = run.match(name);
            if (name.startsWith(base) && m.hasMatch())
                things.insert(folder + QLatin1Char('/') + m.captured(1));
        }
        for (const QString &thing : std::as_const(things)) {
            files::RunLock lock;
            const files::RunLock::Answer a = lock.take(files::lockFileOf(thing));
            if (a != files::RunLock::Taken && a != files::RunLock::Absent)
                continue;
            for (const char *side : {"", "-wal", "-shm", "-journal"})
                QFile::remove(thing + QLatin1String(side));
            // Its lock file goes with it, not before: what stays is still known as nobody's.
            if (QFileInfo::exists(thing))
                lock.releaseKeepingFile();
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

// The folders the backups pack in (the default one, the settings' B_path, and the folder of every
// archive the backup log names: a USB stick a manual backup went to may never be used again):
// the packing folders of backups cut short there, which no running program holds.
void removeDeadPackingFolders()
{
    QSet<QString> folders{QDir::cleanPath(DefaultBackupFolder())};
    const QString bPath = IniFile(AppPath + QStringLiteral("/config.ini")).readString(QStringLiteral("Bak_Cfg"), QStringLiteral("B_path"));
    if (!bPath.isEmpty())
        folders.insert(QDir::cleanPath(QFileInfo(bPath).absoluteFilePath()));
    // Read only while no maintenance run holds the data file: a start never waits for another
    // program's restore (the next start looks again).
    if (!db::heldForMaintenanceByOthers(DataFilePath())) {
        try {
            db::Connection conn(DbConnDefName);
            const db::ResultSet rows = conn.query(QStringLiteral("select distinct bakfile from xt_baklog"));
            for (const db::Row &r : rows.rows)
                if (!r.value(0).toString().isEmpty())
                    folders.insert(QDir::cleanPath(QFileInfo(r.value(0).toString()).absolutePath()));
        } catch (const std::exception &e) {
            WriteErrorLog(0, -1, 0, QStringLiteral("L_10000"), QString::fromUtf8(e.what()));
        }
    }
    for (const QString &folder : std::as_const(folders))
        if (QFileInfo(folder).isDir())
            files::removeDeadTempFolders(folder, BackupPackingPrefix());
}

} // namespace

QString ClearMaintenanceLeftovers(int retentionDays)
{
    const QString told = FinishInterruptedRestore();
    // The staging folders of backups and restores that ended (each a whole copy of the data).
    files::removeDeadTempFolders(StagingFolder(), BackupRunPrefix());
    files::removeDeadTempFolders(StagingFolder(), RestoreRunPrefix());
    removeDeadPackingFolders();
    removeCompactionLeftovers();
    removeOrphanJournals();
    // New contents of config.ini (they hold the passwords) that a run ended before they went
    // into place.
    files::removeSwapLeftovers(AppPath + QStringLiteral("/config.ini"));
    // Templates another user's start put in place from a copy of its own, cut short there.
    files::removeSwapLeftoversIn(AppPath + QStringLiteral("/Print"));
    // Also when no backup runs (the purge of the backups does it too).
    PurgeKeptDataCopies(retentionDays);
    return told;
}
