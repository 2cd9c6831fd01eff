#include "xls_writer.h"
#include "le_bytes.h"

#include <QHash>
#include <QIODevice>
#include <QVector>
#include <QtEndian>
#include <cstring>
#include <functional>

namespace files {

namespace {

using Bytes = LeBytes;

constexpr int kMaxRecordData = 8224;

void record(Bytes &out, int type, const QByteArray &data)
{
    out.record(type, data);
}

// XLUnicodeString with a 16-bit count, always stored as UTF-16.
QByteArray unicodeString16(const QString &s)
{
    Bytes d;
    d.u16(int(s.size()));
    d.u8(1);
    d.utf16(s);
    return d.b;
}

// ShortXLUnicodeString (8-bit count), UTF-16.
QByteArray unicodeString8(const QString &s)
{
    Bytes d;
    const QString t = s.left(255);
    d.u8(int(t.size()));
    d.u8(1);
    d.utf16(t);
    return d.b;
}

// The shared string table, split into SST + CONTINUE records as the format requires: a
// string's 3-byte header never splits, its characters may, and a continued run of characters
// starts its record with the option byte again.
void sstRecords(Bytes &out, const QStringList &strings, int totalRefs)
{
    QVector<QByteArray> recs{QByteArray()};
    {
        Bytes h;
        h.u32(quint32(totalRefs));
        h.u32(quint32(strings.size()));
        recs.last() = h.b;
    }
    auto room = [&] { return kMaxRecordData - int(recs.last().size()); };
    for (const QString &s : strings) {
        if (room() < 3 + 2)
            recs.push_back(QByteArray());
        Bytes h;
        h.u16(int(s.size()));
        h.u8(1);
        recs.last().append(h.b);
        int i = 0;
        while (i < s.size()) {
            int n = room() / 2;
            if (n == 0) {
                recs.push_back(QByteArray(1, char(1))); // option byte: UTF-16 characters follow
                n = room() / 2;
            }
            n = qMin(n, int(s.size()) - i);
            Bytes c;
            c.utf16(s.mid(i, n));
            recs.last().append(c.b);
            i += n;
        }
    }
    for (int i = 0; i < recs.size(); ++i)
        record(out, i == 0 ? 0x00FC : 0x003C, recs[i]);
}

QByteArray bof(int kind)
{
    Bytes d;
    d.u16(0x0600); // BIFF8
    d.u16(kind);   // 0x0005 workbook globals, 0x0010 worksheet
    d.u16(0x0DBB);
    d.u16(0x07CC);
    d.u32(0);
    d.u32(0x06);
    return d.b;
}

QByteArray font(bool bold, int colour)
{
    Bytes d;
    d.u16(220);             // 11 points in twips
    d.u16(0);
    d.u16(colour);          // 0x7FFF = automatic
    d.u16(bold ? 700 : 400);
    d.u16(0);
    d.u8(0);
    d.u8(0);
    d.u8(134);              // GB2312 character set
    d.u8(0);
    d.b.append(unicodeString8(QStringLiteral("宋体")));
    return d.b;
}

QByteArray xf(int fontIndex, int formatIndex, bool style, int alignment = 0)
{
    Bytes d;
    d.u16(fontIndex);
    d.u16(formatIndex);
    d.u16(style ? 0xFFF5 : 0x0001);      // locked; a style XF has no parent
    d.u8(0x20 | alignment);              // bottom-aligned, horizontal alignment
    d.u8(0);
    d.u8(0);
    d.u8(style ? 0 : 0xFC);              // a cell XF uses its own attributes
    d.u32(0);                            // no borders
    d.u32(0);
    d.u16(0x20C0);                       // default pattern colours, no fill
    return d.b;
}

// ---- compound document (CFB version 3, 512-byte sectors) ----
constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;

QByteArray dirEntry(const QString &name, int type, quint32 child, quint32 start, quint32 size)
{
    Bytes d;
    QByteArray nameBytes(64, '\0');
    for (int i = 0; i < name.size() && i < 31; ++i)
        qToLittleEndian<quint16>(name[i].unicode(), nameBytes.data() + 2 * i);
    d.b.append(nameBytes);
    d.u16(name.isEmpty() ? 0 : int(name.size() + 1) * 2);
    d.u8(type);
    d.u8(1);          // black
    d.u32(kFree);     // left sibling
    d.u32(kFree);     // right sibling
    d.u32(child);
    d.b.append(QByteArray(16 + 4 + 8 + 8, '\0'));
    d.u32(start);
    d.u32(size);
    d.u32(0);
    return d.b;
}

} // namespace

CompoundFrame compoundFrame(quint32 streamSize)
{
    // Streams under 4096 bytes would belong in the mini stream; padding after the last EOF
    // record keeps the layout to one ordinary stream, which readers accept.
    const quint32 size = qMax(streamSize, quint32(4096));
    const quint32 padded = size + (512 - size % 512) % 512;
    const quint32 dataSectors = padded / 512;

    quint32 fat = 1, dif = 0;
    for (;;) {
        const quint32 total = dataSectors + 1 + fat + dif;
        const quint32 needFat = (total + 127) / 128;
        const quint32 needDif = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fat && needDif == dif)
            break;
        fat = needFat;
        dif = needDif;
    }
    const quint32 dirSector = dataSectors;
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDif = firstFat + fat;

