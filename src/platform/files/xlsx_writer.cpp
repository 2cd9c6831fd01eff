#include "xlsx_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <xlsxwriter.h>

#include "held_temp.h"
#include "xlsx_scratch.h"

namespace files {

QString writeXlsx(const QString &path, const ExportSource &sheet)
{
    // A sheet the format cannot hold is refused whole rather than written without its tail.
    const qint64 nRows = 1 + sheet.rowCount() + (sheet.footer.isEmpty() ? 0 : 1);
    if (nRows > qint64(LXW_ROW_MAX) || sheet.columns.size() > qsizetype(LXW_COL_MAX))
        return QStringLiteral("数据超出 Excel2007 文件的容量（最多 %1 行、%2 列）！").arg(LXW_ROW_MAX).arg(LXW_COL_MAX);
    const QFileInfo target(path);
    // A folder of its own beside the target, so the final rename stays on one file system, for
    // the workbook and the library's scratch files (the rows go there once the next one starts,
    // so the sheet is never held in memory, on the target's disk rather than in a temporary
    // folder that may live in memory). Held while this export lives: what one killed meanwhile
    // left goes with the next export there. Texts are kept in their cells, not a shared table.
    const HeldTempFolder temp(target.absolutePath(), QStringLiteral(".export_"));
    if (!temp.error().isEmpty())
        return temp.error();
    const QByteArray tmpLocal = QFile::encodeName(temp.path() + QStringLiteral("/book.xlsx"));
    QByteArray tmpDir = QFile::encodeName(temp.path());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpDir.data();
    lxw_workbook *wb = workbook_new_opt(tmpLocal.constData(), &options);
    if (!wb)
        return QStringLiteral("无法创建文件");
    const QByteArray sheetName = safeSheetName(sheet.title).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.constData());
    if (!ws) { // its temporary file could not be made
        workbook_close(wb);
        return QStringLiteral("无法在“%1”中创建临时文件").arg(QDir::toNativeSeparators(target.absolutePath()));
    }
    lxw_error cellError = LXW_NO_ERROR; // the first cell that could not be written
    auto keep = [&cellError](lxw_error e) {
        if (cellError == LXW_NO_ERROR)
            cellError = e;
    };

    lxw_format *head = workbook_add_format(wb);
    format_set_bold(head);
    format_set_bg_color(head, 0xEEF2F7);
    format_set_border(head, LXW_BORDER_THIN);
    format_set_border_color(head, 0xC5CFDB);
    lxw_format *foot = workbook_add_format(wb);
    format_set_bold(foot);
    format_set_font_color(foot, 0xC0392B);

    lxw_format *group = workbook_add_format(wb);
    format_set_bold(group);
    format_set_bg_color(group, 0xEEF2F7);

    // Number formats per column: plain, and bold red for the summaries under a group.
    QVector<lxw_format *> numFormats(sheet.columns.size(), nullptr);
    QVector<lxw_format *> subFormats(sheet.columns.size(), foot);
    QHash<QString, lxw_format *> byPattern, subByPattern;
    for (int c = 0; c < sheet.columns.size(); ++c) {
        const auto &col = sheet.columns[c];
        if (col.numeric && !col.numberFormat.isEmpty()) {
            const QString xf = excelNumberFormat(col.numberFormat);
            const QByteArray fmt = xf.toUtf8();
            lxw_format *&f = byPattern[xf];
            if (!f) {
                f = workbook_add_format(wb);
                format_set_num_format(f, fmt.constData());
            }
            numFormats[c] = f;
            lxw_format *&sf = subByPattern[xf];
            if (!sf) {
                sf = workbook_add_format(wb);
                format_set_num_format(sf, fmt.constData());
                format_set_bold(sf);
                format_set_font_color(sf, 0xC0392B);
            }
            subFormats[c] = sf;
        }
        // Pixels to Excel character widths (about 7 pixels per character plus padding).
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), qMax(4.0, (col.widthPx - 5) / 7.0), nullptr);
        const QByteArray cap = col.caption.toUtf8();
        keep(worksheet_write_string(ws, 0, lxw_col_t(c), cap.constData(), head));
    }
    lxw_row_t r = 1;
    sheet.forEachRow([&](int kind, const QVector<QVariant> &row) {
        if (kind == ExportSource::GroupRow) {
            const QByteArray t = sheet.cellText(row, 0).left(32767).toUtf8();
            keep(worksheet_write_string(ws, r, 0, t.constData(), group));
            for (int c = 1; c < sheet.columns.size(); ++c)
                keep(worksheet_write_blank(ws, r, lxw_col_t(c), group));
            ++r;
            return true;
        }
        const bool sub = kind == ExportSource::SubtotalRow;
        for (int c = 0; c < sheet.columns.size() && c < row.size(); ++c) {
            const QVariant &v = row[c];
            if (v.isNull())
                continue;
            if (sheet.columns[c].numeric && v.typeId() != QMetaType::QString) {
                keep(worksheet_write_number(ws, r, lxw_col_t(c), v.toDouble(), sub ? subFormats[c] : numFormats[c]));
            } else {
                const QByteArray t = sheet.cellText(row, c).left(32767).toUtf8(); // a cell's limit
                if (!t.isEmpty())
                    keep(worksheet_write_string(ws, r, lxw_col_t(c), t.constData(), sub ? foot : nullptr));
            }
        }
        ++r;
        return true;
    });
    if (!sheet.footer.isEmpty())
        for (int c = 0; c < sheet.footer.size(); ++c) {
            double v = 0;
            if (sheet.footerNumber(c, &v)) {
                keep(worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v, subFormats[c] ? subFormats[c] : foot));
                continue;
            }
            const QByteArray t = sheet.footer[c].toUtf8();
            if (!t.isEmpty())
                keep(worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), t.constData(), foot));
        }
    worksheet_freeze_panes(ws, 1, 0);

    // Rows the scratch file did not take would be left out of a workbook said to be whole.
    if (const QString lost = xlsxScratchError(ws); !lost.isEmpty()) {
        discardXlsx(wb, ws);
        return lost;
    }
    const lxw_error closed = workbook_close(wb);
    const lxw_error err = cellError != LXW_NO_ERROR ? cellError : closed;
    if (err != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(err));
    // Placed with the access the target's folder grants.
    return temp.place(QStringLiteral("book.xlsx"), target.absoluteFilePath());
}

} // namespace files
