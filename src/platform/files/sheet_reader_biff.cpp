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
// Stream bytes held at once while records are walked: the stream is read from the file as it
// is walked, never held whole (a 500 MB workbook of strings no cell uses costs this much).
constexpr qint64 kWindowBytes = 256 << 10;
constexpr qint64 kMaxSmallChainBytes = 16 << 20;

// The "Workbook" stream of a compound document ("Book" in Excel 5 files), read from the file
// piece by piece: what is held is the sector chain (four bytes a sector) and one window.
class WorkbookStream
{
public:
    // False when the container cannot be followed. *encrypted tells of an "EncryptedPackage"
    // stream: an Excel 2007 workbook with a password.
    bool open(QFile *file, bool *encrypted)
    {
        file_ = file;
        fileSize_ = file->size();
        QByteArray head;
        if (!readAt(0, 512, &head))
            return false;
        const int shift = u16(head, 0x1E);
        if (shift != 9 && shift != 12)
            return false;
        sector_ = qint64(1) << shift;
        const qint64 sectors = (fileSize_ - 512) / sector_ + 1;
        // The allocation table, from the 109 sector numbers in the header and the DIFAT chain.
        QVector<quint32> fatSectors;
        for (int i = 0; i < 109; ++i)
            fatSectors << u32(head, 0x4C + 4 * i);
        // Allocation sectors beyond those naming the file's own sectors name nothing to follow.
        const qint64 needed = (sectors + sector_ / 4 - 1) / (sector_ / 4);
        QByteArray block;
        for (quint32 d = u32(head, 0x44), guard = 0; d < kEndOfChain - 2 && guard < sectors && fatSectors.size() < needed + 109; ++guard) {
            if (!readSector(d, &block))
                return false;
            for (qint64 i = 0; i < sector_ / 4 - 1; ++i)
                fatSectors << u32(block, 4 * i);
            d = u32(block, sector_ - 4);
        }
        // No more allocation sectors than the file has sectors: each names 128 or 1024 more.
        const quint32 fatCount = quint32(qMin<qint64>(qMin<qint64>(u32(head, 0x2C), fatSectors.size()), needed));
        for (quint32 i = 0; i < fatCount; ++i) {
            if (!readSector(fatSectors[i], &block))
                return false;
            for (qint64 k = 0; k < sector_ / 4; ++k)
                fat_ << u32(block, 4 * k);
        }
        QByteArray dir;
        if (!readChain(u32(head, 0x30), &dir))
            return false;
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
            return false;
        size_ = size;
        if (size >= u32(head, 0x38)) {
            if (!chain(start, &chain_) || qint64(chain_.size()) * sector_ < size_)
                return false;
            return true;
        }
        // A small stream lives in 64-byte pieces of the mini stream; it is held whole.
        QByteArray miniFatBytes, ministream;
        if (!readChain(u32(head, 0x3C), &miniFatBytes) || !readChain(rootStart, &ministream))
            return false;
        for (quint32 n = start, guard = 0; n < kEndOfChain - 2; ++guard) {
            if (qint64(n) * 64 + 64 > ministream.size() || qint64(n) * 4 + 4 > miniFatBytes.size() || guard > 100000)
                return false;
            small_.append(ministream.constData() + qint64(n) * 64, 64);
            n = u32(miniFatBytes, qint64(n) * 4);
        }
        if (small_.size() < size_)
            return false;
        small_.truncate(size_);
        return true;
    }
    qint64 size() const { return size_; }
    // n bytes of the stream from `at` into *out; false past its end or when the file fails.
    bool read(qint64 at, qint64 n, QByteArray *out)
    {
        if (at < 0 || n < 0 || n > size_ - at)
            return false;
        out->resize(n);
        if (!small_.isNull()) {
            std::memcpy(out->data(), small_.constData() + at, size_t(n));
            return true;
        }
        for (char *to = out->data(); n > 0;) {
            if (at < windowAt_ || at >= windowAt_ + window_.size())
                if (!load(at))
                    return false;
            const qint64 k = qMin(n, windowAt_ + window_.size() - at);
            std::memcpy(to, window_.constData() + (at - windowAt_), size_t(k));
            to += k;
            at += k;
            n -= k;
        }
        return true;
    }

private:
    bool readAt(qint64 at, qint64 n, QByteArray *out)
    {
        out->resize(n);
        return at >= 0 && at + n <= fileSize_ && file_->seek(at) && file_->read(out->data(), n) == n;
    }
    bool readSector(quint32 n, QByteArray *out) { return readAt((qint64(n) + 1) * sector_, sector_, out); }
    // The sectors of a chain, each within the file and no more of them than the file has.
    bool chain(quint32 start, QVector<quint32> *out) const
    {
        const qint64 sectors = (fileSize_ - 512) / sector_ + 1;
        for (quint32 n = start; n < kEndOfChain - 2; n = n < quint32(fat_.size()) ? fat_[n] : kEndOfChain) {
            if ((qint64(n) + 2) * sector_ > fileSize_ || out->size() >= sectors)
                return false;
            out->push_back(n);
        }
        return true;
    }
    // A small chain (the directory, the mini stream and its table) read whole: real ones are
    // some kilobytes, a longer one is no workbook's.
    bool readChain(quint32 start, QByteArray *out)
    {
        QVector<quint32> sectors;
        if (!chain(start, &sectors) || qint64(sectors.size()) * sector_ > kMaxSmallChainBytes)
            return false;
        QByteArray block;
        for (const quint32 n : std::as_const(sectors)) {
            if (!readSector(n, &block))
                return false;
            out->append(block);
        }
        return true;
    }
    // The window holding stream byte `at`: the sectors from it on, neighbours on disk read at once.
    bool load(qint64 at)
    {
        const qint64 first = at / sector_;
        const qint64 count = qMin<qint64>(kWindowBytes / sector_, chain_.size() - first);
        window_.resize(count * sector_);
        windowAt_ = -1;
        for (qint64 i = 0; i < count;) {
            qint64 run = 1;
            while (i + run < count && chain_[first + i + run] == chain_[first + i + run - 1] + 1)
                ++run;
            const qint64 from = (qint64(chain_[first + i]) + 1) * sector_;
            if (!file_->seek(from) || file_->read(window_.data() + i * sector_, run * sector_) != run * sector_)
                return false;
            i += run;
        }
        windowAt_ = first * sector_;
        return count > 0;
    }

