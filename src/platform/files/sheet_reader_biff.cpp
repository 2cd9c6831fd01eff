// Excel 97-2003 (BIFF8) workbooks read from their record stream. FreeXL reads these too, but it
// turns each date into text by counting days one at a time from 1900 (about 50 microseconds a
// date, seconds for a sheet of delivery times), leaves formula results out and reads TRUE as
// the number 1; it stays the reader of the older formats. A damaged BIFF8 file is refused here
// rather than handed to it: FreeXL 1.0.6 crashes on some.
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <functional>

#include "sheet_reader_parts.h"

namespace files::sheetread {

namespace {

quint16 u16(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }

constexpr quint32 kEndOfChain = 0xFFFFFFFE;

// The "Workbook" stream of a compound document ("Book" in Excel 5 files); empty when the
// container cannot be followed. *encrypted tells of an "EncryptedPackage" stream: an Excel
// 2007 workbook with a password.
QByteArray workbookStream(const QByteArray &file, bool *encrypted)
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
    // No more allocation sectors than the file has sectors: each names 128 or 1024 more.
    const quint32 fatCount = quint32(qMin<qint64>(qMin<qint64>(u32(file, 0x2C), fatSectors.size()), sectors));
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
        else if (type == 2 && name == QLatin1String("EncryptedPackage"))
            *encrypted = true;
        else if (type == 2 && !found && (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0
                                         || name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0)) {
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


double rkValue(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return rk & 1 ? v / 100 : v;
}

// The shared string table: the SST record's data and its CONTINUE records. Characters may run
// on into the next record, which then starts with a fresh option byte (8-bit or UTF-16).
bool sharedStrings(const QVector<QByteArray> &parts, QStringList *strings)
{
    int part = 0;
    qint64 at = 8;
    auto bytes = [&](qint64 n, QByteArray *out) {
        while (n > 0) {
            if (part >= parts.size())
                return false;
            if (at >= parts[part].size()) {
                ++part;
                at = 0;
                continue;
            }
            const qint64 k = qMin(n, parts[part].size() - at);
            if (out)
                out->append(parts[part].constData() + at, k);
            at += k;
            n -= k;
        }
        return true;
    };
    if (parts.isEmpty() || parts[0].size() < 8)
        return false;
    const quint32 unique = u32(parts[0], 4);
    QByteArray h;
    for (quint32 i = 0; i < unique; ++i) {
        h.clear();
        if (!bytes(3, &h))
            return false;
        const int cch = u16(h, 0);
        const int flags = quint8(h[2]);
        bool wide = flags & 1;
        int runs = 0;
        quint32 ext = 0;
        if (flags & 8) {
            h.clear();
            if (!bytes(2, &h))
                return false;
            runs = u16(h, 0);
        }
        if (flags & 4) {
            h.clear();
            if (!bytes(4, &h))
                return false;
            ext = u32(h, 0);
        }
        QString text;
        text.reserve(cch);
        for (int left = cch; left > 0;) {
            if (part >= parts.size())
                return false;
            if (at >= parts[part].size()) { // continued: a new option byte first
                if (++part >= parts.size() || parts[part].isEmpty())
                    return false;
                wide = parts[part][0] & 1;
                at = 1;
                continue;
            }
            const qint64 fit = (parts[part].size() - at) / (wide ? 2 : 1);
            const int n = int(qMin<qint64>(left, fit));
            if (n == 0)
                return false;
            const char *p = parts[part].constData() + at;
            text += wide ? QString::fromUtf16(reinterpret_cast<const char16_t *>(p), n) : QString::fromLatin1(p, n);
            at += qint64(n) * (wide ? 2 : 1);
            left -= n;
        }
        if (!bytes(qint64(runs) * 4 + ext, nullptr)) // formatting runs and phonetic data
            return false;
        *strings << text;
    }
    return true;
}

} // namespace

bool readBiff8(const QString &path, QVector<SheetData> *sheets, QString *error)
{
    const QString damaged = QStringLiteral("无法读取 Excel 文件：%1（文件已损坏）").arg(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开文件：%1（%2）").arg(path, f.errorString());
        return true;
    }
    if (f.size() > (qint64(512) << 20)) { // an .xls holds at most 65,536 x 256 cells
        *error = QStringLiteral("无法读取 Excel 文件：%1（文件过大）").arg(path);
        return true;
    }
    bool encrypted = false;
    const QByteArray s = workbookStream(f.readAll(), &encrypted);
    f.close();
    if (encrypted) {
        *error = passwordReason(path);
        return true;
    }
    // FreeXL reads the older versions; a damaged BIFF8 file never reaches it (it can crash on one).
    if (s.size() < 8 || u16(s, 0) != 0x0809) {
        *error = damaged;
        return true;
    }
    if (u16(s, 4) != 0x0600)
        return false;
    // Records from `from` up to `end`: type, length, data (handed out without a copy: s
    // outlives every walk).
    auto walk = [&s](qint64 from, qint64 end, const std::function<bool(int, const QByteArray &)> &visit) {
        for (qint64 at = from; at < end && 4 <= end - at;) {
            const int type = u16(s, at), len = u16(s, at + 2);
            if (len > end - at - 4 || !visit(type, QByteArray::fromRawData(s.constData() + at + 4, len)))
                return;
            at += 4 + len;
        }
    };
    // Globals first: the date system, formats, cell formats, sheets, shared strings.
    bool date1904 = false, biff8 = false;
    QHash<int, QString> formats;
    QVector<int> xfFormats;
    QVector<std::pair<QString, quint32>> sheetRefs;
    QVector<QByteArray> sstParts;
    int lastType = 0;
    walk(0, s.size(), [&](int type, const QByteArray &r) {
        if (type == 0x0809 && r.size() >= 4)
            biff8 = u16(r, 0) == 0x0600 && u16(r, 2) == 0x0005;
        else if (type == 0x002F)
            encrypted = true;
        else if (type == 0x0022 && r.size() >= 2)
            date1904 = u16(r, 0) == 1;
        else if (type == 0x041E && r.size() >= 5)
            formats.insert(u16(r, 0), biffString(r, 4, u16(r, 2)));
        else if (type == 0x00E0 && r.size() >= 4)
            xfFormats << u16(r, 2);
        else if (type == 0x0085 && r.size() >= 8 && quint8(r[5]) == 0)
            sheetRefs.push_back({biffString(r, 7, quint8(r[6])), u32(r, 0)});
        else if (type == 0x00FC || (type == 0x003C && lastType == 0x00FC))
            sstParts << r;
        if (type != 0x003C)
            lastType = type;
        return biff8 && !encrypted && type != 0x000A;
    });
    if (encrypted) {
        *error = passwordReason(path);
        return true;
    }
    QStringList strings;
    if (!biff8 || sheetRefs.isEmpty() || (!sstParts.isEmpty() && !sharedStrings(sstParts, &strings))) {
        *error = damaged;
        return true;
    }
    QVector<DateKind> xfKinds; // does a cell format show a date or time
    for (int id : std::as_const(xfFormats))
        xfKinds << ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)
                        ? formatKind(id, {})
                        : formatKind(id, formats.value(id, id < 164 ? QString() : QStringLiteral("General"))));
    auto numberCell = [&](int xf, double v) {
        const DateKind kind = xf < xfKinds.size() ? xfKinds[xf] : DateKind::None;
        return kind != DateKind::None && v >= 0 && v < 2958466 ? serialText(v, date1904, kind) : numberText(v);
    };
    // Each sheet's records run up to the next sheet's start: sheets that share or overlap
    // their records would have every walk read the rest of the stream again.
    QVector<quint32> starts;
    for (const auto &ref : std::as_const(sheetRefs))
        starts << ref.second;
    std::sort(starts.begin(), starts.end());
    if (std::adjacent_find(starts.cbegin(), starts.cend()) != starts.cend()) {
        *error = damaged;
        return true;
    }
    for (const auto &[name, offset] : sheetRefs) {
        const auto next = std::upper_bound(starts.cbegin(), starts.cend(), offset);
        const qint64 end = next == starts.cend() ? s.size() : qMin<qint64>(*next, s.size());
        SheetData sheet;
        sheet.name = name;
        CellSink sink;
        sink.maxCols = kXlsColumns; // a record's 16-bit column may name up to 65,535
        int depth = 0, pendingRow = -1, pendingCol = -1;
        bool ended = false, bad = false;
        walk(offset, end, [&](int type, const QByteArray &r) {
            if (type == 0x0809) {
                ++depth;
            } else if (type == 0x000A) {
                ended = --depth == 0;
                return !ended;
            }
            if (depth != 1)
                return depth > 0; // an embedded chart's records; nothing before the sheet's BOF
            if (type == 0x0207) { // STRING: the text result of the FORMULA before it
                if (pendingRow >= 0 && r.size() >= 3)
                    sink.add(pendingRow, pendingCol, biffString(r, 2, u16(r, 0)));
                pendingRow = -1;
                return true;
            }
            if (r.size() < 6)
                return true;
            const int row = u16(r, 0), col = u16(r, 2), xf = u16(r, 4);
            switch (type) {
            case 0x00FD: // LABELSST
                if (r.size() >= 10) {
                    const quint32 i = u32(r, 6);
                    if (i >= quint32(strings.size()))
                        return !(bad = true);
                    sink.add(row, col, strings[int(i)]);
                }
                break;
            case 0x0204: // LABEL
            case 0x00D6: // RSTRING
                if (r.size() >= 9)
                    sink.add(row, col, biffString(r, 8, u16(r, 6)));
                break;
            case 0x0203: // NUMBER
                if (r.size() >= 14) {
                    double v;
                    std::memcpy(&v, r.constData() + 6, 8);
                    sink.add(row, col, numberCell(xf, v));
                }
                break;
            case 0x027E: // RK
                if (r.size() >= 10)
                    sink.add(row, col, numberCell(xf, rkValue(u32(r, 6))));
                break;
            case 0x00BD: // MULRK: a run of RK cells in one row
                for (qint64 at = 4, c = col; at + 6 <= r.size() - 2 && c < kXlsColumns; at += 6, ++c)
                    sink.add(row, int(c), numberCell(u16(r, at), rkValue(u32(r, at + 2))));
                break;
            case 0x0205: // BOOLERR
                if (r.size() >= 8) {
                    const int value = quint8(r[6]);
                    sink.add(row, col, r[7] ? errorText(value) : value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                }
                break;
            case 0x0006: // FORMULA: the result Excel kept
                if (r.size() >= 14) {
                    if (u16(r, 12) != 0xFFFF) {
                        double v;
                        std::memcpy(&v, r.constData() + 6, 8);
                        sink.add(row, col, numberCell(xf, v));
                    } else if (r[6] == 0) {
                        pendingRow = row; // the text follows in a STRING record
                        pendingCol = col;
                    } else if (r[6] == 1) {
                        sink.add(row, col, r[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                    } else if (r[6] == 2) {
                        sink.add(row, col, errorText(quint8(r[8])));
                    }
                }
                break;
            default:
                break;
            }
            return true;
        });
        if (bad || !ended) {
            *error = damaged;
            return true;
        }
        const QString tooBig = sink.finish(&sheet);
        if (!tooBig.isEmpty()) {
            *error = tooBig;
            return true;
        }
        sheets->push_back(std::move(sheet));
    }
    return true;
}

} // namespace files::sheetread
