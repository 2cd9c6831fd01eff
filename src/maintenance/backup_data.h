#pragma once
// The backup engine: a consistent copy of the main data file (and, when the settings ask,
// the print templates) packed into a zip archive, logged in xt_baklog, handed to the send-out
// targets and followed by the purge of old archives.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

struct BakCfgFields;

// Kinds of backup: 0 on exit, 1 and 2 reserved for schedules, 3 by hand.
QString BackupKindText(int kind); // "退出备份", "软件定时备份", "数据库定时备份", "手动备份"; else ""

// A piece of a file name taken from an operator's name or another text: path separators
// become "_", so the name always stays in its folder.
QString SafeFileNamePart(const QString &text);

// ver + "_" + operator + "_" + kind text + "_" + yyyyMMddHHmmss (no extension).
QString BackupBaseName(int kind, const QString &operatorName, const QDateTime &time);

// Folder of the archives of kinds 0-2: B_path when that folder exists, else the program
// folder's "自动备份数据", created when missing. Ends with "/".
QString BackupFolder(const QString &bPath);
QString DefaultBackupFolder(); // AppPath + "/自动备份数据/"
QString StagingFolder();       // AppPath + "/T_Zip/"
// Prefix of the folder of its own each backup stages in inside the staging folder, held while
// the backup runs: no other run, of this program or another on the same folder, empties it.
QString BackupRunPrefix();
// Prefix of the folder of its own a backup packs its archive in, beside the archive.
QString BackupPackingPrefix(); // ".backup_zip_"
// Empties the staging folder but for the folders running backups and other restores hold (this
// program's restore lets its own go).
void ClearStagingFolder();

// Reads back an archive packed from `folder`: every file of the folder a member that inflates
// whole, and the data file's copy `dataMember` among them at `dataSize` bytes, whatever became of
// the folder meanwhile. "" or why not, in the operator's words.
QString VerifyBackupArchive(const QString &archive, const QString &folder, const QString &dataMember, qint64 dataSize);

// Called once a backup has staged its files in `runFolder`, before it packs them; tests hold a
// run there.
extern std::function<void(const QString &runFolder)> BackupStagedHook;

// Makes one backup with the data module's settings (defaults when there is none): the data
// file's copy (and the templates when asked) packed under a hidden name beside the archive,
// read back, then given the archive's name and logged; a failure leaves no archive and no part
// behind. Kinds 0-2 answer "" or the failure text (the step that failed and why, in the
// operator's words), kind 3 "备份成功！" or "备份失败！\r\n原因：" + that text. Runs on a
// worker thread.
QString BackupData(int kind, const QDateTime &time, const QString &targetPath);
// The same with explicit settings and attachment list.
QString BackupDataWith(const BakCfgFields &cfg, QStringList &attachments, int kind, const QDateTime &time,
                       const QString &targetPath);

// "" when `path` may receive an archive, else why not: it is a folder, one of the program's own
// files (database files, config.ini, the executable, anything in the print or staging folder),
// or an existing file that is not an archive.
QString ArchiveTargetRefusal(const QString &path);

// Backup of kind 0 when the settings' B_flag0 is 1: "" when it was made or not asked for,
// else the failure text.
QString BackupOnExit();

// Deletes the archives and backup-log rows older than B_retentiondays days (by calendar day:
// 30 keeps a backup of 30 days ago and purges one of 31), of the automatic kinds 0-2 and in
// the backup folder (B_path when it exists, and the default folder) only: manual archives stay
// until the operator deletes them. Then the copies kept by restores age out the same way.
// Failures are only logged ("L_10000").
void PurgeOldBackups(int retentionDays, const QString &bPath, const QDate &today = QDate::currentDate());

// True for a file the backup may delete as one of its archives: a plain zip file that is none
// of the program's database files.
bool IsDeletableArchive(const QString &path);

// The one call point of the send-out: fills `attachments` with the archive's triple when a
// target is switched on, then sends by e-mail, to the cloud disk and by FTP, in this order,
// each target whose settings are complete.
void SendBackupOut(const BakCfgFields &cfg, QStringList &attachments, const QString &archive);

// A cloud-disk token obtained on a copy of the settings (a worker's) becomes the data module's
// on the user-interface thread, so the next upload of this run does not spend the
// authorisation code again.
void KeepNetdiskToken(const BakCfgFields &disk);
