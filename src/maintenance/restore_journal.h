#pragma once
// A restore's journal: what the next start needs to finish or undo a restore that the end of the
// program cut short, kept from the restore's start until its outcome is in the system log.
// Its writing, its reading and the checks of every name it holds stand here: a journal lies in
// the shared program folder, written by another PC, another user or a damaged disk, so a name is
// taken only in the form the restore itself writes it, and none can name the live data, grid or
// update file.
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

// Each restore keeps a journal of its own from its start until its outcome is in the system log:
// "restore.pending.<run>" in the program folder, naming its owner (the PC and the process), held
// by the owner through a lock on "<journal>.lock" while it runs. "restore.pending" is an earlier
// version's.
QString RestoreJournalPath(); // AppPath + "/restore.pending"
QStringList RestoreJournals(); // the journals in the program folder now
// The owners of the restores that run now, from their journals: "电脑“PC”上的程序（进程1234）",
// several joined by "、"; "" when none runs. A journal a start holds while it finishes or undoes
// the restore is no running restore's. A journal is another PC's file: its host name is shown
// only as far as it is printable, cut at 12 characters.
QString RunningRestoreOwnerText();

namespace restorejournal {

// (staged, target) for every template of a restore: "<AppPath>/Print/<name>.<run>.restore" over
// "<AppPath>/Print/<name>".
using Pairs = QVector<QPair<QString, QString>>;

struct Journal
{
    QString path;    // this restore's own journal
    QString host;    // the owner: the PC and the process running the restore
    qint64 pid = 0;
    QString tag;     // names the files the restore stages: the journal's run
    QString kept;    // the copy of the old data, a file name in KeptDataFolder()
    QString started; // as the system log dates its rows
    QString source;  // the backup chosen
    qint64 mark = 0; // of a restore with a data file: the bill key of its log row, none but it
    Pairs templates;
    QString keptPrint; // the folder of the templates it replaces, a folder name in KeptDataFolder()
    bool ready = false;
    bool undone = false; // undone and told; what could not be removed yet is named above
    // A journal of an earlier version, which replaced the data file by a rename: the data it
    // staged beside the data file (gone once renamed into place) and the copy it kept.
    QString legacyStaged, legacyKept;
};

// A synced file renamed into place: the journal is there whole or not at all. "" or the reason.
QString write(const Journal &j);

// Reads the journal at `path`. Every name is checked against the form the restore writes (read
// against this program folder, wherever the writer's lay: another PC may reach the share by
// another path); a line that is out of form is left out and written to the error log. False when
// it cannot be read or is no journal (no start time). Only the start that finishes or undoes
// journals logs (`logOutOfForm`): the others read them again and again.
bool read(const QString &path, Journal *j, bool logOutOfForm = false);

// Whether `j` still names anything to finish or undo: data, a template, or a copy it began.
bool namesWork(const Journal &j);

// Removes the journal and makes that durable.
void drop(const Journal &j);

// The lock file held by the restore of `journal` while it runs.
QString lockOf(const QString &journal);
// The run of a journal "restore.pending.<run>", which names the files it stages.
QString runOf(const QString &journal);

// A file a restore staged beside its target: "<target>.<run>.restore" (earlier versions:
// "<pid>_<stamp>", or ".ready", with a data file's side files); captured(1) is the run.
const QRegularExpression &stagedName();

// The name of the copy of the old data kept by the restore begun at `started`, and of the folder
// of the templates it replaced, as the restore makes them in KeptDataFolder(): its start's stamp,
// "_2" and on for a second restore of one second.
bool isKeptCopyName(const QString &name, const QString &started);
bool isKeptTemplatesName(const QString &name, const QString &started);

} // namespace restorejournal
