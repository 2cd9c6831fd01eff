#pragma once
// How a database file is shared: by processes of one host, or by PCs on a network share, and
// whether a maintenance run (restore, compaction, repair) holds it.
#include <QString>
#include <functional>
#include <qnamespace.h>

namespace db {

// True when the folder of `file`, after following links, lies on a network file system
// (SMB/CIFS, NFS, FUSE, 9P, Ceph, AFS and the like), as statfs() tells. Such a file runs with a
// rollback journal: write-ahead logging's index is memory that only one host's processes share.
bool onNetworkFileSystem(const QString &file);

// For tests: files under `folder` count as lying on a network file system ("" ends that). Also
// forgets what keepsRollbackJournal decided in this process and drops the marks it took.
void declareNetworkFolder(const QString &folder);

// Whether this process's connections to `dataFile` keep a rollback journal instead of
// write-ahead logging: when the file lies on a network file system, and also when a process
// that reached it as such uses it (a program on another PC, through a share of this host's
// disk: its idle connections would find the file switched to write-ahead logging at their next
// transaction and use its log and index across the network). Once true for a file, true for it
// for the rest of this process, which from then on marks the file as well: a shared lock on
// "<data file>.share" beside the file its links lead to (an empty side file, never removed), so
// that later openers on the file's own host keep the rollback journal too.
// An opener asks through a look it keeps until its connection is in the mode chosen. A look on
// the file's host before a switch to write-ahead logging (`beforeSwitch`) that found no mark
// keeps a program through a share from opening the file until then (that program's open then
// meets the switched file and switches it back, or says that another program keeps it so), so
// no mark comes between the look and the switch. Every look makes the side file where it is
// missing.
class SharedUseLook
{
public:
    SharedUseLook(const QString &dataFile, bool beforeSwitch);
    ~SharedUseLook();
    SharedUseLook(const SharedUseLook &) = delete;
    SharedUseLook &operator=(const SharedUseLook &) = delete;
    bool keepsRollbackJournal() const { return rollback_; }
    // Whether a program on the file's host keeps write-ahead-log connections to it: a file in
    // that mode must then not be switched back (its idle connections would switch it again).
    bool walElsewhere() const { return walElsewhere_; }

private:
    QString path_;
    bool rollback_ = false;
    bool walElsewhere_ = false;
    bool switching_ = false;
};
// The look alone, ended at once: for a question, not before a switch.
bool keepsRollbackJournal(const QString &dataFile);
// For tests: run by a look on the file's host before a switch that found no mark.
extern std::function<void()> SharedUseLookedHook;

// While it lives, `dataFile` is marked as held by a maintenance run for every process that uses
// it, on this host or another PC on a share: a connection waiting for its lock keeps waiting
// while the mark stands instead of giving up after the usual busy timeout. The mark is a lock
// on the side file "<data file>.maint" beside the file its links lead to (created when
// missing, never removed: an empty file is left there); the data file and its side files are
// never opened for it. Holds nest, in one thread or several, and several runs (processes) may
// hold one file at once. Never throws: where the side file cannot be made or locked (a
// read-only folder) the hold marks nothing, as marked() tells.
class MaintenanceHold
{
public:
    explicit MaintenanceHold(const QString &dataFile);
    ~MaintenanceHold();
    MaintenanceHold(const MaintenanceHold &) = delete;
    MaintenanceHold &operator=(const MaintenanceHold &) = delete;
    bool marked() const { return marked_; }

private:
    QString markFile_;
    Qt::HANDLE owner_; // the thread that took it
    bool marked_ = false;
};

// True while some run (of any process, this one included) holds `dataFile` for maintenance.
// Only looks: it takes no lock and leaves every other descriptor's locks alone.
bool heldForMaintenance(const QString &dataFile);
// heldForMaintenance, false when the calling thread holds it itself: that thread waiting for a
// lock on the file waits for its own run, and waiting longer would only put off the failure.
// What a connection's wait for a lock asks.
bool heldForMaintenanceByOthers(const QString &dataFile);

} // namespace db
