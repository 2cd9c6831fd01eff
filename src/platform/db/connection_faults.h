#pragma once
// What the connections of connection.h raise beyond DbError, and where the layer's own log lines
// go. openSqliteFile, a read-only open included, has a read-write open play back a cut write's
// journal before any read (CutWriteNotPlayedBack where that cannot run), and removes the stale
// log and index of a file it switches back from write-ahead-log mode.
#include <QString>
#include <string>

#include "db_error.h"

namespace db {

// A wait that could never end: the waiting thread itself holds a transaction on another
// connection of the same file, whose lock the wait is for (or which keeps the holder of that lock
// from finishing). Raised at once instead of waiting; an internal fault of the program, logged
// with both statements and counted (takeInternalFaults).
class SelfWaitFault : public DbError
{
public:
    using DbError::DbError;
};

// A file with a cut write to play back (a journal a killed write left) that this process cannot
// play back: the recovery writes the file and removes the journal beside it, which takes the
// right to write both. missing() says what stands in the way.
class CutWriteNotPlayedBack : public DbError
{
public:
    enum class Missing {
        FileWrite,      // the user may not write the file
        FolderWrite,    // the user may not create or remove files in its folder
        JournalWrite,   // the user may not write the journal (another user's)
        ReadOnlyMedium, // the file lies on a medium mounted read-only
        Unknown,        // the rights are there, the recovery still failed (the message says why)
    };
    CutWriteNotPlayedBack(Missing missing, const std::string &msg) : DbError(msg), missing_(missing) {}
    Missing missing() const { return missing_; }

private:
    Missing missing_;
};

// Where the database layer's own log lines go (the layer above writes them into its error log):
// internal faults (counted as well) and what an open could not tidy. Set once at the start; a
// null function ends it. Called on the thread that met the fault.
using DbLogLine = void (*)(const QString &text);
DbLogLine setDbLogLine(DbLogLine log); // answers the one before
// The internal faults met since the last call (SelfWaitFault), and the last one's text in `last`;
// counting starts again from zero. A test that meets one fails unless it expects and takes it.
int takeInternalFaults(QString *last = nullptr);

} // namespace db