    Bytes h;
    h.b.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.b.append(QByteArray(16, '\0'));
    h.u16(0x003E);
    h.u16(0x0003);
    h.u16(0xFFFE);
    h.u16(9);
    h.u16(6);
    h.b.append(QByteArray(6, '\0'));
    h.u32(0);
    h.u32(fat);
    h.u32(dirSector);
    h.u32(0);
    h.u32(4096);
    h.u32(kEnd);
    h.u32(0);
    h.u32(dif ? firstDif : kEnd);
    h.u32(dif);
    for (quint32 i = 0; i < 109; ++i)
        h.u32(i < fat ? firstFat + i : kFree);

    Bytes body;
    body.b = QByteArray(int(padded - streamSize), '\0');
    body.b.append(dirEntry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0));
    body.b.append(dirEntry(QStringLiteral("Workbook"), 2, kFree, 0, size));
    body.b.append(dirEntry(QString(), 0, kFree, 0, 0));
    body.b.append(dirEntry(QString(), 0, kFree, 0, 0));
    // The allocation table: the stream's sectors in a chain, the directory, the table itself.
    for (quint32 i = 0; i < fat * 128; ++i) {
        quint32 v = kFree;
        if (i < dataSectors)
            v = i + 1 < dataSectors ? i + 1 : kEnd;
        else if (i == dirSector)
            v = kEnd;
        else if (i >= firstFat && i < firstFat + fat)
            v = kFatSect;
        else if (i >= firstDif && i < firstDif + dif)
            v = kDifSect;
        body.u32(v);
    }
    // DIFAT sectors: the FAT sectors beyond the 109 in the header, 127 per sector plus a link.
    for (quint32 s = 0; s < dif; ++s) {
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 k = 109 + s * 127 + i;
            body.u32(k < fat ? firstFat + k : kFree);
        }
        body.u32(s + 1 < dif ? firstDif + s + 1 : kEnd);
    }
    return {h.b, body.b};
}

QByteArray compoundFile(QByteArray stream)
{
    const CompoundFrame frame = compoundFrame(quint32(stream.size()));
    return frame.head + stream + frame.tail;
}