    QFile *file_ = nullptr;
    qint64 fileSize_ = 0, sector_ = 512, size_ = 0;
    QVector<quint32> fat_, chain_;
    QByteArray small_; // a stream of the mini stream, held whole
    QByteArray window_;
    qint64 windowAt_ = -1;
};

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

// Where a record's data lies in the stream.
struct Span
{
    qint64 at;
    qint64 len;
};

// The shared string table, from the SST record and its CONTINUE records, read from the stream as
// it is walked. Characters may run on into the next record, which then starts with a fresh
// option byte (8-bit or UTF-16). Every string is stepped over, and only those at the sorted
// indices `needed` are made (into *texts, in that order): a table of millions of strings costs
// what the sheet's cells take of it.
bool sharedStrings(WorkbookStream &in, const QVector<Span> &parts, const QVector<quint32> &needed, QStringList *texts)
{
    int part = -1;
    QByteArray cur;
    qint64 at = 0;
    auto next = [&] {
        if (++part >= parts.size())
            return false;
        at = 0;
        return in.read(parts[part].at, parts[part].len, &cur);
    };
    auto take = [&](qint64 n, char *out) {
        while (n > 0) {
            if (at >= cur.size()) {
                if (!next())
                    return false;
                continue;
            }
            const qint64 k = qMin(n, cur.size() - at);
            if (out) {
                std::memcpy(out, cur.constData() + at, size_t(k));
                out += k;
            }
            at += k;
            n -= k;
        }
        return true;
    };
    if (!next() || cur.size() < 8)
        return false;
    const quint32 unique = qFromLittleEndian<quint32>(cur.constData() + 4);
    at = 8;
    qsizetype want = 0;
    for (quint32 i = 0; i < unique; ++i) {
        uchar h[4];
        if (!take(3, reinterpret_cast<char *>(h)))
            return false;
        const int cch = qFromLittleEndian<quint16>(h);
        const int flags = h[2];
        bool wide = flags & 1;
        qint64 skip = 0;
        if (flags & 8) {
            if (!take(2, reinterpret_cast<char *>(h)))
                return false;
            skip += qint64(qFromLittleEndian<quint16>(h)) * 4; // formatting runs
        }
        if (flags & 4) {
            if (!take(4, reinterpret_cast<char *>(h)))
                return false;
            skip += qFromLittleEndian<quint32>(h); // phonetic data
        }
        const bool keep = want < needed.size() && needed[want] == i;
        QString text;
        if (keep)
            text.reserve(cch);
        for (int left = cch; left > 0;) {
            if (at >= cur.size()) { // continued: a new option byte first
                if (!next() || cur.isEmpty())
                    return false;
                wide = cur[0] & 1;
                at = 1;
                continue;
            }
            const qint64 fit = (cur.size() - at) / (wide ? 2 : 1);
            const int n = int(qMin<qint64>(left, fit));
            if (n == 0)
                return false;
            if (keep) {
                const char *p = cur.constData() + at;
                text += wide ? QString::fromUtf16(reinterpret_cast<const char16_t *>(p), n) : QString::fromLatin1(p, n);
            }
            at += qint64(n) * (wide ? 2 : 1);
            left -= n;
        }
        if (!take(skip, nullptr))
            return false;
        if (keep) {
            texts->push_back(text);
            ++want;
        }
    }
    return want == needed.size(); // a cell naming a string the table does not have: damaged
}

} // namespace

