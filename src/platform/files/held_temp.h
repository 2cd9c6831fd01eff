#pragma once
// Whether a file or folder still belongs to a running program is told one way on every PC: a
// byte-range lock (an open-description lock, which NFS and SMB clients pass to the server, where
// flock and process numbers stay on one PC) on its lock file "<thing>.lock" beside it. A run
// creates the lock file before the thing, keeps it locked while it runs and removes it after the
// thing; a clean-up removes a thing only once it has taken that lock itself, and what it cannot
// ask counts as running. A run locks the whole file, a clean-up all but its first byte: each
// shuts out the other, and whoever asks tells a run from a clean-up by that byte.
//
// On that ground: a temporary folder beside a target, for a writer that renames a file from it
// onto the target once the file is complete, and keeps its scratch files there too.
#include <QString>

namespace files {

QString lockFileOf(const QString &thing); // thing + ".lock"

// Six letters or digits, for a name of a run's own beside those of other runs.
QString randomLetters();

// One lock file held by this object, made by a run (create) or taken by a clean-up (take).
class RunLock
{
public:
    RunLock() = default;
    ~RunLock() { release(); }
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    // Makes `lockFile` new, readable and lockable by every user whatever the umask, and locks it.
    // false with errno when it exists or cannot be made. Where the file system keeps no locks the
    // file is made all the same and held() is false: no clean-up can take it, so the thing stays
    // the run's until the run removes it.
    bool create(const QString &lockFile);

    enum Answer {
        Taken,   // no running program holds it: this object now does
        Absent,  // no lock file: the thing is no running program's
        Running, // a running program holds it
        Unasked, // it cannot be opened or asked (no lock service, no right): counts as running
    };
    // For a clean-up: takes the lock of `lockFile` when no running program holds it (Running
    // also when another clean-up does: heldByItsRun tells which).
    Answer take(const QString &lockFile);
    // For a short step that runs one at a time among programs: opens or makes `lockFile` and
    // waits for its lock. false with errno when it cannot be opened; true without held() where
    // the file system keeps no locks. release() removes it, so none stays once nobody waits.
    bool wait(const QString &lockFile);

    // Removes the lock file while still holding it, then lets it go.
    void release();
    // Lets the lock go and leaves the lock file: for a thing that could not be removed, which
    // stays known as nobody's.
    void releaseKeepingFile();
    bool made() const { return fd_ >= 0; }
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
    QString path_;
};

// Whether the run that made `lockFile` holds it (not a clean-up that took it), or it cannot be
// asked, without taking it: for telling whose a thing is, never for a clean-up.
bool heldByItsRun(const QString &lockFile);

// Removes `thing` (a file, or a folder with what is in it) and then its lock file, unless a
// running program holds it or its lock cannot be asked. A lock file whose thing is gone goes too;
// one whose thing could not be removed stays.
RunLock::Answer removeUnlessRunning(const QString &thing);

class HeldTempFolder
{
public:
    // Makes and holds "<parent>/<prefix>XXXXXX" (six letters or digits) with the access the
    // parent grants (folder_access.h), after removing the folders of that name that no running
    // writer holds.
    HeldTempFolder(const QString &parent, const QString &prefix);
    // Removes the folder and what is left in it, then its lock file, held or not (the lock file
    // stays while the folder does).
    ~HeldTempFolder();
    HeldTempFolder(const HeldTempFolder &) = delete;
    HeldTempFolder &operator=(const HeldTempFolder &) = delete;

    // "" when the folder is made, else "无法在“<parent>”中创建临时文件夹（<the system's reason>）".
    QString error() const { return error_; }
    QString path() const { return path_; }
    // Renames `name` of the folder onto `target` in one step (an existing target is replaced);
    // "" or why not.
    QString place(const QString &name, const QString &target) const;

private:
    RunLock lock_;
    QString path_;
    QString error_;
};

// Removes from `parent` the "<prefix>XXXXXX" folders no running writer holds; how many went.
int removeDeadTempFolders(const QString &parent, const QString &prefix);

// Empties `parent` of everything but what a running program holds: a clean-up of a shared
// scratch folder that never takes a running writer's files. Answers whether everything else
// went: false when something stayed, as a folder whose lock could not be asked where the file
// system keeps none.
bool emptyFolderExceptHeld(const QString &parent);

// The PC and the process a run's files name as their owner (only to tell the operator whose
// they are: a running program is told by its lock). For tests, KMX_TEST_PC="<host> <process>"
// lets a program pose as one on another PC.
QString runningHostName();
qint64 runningProcessNumber();

// For tests: every lock of a lock file here fails with `error` (ENOLCK: no lock service); 0 ends it.
void failRunLocksForTest(int error);

} // namespace files
