#pragma once
// Files made as a hostile sender would: a data file's first page whose schema row states any
// column lengths, and zip archives whose members state any size (zip64 headers, written by
// hand as no library would).
#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtEndian>

namespace hostile {

// SQLite's variable-length integer.
inline QByteArray sqliteVarint(quint64 v)
{
    if (v >> 56) { // nine bytes: eight of seven bits, the last of eight
        QByteArray b(9, '\0');
        b[8] = char(v & 0xff);
        v >>= 8;
        for (int i = 7; i >= 0; --i, v >>= 7)
            b[i] = char((v & 0x7f) | 0x80);
        return b;
    }
    QByteArray b;
    do {
        b.prepend(char(v & 0x7f));
        v >>= 7;
    } while (v);
    for (qsizetype i = 0; i + 1 < b.size(); ++i)
        b[i] = char(b[i] | 0x80);
    return b;
}

// A one-page data file of 512-byte pages whose schema table holds one row with the given
// serial types for its type and name columns, followed by `body`.
inline QByteArray schemaPage(quint64 typeSerial, quint64 nameSerial, const QByteArray &body = "tablet1")
{
    QByteArray page(512, '\0');
    page.replace(0, 16, QByteArray("SQLite format 3\0", 16));
    qToBigEndian<quint16>(512, page.data() + 16);
    page[18] = page[19] = 1;
    page[21] = 64;
    page[22] = page[23] = 32;
    qToBigEndian<quint32>(1, page.data() + 28); // pages
    qToBigEndian<quint32>(4, page.data() + 44); // schema format
    qToBigEndian<quint32>(1, page.data() + 56); // UTF-8
    const QByteArray types = sqliteVarint(typeSerial) + sqliteVarint(nameSerial);
    QByteArray header = sqliteVarint(quint64(types.size() + 1)) + types;
    const QByteArray record = header + body;
    const QByteArray cell = sqliteVarint(quint64(record.size())) + sqliteVarint(1) + record;
    const int at = 512 - int(cell.size());
    page.replace(at, cell.size(), cell);
    page[100] = 0x0D; // a leaf of the table tree
    qToBigEndian<quint16>(1, page.data() + 103);
    qToBigEndian<quint16>(quint16(at), page.data() + 105);
    qToBigEndian<quint16>(quint16(at), page.data() + 108);
    return page;
}

inline quint32 crc32(const QByteArray &b)
{
    quint32 c = 0xffffffffu;
    for (const char ch : b) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

struct Member
{
    QString name;
    QByteArray bytes;
    quint64 statedSize; // what both headers say it unpacks to
};

// A zip archive of deflated members, every header in the zip64 form so that a member may state
// any size up to 2^64 - 1.
inline QByteArray zip64Archive(const QVector<Member> &members)
{
    QByteArray out, central;
    auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray &b, quint32 v) { u16(b, quint16(v & 0xffff)); u16(b, quint16(v >> 16)); };
    auto u64 = [&](QByteArray &b, quint64 v) { u32(b, quint32(v)); u32(b, quint32(v >> 32)); };
    for (const Member &m : members) {
        const QByteArray zlib = qCompress(m.bytes, 6);
        const QByteArray packed = zlib.mid(6, zlib.size() - 10); // raw deflate: no length, header, checksum
        const QByteArray name = m.name.toUtf8();
        QByteArray extra;
        u16(extra, 0x0001);
        u16(extra, 16);
        u64(extra, m.statedSize);
        u64(extra, quint64(packed.size()));
        const quint32 offset = quint32(out.size());
        // From the flags to the extra field's length, the two headers agree.
        auto shared = [&](QByteArray &b) {
            u16(b, 0x0800); // UTF-8 names
            u16(b, 8);      // deflated
            u16(b, 0);
            u16(b, 0x21);   // 1980-01-01
            u32(b, crc32(m.bytes));
            u32(b, 0xffffffffu); // sizes in the zip64 field
            u32(b, 0xffffffffu);
            u16(b, quint16(name.size()));
            u16(b, quint16(extra.size()));
        };
        QByteArray local;
        u32(local, 0x04034b50);
        u16(local, 45);
        shared(local);
        out += local + name + extra + packed;
        u32(central, 0x02014b50);
        u16(central, 45);
        u16(central, 45);
        shared(central);
        u16(central, 0); // comment, disk, attributes
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, offset);
        central += name + extra;
    }
    QByteArray end;
    u32(end, 0x06054b50);
    u16(end, 0);
    u16(end, 0);
    u16(end, quint16(members.size()));
    u16(end, quint16(members.size()));
    u32(end, quint32(central.size()));
    u32(end, quint32(out.size()));
    u16(end, 0);
    return out + central + end;
}

} // namespace hostile