bool readBiff8(const QString &path, QVector<SheetData> *sheets, QString *error, int whole, QString *detail)
{
    const QString damaged = QStringLiteral("无法读取 Excel 文件：%1（文件已损坏）").arg(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (detail)
            *detail = f.errorString();
        *error = QStringLiteral("无法打开文件：%1").arg(path);
        return true;
    }
    if (f.size() > (qint64(512) << 20)) { // an .xls holds at most 65,536 x 256 cells
        *error = QStringLiteral("无法读取 Excel 文件：%1（文件过大）").arg(path);
        return true;
    }
    bool encrypted = false;
    WorkbookStream s;
    const bool opened = s.open(&f, &encrypted);
    if (encrypted) {
        *error = passwordReason(path);
        return true;
    }
    // FreeXL reads the older versions; a damaged BIFF8 file never reaches it (it can crash on one).
    QByteArray bof;
    if (!opened || !s.read(0, 8, &bof) || u16(bof, 0) != 0x0809) {
        *error = damaged;
        return true;
    }
    if (u16(bof, 4) != 0x0600)
        return false;
    // Records from `from` up to `end`: type, length, data (read into one buffer, valid until
    // the next record). Stops where a record runs past `end` or the file cannot be read.
    QByteArray rec;
    auto walk = [&](qint64 from, qint64 end, const std::function<bool(int, qint64, const QByteArray &)> &visit) {
        QByteArray head;
        for (qint64 at = from; at < end && 4 <= end - at;) {
            if (!s.read(at, 4, &head))
                return;
            const int type = u16(head, 0), len = u16(head, 2);
            if (len > end - at - 4 || !s.read(at + 4, len, &rec) || !visit(type, at + 4, rec))
                return;
            at += 4 + len;
        }
    };
    // Globals first: the date system, formats, cell formats, sheets, where the shared strings lie.
    bool date1904 = false, biff8 = false;
    QHash<int, QString> formats;
    QVector<int> xfFormats;
    QVector<std::pair<QString, quint32>> sheetRefs;
    QVector<Span> sstParts;
    int lastType = 0;
    walk(0, s.size(), [&](int type, qint64 at, const QByteArray &r) {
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
            sstParts.push_back({at, r.size()});
        if (type != 0x003C)
            lastType = type;
        return biff8 && !encrypted && type != 0x000A;
    });
    if (encrypted) {
        *error = passwordReason(path);
        return true;
    }
    if (!biff8 || sheetRefs.isEmpty()) {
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
    for (int index = 0; index < sheetRefs.size(); ++index) {
        // Plain names, not a structured binding: the lambdas below capture the offset.
        const QString &name = sheetRefs[index].first;
        const quint32 offset = sheetRefs[index].second;
        SheetData sheet;
        sheet.name = name;
        if (whole != kEverySheet && whole != index) { // the others: their names only
            sheets->push_back(std::move(sheet));
            continue;
        }
        const auto next = std::upper_bound(starts.cbegin(), starts.cend(), offset);
        const qint64 end = next == starts.cend() ? s.size() : qMin<qint64>(*next, s.size());
        // The sheet's cell records, each handed to `cell` with its place and a maker of its
        // text (a shared string by its index instead). Stops where `cell` says so.
        auto cells = [&](auto cell, auto sharedString) {
            int depth = 0, pendingRow = -1, pendingCol = -1;
            bool ended = false;
            walk(offset, end, [&](int type, qint64, const QByteArray &r) {
                if (type == 0x0809) {
                    ++depth;
                } else if (type == 0x000A) {
                    ended = --depth == 0;
                    return !ended;
                }
                if (depth != 1)
                    return depth > 0; // an embedded chart's records; nothing before the sheet's BOF
                if (type == 0x0207) { // STRING: the text result of the FORMULA before it
                    const int row = pendingRow;
                    pendingRow = -1;
                    if (row >= 0 && r.size() >= 3)
                        return cell(row, pendingCol, [&] { return biffString(r, 2, u16(r, 0)); });
                    return true;
                }
                if (r.size() < 6)
                    return true;
                const int row = u16(r, 0), col = u16(r, 2), xf = u16(r, 4);
                switch (type) {
                case 0x00FD: // LABELSST
                    if (r.size() >= 10)
                        return sharedString(row, col, u32(r, 6));
                    break;
                case 0x0204: // LABEL
                case 0x00D6: // RSTRING
                    if (r.size() >= 9 && u16(r, 6) > 0)
                        return cell(row, col, [&] { return biffString(r, 8, u16(r, 6)); });
                    break;
                case 0x0203: // NUMBER
                    if (r.size() >= 14)
                        return cell(row, col, [&] {
                            double v;
                            std::memcpy(&v, r.constData() + 6, 8);
                            return numberCell(xf, v);
                        });
                    break;
                case 0x027E: // RK
                    if (r.size() >= 10)
                        return cell(row, col, [&] { return numberCell(xf, rkValue(u32(r, 6))); });
                    break;
                case 0x00BD: // MULRK: a run of RK cells in one row
                    for (qint64 at = 4, c = col; at + 6 <= r.size() - 2 && c < kXlsColumns; at += 6, ++c)
                        if (!cell(row, int(c), [&] { return numberCell(u16(r, at), rkValue(u32(r, at + 2))); }))
                            return false;
                    break;
                case 0x0205: // BOOLERR
                    if (r.size() >= 8)
                        return cell(row, col, [&] {
                            const int value = quint8(r[6]);
                            return r[7] ? errorText(value) : value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                        });
                    break;
                case 0x0006: // FORMULA: the result Excel kept
                    if (r.size() >= 14) {
                        if (u16(r, 12) != 0xFFFF) {
                            return cell(row, col, [&] {
                                double v;
                                std::memcpy(&v, r.constData() + 6, 8);
                                return numberCell(xf, v);
                            });
                        } else if (r[6] == 0) {
                            pendingRow = row; // the text follows in a STRING record
                            pendingCol = col;
                        } else if (r[6] == 1) {
                            return cell(row, col, [&] { return r[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); });
                        } else if (r[6] == 2) {
                            return cell(row, col, [&] { return errorText(quint8(r[8])); });
                        }
                    }
                    break;
                default:
                    break;
                }
                return true;
            });
            return ended;
        };
        // First the layout and the shared strings the cells take, without making a text: a
        // sheet too big to hold is refused (by its whole size, which costs a walk of its
        // records) before a cell of it is kept, and only the strings the cells take are made.
        CellSink layout;
        layout.maxCols = kXlsColumns; // a record's 16-bit column may name up to 65,535
        QVector<quint32> needed;
        auto measure = [&](int row, int col, auto) {
            if (layout.inSheet(row, col))
                layout.place(row, col);
            return true;
        };
        const bool walked = cells(measure, [&](int row, int col, quint32 i) {
            if (layout.inSheet(row, col) && layout.place(row, col))
                needed.push_back(i);
            return true;
        });
        if (layout.tooBig()) {
            *error = layout.finish(&sheet);
            return true;
        }
        std::sort(needed.begin(), needed.end());
        needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
        QStringList strings;
        if (!walked || (!needed.isEmpty() && !sharedStrings(s, sstParts, needed, &strings))) {
            *error = damaged;
            return true;
        }
        CellSink sink;
        sink.maxCols = kXlsColumns;
        const bool read = cells([&](int row, int col, auto text) { return sink.add(row, col, text()); },
                                [&](int row, int col, quint32 i) {
                                    if (!sink.inSheet(row, col))
                                        return true;
                                    const auto at = std::lower_bound(needed.cbegin(), needed.cend(), i);
                                    // the file changed since the first walk
                                    return at != needed.cend() && *at == i && sink.add(row, col, strings[at - needed.cbegin()]);
                                });
        const QString refused = sink.finish(&sheet);
        if (!refused.isEmpty() || !read) {
            *error = refused.isEmpty() ? damaged : refused;
            return true;
        }
        sheets->push_back(std::move(sheet));
    }
    return true;
}

} // namespace files::sheetread
