/*
 * Turns lists of sheets and cells into workbooks for the tests, by separate routes for the two
 * formats. For .xls, xlsStream makes one pass over the cells to number their formats and shared
 * strings; the globals and sheet records then look those numbers up, so that pass has to come
 * first. The finished stream goes into a compound file through files::compoundFile or, if small,
 * through the layout miniStreamXls builds by hand. For .xlsx, libxlsxwriter writes described
 * cells, while libzip packs parts the caller supplies. The file writers report failure as false,
 * and miniStreamXls returns an empty array for a stream it cannot place.
 */
#include "sheet_fixtures.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <xlsxwriter.h>
#include <zip.h>

#include "platform/files/le_bytes.h"
#include "platform/files/xls_writer.h"

namespace sheetfix {

namespace {

using Bytes = files::LeBytes;

Bytes bof(int kind)
{
    Bytes d;
    d.u16(0x0600);
    d.u16(kind);
    d.u16(0x0DBB);
    d.u16(0x07CC);
    d.u32(0);
    d.u32(6);
    return d;
}

// Both variants are 20 bytes long. 0xFFF5 carries the style bit and the "no parent" value 0xFFF; a
// cell format instead names XF 0 as its parent, which is why xlsStream writes the style ones
// first.
Bytes xf(int formatId, bool style)
{
    Bytes d;
    d.u16(0);
    d.u16(formatId);
    d.u16(style ? 0xFFF5 : 0x0001);
    d.u8(0x20);
    d.u8(0);
    d.u8(0);
    d.u8(style ? 0 : 0xFC);
    d.u32(0);
    d.u32(0);
    d.u16(0x20C0);
    return d;
}

// An RK value has 30 bits for its integer, hence the range from -2^29 up to but not including
// 2^29: 536870911 passes, 536870912 goes out as a NUMBER record.
bool rkInteger(const Cell &c)
{
    return c.kind == Cell::Number && c.number == double(qint32(c.number)) && c.number >= -(1 << 29) && c.number < (1 << 29);
}

} // namespace

// Builds the bare record stream, globals first and then the sheets in the order given, without the
// compound file around it.
QByteArray xlsStream(const QVector<Sheet> &sheets, bool date1904, bool password)
{
    // Formats: built-ins by id, custom codes from 164; one cell XF per format after the 16 fixed.
    QStringList custom;
    QHash<int, int> xfOfFormat; // format id -> XF index
    QVector<int> xfFormats;     // format id of each XF from 16 on
    // Maps a code to its number and registers a new custom code on first sight: "" gives 0, "#14"
    // gives 14, the first custom code 164, the next 165. A code starting with # counts as built-in
    // only up to three characters, so "#,##0" is custom.
    auto formatId = [&](const QString &code) {
        if (code.isEmpty())
            return 0;
        if (code.startsWith(QLatin1Char('#')) && code.size() <= 3)
            return code.mid(1).toInt();
        int i = int(custom.indexOf(code));
        if (i < 0) {
            custom << code;
            i = int(custom.size()) - 1;
        }
        return 164 + i;
    };
    QStringList strings;
    QHash<QString, int> stringIndex;
    int refs = 0;
    for (const Sheet &s : sheets)
        for (const Cell &c : s.cells) {
            // Calling formatId here registers every code before any record is written, so the
            // later calls in sheetStream only look up. Id 0 gets no entry because such cells use
            // XF 15.
            const int id = formatId(c.format);
            if (id && !xfOfFormat.contains(id)) {
                xfOfFormat.insert(id, 16 + int(xfFormats.size()));
                xfFormats << id;
            }
            // Counts each cell that refers to the table, while a repeated text takes one slot:
            // "a", "b", "a" gives 3 references and 2 strings. Column 0 is left out because its
            // texts are written inline.
            if (c.kind == Cell::Text && c.col != 0) {
                ++refs;
                if (!stringIndex.contains(c.text)) {
                    stringIndex.insert(c.text, int(strings.size()));
                    strings << c.text;
                }
            }
        }

    auto sheetStream = [&](const Sheet &s) {
        Bytes w;
        w.record(0x0809, bof(0x0010));
        // The DIMENSIONS record holds one past the last used row and column, so a sheet without
        // cells gives 0 and 0.
        int rows = 0, cols = 0;
        for (const Cell &c : s.cells) {
            rows = qMax(rows, c.row + 1);
            cols = qMax(cols, c.col + 1);
        }
        Bytes dim;
        dim.u32(0);
        dim.u32(quint32(rows));
        dim.u16(0);
        dim.u16(cols);
        dim.u16(0);
        w.record(0x0200, dim);
        for (int i = 0; i < s.cells.size(); ++i) {
            const Cell &c = s.cells[i];
            const int id = formatId(c.format);
            const int ixfe = id ? xfOfFormat.value(id) : 15;
            Bytes d;
            d.u16(c.row);
            d.u16(c.col);
            // Looks one cell ahead, since a lone integer goes out as RK below. Neighbours are
            // taken from the order of the list, so cells listed out of column order form no run.
            if (rkInteger(c) && i + 1 < s.cells.size() && rkInteger(s.cells[i + 1]) && s.cells[i + 1].row == c.row
                && s.cells[i + 1].col == c.col + 1) {
                // A run of integers in one row: MULRK.
                int j = i;
                // Each cell of the run brings its own XF index and value, and the last column
                // closes the record. Integers in columns 1, 2 and 3 end with j three past i, a
                // last column of 3, and i left on the third cell for the loop to step past.
                while (j < s.cells.size() && rkInteger(s.cells[j]) && s.cells[j].row == c.row && s.cells[j].col == c.col + (j - i)) {
                    const int jid = formatId(s.cells[j].format);
                    d.u16(jid ? xfOfFormat.value(jid) : 15);
                    // Bit 1 marks the value as an integer and the number sits above the two flag
                    // bits: 5 becomes 5 * 4 + 2 = 22. Going through quint32 keeps the shift
                    // defined for negative numbers.
                    d.u32(quint32(qint32(s.cells[j].number)) << 2 | 2);
                    ++j;
                }
                d.u16(s.cells[j - 1].col);
                w.record(0x00BD, d);
                i = j - 1;
                continue;
            }
            d.u16(ixfe);
            switch (c.kind) {
            case Cell::Number:
                if (rkInteger(c)) {
                    d.u32(quint32(qint32(c.number)) << 2 | 2);
                    w.record(0x027E, d);
                } else {
                    d.f64(c.number);
                    w.record(0x0203, d);
                }
                break;
            case Cell::Text:
                if (c.col == 0) {
                    d.u16(int(c.text.size()));
                    // 1 says the characters are 16-bit, matching utf16() below; the length before
                    // it counts characters, not bytes.
                    d.u8(1);
                    d.utf16(c.text);
                    w.record(0x0204, d);
                } else {
                    d.u32(quint32(stringIndex.value(c.text)));
                    w.record(0x00FD, d);
                }
                break;
            case Cell::Bool:
                d.u8(c.number != 0);
                // 0 marks the byte before it as a boolean; the same record type also carries error
                // codes.
                d.u8(0);
                w.record(0x0205, d);
                break;
            case Cell::FormulaNumber:
            case Cell::FormulaText: {
                if (c.kind == Cell::FormulaNumber) {
                    d.f64(c.number);
                } else {
                    // A text does not fit the eight result bytes. Type 0 with 0xFFFF at the end
                    // announces a string, whose text comes in the STRING record that must directly
                    // follow the formula.
                    d.u32(0);
                    d.u16(0);
                    d.u16(0xFFFF);
                }
                d.u16(0);    // flags
                d.u32(0);    // reserved
                d.u16(3);    // the expression: the constant 1
                d.u8(0x1E);
                d.u16(1);
                w.record(0x0006, d);
                if (c.kind == Cell::FormulaText) {
                    Bytes str;
                    str.u16(int(c.text.size()));
                    str.u8(1);
                    str.utf16(c.text);
                    w.record(0x0207, str);
                }
                break;
            }
            }
        }
        w.record(0x000A, Bytes());
        return w.b;
    };

    // Runs twice, first with zero offsets to learn its size. That works because an offset takes
    // four bytes whatever its value, so both runs are equally long.
    auto globals = [&](const QVector<quint32> &offsets) {
        Bytes g;
        g.record(0x0809, bof(0x0005));
        if (password) {
            Bytes p; // RC4 encryption header, version 1.1: no more is read
            p.u16(1);
            p.u16(1);
            p.u16(1);
            p.b.append(QByteArray(48, '\x11'));
            g.record(0x002F, p);
        }
        Bytes cp;
        cp.u16(1200);
        g.record(0x0042, cp);
        Bytes mode;
        mode.u16(date1904 ? 1 : 0);
        g.record(0x0022, mode);
        // BIFF skips font index 4, so five records give the indices 0 to 3 and 5. With fewer, the
        // formatting runs in the string table would name a font that does not exist.
        for (int i = 0; i < 5; ++i) {
            Bytes f;
            f.u16(220);
            f.u16(0);
            f.u16(0x7FFF);
            f.u16(400);
            f.u16(0);
            f.u8(0);
            f.u8(0);
            f.u8(134);
            f.u8(0);
            f.u8(2);
            f.u8(1);
            f.utf16(QStringLiteral("宋体"));
            g.record(0x0031, f);
        }
        // The ids repeat formatId's rule of 164 plus the position in the list, which is how an XF
        // finds its code.
        for (int i = 0; i < custom.size(); ++i) {
            Bytes f;
            f.u16(164 + i);
            f.u16(int(custom[i].size()));
            f.u8(1);
            f.utf16(custom[i]);
            g.record(0x041E, f);
        }
        // Positions matter: fifteen style formats take 0 to 14, the General cell format is 15, and
        // the loop after it continues from 16 in the order xfOfFormat was filled.
        for (int i = 0; i < 15; ++i)
            g.record(0x00E0, xf(0, true));
        g.record(0x00E0, xf(0, false));
        for (int id : xfFormats)
            g.record(0x00E0, xf(id, false));
        for (int i = 0; i < sheets.size(); ++i) {
            Bytes b;
            b.u32(offsets.value(i));
            b.u8(0);
            b.u8(0);
            b.u8(int(sheets[i].name.size()));
            b.u8(1);
            b.utf16(sheets[i].name);
            g.record(0x0085, b);
        }
        // The string table in records of at most 8224 bytes: a string that does not fit
        // starts the next CONTINUE record (strings here are short, never split).
        Bytes sst;
        sst.u32(quint32(refs));
        sst.u32(quint32(strings.size()));
        // Every third string carries a formatting run and every fifth phonetic data, as
        // spreadsheet programs write them; readers must step over both.
        int type = 0x00FC;
        for (int i = 0; i < strings.size(); ++i) {
            const QString &s = strings[i];
            const bool rich = i % 3 == 1, phonetic = i % 5 == 2;
            // Adds up what the string will take: 3 bytes for length and flags, 6 for a run count
            // and one run, 14 for the phonetic size and data, 2 per character. String 7 is both
            // rich and phonetic, so with two characters it needs 3 + 6 + 14 + 4 = 27 bytes.
            if (sst.b.size() + 3 + (rich ? 6 : 0) + (phonetic ? 14 : 0) + 2 * s.size() > 8224) {
                g.record(type, sst);
                sst = Bytes();
                type = 0x003C;
            }
            sst.u16(int(s.size()));
            // Bit 0 means 16-bit characters, 8 a run count and 4 a phonetic size. Those two fields
            // precede the characters in this order, and their data follows the characters in the
            // same order.
            sst.u8(1 | (rich ? 8 : 0) | (phonetic ? 4 : 0));
            if (rich)
                sst.u16(1);
            if (phonetic)
                sst.u32(10);
            sst.utf16(s);
            if (rich) {
                sst.u16(0); // from the first character on, font 5
                sst.u16(5);
            }
            if (phonetic)
                sst.b.append(QByteArray(10, '\x01'));
        }
        // Writes what is left, which is the whole table when it fits one record. Without shared
        // strings it is still written, with two zero counts.
        g.record(type, sst);
        g.record(0x000A, Bytes());
        return g.b;
    };

    QVector<QByteArray> streams;
    for (const Sheet &s : sheets)
        streams << sheetStream(s);
    QVector<quint32> offsets(sheets.size(), 0);
    // Sheets follow the globals back to back: with globals of 1500 bytes and a first sheet of 300,
    // the offsets are 1500 and 1800.
    quint32 at = quint32(globals(offsets).size());
    for (int i = 0; i < streams.size(); ++i) {
        offsets[i] = at;
        at += quint32(streams[i].size());
    }
    QByteArray stream = globals(offsets);
    for (const QByteArray &s : streams)
        stream += s;
    return stream;
}

QByteArray xlsBytes(const QVector<Sheet> &sheets, bool date1904, bool password)
{
    return files::compoundFile(xlsStream(sheets, date1904, password));
}

QByteArray miniStreamXls(const QVector<Sheet> &sheets)
{
    QByteArray stream = xlsStream(sheets, false, false);
    // A stream of 4096 bytes or more belongs in ordinary sectors. The limit also keeps the layout
    // fixed, as at most 64 mini sectors and 8 data sectors fit one sector of each table.
    if (stream.size() >= 4096)
        return {};
    const quint32 end = 0xFFFFFFFE, free = 0xFFFFFFFF;
    // Both divisions round up: 1000 bytes take 16 mini sectors, so 1024 bytes, which fill 2
    // sectors of 512.
    const int miniSectors = int((stream.size() + 63) / 64);
    QByteArray mini = stream;
    mini.append(QByteArray(miniSectors * 64 - stream.size(), '\0'));
    const int dataSectors = int((mini.size() + 511) / 512);
    // Sectors: 0 allocation table, 1 directory, 2 mini allocation table, 3.. the mini stream.
    Bytes h;
    h.b.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.b.append(QByteArray(16, '\0'));
    h.u16(0x003E);
    h.u16(3);
    h.u16(0xFFFE);
    // Sector sizes as powers of two: 2^9 = 512 bytes, and 2^6 = 64 for mini sectors.
    h.u16(9);
    h.u16(6);
    h.b.append(QByteArray(10, '\0'));
    h.u32(1);      // allocation table sectors
    h.u32(1);      // first directory sector
    h.u32(0);
    h.u32(4096);   // streams below this live in the mini stream
    h.u32(2);      // first mini allocation table sector
    h.u32(1);
    h.u32(end);    // no DIFAT sectors
    h.u32(0);
    h.u32(0);      // the allocation table is sector 0
    // The remaining 108 table slots stay free and bring the header to exactly 512 bytes, so sector
    // 0 starts right after it.
    for (int i = 1; i < 109; ++i)
        h.u32(free);
    Bytes fat;
    fat.u32(0xFFFFFFFD);
    fat.u32(end);
    fat.u32(end);
    // Data sector i is sector 3 + i and points to the next one; with two of them, 3 leads to 4 and
    // 4 ends the chain.
    for (int i = 0; i < dataSectors; ++i)
        fat.u32(i + 1 < dataSectors ? quint32(4 + i) : end);
    while (fat.b.size() < 512)
        fat.u32(free);
    auto entry = [](Bytes &d, const QString &name, int type, quint32 child, quint32 start, quint32 size) {
        QByteArray n(64, '\0');
        for (int i = 0; i < name.size(); ++i) {
            n[2 * i] = char(name[i].unicode() & 0xff);
            n[2 * i + 1] = char(name[i].unicode() >> 8);
        }
        d.b.append(n);
        // The length is in bytes and includes the closing null: "Workbook" gives (8 + 1) * 2 = 18.
        // Unused entries have 0.
        d.u16(name.isEmpty() ? 0 : int(name.size() + 1) * 2);
        d.u8(type);
        d.u8(1);
        d.u32(free);
        d.u32(free);
        d.u32(child);
        d.b.append(QByteArray(36, '\0'));
        d.u32(start);
        d.u32(size);
        d.u32(0);
    };
    Bytes dir;
    // The root entry owns the mini stream, starting at sector 3, and its child is entry 1. The
    // workbook's start 0 counts mini sectors within that stream. Four entries of 128 bytes fill
    // the directory sector.
    entry(dir, QStringLiteral("Root Entry"), 5, 1, 3, quint32(mini.size()));
    entry(dir, QStringLiteral("Workbook"), 2, free, 0, quint32(stream.size()));
    entry(dir, QString(), 0, free, 0, 0);
    entry(dir, QString(), 0, free, 0, 0);
    Bytes miniFat;
    for (int i = 0; i < miniSectors; ++i)
        miniFat.u32(i + 1 < miniSectors ? quint32(i + 1) : end);
    while (miniFat.b.size() < 512)
        miniFat.u32(free);
    // Padded to whole sectors only now, because the root entry above records the size before this
    // padding.
    mini.append(QByteArray(dataSectors * 512 - mini.size(), '\0'));
    // The order has to match the sector numbers used in the header and the tables.
    return h.b + fat.b + dir.b + miniFat.b + mini;
}

bool writeXlsx(const QString &path, const QVector<Sheet> &sheets, bool inlineStrings)
{
    lxw_workbook_options options = {};
    // In constant memory mode the library writes texts into the cells instead of collecting a
    // shared table.
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    const QByteArray local = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(local.constData(), &options);
    if (!wb)
        return false;
    // One format object per code, shared by its cells and owned by the workbook; a null format
    // leaves a cell with the default.
    QHash<QString, lxw_format *> formats;
    auto format = [&](const QString &code) -> lxw_format * {
        if (code.isEmpty())
            return nullptr;
        lxw_format *&f = formats[code];
        if (!f) {
            f = workbook_add_format(wb);
            if (code.startsWith(QLatin1Char('#')) && code.size() <= 3)
                format_set_num_format_index(f, uint8_t(code.mid(1).toInt()));
            else
                format_set_num_format(f, code.toUtf8().constData());
        }
        return f;
    };
    for (const Sheet &s : sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, s.name.toUtf8().constData());
        QVector<Cell> cells = s.cells; // constant memory mode wants rows in order
        std::sort(cells.begin(), cells.end(),
                  [](const Cell &a, const Cell &b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        for (const Cell &c : cells) {
            const auto r = lxw_row_t(c.row);
            const auto col = lxw_col_t(c.col);
            switch (c.kind) {
            case Cell::Number:
                worksheet_write_number(ws, r, col, c.number, format(c.format));
                break;
            case Cell::Text:
                worksheet_write_string(ws, r, col, c.text.toUtf8().constData(), format(c.format));
                break;
            case Cell::Bool:
                worksheet_write_boolean(ws, r, col, c.number != 0, format(c.format));
                break;
            case Cell::FormulaNumber:
                // The formula is a placeholder. What matters is the stored result, which a reader
                // that does not calculate takes as the cell's value.
                worksheet_write_formula_num(ws, r, col, "=1", format(c.format), c.number);
                break;
            case Cell::FormulaText:
                worksheet_write_formula_str(ws, r, col, "=T(\"x\")", format(c.format), c.text.toUtf8().constData());
                break;
            }
        }
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

bool writeZip(const QString &path, const QVector<std::pair<QString, QByteArray>> &members)
{
    QFile::remove(path);
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    for (const auto &[name, content] : members) {
        // The members outlive zip_close, which reads them.
        zip_source_t *src = zip_source_buffer(za, content.constData(), zip_uint64_t(content.size()), 0);
        // A successful add hands the source to the archive. After a failed one it is still ours to
        // free, and discarding the archive drops it unwritten.
        if (!src || zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
    }
    // The archive is written here, so errors in writing the file show up only in this result.
    return zip_close(za) == 0;
}

QByteArray bofData(int kind)
{
    return bof(kind).b;
}

} // namespace sheetfix
