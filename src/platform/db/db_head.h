#pragma once
// What the first bytes of a database file tell, read from the file format without opening it:
// enough to refuse an archive member that is no database before it is unpacked whole.
#include <QByteArray>
#include <QStringList>

namespace db {

struct FileHead
{
    bool isDatabase = false;    // the SQLite 3 header with a valid page size
    int pageSize = 0;
    bool tablesComplete = false; // the whole schema table lay within the bytes given
    QStringList tables;          // names of the tables found in the schema table
};

// Reads the header and walks the schema table (rooted in the first page) through the pages
// that lie within `head`. Never reads past `head`.
FileHead readFileHead(const QByteArray &head);

} // namespace db
