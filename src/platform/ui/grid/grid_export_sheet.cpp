/*
 * Builds the list of rows a grid writes out and then replays it to a writer one row at a time.
 * DataGrid::exportSheet() does the selecting: visible columns in screen order, ticked or shown
 * rows, and for a grouped grid one part per group. It stores table row numbers and finished
 * captions and sums, not cell values. GridExportSheet::forEachRow() later walks the parts in order
 * and reads each cell from the grid's table, so the row numbers must still be valid then.
 */
#include "grid_export_sheet.h"

#include <QHash>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>

#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/grid_grouping.h"
#include "platform/ui/grid/grid_internal.h"

namespace ui {

// Counts exactly what forEachRow() passes on: a group of 3 rows with a caption and a subtotal
// counts as 5.
qint64 GridExportSheet::rowCount() const
{
    qint64 n = 0;
    for (const Part &p : parts_)
        n += p.count + (p.captioned ? 1 : 0) + (p.summed ? 1 : 0);
    return n;
}

// Stops and returns false as soon as the sink refuses a row. Without a grid or table no row is
// passed on and the result is still true, as for an empty sheet.
bool GridExportSheet::forEachRow(const RowSink &sink) const
{
    const db::MemTable *t = grid_ ? grid_->table() : nullptr;
    if (!t)
        return true;
    // One buffer serves all data rows. Both branches below assign every cell, so nothing is left
    // over from the row before.
    QVector<QVariant> cells(fields_.size());
    for (const Part &p : parts_) {
        if (p.captioned) {
            QVector<QVariant> caption(fields_.size());
            if (!caption.isEmpty())
                caption[0] = p.caption;
            if (!sink(GroupRow, caption))
                return false;
        }
        for (int i = p.first; i < p.first + p.count; ++i) {
            const int tr = rows_[i];
            for (int k = 0; k < fields_.size(); ++k) {
                const QVariant v = t->value(tr, fields_[k]);
                // Numeric columns go out as doubles and a null as an empty cell, not as 0. Other
                // columns go out as the text the grid formats.
                if (columns[k].numeric)
                    cells[k] = v.isNull() ? QVariant() : QVariant(v.toDouble());
                else
                    cells[k] = grid_->formatValue(cfgs_[k], v);
            }
            if (!sink(DataRow, cells))
                return false;
        }
        if (p.summed && !sink(SubtotalRow, p.sums))
            return false;
    }
    return true;
}

GridExportSheet DataGrid::exportSheet(const QString &title) const
{
    GridExportSheet sheet;
    sheet.title = title;
    sheet.grid_ = this;
    if (!model_ || !table())
        return sheet;
    const auto fields = table()->fields();
    auto *hdr = view_->horizontalHeader();
    // Walks visual positions and maps each to its logical column, so moved columns are written in
    // the order seen on screen. From here on columns, fields_ and cfgs_ share one index.
    for (int v = 0; v < hdr->count(); ++v) {
        const int c = hdr->logicalIndex(v);
        if (hdr->isSectionHidden(c) || c >= fields.size())
            continue;
        const GridColumn *cfg = columnFor(fields[c].name);
        sheet.fields_ << c;
        sheet.cfgs_ << cfg;
        files::ExportColumn ec;
        ec.caption = proxy_->headerData(c, Qt::Horizontal).toString();
        ec.widthPx = hdr->sectionSize(c);
        const EditorKind k = cfg ? cfg->editor : EditorKind::Default;
        // Columns with these editors are written as formatted text even when the field holds a
        // number.
        ec.numeric = isNumberType(fields[c].type) && k != EditorKind::ImageCombo && k != EditorKind::CheckBox
                     && k != EditorKind::Combo;
        ec.numberFormat = cfg ? cfg->displayFormat : QString();
        sheet.columns << ec;
    }
    const QVector<int> &cols = sheet.fields_;
    // A banded header may repeat a caption under several bands ("数量" under 期初 and 期末): a
    // sheet has one header row, so such captions get their bands in front ("期初-数量").
    if (!bands_.isEmpty()) {
        // Counted before any caption is changed: a count taken during the renaming would find the
        // last of two equal captions unique and leave it without its band.
        QHash<QString, int> seen;
        for (const files::ExportColumn &ec : sheet.columns)
            ++seen[ec.caption];
        for (int i = 0; i < cols.size(); ++i) {
            if (seen.value(sheet.columns[i].caption) < 2)
                continue;
            QStringList path;
            for (int level = 0; level <= 1; ++level)
                for (const GridBand &b : bands_)
                    if (b.level == level && b.fields.contains(fields[cols[i]].name, Qt::CaseInsensitive))
                        path << b.caption;
            if (!path.isEmpty())
                sheet.columns[i].caption = (path << sheet.columns[i].caption).join(QLatin1Char('-'));
        }
    }
    // Ticked rows when any are ticked, else every row shown: nothing ticked never means nothing.
    QVector<int> exported = checkSelection_ ? checkedTableRows() : QVector<int>();
    // True both without tick boxes and with none ticked. The group loop then skips the filter by
    // row.
    const bool every = exported.isEmpty();
    if (every) {
        exported.reserve(rowCount());
        for (int r = 0; r < rowCount(); ++r)
            exported << tableRow(r);
    }
    if (footerOn_) {
        bool any = false;
        // The summaries of the rows written, not of every row shown.
        const QVector<int> counted = footerCountedRows(exported);
        for (int c : cols) {
            const GridColumn *cfg = columnFor(fields[c].name);
            sheet.footer << (cfg ? gridSummaryText(cfg->footerKind, cfg->footerFormat,
                                                   gridSummary(table(), cfg->field, cfg->footerKind, counted, cfg->footerFormat))
                                 : QString());
            any = any || !sheet.footer.last().isEmpty();
        }
        // A footer whose texts are all empty is dropped, so it isn't a row of blanks.
        if (!any)
            sheet.footer.clear();
    }
    if (!isGrouped()) {
        // An ungrouped grid is one part without caption or subtotal. The size is read here, before
        // the list is moved away.
        sheet.parts_.append({0, int(exported.size()), false, {}, false, {}});
        sheet.rows_ = std::move(exported);
        return sheet;
    }
    // Group by group: the caption, the group's rows written, and its summaries over the rows
    // among them the footer counts, as the grid's own summary rows.
    QSet<int> wanted;
    if (!every)
        wanted = QSet<int>(exported.cbegin(), exported.cend());
    // The ticked rows now live in the set, and the order of writing comes from the groups.
    exported = {};
    const bool summaries = groupModel_->hasSummaryRow();
    // A subtotal written as a number the spreadsheet can add up, unless its format is a label.
    QVector<bool> sumAsNumber(cols.size(), false);
    // A format such as "0.00" holds a digit placeholder and gives a number, one of plain words
    // gives text.
    for (int i = 0; i < cols.size(); ++i) {
        const GridColumn *cfg = sheet.cfgs_[i];
        sumAsNumber[i] = cfg && sheet.columns[i].numeric
                         && (cfg->groupFormat.isEmpty() || cfg->groupFormat.contains(QRegularExpression(QStringLiteral("[0#]"))));
    }
    for (int g = 0; g < groupCount(); ++g) {
        GridExportSheet::Part part;
        // The part is the slice of rows_ this group appends: with 10 rows there already and 4
        // added, first is 10 and count is 4.
        part.first = int(sheet.rows_.size());
        for (int tr : groupTableRows(g))
            if (every || wanted.contains(tr))
                sheet.rows_ << tr;
        part.count = int(sheet.rows_.size()) - part.first;
        // A group without a ticked row gets no caption or subtotal either. Nothing was appended,
        // so the next group starts at the same place.
        if (part.count == 0)
            continue;
        part.captioned = true;
        part.caption = groupCaption(g);
        part.summed = summaries;
        if (summaries) {
            // Summed afresh over the slice, since with ticked rows it may be smaller than the
            // group on screen.
            const QVector<int> counted = footerCountedRows(sheet.rows_.mid(part.first, part.count));
            for (int i = 0; i < cols.size(); ++i) {
                const GridColumn *cfg = sheet.cfgs_[i];
                // The empty cell keeps sums in step with the columns.
                if (!cfg || cfg->groupKind == SummaryKind::None) {
                    part.sums << QVariant();
                    continue;
                }
                const QVariant v = gridSummary(table(), cfg->field, cfg->groupKind, counted, cfg->groupFormat);
                if (sumAsNumber[i] && v.isValid())
                    part.sums << QVariant(v.toDouble());
                else
                    part.sums << gridSummaryText(cfg->groupKind, cfg->groupFormat, v);
            }
        }
        sheet.parts_ << part;
    }
    return sheet;
}

} // namespace ui
