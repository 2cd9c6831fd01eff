#include "db_head.h"

#include <QSet>
#include <QVector>

namespace db {

namespace {

quint32 bigEndian(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// The format's variable-length integer at `at`; false when it would run past `end`.
bool varint(const QByteArray &b, qsizetype at, qsizetype end, quint64 *value, int *length)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (at + i >= end)
            return false;
        const quint8 c = quint8(b[at + i]);
        if (i == 8) {
            v = (v << 8) | c;
            *value = v;
            *length = 9;
            return true;
        }
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80)) {
            *value = v;
            *length = i + 1;
            return true;
        }
    }
    return false;
}

// Bytes of a text column of serial type `type`; -1 when the column is no text.
qint64 textLength(quint64 type) { return type >= 13 && type % 2 == 1 ? qint64((type - 13) / 2) : -1; }

// The schema row of a leaf cell at `at` (within a page ending at `pageEnd`): adds the name
// when the row is a table's; false when the cell cannot be read from the bytes held.
bool readSchemaCell(const QByteArray &b, qsizetype at, qsizetype pageEnd, int usable, QStringList *tables)
{
    quint64 payload = 0, rowid = 0;
    int n = 0;
    if (!varint(b, at, pageEnd, &payload, &n))
        return false;
    at += n;
    if (!varint(b, at, pageEnd, &rowid, &n))
        return false;
    at += n;
    // The part of the row kept on the page; the rest is on overflow pages.
    const quint64 maxLocal = quint64(usable - 35);
    quint64 local = payload;
    if (payload > maxLocal) {
        const quint64 minLocal = quint64((usable - 12) * 32 / 255 - 23);
        const quint64 k = minLocal + (payload - minLocal) % quint64(usable - 4);
        local = k <= maxLocal ? k : minLocal;
    }
    const qsizetype end = qMin<qsizetype>(pageEnd, at + qsizetype(local));
    quint64 headerSize = 0, typeType = 0, nameType = 0;
    if (!varint(b, at, end, &headerSize, &n))
        return false;
    qsizetype p = at + n;
    if (!varint(b, p, end, &typeType, &n))
        return false;
    p += n;
    if (!varint(b, p, end, &nameType, &n))
        return false;
    // Each stated length is held against what is left of the cell, never added up first: a
    // serial type near 2^64 states a length near 2^63.
    const qint64 typeLen = textLength(typeType), nameLen = textLength(nameType);
    if (typeLen < 0 || nameLen < 0 || headerSize > quint64(end - at))
        return false;
    const qsizetype body = at + qsizetype(headerSize);
    if (typeLen > end - body || nameLen > end - body - typeLen)
        return false;
    if (b.mid(body, typeLen) == "table")
        *tables << QString::fromUtf8(b.constData() + body + typeLen, qsizetype(nameLen));
    return true;
}

} // namespace

FileHead readFileHead(const QByteArray &head)
{
    FileHead out;
    if (head.size() < 100 || !head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return out;
    const quint32 rawPageSize = bigEndian(head, 16, 2);
    const int pageSize = rawPageSize == 1 ? 65536 : int(rawPageSize);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return out;
    out.isDatabase = true;
    out.pageSize = pageSize;
    const int usable = pageSize - quint8(head[20]);
    // Names in UTF-16 are left to the full check.
    if (usable < 480 || bigEndian(head, 56, 4) != 1)
        return out;
    QVector<quint32> pending{1};
    QSet<quint32> seen;
    bool complete = true;
    while (!pending.isEmpty() && complete) {
        const quint32 page = pending.takeLast();
        if (page == 0 || seen.contains(page)) // a damaged tree
            return out;
        seen.insert(page);
        const qsizetype start = qsizetype(page - 1) * pageSize, pageEnd = start + pageSize;
        if (pageEnd > head.size()) {
            complete = false;
            break;
        }
        const qsizetype header = start + (page == 1 ? 100 : 0);
        const quint8 kind = quint8(head[header]);
        const int cells = int(bigEndian(head, header + 3, 2));
        const qsizetype pointers = header + (kind == 0x05 ? 12 : 8);
        if ((kind != 0x05 && kind != 0x0D) || pointers + 2 * cells > pageEnd)
            return out;
        for (int i = 0; i < cells && complete; ++i) {
            const qsizetype cell = start + bigEndian(head, pointers + 2 * i, 2);
            if (kind == 0x05) {
                if (cell + 4 > pageEnd)
                    return out;
                pending << bigEndian(head, cell, 4);
            } else if (cell >= pageEnd || !readSchemaCell(head, cell, pageEnd, usable, &out.tables)) {
                complete = false;
            }
        }
        if (kind == 0x05)
            pending << bigEndian(head, header + 8, 4);
    }
    out.tablesComplete = complete;
    return out;
}

} // namespace db
