#pragma once
// Restore of a backup: the archive (or a bare data-file copy) is unpacked into the staging
// folder and checked before anything is offered (a data member by its first megabyte before
// the rest, the disk keeping a reserve); every chosen part is then made ready, the backup's
// data goes into the open main data file through SQLite in one write transaction that first
// keeps a copy of the current data (the file itself is never renamed over or replaced: other
// connections may hold it), and the templates follow by one rename each. A journal kept from
// the start of a restore until its outcome is logged lets the next start finish or undo one
// that the end of the program cut short, and say which: the restored data carries its log row
// with the restore's mark.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>

#include "restore_journal.h"

// One restorable file of a backup.
struct RestoreEntry
{
    QString name;        // the archive member's name, or the copy's file name
    QString description; // "数据文件" or "打印样式"
    QString flag;        // "0" data file, "1" print template
    QString path;        // where it was staged
};

// "" when `file` is a data file this program may take: a database of ours (with the schema
// version mark), not of a newer version than ours, whose structure checks out and which holds
// every table and column of the shipped data file (after the pending schema upgrade); else why
// not, naming the first missing table.
QString CheckRestorableDataFile(const QString &file);

// Stages `backupFile` (".zip" or ".bak") into a folder of its own in the staging folder (what no
// running backup or restore holds there goes first), and lists its
// data files and print templates in archive order. Of an archive only those are unpacked (the
// templates together at most 64 MB by the sizes its listing states), each to exactly the size
// the listing states. Answers "" or the message for the operator:
// "无效的备份文件！", "备份文件不是有效的zip压缩文件！", or "验证备份文件失败！详细信息：" + the
// reason (an archive with no data file or template, a member that would land outside the
// folder or is no plain file, a template the print engine does not read, a data file that is
// damaged, not ours or of a newer version), in the program's words: the libraries' own text goes
// to the error log. A refused backup leaves nothing staged.
QString VerifyBackupFile(const QString &backupFile, QVector<RestoreEntry> &entries);

// Each backup chosen is staged in a folder of its own in the staging folder, "<prefix>XXXXXX",
// held until the next choice or DropRestoreStaging (ClearStagingFolder calls it).
QString RestoreRunPrefix(); // ".restore_"
void DropRestoreStaging();

// Restores the ticked entries. A journal is written first, then every part is made ready: the
// templates are copied beside their targets in the print folder (one per target, the last
// entry of a name counting, as the last data file does) and the last data file among the
// entries is brought to this program's schema where it was staged, with the backup-log rows
// of the live file whose archives are still on disk and its own 【恢复数据】 row (another try from
// the same staged file replaces that row); nothing written takes a disk below the reserve
// (RestoreDiskReserve). A failure up to here replaces nothing and answers
// "恢复备份文件失败！详细信息：" + the reason. Then, in one write transaction on the main data file
// (held for maintenance: other programs' saves wait), a copy of its data is kept in
// KeptDataFolder() under a name this restore made at its start, and every table takes
// the backup's rows (other connections wait, then see the new data); the templates go in,
// each by one rename, the ones they replace kept first in a folder of this restore's own in
// KeptDataFolder() (*keptTemplates, "" when none was replaced; the log row and a partial
// outcome's message name it). "" when all came back; when the data file came back but a template did
// not, "数据已恢复，但以下打印样式未能恢复：…" naming them. *dataReplaced tells whether the
// data came back (the program restarts). A failure removes the copy and the staged templates
// this restore made, nothing of another run's. The journal is dropped only once the outcome is in
// the system log of the file in place.
QString RestoreBackupFiles(const QVector<RestoreEntry> &ticked, const QString &backupFile = QString(),
                           bool *dataReplaced = nullptr, QString *keptTemplates = nullptr);

// Start-up: a restore whose owner no longer runs (the end of the program cut it short, or it
// could not log its outcome) is finished (the data in place carries the restore's mark, or only
// templates were restored and all were staged: the rest go in) or undone (its staged files and
// the copy it began are removed and nothing stays changed), and the system log says which unless
// the restore had logged itself; the journal stays while the file cannot tell or the row cannot
// be written, and while a template of a finished restore cannot be placed by this user (it stays
// staged for a start that can). Names out of the form the restore writes are left out and
// logged (restore_journal.h); a journal naming nothing to finish or undo is logged and removed.
// A restore that runs (another PC's, or another program's on this one) keeps its journal and
// files and is told; one another start finishes or undoes meanwhile is that start's to tell.
// Answers the text for the operator, "" when there was none, one
// line per restore: "上次恢复数据已完成：…（恢复前的数据保存在“…”）。", "上次恢复数据未完成，数据未改变…"
// or "另一个程序（…）正在恢复备份文件“…”，恢复完成后数据将被替换。".
QString FinishInterruptedRestore();

// The points a restore passes, in order; a test ends the process at one through RestoreStepHook.
// KeptNamed: the journal names the copy of the old data, not made yet; Locked: the write
// transaction on the data file is held; Kept: the copy of the old data is written; Replaced: the
// backup's data is committed.
enum class RestoreStep { KeptNamed, Begun, TemplatesStaged, DataStaged, Ready, Locked, Kept, Replaced, TemplatesPlaced, Logged };
extern std::function<void(RestoreStep)> RestoreStepHook;
// The clock of a restore's start, which stamps the copy of the old data; tests make two
// restores begin in one second.
extern std::function<QDateTime()> RestoreClockHook;

// Files an archive may hold to be unpacked: a backup holds the data file and the print folder's
// templates, never thousands of files.
extern int RestoreMaxMembers;

// Bytes a restore leaves free on the disk while it unpacks and writes, for the notes saved
// meanwhile; -1: the larger of 256 MB and twice the data file, at most half of what is free.
extern qint64 RestoreDiskReserve;

// Folder of the copies of the data file kept by each restore: "TP_datacfg12.1_yyyyMMddHHmmss.db"
// by the restore's start, "…_2.db" and on for a second restore begun in the same second.
QString KeptDataFolder(); // AppPath + "/恢复前数据/"
// The templates a restore replaced are kept there in "<prefix>yyyyMMddHHmmss/" by the restore's
// start, "…_2/" and on for a second restore begun in the same second.
QString KeptTemplatesPrefix(); // "打印样式_"

// Deletes the copies kept by restores that are older than `retentionDays` days (by calendar
// day, as the backup purge), always keeping the newest that holds data (an empty one is a
// restore's under way), and the kept templates' folders by the same rule; 0 keeps every copy.
void PurgeKeptDataCopies(int retentionDays, const QDate &today = QDate::currentDate());

// Lets the next start pass the single-instance lock once ([Other] MoreSoft=1), ends the
// program and starts it again. Tests replace the last two steps through RestartProgramHook.
void RestartAfterRestore();
extern std::function<void()> RestartProgramHook;