namespace {

// The worksheet substream, record by record, the same on every pass: `text` gives a text's
// index in the shared string table, `take` takes each record and may stop them.
bool worksheetRecords(const ExportSource &sheet, const QVector<int> &colXf, int nRows,
                      const std::function<quint32(const QString &)> &text,
                      const std::function<bool(const QByteArray &)> &take)
{
    const int nCols = int(sheet.columns.size());
    const int xfHeader = 16, xfFooter = 17, xfGroup = 18;
    auto rec = [&](int type, const QByteArray &data) {
        Bytes r;
        record(r, type, data);
        return take(r.b);
    };
    auto label = [&](int r, int c, int xfIndex, const QString &s) {
        if (s.isEmpty())
            return true; // an empty cell stays blank (readers reject empty shared strings)
        Bytes d;
        d.u16(r);
        d.u16(c);
        d.u16(xfIndex);
        d.u32(text(s.left(32767)));
        return rec(0x00FD, d.b);
    };
    auto number = [&](int r, int c, double v) {
        Bytes d;
        d.u16(r);
        d.u16(c);
        d.u16(colXf[c]);
        d.f64(v);
        return rec(0x0203, d.b);
    };
    bool ok = rec(0x0809, bof(0x0010));
    {
        Bytes d;
        d.u32(0);
        d.u32(quint32(nRows));
        d.u16(0);
        d.u16(nCols);
        d.u16(0);
        ok = ok && rec(0x0200, d.b);
    }
    for (int c = 0; c < nCols && ok; ++c) {
        Bytes d;
        d.u16(c);
        d.u16(c);
        d.u16(qBound(4 * 256, (sheet.columns[c].widthPx - 5) * 256 / 7, 255 * 256));
        d.u16(15);
        d.u16(0);
        d.u16(0);
        ok = rec(0x007D, d.b);
    }
    for (int c = 0; c < nCols && ok; ++c)
        ok = label(0, c, xfHeader, sheet.columns[c].caption);
    int r = 1;
    ok = ok && sheet.forEachRow([&](int kind, const QVector<QVariant> &row) {
        const int at = r++;
        if (kind == ExportSource::GroupRow)
            return label(at, 0, xfGroup, sheet.cellText(row, 0));
        for (int c = 0; c < nCols && c < row.size(); ++c) {
            const QVariant &v = row[c];
            if (v.isNull())
                continue;
            const bool done = sheet.columns[c].numeric && v.typeId() != QMetaType::QString
                                  ? number(at, c, v.toDouble())
                                  : label(at, c, kind == ExportSource::SubtotalRow ? xfFooter : 15, sheet.cellText(row, c));
            if (!done)
                return false;
        }
        return true;
    });
    if (!sheet.footer.isEmpty())
        for (int c = 0; c < sheet.footer.size() && c < nCols && ok; ++c) {
            double v = 0;
            ok = sheet.footerNumber(c, &v) ? number(nRows - 1, c, v) : label(nRows - 1, c, xfFooter, sheet.footer[c]);
        }
    if (ok) {
        Bytes d;
        d.u16(0x06B6);
        d.u16(0);
        d.u16(0);
        d.u16(0x40);
        d.u16(0);
        d.u16(0);
        d.u16(0);
        d.u32(0);
        ok = rec(0x023E, d.b);
    }
    return ok && rec(0x000A, {});
}

} // namespace

