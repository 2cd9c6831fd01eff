// What FreeXL leaves out of an .xls: the results Excel keeps for formulas (it reads such cells
// as empty) and booleans and error values (it reads TRUE as the number 1). These come from a
// walk over the workbook stream's records, after FreeXL has accepted the file.
#include <QFile>
#include <QtEndian>
#include <cstring>
#include <functional>

#include "sheet_reader_parts.h"

namespace files::sheetread {

namespace {

quint16 u16(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }

constexpr quint32 kEndOfChain = 0xFFFFFFFE;

// The "Workbook" stream of a compound document; empty when the container cannot be followed.
QByteArray workbookStream(const QByteArray &file)
{
    if (file.size() < 512)
        return {};
    const int shift = u16(file, 0x1E);
    if (shift != 9 && shift != 12)
        return {};
    const qint64 sector = qint64(1) << shift;
    const qint64 sectors = (file.size() - 512) / sector + 1;
    auto sectorAt = [&](quint32 n) -> qint64 {
        const qint64 at = (qint64(n) + 1) * sector;
        return at + sector <= file.size() ? at : -1;
    };
    // The allocation table, from the 109 sector numbers in the header and the DIFAT chain.
    QVector<quint32> fatSectors;
    for (int i = 0; i < 109; ++i)
        fatSectors << u32(file, 0x4C + 4 * i);
    for (quint32 d = u32(file, 0x44), guard = 0; d < kEndOfChain - 2 && guard < sectors; ++guard) {
        const qint64 at = sectorAt(d);
        if (at < 0)
            return {};
        for (qint64 i = 0; i < sector / 4 - 1; ++i)
            fatSectors << u32(file, at + 4 * i);
        d = u32(file, at + sector - 4);
    }
    const quint32 fatCount = qMin<quint32>(u32(file, 0x2C), quint32(fatSectors.size()));
    QVector<quint32> fat;
    for (quint32 i = 0; i < fatCount; ++i) {
        const qint64 at = sectorAt(fatSectors[i]);
        if (at < 0)
            return {};
        for (qint64 k = 0; k < sector / 4; ++k)
            fat << u32(file, at + 4 * k);
    }
    auto chain = [&](quint32 start, QByteArray *out) {
        for (quint32 n = start, guard = 0; n < kEndOfChain - 2; n = n < quint32(fat.size()) ? fat[n] : kEndOfChain) {
            const qint64 at = sectorAt(n);
            if (at < 0 || ++guard > sectors)
                return false;
            out->append(file.constData() + at, sector);
        }
        return true;
    };
    QByteArray dir;
    if (!chain(u32(file, 0x30), &dir))
        return {};
    quint32 rootStart = kEndOfChain, start = kEndOfChain, size = 0;
    bool found = false;
    for (qint64 at = 0; at + 128 <= dir.size(); at += 128) {
        const int nameBytes = qMin<int>(u16(dir, at + 64), 64);
        const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(dir.constData() + at), qMax(0, nameBytes / 2 - 1));
        const int type = quint8(dir[at + 66]);
        if (type == 5)
            rootStart = u32(dir, at + 116);
        else if (type == 2 && name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0) {
            start = u32(dir, at + 116);
            size = u32(dir, at + 120);
            found = true;
        }
    }
    if (!found)
        return {};
    QByteArray stream;
    if (size >= u32(file, 0x38)) {
        if (!chain(start, &stream))
            return {};
    } else { // a small stream lives in 64-byte pieces of the mini stream
        QByteArray miniFatBytes, ministream;
        if (!chain(u32(file, 0x3C), &miniFatBytes) || !chain(rootStart, &ministream))
            return {};
        for (quint32 n = start, guard = 0; n < kEndOfChain - 2; ++guard) {
            if (qint64(n) * 64 + 64 > ministream.size() || qint64(n) * 4 + 4 > miniFatBytes.size() || guard > 100000)
                return {};
            stream.append(ministream.constData() + qint64(n) * 64, 64);
            n = u32(miniFatBytes, qint64(n) * 4);
        }
    }
    return stream.size() >= qint64(size) ? stream.left(size) : QByteArray();
}

QString errorText(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    default: return QStringLiteral("#N/A");
    }
}

