#pragma once
// How a connection waits for a lock another one holds, and the reasons it tells meanwhile (part
// of connection.h, which callers include).
#include <QString>
#include <string>

namespace db {

// How long a connection waits for a lock another one holds: usualMs (8 s), or while the file is
// held for maintenance by another thread or process (heldForMaintenanceByOthers) up to heldMs (10 minutes), the usual wait counted
// again from the moment the hold ends. For tests; zeros restore the defaults.
void setBusyLimits(int usualMs, int heldMs);

// While one lives on a thread, that thread's waits for a lock last as long as the lock is held,
// up to the held limit: work under a wait box that tells why (a save that meets a year's report
// read on another PC) waits it out instead of failing after the usual limit.
class PatientWaits
{
public:
    PatientWaits();
    ~PatientWaits();
    PatientWaits(const PatientWaits &) = delete;
    PatientWaits &operator=(const PatientWaits &) = delete;
};

// Why a connection's wait for a lock goes on: the file held for maintenance (heldForMaintenance),
// or another program's lock past a moment (a patient wait, or the wait that goes on after a
// hold ended); Over once the wait that told either has ended, whether the lock came or not.
enum class BusyWait { Over, OtherProgram, Maintenance };
// Told on the waiting thread whenever the reason of its wait changes: the layer above says why
// the work waits. Set once at the start; a null function ends it.
using BusyWaitNotice = void (*)(const QString &file, BusyWait why);
BusyWaitNotice setBusyWaitNotice(BusyWaitNotice notice); // answers the one before
// Ends the calling thread's told wait (Over, when a reason was told) and forgets its note. The
// calls of Connection and the pool's opens do it as they end; a caller stepping a handle of
// openSqliteFile itself does it once its statement is over.
void endBusyWait();
// " " + kHeldForMaintenanceNote when the calling thread's last wait gave up while the file was
// held for maintenance (until endBusyWait), else empty: for the message of the refusal.
std::string busyWaitNote();

} // namespace db
