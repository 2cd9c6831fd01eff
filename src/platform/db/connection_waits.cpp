// Waits for a lock another connection holds: their limits, the reasons told while they last, and
// the guards of the waits a thread holding a transaction must not make.
#include "connection_parts.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "file_faults.h"
#include "file_sharing.h"

namespace db {

namespace {
constexpr int kBusyTimeoutMs = 8000;
constexpr int kHeldTimeoutMs = 10 * 60 * 1000;
constexpr int kFirstHoldLookMs = 100; // the ordinary waits of saves end sooner
constexpr int kHoldLookMs = 250;

std::atomic<DbLogLine> dbLogLine{nullptr};
std::atomic<int> internalFaults{0};

QMutex &lastFaultMutex()
{
    static QMutex m;
    return m;
}
QString &lastFault()
{
    static QString text;
    return text;
}

// The calling thread's wait that ended as a self-wait (its fault's text), until the statement
// that waited raises it or ends.
thread_local std::string selfWait;

std::atomic<int> busyLimitMs{kBusyTimeoutMs};
std::atomic<int> heldLimitMs{kHeldTimeoutMs};
std::atomic<BusyWaitNotice> busyWaitNotice{nullptr};
constexpr int kTellOtherProgramMs = 1000; // a patient wait says so once it lasts

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The calling thread's wait for a lock (a connection is used by one thread at a time). What was
// told outlives one wait: a statement may wait several times, and its reason stays on show until
// the statement is over (endBusyWait).
struct Wait
{
    Clock::time_point since, heldSeen, nextLook;
    bool heldNow = false;    // the last look found the file held
    bool gaveUpHeld = false; // the wait gave up while the file was held, until endBusyWait
    BusyWait told = BusyWait::Over;
    QString toldFile;
};
thread_local Wait busyWait;
thread_local int patientDepth = 0;

void tell(BusyWait why, const QString &file)
{
    Wait &w = busyWait;
    if (w.told == why)
        return;
    w.told = why;
    if (!file.isEmpty())
        w.toldFile = file;
    if (const BusyWaitNotice notice = busyWaitNotice.load())
        notice(w.toldFile, why);
}
} // namespace

void logLine(const QString &text)
{
    if (const DbLogLine log = dbLogLine.load())
        log(text);
}

void noteInternalFault(const QString &fault)
{
    ++internalFaults;
    {
        QMutexLocker lock(&lastFaultMutex());
        lastFault() = fault;
    }
    logLine(fault);
}

void raiseSelfWait()
{
    if (selfWait.empty())
        return;
    std::string text;
    text.swap(selfWait);
    throw SelfWaitFault(text);
}

int waitWhileBusy(void *handle, int tries)
{
    if (tries == 0) {
        // The lock of the thread's own transaction on another connection is never given up while
        // the thread waits here: no wait, but a fault of the program, told at once.
        const QString fault = selfWaitOf(static_cast<sqlite3 *>(handle));
        if (!fault.isEmpty()) {
            noteInternalFault(fault);
            selfWait = fault.toStdString();
            return 0;
        }
    }
    Wait &w = busyWait;
    const Clock::time_point now = Clock::now();
    if (tries == 0) {
        // heldNow stays: a statement's next wait does not tell the hold over before a look.
        w.since = w.heldSeen = now;
        w.nextLook = now + milliseconds(kFirstHoldLookMs);
        w.gaveUpHeld = false;
    }
    const milliseconds usual(busyLimitMs.load());
    const bool patient = patientDepth > 0;
    const auto fileOf = [handle] {
        const char *name = sqlite3_db_filename(static_cast<sqlite3 *>(handle), "main");
        return name ? QString::fromUtf8(name) : QString();
    };
    if (now >= w.nextLook || now - w.heldSeen >= usual) {
        // A look at the hold costs a file open: a few times a second is enough, and one more
        // before the wait would give up.
        w.nextLook = now + milliseconds(kHoldLookMs);
        const QString file = fileOf();
        w.heldNow = !file.isEmpty() && heldForMaintenanceByOthers(file);
        if (w.heldNow)
            w.heldSeen = now;
    }
    if (w.heldNow) {
        if (w.told != BusyWait::Maintenance)
            tell(BusyWait::Maintenance, fileOf());
    } else if (w.told != BusyWait::OtherProgram
               && (w.told == BusyWait::Maintenance
                   || (patient && now - w.since >= std::min(usual, milliseconds(kTellOtherProgramMs))))) {
        tell(BusyWait::OtherProgram, fileOf()); // the hold ended, the lock stays
    }
    if (now - w.since >= milliseconds(heldLimitMs.load()) || (!patient && now - w.heldSeen >= usual)) {
        w.gaveUpHeld = w.heldNow;
        return 0;
    }
    // Past the usual limit only a held file (or a patient thread) waits, for seconds at least.
    sqlite3_sleep(now - w.since >= usual ? 10 : 1);
    return 1;
}

void setBusyLimits(int usualMs, int heldMs)
{
    busyLimitMs = usualMs > 0 ? usualMs : kBusyTimeoutMs;
    heldLimitMs = heldMs > 0 ? heldMs : kHeldTimeoutMs;
}

BusyWaitNotice setBusyWaitNotice(BusyWaitNotice notice) { return busyWaitNotice.exchange(notice); }

PatientWaits::PatientWaits() { ++patientDepth; }
PatientWaits::~PatientWaits() { --patientDepth; }

DbLogLine setDbLogLine(DbLogLine log) { return dbLogLine.exchange(log); }

int takeInternalFaults(QString *last)
{
    const int n = internalFaults.exchange(0);
    if (last) {
        QMutexLocker lock(&lastFaultMutex());
        *last = lastFault();
    }
    return n;
}

void endBusyWait()
{
    selfWait.clear();
    Wait &w = busyWait;
    w.gaveUpHeld = w.heldNow = false;
    if (w.told != BusyWait::Over)
        tell(BusyWait::Over, QString());
}

bool holdsTransaction() { return !transactionHeldOnThread().isEmpty(); }

void beforeWaitingForOthers(const char *what)
{
    const QString held = transactionHeldOnThread();
    if (!held.isEmpty())
        noteInternalFault(QStringLiteral("internal fault: a thread waits for %1 while it holds %2")
                              .arg(QString::fromUtf8(what), held));
}

std::string busyWaitNote()
{
    return busyWait.gaveUpHeld ? std::string(" ") + kHeldForMaintenanceNote : std::string();
}

} // namespace db
