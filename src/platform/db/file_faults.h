#pragma once
// What a database file itself says, apart from the pool: a look into a file that can never
// change it, and which storage condition an engine message names.
#include <QString>
#include <QVariant>
#include <string>

namespace db {

// First column of the first row of sql on file, opened read-only: no journal-mode switch, no
// write of any kind, so a file that is not ours stays as it was. Null when there is no row.
// Throws DbError with the engine's message.
QVariant scalarReadOnly(const QString &file, const QString &sql);

enum class StorageFault {
    None,     // not a storage condition (a fault of the statement or of the program)
    Full,     // the disk or the file's size limit is reached
    ReadOnly, // the file or its folder cannot be written
    Io,       // the disk failed a read or a write
    Busy,     // another program holds the file
    Maintenance, // a maintenance run (restore, compaction, repair) held the file past the wait
    Damaged,  // the file is damaged or no database
    CantOpen, // the file cannot be opened
};

// The storage condition whose engine text message carries.
StorageFault storageFaultOf(const QString &message);

// Added to the engine's message by a connection whose wait for a lock gave up while the file was
// held for maintenance: storageFaultOf then answers Maintenance.
extern const char kHeldForMaintenanceNote[]; // "[the file is held for maintenance]"

// Added to the engine's message of a write refused while a side file this user may not write
// stands beside the file (sideFileInTheWay, db_file.h): names that file.
std::string sideFileInTheWayNote(const QString &path);
// The side file such a note in `message` names; empty when there is none.
QString sideFileNamedIn(const QString &message);

} // namespace db