QString writeXls(const QString &path, const ExportSource &sheet)
{
    const int nCols = int(sheet.columns.size());
    const qint64 nRows = 1 + sheet.rowCount() + (sheet.footer.isEmpty() ? 0 : 1);
    if (nRows > kXlsMaxRows || nCols > kXlsMaxColumns)
        return QStringLiteral("数据超出 Excel2003 文件的容量（最多 %1 行、%2 列），请导出为 Excel2007 文件！")
            .arg(kXlsMaxRows).arg(kXlsMaxColumns);

    QStringList formats;              // custom formats, numbered from 164
    QVector<int> colXf(nCols, 15);
    for (int c = 0; c < nCols; ++c) {
        const auto &col = sheet.columns[c];
        if (col.numeric && !col.numberFormat.isEmpty()) {
            const QString f = excelNumberFormat(col.numberFormat);
            int i = int(formats.indexOf(f));
            if (i < 0) {
                formats << f;
                i = int(formats.size()) - 1;
            }
            colXf[c] = 19 + i;
        }
    }

    // The globals come first and hold the shared strings, so a first pass over the rows
    // collects the texts and measures the worksheet; the second writes it. Only the distinct
    // texts are held, never the rows.
    QStringList strings;
    QHash<QString, int> stringIndex;
    quint32 refs = 0, sheetSize = 0;
    worksheetRecords(sheet, colXf, int(nRows), [&](const QString &t) {
        ++refs;
        auto it = stringIndex.constFind(t);
        if (it != stringIndex.constEnd())
            return quint32(it.value());
        strings << t;
        stringIndex.insert(t, int(strings.size()) - 1);
        return quint32(strings.size() - 1);
    }, [&](const QByteArray &rec) {
        sheetSize += quint32(rec.size());
        return true;
    });

    // Workbook globals.
    auto globals = [&](quint32 sheetOffset) {
        Bytes g;
        record(g, 0x0809, bof(0x0005));
        {
            Bytes d;
            d.u16(1200); // UTF-16
            record(g, 0x0042, d.b);
        }
        {
            Bytes d;
            d.u16(0);
            d.u16(0);
            d.u16(0x4000);
            d.u16(0x2000);
            d.u16(0x0038);
            d.u16(0);
            d.u16(0);
            d.u16(1);
            d.u16(0x0258);
            record(g, 0x003D, d.b);
        }
        for (int i = 0; i < 4; ++i)
            record(g, 0x0031, font(false, 0x7FFF));
        record(g, 0x0031, font(true, 0x7FFF)); // index 5 (4 is never used)
        record(g, 0x0031, font(true, 0x0A));   // index 6: bold red summaries
        for (int i = 0; i < formats.size(); ++i) {
            Bytes d;
            d.u16(164 + i);
            d.b.append(unicodeString16(formats[i]));
            record(g, 0x041E, d.b);
        }
        for (int i = 0; i < 15; ++i)
            record(g, 0x00E0, xf(0, 0, true));
        record(g, 0x00E0, xf(0, 0, false));         // 15 default cell
        record(g, 0x00E0, xf(5, 0, false, 2));      // 16 header, centred
        record(g, 0x00E0, xf(6, 0, false));         // 17 footer
        record(g, 0x00E0, xf(5, 0, false));         // 18 group caption, bold
        for (int i = 0; i < formats.size(); ++i)
            record(g, 0x00E0, xf(0, 164 + i, false)); // 19.. numbers
        {
            Bytes d;
            d.u16(0x8000);
            d.u8(0);
            d.u8(0xFF);
            record(g, 0x0293, d.b);
        }
        {
            const QString name = safeSheetName(sheet.title);
            Bytes d;
            d.u32(sheetOffset);
            d.u8(0);
            d.u8(0);
            d.b.append(unicodeString8(name));
            record(g, 0x0085, d.b);
        }
        sstRecords(g, strings, int(refs));
        record(g, 0x000A, {});
        return g.b;
    };
    const QByteArray head = globals(quint32(globals(0).size()));
    const CompoundFrame frame = compoundFrame(quint32(head.size()) + sheetSize);

    return writeFileAtomically(path, [&](QIODevice *out) {
        QByteArray chunk = frame.head + head;
        auto flush = [&] {
            const bool ok = out->write(chunk) == chunk.size();
            chunk.resize(0);
            return ok;
        };
        const bool written = worksheetRecords(sheet, colXf, int(nRows), [&](const QString &t) {
            return quint32(stringIndex.value(t));
        }, [&](const QByteArray &rec) {
            chunk += rec;
            return chunk.size() < (1 << 16) || flush();
        });
        chunk += frame.tail;
        return written && flush() ? QString() : out->errorString();
    });
}

} // namespace files
