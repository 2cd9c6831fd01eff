#pragma once
// Little-endian byte building for the binary sheet formats (the XLS writer, the tests' BIFF
// fixtures).
#include <QByteArray>
#include <QString>
#include <cstring>

namespace files {

struct LeBytes
{
    QByteArray b;
    void u8(int v) { b.append(char(v & 0xff)); }
    void u16(int v) { u8(v); u8(v >> 8); }
    void u32(quint32 v) { u16(int(v & 0xffff)); u16(int(v >> 16)); }
    void f64(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        u32(quint32(bits & 0xffffffffu));
        u32(quint32(bits >> 32));
    }
    void utf16(const QString &s)
    {
        for (QChar c : s)
            u16(c.unicode());
    }
    // A BIFF record: type, data length, data.
    void record(int type, const QByteArray &data)
    {
        u16(type);
        u16(int(data.size()));
        b.append(data);
    }
    void record(int type, const LeBytes &data) { record(type, data.b); }
};

} // namespace files
