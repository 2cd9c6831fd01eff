#pragma once
// Whether a maintenance run (restore, compaction, repair) holds a database file, for every
// process that uses it, on this host or another PC on a share.
#include <QString>
#include <qnamespace.h>

namespace db {

// While it lives, `dataFile` is marked as held by a maintenance run for every process that uses
// it, on this host or another PC on a share: a connection waiting for its lock keeps waiting
// while the mark stands instead of giving up after the usual busy timeout. The mark is a lock
// on the side file "<data file>.maint" beside the file its links lead to (created when
// missing with the access its folder grants, never removed: an empty file is left there; read
// access is enough to hold it); the data file and its side files are never opened for it. Holds nest, in one thread or several, and several runs (processes) may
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