// XLUnicodeString without rich text or phonetic blocks: 8-bit or UTF-16 characters.
QString biffString(const QByteArray &rec, qint64 at, int count)
{
    if (at + 1 > rec.size())
        return {};
    const bool wide = rec[at] & 1;
    const qint64 avail = (rec.size() - at - 1) / (wide ? 2 : 1);
    count = int(qMin<qint64>(count, avail));
    if (wide)
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(rec.constData() + at + 1), count);
    return QString::fromLatin1(rec.constData() + at + 1, count);
}

} // namespace

QHash<QString, QVector<CellSink::Cell>> biffExtraCells(const QString &path)
{
    QHash<QString, QVector<CellSink::Cell>> extra;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return extra;
    const QByteArray s = workbookStream(f.readAll());
    // Records: type, length, data. Globals first: the date system, formats, cell formats, sheets.
    auto walk = [&s](qint64 from, const std::function<bool(int, const QByteArray &)> &visit) {
        for (qint64 at = from; at + 4 <= s.size();) {
            const int type = u16(s, at), len = u16(s, at + 2);
            if (at + 4 + len > s.size() || !visit(type, s.mid(at + 4, len)))
                return;
            at += 4 + len;
        }
    };
    bool date1904 = false, biff8 = false;
    QHash<int, QString> formats;
    QVector<int> xfFormats;
    QVector<std::pair<QString, quint32>> sheets;
    walk(0, [&](int type, const QByteArray &r) {
        if (type == 0x0809 && r.size() >= 2)
            biff8 = u16(r, 0) == 0x0600;
        else if (type == 0x0022 && r.size() >= 2)
            date1904 = u16(r, 0) == 1;
        else if (type == 0x041E && r.size() >= 5)
            formats.insert(u16(r, 0), biffString(r, 4, u16(r, 2)));
        else if (type == 0x00E0 && r.size() >= 4)
            xfFormats << u16(r, 2);
        else if (type == 0x0085 && r.size() >= 8 && quint8(r[5]) == 0)
            sheets.push_back({biffString(r, 7, quint8(r[6])), u32(r, 0)});
        return type != 0x000A;
    });
    if (!biff8)
        return extra;
    auto kindOf = [&](int xf) {
        const int id = xf < xfFormats.size() ? xfFormats[xf] : 0;
        if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47))
            return formatKind(id, {});
        return formatKind(id, formats.value(id, id < 164 ? QString() : QStringLiteral("General")));
    };
    for (const auto &[name, offset] : sheets) {
        QVector<CellSink::Cell> &cells = extra[name];
        int depth = 0, pendingRow = -1, pendingCol = -1;
        walk(offset, [&](int type, const QByteArray &r) {
            if (type == 0x0809)
                ++depth;
            else if (type == 0x000A)
                return --depth > 0;
            else if (depth != 1)
                return true; // an embedded chart's records
            if (type == 0x0006 && r.size() >= 14) {
                const int row = u16(r, 0), col = u16(r, 2);
                if (u16(r, 12) != 0xFFFF) {
                    double v;
                    std::memcpy(&v, r.constData() + 6, 8);
                    const DateKind kind = kindOf(u16(r, 4));
                    cells.push_back({row, col, kind != DateKind::None && v >= 0 && v < 2958466 ? serialText(v, date1904, kind) : numberText(v)});
                } else if (r[6] == 0) {
                    pendingRow = row; // the text follows in a STRING record
                    pendingCol = col;
                } else if (r[6] == 1) {
                    cells.push_back({row, col, r[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE")});
                } else if (r[6] == 2) {
                    cells.push_back({row, col, errorText(quint8(r[8]))});
                }
            } else if (type == 0x0207 && r.size() >= 3 && pendingRow >= 0) {
                cells.push_back({pendingRow, pendingCol, biffString(r, 2, u16(r, 0))});
                pendingRow = -1;
            } else if (type == 0x0205 && r.size() >= 8) {
                const int value = quint8(r[6]);
                cells.push_back({u16(r, 0), u16(r, 2),
                                 r[7] ? errorText(value) : value ? QStringLiteral("TRUE") : QStringLiteral("FALSE")});
            }
            return true;
        });
    }
    return extra;
}

} // namespace files::sheetread
