/*
 * Shows the rows of an in-memory table as a flat grid or, once a group field is set, as a tree of
 * groups, with banded headers, row numbers, tick boxes and a line of totals. A row has three
 * numbers: the view's row goes through the sorting proxy to the source model's row, and from there
 * to the table's row, which is what stylers, the footer filter and the row signals receive. The
 * proxy answers cell roles from the raw value and the column layout held by the grid. Changes
 * reported by the proxy mark the totals stale and rebuild the grouping; the totals are computed
 * when next asked for. The tree is built on first use, and regroup decides which of the two views
 * is visible.
 */
#include "data_grid.h"

#include <QHash>
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/db/mem_table.h"
#include "platform/format/decimal_sum.h"
#include "platform/format/delphi_format.h"
#include "platform/ui/grid/grid_delegates.h"
#include "platform/ui/grid/grid_grouping.h"
#include "platform/ui/grid/grid_internal.h"
#include "platform/ui/mem_table_model.h"

namespace ui {

// Alignment, sorting and cell formatting all ask this. A type absent from the list, Bool among
// them, is compared as text and shown through its string form.
bool isNumberType(int t)
{
    switch (t) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

namespace {

// Reads a cell as ticked or not. Null is unticked. Text is ticked unless, trimmed and in any
// letter case, it is empty, "0" or "false", so "0.0" counts as ticked. Other types go by their
// number, then by their conversion to bool.
bool truthy(const QVariant &v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false"));
    }
    return v.toDouble() != 0 || v.toBool();
}

// A small tick box in the program's colours.
void drawCheck(QPainter *p, const QRect &r, bool on, const QColor &accent)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the one-pixel outline on pixel centres, so antialiasing does not
    // smear it over two rows.
    const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(on ? accent : QColor(0x9a, 0xa8, 0xb8), 1));
    p->setBrush(on ? accent : QColor(Qt::white));
    p->drawRoundedRect(box, 2.5, 2.5);
    if (on) {
        QPen pen(Qt::white, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p->setPen(pen);
        // The tick's points are fractions of the box, so it scales with it. A 14-pixel rectangle
        // gives a box 13 wide, and the low point of the tick lies 0.43 × 13 = 5.6 from the left
        // and 0.72 × 13 = 9.4 from the top.
        const qreal w = box.width(), h = box.height();
        QPolygonF tick;
        tick << QPointF(box.left() + w * 0.22, box.top() + h * 0.52)
             << QPointF(box.left() + w * 0.43, box.top() + h * 0.72)
             << QPointF(box.left() + w * 0.78, box.top() + h * 0.30);
        p->drawPolyline(tick);
    }
    p->restore();
}

QColor accent() { return QColor(0x2f, 0x6c, 0xb8); }

} // namespace

// Walks the given table rows once and gathers the count, the extremes and the sum. Null cells are
// skipped, so the cells 10, null and 20 count as 2 and the average divides by 2. When no cell
// counts, Average, Min and Max return an invalid variant while Sum and Count still return a
// figure. A field the table lacks, or no table, gives an invalid variant for each kind.
QVariant gridSummary(const db::MemTable *t, const QString &field, SummaryKind kind, const QVector<int> &tableRows,
                     const QString &format)
{
    const int col = t ? t->fieldIndex(field) : -1;
    if (col < 0)
        return {};
    int count = 0;
    DecimalSum sum;
    double mn = 0, mx = 0;
    for (int r : tableRows) {
        const QVariant v = t->value(r, col);
        if (v.isNull())
            continue;
        const double d = v.toDouble();
        // The first counted cell seeds both extremes. Starting from the initial 0 would report a
        // minimum of 0 for the cells 5 and 7.
        if (count == 0)
            mn = mx = d;
        mn = qMin(mn, d);
        mx = qMax(mx, d);
        if (kind == SummaryKind::Sum || kind == SummaryKind::Average)
            sum.add(d);
        ++count;
    }
    switch (kind) {
    // The decimals are worked out from the format and the unrounded sum, for the average too, so
    // both values leave here already rounded. Min and Max come back as the cell's number,
    // unrounded.
    case SummaryKind::Sum: return sum.rounded(patternDecimals(format, sum.value()));
    case SummaryKind::Count: return count;
    case SummaryKind::Average:
        return count ? QVariant(sum.averaged(count, patternDecimals(format, sum.value()))) : QVariant();
    case SummaryKind::Min: return count ? QVariant(mn) : QVariant();
    case SummaryKind::Max: return count ? QVariant(mx) : QVariant();
    case SummaryKind::None: break;
    }
    return {};
}

// An invalid value gives empty text, so an average over no cells leaves its place blank instead of
// showing a 0. Without a format a count prints as a whole number and the other kinds use the
// default float layout.
QString gridSummaryText(SummaryKind kind, const QString &format, const QVariant &v)
{
    if (kind == SummaryKind::None || !v.isValid())
        return {};
    if (format.isEmpty())
        return kind == SummaryKind::Count ? QString::number(v.toInt()) : formatFloat(QString(), v.toDouble());
    return formatShownNumber(format, v.toDouble());
}

namespace {
QVariant summaryOver(const db::MemTable *t, const GridColumn &c, const QVector<int> &tableRows)
{
    return gridSummary(t, c.field, c.footerKind, tableRows, c.footerFormat);
}
QString summaryText(const GridColumn *cfg, const QVariant &v)
{
    return cfg ? gridSummaryText(cfg->footerKind, cfg->footerFormat, v) : QString();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// GridProxyModel

GridProxyModel::GridProxyModel(DataGrid *grid) : QSortFilterProxyModel(grid), g_(grid)
{
    collator_ = QCollator(QLocale(QLocale::Chinese, QLocale::China));
    // With this "A9" comes before "A10"; plain character order would put "A10" first because 1 is
    // less than 9.
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    setSortRole(Qt::EditRole);
}

// Answers cell roles from the source's edit value and the column's settings, without passing the
// request on. A role with no case here, such as a tool tip, comes back empty even if the source
// model has an answer for it. A column without settings is treated as the Default editor.
QVariant GridProxyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const QModelIndex src = mapToSource(index);
    auto *m = g_->model_;
    const QString field = m->fieldName(src.column());
    const GridColumn *cfg = g_->columnFor(field);
    const EditorKind kind = cfg ? cfg->editor : EditorKind::Default;
    switch (role) {
    case Qt::DisplayRole: {
        // These kinds give no display text; their value stays readable through the edit role.
        if (kind == EditorKind::CheckBox || kind == EditorKind::Progress || kind == EditorKind::Image)
            return {};
        return g_->formatValue(cfg, m->data(src, Qt::EditRole));
    }
    case Qt::EditRole:
        return m->data(src, Qt::EditRole);
    case Qt::CheckStateRole:
        if (kind == EditorKind::CheckBox)
            return truthy(m->data(src, Qt::EditRole)) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole: {
        if (kind == EditorKind::CheckBox)
            return QVariant(Qt::AlignCenter);
        const QVariant v = m->data(src, Qt::EditRole);
        // ImageCombo shows the text of the item that matches the stored number, so its cells align
        // left like text, and Combo is treated the same way.
        const bool number = isNumberType(v.typeId()) && kind != EditorKind::ImageCombo && kind != EditorKind::Combo;
        return QVariant((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::FontRole: {
        // The row passed on is the proxy's while the column is the source's; cellStyle translates
        // the row itself. The style is worked out again for each of the three roles, so a styler
        // runs several times for one painted cell and should be quick.
        const CellStyle st = g_->cellStyle(index.row(), src.column());
        if (role == Qt::ForegroundRole)
            return st.text.isValid() ? QVariant(st.text) : QVariant();
        if (role == Qt::BackgroundRole)
            return st.background.isValid() ? QVariant(st.background) : QVariant();
        // Below 0 means the style leaves the weight open: without a font from here the view uses
        // its own. 0 and 1 force normal and bold.
        if (st.bold < 0)
            return {};
        QFont f = g_->view_->font();
        f.setBold(st.bold == 1);
        return f;
    }
    default:
        return {};
    }
}

bool GridProxyModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::CheckStateRole) {
        const QModelIndex src = mapToSource(index);
        const int c = src.column();
        const auto fields = g_->model_->table() ? g_->model_->table()->fields() : QVector<db::Field>();
        const bool on = value.toInt() == Qt::Checked;
        // A tick is stored as an ordinary edit of the cell, in the field's own kind: true or false
        // for a Bool field, 1 or 0 for other types. The write goes to the source model under the
        // edit role, the same role from which data() derives the tick.
        QVariant v = on ? 1 : 0;
        if (c >= 0 && c < fields.size() && fields[c].type == QMetaType::Bool)
            v = on;
        return g_->model_->setData(src, v, Qt::EditRole);
    }
    return QSortFilterProxyModel::setData(index, value, role);
}

QVariant GridProxyModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Row numbers count the shown positions from 1. After a sort they still read 1, 2, 3 from the
    // top instead of travelling with their rows.
    if (o == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    if (role == Qt::DisplayRole && g_->model_) {
        // The proxy sorts rows only: its columns are the table's.
        const int c = section;
        const GridColumn *cfg = g_->columnFor(g_->model_->fieldName(c));
        if (cfg && !cfg->caption.isEmpty())
            return cfg->caption;
        return g_->model_->headerCaption(c);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return QSortFilterProxyModel::headerData(section, o, role);
}

// A cell is locked when the grid is not editable, when its column is read-only or when the column
// shows progress. A check box can be ticked only if none of these holds. The editable flag set
// here also steers activation: Enter and a double click in the flat view open the row only from a
// cell that lacks it, so changing this rule changes which cells open a row.
Qt::ItemFlags GridProxyModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
    if (!index.isValid())
        return f;
    const GridColumn *cfg = g_->columnFor(g_->model_->fieldName(mapToSource(index).column()));
    const bool ro = !g_->editable_ || (cfg && (cfg->readOnly || cfg->editor == EditorKind::Progress));
    if (ro)
        f &= ~Qt::ItemIsEditable;
    if (cfg && cfg->editor == EditorKind::CheckBox && !ro)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool GridProxyModel::lessThan(const QModelIndex &a, const QModelIndex &b) const
{
    const QVariant va = sourceModel()->data(a, Qt::EditRole);
    const QVariant vb = sourceModel()->data(b, Qt::EditRole);
    // Two nulls compare as equal, since answering true both ways round would break the strict
    // order that sorting depends on. A descending sort swaps the operands, so empty cells then
    // come last.
    if (va.isNull() || vb.isNull())
        return va.isNull() && !vb.isNull(); // empty cells first
    if (isNumberType(va.typeId()) && isNumberType(vb.typeId()))
        return va.toDouble() < vb.toDouble();
    // Chinese texts in pinyin order; digits inside texts by value (bill codes).
    return collator_.compare(va.toString(), vb.toString()) < 0;
}

// ---------------------------------------------------------------------------------------------
// GridTableView

GridTableView::GridTableView(DataGrid *grid) : QTableView(grid), g_(grid) {}

void GridTableView::paintEvent(QPaintEvent *e)
{
    QTableView::paintEvent(e);
    // The notice is drawn after the table has painted itself, otherwise the table's background
    // would cover it. The model is tested because the grid's destructor takes it away from the
    // view.
    if (model() && model()->rowCount() == 0 && !g_->emptyText().isEmpty()) {
        QPainter p(viewport());
        p.setPen(g_->gridPalette().emptyText);
        QRect r = viewport()->rect().adjusted(12, 18, -12, 0);
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, g_->emptyText());
    }
}

void GridTableView::scrollContentsBy(int dx, int dy)
{
    // The footer is a separate widget that places its totals by the header's scrolled positions,
    // so a sideways scroll must repaint it. A vertical scroll moves no column and leaves it alone.
    QTableView::scrollContentsBy(dx, dy);
    if (dx && g_->footer_)
        g_->footer_->update();
}

void GridTableView::keyPressEvent(QKeyEvent *e)
{
    // Enter on a row that is not being edited opens it, as a double click does.
    const QModelIndex cur = currentIndex();
    // In an editable cell Enter goes on to the base class, as it does while an editor is open. In
    // a grid open for editing, then, Enter activates a row only from a locked column.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state() != EditingState && cur.isValid()
        && !(cur.flags() & Qt::ItemIsEditable)) {
        emit g_->rowActivated(g_->tableRow(cur.row()));
        return;
    }
    QTableView::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
// RowNumberHeader

RowNumberHeader::RowNumberHeader(DataGrid *grid) : QHeaderView(Qt::Vertical, grid), g_(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

// Used both for the rows and for the corner above them, so that their boxes stand in one line, 6
// pixels from the left. For a section starting at x 0 with its centre at y 15 the box begins at
// (6, 15 - 7 + 1 = 9).
QRect RowNumberHeader::checkRect(const QRect &section)
{
    const int s = 14;
    return QRect(section.left() + 6, section.center().y() - s / 2 + 1, s, s);
}

QSize RowNumberHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    const int rows = model() ? model()->rowCount() : 0;
    const QFontMetrics fm(font());
    // Reckons with at least two digits, so the header does not widen when the tenth row arrives;
    // 1250 rows are measured as "1250". The corner caption and the tick box can widen it further,
    // and 36 pixels is the least. After changing the caption or the tick mode, updateGeometry must
    // be called to have this asked again.
    int w = fm.horizontalAdvance(QString::number(qMax(rows, 99))) + 18;
    w = qMax(w, fm.horizontalAdvance(g_->indicatorCaption()) + 14);
    if (g_->checkSelection())
        w += 20;
    s.setWidth(qMax(w, 36));
    return s;
}

void RowNumberHeader::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    const GridPalette &pal = g_->gridPalette();
    p->save();
    p->fillRect(rect, pal.indicator);
    p->setPen(pal.grid);
    p->drawLine(rect.topRight(), rect.bottomRight());
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    QRect text = rect.adjusted(6, 0, -6, 0);
    if (g_->checkSelection()) {
        drawCheck(p, checkRect(rect), g_->isRowChecked(logicalIndex), accent());
        // The box takes 14 pixels from the same left margin of 6, so moving the number by 20
        // leaves a gap of 6 between the two.
        text.setLeft(text.left() + 20);
    }
    const bool selected = g_->view_->selectionModel()
                          && g_->view_->selectionModel()->isRowSelected(logicalIndex, QModelIndex());
    QFont f = font();
    f.setBold(selected);
    p->setFont(f);
    p->setPen(selected ? pal.indicatorSelectedText : pal.indicatorText);
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::number(logicalIndex + 1));
    p->restore();
}

void RowNumberHeader::mousePressEvent(QMouseEvent *e)
{
    // With ticks on, a left click anywhere on the row's header flips the tick, not just one on the
    // box. The click is kept from the base class, so it does not select the row. A click below the
    // last row yields -1 and goes on to the base class.
    if (g_->checkSelection() && e->button() == Qt::LeftButton) {
        const int row = logicalIndexAt(e->position().toPoint());
        if (row >= 0) {
            g_->setRowChecked(row, !g_->isRowChecked(row));
            return;
        }
    }
    QHeaderView::mousePressEvent(e);
}

// ---------------------------------------------------------------------------------------------
// BandedHeader

BandedHeader::BandedHeader(DataGrid *grid) : QHeaderView(Qt::Horizontal, grid), g_(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

int BandedHeader::bandUnit() const { return fontMetrics().height() + 10; }

// Levels are held to 0 and 1, so there are at most two rows of bands. A lone band at level 1 still
// reserves both rows. Without bands the result is 0, which the painting and the mouse code take as
// a plain header.
int BandedHeader::bandHeight() const
{
    int levels = 0;
    for (const GridBand &b : g_->bands())
        levels = qMax(levels, qBound(0, b.level, 1) + 1);
    return levels * bandUnit();
}

// One class serves both views. The tree's header has the row numbers as section 0, so its fields
// start at section 1, while in the flat header section and model column are the same number.
int BandedHeader::offset() const { return this == g_->treeHeader_ ? 1 : 0; }

QString BandedHeader::fieldOf(int logicalIndex) const
{
    // The row-number section of the tree belongs to no field and gives an empty name, which
    // captionTop treats as lying in no band.
    return g_->model_ && logicalIndex >= offset() ? g_->model_->fieldName(logicalIndex - offset()) : QString();
}

int BandedHeader::captionTop(int logicalIndex) const
{
    // Below the lowest band that holds the column; a column in no band uses the whole height.
    const QString field = fieldOf(logicalIndex);
    // With a band unit of 26 pixels, a column held by a level 0 band starts its caption at 26 and
    // one held by a level 1 band at 52. If both hold it, the larger value wins.
    int top = 0;
    if (field.isEmpty())
        return 0;
    for (const GridBand &b : g_->bands())
        for (const QString &f : b.fields)
            if (f.compare(field, Qt::CaseInsensitive) == 0)
                top = qMax(top, (qBound(0, b.level, 1) + 1) * bandUnit());
    return top;
}

QSize BandedHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(fontMetrics().height() + 12 + bandHeight());
    return s;
}

QSize BandedHeader::sectionSizeFromContents(int logicalIndex) const
{
    QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
    // The same height as in sizeHint: each section reserves the band rows whether or not a band
    // holds it, so that all captions end on one line.
    s.setHeight(fontMetrics().height() + 12 + bandHeight());
    return s;
}

// Even a level 0 band puts the caption one unit down, so 0 can only mean that no band holds the
// column.
bool BandedHeader::inBand(int logicalIndex) const { return captionTop(logicalIndex) > 0; }

void BandedHeader::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    const GridPalette &pal = g_->gridPalette();
    QRect r = rect;
    // The strip above the caption is left unpainted here; paintEvent fills it with the bands once
    // all the sections are drawn.
    if (bandHeight())
        r.setTop(rect.top() + captionTop(logicalIndex));
    p->save();
    p->fillRect(r, pal.header);
    p->setPen(pal.grid.darker(112));
    p->drawLine(r.topRight(), r.bottomRight());
    p->drawLine(r.bottomLeft(), r.bottomRight());
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    QRect tr = r.adjusted(4, 0, -4, 0);
    const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    // The triangle reaches from 13 to 5 pixels inside the right edge. The caption now ends 14
    // pixels inside it and cannot run underneath.
    if (sorted)
        tr.setRight(tr.right() - 10);
    p->setPen(pal.headerText);
    p->drawText(tr, Qt::AlignCenter, fontMetrics().elidedText(text, Qt::ElideRight, tr.width()));
    if (sorted) {
        // A small triangle at the right edge: up for ascending, down for descending.
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(accent());
        const QPointF c(r.right() - 9, r.center().y() + 1);
        QPolygonF tri;
        if (sortIndicatorOrder() == Qt::AscendingOrder)
            tri << QPointF(c.x() - 4, c.y() + 2) << QPointF(c.x() + 4, c.y() + 2) << QPointF(c.x(), c.y() - 3);
        else
            tri << QPointF(c.x() - 4, c.y() - 2) << QPointF(c.x() + 4, c.y() - 2) << QPointF(c.x(), c.y() + 3);
        p->drawPolygon(tri);
    }
    p->restore();
}

void BandedHeader::paintEvent(QPaintEvent *e)
{
    QHeaderView::paintEvent(e);
    const int bh = bandHeight();
    if (!bh || !g_->model_)
        return;
    const GridPalette &pal = g_->gridPalette();
    QPainter p(viewport());
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    for (const GridBand &band : g_->bands()) {
        // The band spans each run of adjacent visible columns it holds.
        QVector<int> visuals;
        const int top = qBound(0, band.level, 1) * bandUnit();
        for (const QString &f : band.fields) {
            int c = g_->model_->columnOf(f);
            // Only a found column is shifted. Adding 1 to the -1 of an unknown field would make it
            // section 0 of the tree, and the band would cover the row numbers.
            if (c >= 0)
                c += offset();
            if (c >= 0 && !isSectionHidden(c))
                visuals << visualIndex(c);
        }
        std::sort(visuals.begin(), visuals.end());
        int i = 0;
        while (i < visuals.size()) {
            // Visual positions 2, 3, 4 and 7 make two runs, 2 to 4 and 7 alone, each painted with
            // the band's caption. A hidden column keeps its visual position and would split a run,
            // so this leans on applyHeaderLayout, which moves the shown columns of the layout side
            // by side to the front.
            int j = i;
            while (j + 1 < visuals.size() && visuals[j + 1] == visuals[j] + 1)
                ++j;
            const int first = logicalIndex(visuals[i]), last = logicalIndex(visuals[j]);
            const int x0 = sectionViewportPosition(first);
            const int x1 = sectionViewportPosition(last) + sectionSize(last);
            const QRect r(x0, top, x1 - x0, bandUnit());
            // Band styles are numbered from 1 and the palette's arrays from 0. An out-of-range
            // style is clamped, so 0 paints as style 1 and 9 as style 4, and the index stays
            // within 0 to 3.
            const int s = qBound(1, band.style, 4) - 1;
            p.fillRect(r, pal.band[s]);
            p.setPen(pal.grid.darker(112));
            p.drawLine(r.topRight(), r.bottomRight());
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.setPen(pal.bandText[s]);
            p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                       p.fontMetrics().elidedText(band.caption, Qt::ElideRight, r.width() - 8));
            i = j + 1;
        }
    }
}

void BandedHeader::mousePressEvent(QMouseEvent *e)
{
    const int bh = bandHeight();
    if (bh && e->position().y() < captionTop(logicalIndexAt(e->position().toPoint())))
        return; // a band caption does not sort
    QHeaderView::mousePressEvent(e);
}

// ---------------------------------------------------------------------------------------------
// GridFooter

GridFooter::GridFooter(DataGrid *grid) : QWidget(grid), g_(grid)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize GridFooter::sizeHint() const { return QSize(100, fontMetrics().height() + 12); }

// Only marks the totals stale. Several changes in a row thus cost one computation, made by the
// next paint or the next call of value().
void GridFooter::invalidate()
{
    dirty_ = true;
    update();
}

// May run the whole computation first if the rows or the layout changed since the last one. Names
// are lowered here as in compute(), so a field is found in any letter case; a field without a
// total gives an invalid variant.
QVariant GridFooter::value(const QString &field)
{
    if (dirty_)
        compute();
    return values_.value(field.toLower());
}

QFont GridFooter::totalFont() const
{
    QFont f = font();
    f.setBold(g_->gridPalette().footerBold);
    return f;
}

// Calls f for each column that has a total and is shown in hdr, with its section number there.
// Measuring and painting share it, so they agree on the sections. hdr must be the active header,
// because the shift by one depends on the grid being grouped and not on the header passed in.
void GridFooter::forEachShownTotal(QHeaderView *hdr, const std::function<void(const GridColumn &, int)> &f) const
{
    for (const GridColumn &c : g_->columns_) {
        if (c.footerKind == SummaryKind::None)
            continue;
        int col = g_->modelColumn(c.field);
        if (col >= 0 && g_->isGrouped())
            ++col; // after the grouped view's row numbers
        if (col >= 0 && !hdr->isSectionHidden(col))
            f(c, col);
    }
}

void GridFooter::compute()
{
    // Cleared before the work starts. The measuring further down calls footerText, which comes
    // back through value(); with the mark still set that would start compute() again without end.
    dirty_ = false;
    values_.clear();
    // The rows shown by the proxy are turned into table rows first, since both the footer's row
    // filter and the summary expect the table's numbering.
    QVector<int> rows(g_->rowCount());
    for (int r = 0; r < rows.size(); ++r)
        rows[r] = g_->tableRow(r);
    rows = g_->footerCountedRows(rows);
    for (const GridColumn &c : g_->columns_)
        if (c.footerKind != SummaryKind::None)
            values_.insert(c.field.toLower(), summaryOver(g_->table(), c, rows));
    // A total wider than its column would be cut: the column grows to show it whole, once per
    // new set of figures (a column the operator narrows afterwards stays as he left it).
    const QFontMetrics fm(totalFont());
    QHeaderView *hdr = g_->activeHeader();
    forEachShownTotal(hdr, [&](const GridColumn &c, int col) {
        // Painting insets the text by 5 pixels on each side, so 12 extra pixels leave 2 to spare.
        // With fewer than 10 the total would be shortened with dots.
        const int needed = fm.horizontalAdvance(g_->footerText(c.field)) + 12;
        // The queued call compares the width once more, because the column may have been widened
        // in the meantime and must not shrink. The header is the context of the call, so the call
        // is dropped if the header is destroyed first.
        if (needed > hdr->sectionSize(col))
            // Not while painting: the resize repaints the footer.
            QMetaObject::invokeMethod(
                hdr, [hdr, col, needed] { hdr->resizeSection(col, qMax(needed, hdr->sectionSize(col))); },
                Qt::QueuedConnection);
    });
}

void GridFooter::paintEvent(QPaintEvent *)
{
    const GridPalette &pal = g_->gridPalette();
    QPainter p(this);
    p.fillRect(rect(), pal.footer);
    p.setPen(pal.grid.darker(115));
    p.drawLine(rect().topLeft(), rect().topRight());
    p.setFont(totalFont());
    QAbstractItemView *view = g_->activeView();
    QHeaderView *hdr = g_->activeHeader();
    // Section positions are relative to the view's viewport, which begins after the row-number
    // header in the flat view. Adding x0 turns them into the footer's own coordinates, and the
    // clip keeps the total of a half-scrolled column from running out under the row numbers.
    const int x0 = view->viewport()->x();
    p.setClipRect(QRect(x0, 0, view->viewport()->width(), height()));
    forEachShownTotal(hdr, [&](const GridColumn &c, int col) {
        const QString text = g_->footerText(c.field);
        if (text.isEmpty())
            return;
        const QRect r(x0 + hdr->sectionViewportPosition(col) + 5, 0, hdr->sectionSize(col) - 10, height());
        // A format with a digit place, 0 or #, shows a figure, which is aligned right like numeric
        // cells, and so is a total without a format. A format of words alone is aligned left.
        const bool number = value(c.field).isValid()
                            && c.footerFormat.contains(QRegularExpression(QStringLiteral("[0#]")));
        p.setPen(pal.footerText);
        p.drawText(r, (number || c.footerFormat.isEmpty() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
    });
}

// ---------------------------------------------------------------------------------------------
// DataGrid

DataGrid::DataGrid(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    view_ = new GridTableView(this);
    header_ = new BandedHeader(this);
    rowHeader_ = new RowNumberHeader(this);
    view_->setHorizontalHeader(header_);
    view_->setVerticalHeader(rowHeader_);
    proxy_ = new GridProxyModel(this);
    proxy_->setDynamicSortFilter(true);
    footer_ = new GridFooter(this);
    footer_->hide();
    lay->addWidget(view_, 1);
    lay->addWidget(footer_);

    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setAlternatingRowColors(true);
    view_->setWordWrap(false);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setSectionsMovable(false);
    header_->setStretchLastSection(false);
    // Enabling sorting further down makes the view sort by the section marked in its header. -1
    // marks none, so the rows keep the table's order until a click or sortBy picks a column.
    header_->setSortIndicator(-1, Qt::AscendingOrder);
    rowHeader_->setSectionResizeMode(QHeaderView::Fixed);
    rowHeader_->setDefaultSectionSize(view_->fontMetrics().height() + 11);
    view_->setSortingEnabled(true);
    view_->setCornerButtonEnabled(true);
    // QTableView has no accessor for its corner button, so it is looked up among the children.
    // eventFilter then paints it and, with ticks on, turns its clicks into ticking all rows.
    if (auto *corner = view_->findChild<QAbstractButton *>())
        corner->installEventFilter(this);
    // The selection model connected further down comes into being here, so this must precede those
    // connections. Giving the view another model would replace the selection model and lose them;
    // setTable therefore changes only the source underneath the proxy.
    view_->setModel(proxy_);

    // The footer follows the columns and the rows.
    connect(header_, &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(header_, &QHeaderView::sectionMoved, footer_, qOverload<>(&QWidget::update));
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    connect(rowHeader_, &QHeaderView::geometriesChanged, footer_, qOverload<>(&QWidget::update));
    // After the view has taken a reload (its header sections are new): layout again.
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] {
        // Ticks are persistent indexes into the source model and point to nothing after a reset.
        // Whether there were any is noted before clearing, and listeners are told last, when
        // layout and grouping fit the new rows.
        const bool hadTicks = !proxy_->checked.isEmpty();
        proxy_->checked.clear();
        applyLayout();
        rowHeader_->updateGeometry();
        regroup();
        if (hadTicks)
            emit checkedChanged();
    });
    // Rows deleted at once arrive as a change of layout, which leaves no current row where
    // the current one went: the table's current row (the one that took its place) is shown.
    connect(proxy_, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { currentBeforeLayout_ = view_->currentIndex().isValid(); });
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, [this] {
        // Acts only when a current row existed before the change and is gone after it. With none
        // before, none is set, so sorting an untouched grid does not give it a current row.
        if (currentBeforeLayout_ && !view_->currentIndex().isValid() && table()) {
            const int v = viewRow(table()->currentRow());
            if (v >= 0)
                view_->setCurrentIndex(proxy_->index(v, 0));
        }
        dropGoneTicks();
        footer_->invalidate();
        regroup();
    });
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, [this] {
        footer_->invalidate();
        regroup();
    });
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, [this] {
        dropGoneTicks();
        footer_->invalidate();
        regroup();
    });
    // An edited value can move a row to another group or alter a group's sums, so a change of data
    // regroups as well. In a grid that has never been grouped regroup returns at once.
    connect(proxy_, &QAbstractItemModel::dataChanged, this, [this] {
        footer_->invalidate();
        regroup();
    });

    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        // In an editable cell the double click opens the editor, one of the triggers set by
        // setEditable, so only a locked cell activates its row.
        if (!(i.flags() & Qt::ItemIsEditable))
            emit rowActivated(tableRow(i.row()));
    });
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                const int tr = cur.isValid() ? tableRow(cur.row()) : -1;
                db::MemTable *t = table();
                // The table follows the view only while it is browsing. In any other edit state
                // its current row stays where the edit is, yet listeners still hear the new row,
                // or -1 when there is none.
                if (t && tr >= 0 && t->editState() == db::MemTable::EditState::Browse)
                    t->setCurrentRow(tr);
                emit currentRowChanged(tr);
            });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, rowHeader_,
            [this] { rowHeader_->viewport()->update(); });
    installDelegates();
    applyLook();
}

DataGrid::~DataGrid()
{
    // The view goes before the models so that it never reads a half-destroyed model.
    view_->setModel(nullptr);
}

void DataGrid::setTable(db::MemTable *table)
{
    if (model_) {
        // The proxy lets go of the old model before it is deleted, because its reset handlers
        // still read through the model while it is being detached.
        proxy_->setSourceModel(nullptr);
        delete model_;
        model_ = nullptr;
    }
    proxy_->checked.clear();
    if (table) {
        model_ = new MemTableModel(table, this);
        model_->setEditable(editable_);
        proxy_->setSourceModel(model_);
    }
    // With a null table no model exists: applyLayout returns at once, and regroup, finding no
    // column to group by, hides a tree that was shown and brings back the empty flat view.
    applyLayout();
    regroup();
}

db::MemTable *DataGrid::table() const { return model_ ? model_->table() : nullptr; }

void DataGrid::setColumns(const QVector<GridColumn> &columns)
{
    columns_ = columns;
    // From here on fields missing from the layout are hidden, even if the list given is empty,
    // unless setShowUnlistedFields is on.
    layoutSet_ = true;
    applyLayout();
    regroup();
}

// The pointer leads into columns_, so it must not be kept across setColumns or addHiddenColumn,
// which replace or grow the list. If a field is listed twice the first entry wins.
const GridColumn *DataGrid::columnFor(const QString &field) const
{
    for (const GridColumn &c : columns_)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool DataGrid::hasColumn(const QString &field) const
{
    for (const GridColumn &c : columns_)
        if (c.field == field)
            return true;
    return false;
}

void DataGrid::addHiddenColumn(const QString &field)
{
    if (hasColumn(field))
        return;
    GridColumn c;
    // An entry that is switched off hides the field even while unlisted fields are shown, because
    // applyHeaderLayout handles the listed columns after the general rule.
    c.field = field;
    c.visible = false;
    c.width = 0;
    columns_.push_back(c);
    layoutSet_ = true;
    applyLayout();
}

void DataGrid::setShowUnlistedFields(bool on)
{
    showUnlisted_ = on;
    applyLayout();
}

void DataGrid::setBands(const QVector<GridBand> &bands)
{
    bands_ = bands;
    header_->updateGeometry();
    view_->updateGeometry();
    // The header's height comes from its section sizes; a reset makes it ask again.
    header_->reset();
    applyLayout();
}

int DataGrid::modelColumn(const QString &field) const { return model_ ? model_->columnOf(field) : -1; }

// Lays out either header; model_ must exist. All sections are first shown or hidden alike, then
// the layout's rows are taken in order, each shown column moving to the next free visual position.
// With fields A, B, C and a layout of B, hidden C, A, column B goes to position 0 and A to 1: a
// hidden entry does not advance pos.
void DataGrid::applyHeaderLayout(QHeaderView *hdr, bool *anyFooter)
{
    const int n = model_->columnCount();
    const int off = hdr == treeHeader_ ? 1 : 0;
    // Until a layout is given every field shows; after that only the layout's columns.
    const bool showAll = showUnlisted_ || !layoutSet_;
    for (int c = 0; c < n; ++c)
        hdr->setSectionHidden(c + off, !showAll);
    int pos = 0;
    if (off) {
        // The row numbers (with the tree's branches) come first.
        hdr->setSectionHidden(0, false);
        const int from = hdr->visualIndex(0);
        if (from != 0)
            hdr->moveSection(from, 0);
        const QFontMetrics fm(tree_->font());
        hdr->resizeSection(0, qMax(fm.horizontalAdvance(QString::number(qMax(rowCount(), 999))) + 42,
                                   fm.horizontalAdvance(indicatorCaption_) + 30));
        pos = 1;
    }
    for (const GridColumn &cfg : columns_) {
        int c = model_->columnOf(cfg.field);
        if (c < 0)
            continue; // a layout row for a field this list no longer has
        c += off;
        // The tree's header passes null here, because the flat header's pass over the same layout
        // already settles whether there is a footer.
        if (cfg.footerKind != SummaryKind::None && anyFooter)
            *anyFooter = true;
        hdr->setSectionHidden(c, !cfg.visible || cfg.width <= 0);
        if (!cfg.visible || cfg.width <= 0)
            continue;
        hdr->resizeSection(c, cfg.width);
        const int from = hdr->visualIndex(c);
        if (from != pos)
            hdr->moveSection(from, pos);
        ++pos;
    }
}

void DataGrid::applyLayout()
{
    if (!model_)
        return;
    bool anyFooter = false;
    applyHeaderLayout(view_->horizontalHeader(), &anyFooter);
    // The tree's model has one column more than the table's, for the row numbers. While the counts
    // differ it does not yet match the current table, and the section numbers would be off;
    // regroup lays this header out once the grouping is set.
    if (tree_ && groupModel_ && groupModel_->columnCount() == model_->columnCount() + 1)
        applyHeaderLayout(treeHeader_, nullptr);
    footerOn_ = footerForced_ || anyFooter;
    footer_->setVisible(footerOn_);
    footer_->invalidate();
    installDelegates();
    rowHeader_->updateGeometry();
    header_->viewport()->update();
    if (treeHeader_)
        treeHeader_->viewport()->update();
}

void DataGrid::installDelegates()
{
    auto delegate = [this](EditorKind kind) {
        // d refers to the slot in delegates_, so a delegate is made the first time its kind is
        // needed and shared by all columns of that kind and by later layouts. The view does not
        // own the delegates it is given.
        QStyledItemDelegate *&d = delegates_[int(kind)];
        if (!d)
            d = makeGridDelegate(kind, this);
        return d;
    };
    view_->setItemDelegate(delegate(EditorKind::Default));
    if (!model_)
        return;
    // Every column of the model is set, so none keeps the delegate of the field it held before.
    for (int c = 0; c < model_->columnCount(); ++c)
        view_->setItemDelegateForColumn(c, nullptr);
    for (const GridColumn &cfg : columns_) {
        const int c = model_->columnOf(cfg.field);
        // Default and Text columns use the delegate set for the whole view.
        if (c < 0 || cfg.editor == EditorKind::Default || cfg.editor == EditorKind::Text)
            continue;
        view_->setItemDelegateForColumn(c, delegate(cfg.editor));
    }
}

void DataGrid::setGridPalette(const GridPalette &p)
{
    palette_ = p;
    applyLook();
}

void DataGrid::applyLook()
{
    const GridPalette &p = palette_;
    // The rule for an inactive window repeats the selection colours, so selected rows look the
    // same when another window has the focus. Without it the platform's paler colours could take
    // over.
    view_->setStyleSheet(QStringLiteral(
        "QTableView { background: %1; alternate-background-color: %2; color: %3; gridline-color: %4;"
        " selection-background-color: %5; selection-color: %6; border: 1px solid #c5cfdb; }"
        "QTableView:!active { selection-background-color: %5; selection-color: %6; }")
        .arg(p.content.name(), p.oddRow.name(), p.contentText.name(), p.grid.name(), p.selection.name(),
             p.selectionText.name()));
    view_->viewport()->update();
    if (tree_) {
        tree_->setStyleSheet(QStringLiteral(
            "QTreeView { background: %1; alternate-background-color: %2; color: %3;"
            " selection-background-color: %4; selection-color: %5; border: 1px solid #c5cfdb; }"
            "QTreeView:!active { selection-background-color: %4; selection-color: %5; }")
            .arg(p.content.name(), p.oddRow.name(), p.contentText.name(), p.selection.name(), p.selectionText.name()));
        tree_->viewport()->update();
    }
    footer_->update();
}

void DataGrid::setEmptyText(const QString &text)
{
    emptyText_ = text;
    view_->viewport()->update();
}

void DataGrid::setIndicatorCaption(const QString &caption)
{
    indicatorCaption_ = caption;
    if (treeHeader_)
        treeHeader_->viewport()->update();
    rowHeader_->updateGeometry();
    if (auto *corner = view_->findChild<QAbstractButton *>())
        corner->update();
}

void DataGrid::addCellStyler(CellStyler styler) { stylers_.push_back(std::move(styler)); }
void DataGrid::clearCellStylers() { stylers_.clear(); }

CellStyle DataGrid::cellStyle(int viewRow, int column) const
{
    CellStyle st;
    if (!model_)
        return st;
    const QString field = model_->fieldName(column);
    const GridColumn *cfg = columnFor(field);
    // The read-only colour sets locked columns apart from the ones that can be typed in. In a grid
    // that is not editable at all nothing is marked.
    if (cfg && cfg->readOnly && editable_)
        st.text = palette_.readOnlyText;
    if (stylers_.isEmpty())
        return st;
    const int tr = tableRow(viewRow);
    const QVariant v = model_->table() ? model_->table()->value(tr, column) : QVariant();
    // Stylers run in the order they were added, on one shared style: a later one overrides an
    // earlier one, and any of them can override the read-only colour set above.
    for (const CellStyler &s : stylers_)
        s(*this, tr, field, v, st);
    return st;
}

void DataGrid::setEditable(bool on)
{
    editable_ = on;
    // Three places must agree: the model accepts the writes, the triggers open the editors, and
    // the proxy's flags read editable_ to lock single cells. A model made later gets the setting
    // from setTable.
    if (model_)
        model_->setEditable(on);
    view_->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                              : QAbstractItemView::NoEditTriggers);
}

bool DataGrid::isEditable() const { return editable_; }

void DataGrid::commitEdits()
{
    // Moving the current cell commits and closes the editor of the cell being left.
    const QModelIndex cur = view_->currentIndex();
    // Listeners of currentRowChanged hear -1 at this point, before the cell is made current again.
    view_->setCurrentIndex(QModelIndex());
    if (cur.isValid())
        view_->setCurrentIndex(cur);
}

// ---- check-box selection ----

void DataGrid::setCheckSelection(bool on)
{
    checkSelection_ = on;
    // Switching ticks on or off starts from an empty set, so ticks made earlier do not come back.
    // The signal goes out even if nothing was ticked.
    proxy_->checked.clear();
    rowHeader_->updateGeometry();
    view_->updateGeometry();
    rowHeader_->viewport()->update();
    emit checkedChanged();
}

void DataGrid::setRowChecked(int viewRow, bool on)
{
    if (!model_ || viewRow < 0 || viewRow >= rowCount())
        return;
    // A tick is held as a persistent index of the source row, so it stays with its row through
    // sorting and insertion. Column 0 is fixed by agreement: indexes of different columns are
    // unequal, so isRowChecked and setAllChecked must build theirs the same way.
    const QPersistentModelIndex src(proxy_->mapToSource(proxy_->index(viewRow, 0)));
    if (on)
        proxy_->checked.insert(src);
    else
        proxy_->checked.remove(src);
    rowHeader_->viewport()->update();
    emit checkedChanged();
}

void DataGrid::dropGoneTicks()
{
    // A removed row's tick would stay in the set as an index to nothing.
    if (proxy_->checked.removeIf([](const QPersistentModelIndex &i) { return !i.isValid(); }) > 0) {
        rowHeader_->viewport()->update();
        emit checkedChanged();
    }
}

bool DataGrid::isRowChecked(int viewRow) const
{
    if (!model_ || viewRow < 0 || viewRow >= rowCount() || proxy_->checked.isEmpty())
        return false;
    return proxy_->checked.contains(QPersistentModelIndex(proxy_->mapToSource(proxy_->index(viewRow, 0))));
}

void DataGrid::setAllChecked(bool on)
{
    proxy_->checked.clear();
    // Fills the set directly instead of calling setRowChecked, so listeners get one signal and not
    // one for each row.
    if (on)
        for (int r = 0; r < rowCount(); ++r)
            proxy_->checked.insert(QPersistentModelIndex(proxy_->mapToSource(proxy_->index(r, 0))));
    rowHeader_->viewport()->update();
    if (auto *corner = view_->findChild<QAbstractButton *>())
        corner->update();
    emit checkedChanged();
}

// Walks the shown rows rather than the set of ticks, which has no order, so the result follows the
// order on screen in the flat view.
QVector<int> DataGrid::checkedTableRows() const
{
    QVector<int> out;
    for (int r = 0; r < rowCount(); ++r)
        if (isRowChecked(r))
            out << tableRow(r);
    return out;
}

// ---- rows ----

int DataGrid::rowCount() const { return proxy_->rowCount(); }

// The proxy undoes the sorting, then the model turns its own row into the table's. A row out of
// range gives -1, as does a grid without a table.
int DataGrid::tableRow(int viewRow) const
{
    if (!model_ || viewRow < 0 || viewRow >= proxy_->rowCount())
        return -1;
    return model_->tableRow(proxy_->mapToSource(proxy_->index(viewRow, 0)).row());
}

int DataGrid::viewRow(int tableRow) const
{
    if (!model_)
        return -1;
    // The way back: from the table's row to the model's, then to the sorted position. A row the
    // model does not show gives -1, and so does one the proxy cannot map, since an invalid index
    // has row -1.
    const int mr = model_->viewRow(tableRow);
    if (mr < 0)
        return -1;
    return proxy_->mapFromSource(model_->index(mr, 0)).row();
}

int DataGrid::currentTableRow() const
{
    if (isGrouped()) {
        // A group caption stands for no single row, so with a caption current the answer is -1.
        const int pr = groupModel_->proxyRow(tree_->currentIndex());
        return pr >= 0 ? tableRow(pr) : -1;
    }
    const QModelIndex cur = view_->currentIndex();
    return cur.isValid() ? tableRow(cur.row()) : -1;
}

QVector<int> DataGrid::selectedTableRows() const
{
    QVector<int> out;
    if (isGrouped()) {
        QVector<int> proxyRows;
        // Captions can be selected along with rows; having no proxy row, they are passed over.
        for (const QModelIndex &i : tree_->selectionModel()->selectedRows())
            if (groupModel_->proxyRow(i) >= 0)
                proxyRows << groupModel_->proxyRow(i);
        // Sorted while they are still proxy rows. The result follows the sort order of the flat
        // grid, whatever order the rows were picked in; sorting after the translation would give
        // the table's order instead.
        std::sort(proxyRows.begin(), proxyRows.end());
        for (int r : proxyRows)
            out << tableRow(r);
        return out;
    }
    if (!view_->selectionModel())
        return out;
    auto rows = view_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &i : rows)
        out << tableRow(i.row());
    return out;
}

QVariant DataGrid::value(int viewRow, const QString &field) const
{
    // The model and the table number their columns alike, so this index serves for the table
    // directly. Only the row needs translating.
    const int c = modelColumn(field);
    const int tr = tableRow(viewRow);
    if (c < 0 || tr < 0 || !table())
        return {};
    return table()->value(tr, c);
}

QString DataGrid::formatValue(const GridColumn *cfg, const QVariant &v) const
{
    if (v.isNull())
        return {};
    // Item and cell are compared as text, so a stored number 1 finds an item given as "1". A value
    // that matches no item falls through and is shown as an ordinary value.
    if (cfg && cfg->editor == EditorKind::ImageCombo) {
        for (const ComboItem &it : cfg->imageItems)
            if (it.value.toString() == v.toString())
                return it.text;
    }
    if (isNumberType(v.typeId())) {
        const bool isInt = v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
        // A cell always shows the units digit: "#.####" layouts would show 0.4 as ".4".
        if (cfg && !cfg->displayFormat.isEmpty())
            return formatShownNumber(cfg->displayFormat, v.toDouble());
        if (isInt)
            return QString::number(v.toLongLong());
        return formatFloat(QString(), v.toDouble());
    }
    return v.toString();
}

QString DataGrid::displayText(int viewRow, const QString &field) const
{
    return formatValue(columnFor(field), value(viewRow, field));
}

void DataGrid::focusFirstRow()
{
    if (isGrouped()) {
        tree_->setFocus();
        tree_->scrollToTop();
        if (groupCount() > 0) {
            // The first row of the first expanded group, else the first caption.
            // On the row numbers, which come first, so the view does not scroll sideways.
            const int col = groupModel_->indicatorColumn();
            QModelIndex target = groupModel_->index(0, col);
            // Stops at the first group that is open and takes its first row. If all are collapsed
            // the target stays on the caption of group 0, since a row inside a closed group would
            // not be visible.
            for (int g = 0; g < groupCount(); ++g)
                if (tree_->isExpanded(groupModel_->index(g, 0))) {
                    target = groupModel_->index(0, col, groupModel_->index(g, 0));
                    break;
                }
            tree_->selectionModel()->clearSelection();
            tree_->setCurrentIndex(target);
            tree_->selectionModel()->select(target, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        return;
    }
    view_->setFocus();
    view_->scrollToTop();
    if (rowCount() > 0) {
        view_->selectionModel()->clearSelection();
        // The layout moves columns about, so the leftmost one can have any logical number. A
        // header without sections answers -1, which is raised to 0.
        const int first = header_->logicalIndex(0);
        view_->setCurrentIndex(proxy_->index(0, qMax(0, first)));
        view_->selectRow(0);
    }
}

// ---- sorting ----

void DataGrid::setSortingEnabled(bool on)
{
    if (!on)
        clearSort();
    view_->setSortingEnabled(on);
    // The view sorts by the header's marked column as soon as sorting is enabled. Clearing
    // afterwards means that switching it on starts from the table's order.
    if (on)
        clearSort();
}

void DataGrid::sortBy(const QString &field, Qt::SortOrder order)
{
    const int c = modelColumn(field);
    if (c >= 0)
        view_->sortByColumn(c, order);
}

void DataGrid::clearSort()
{
    header_->setSortIndicator(-1, Qt::AscendingOrder);
    if (treeHeader_)
        treeHeader_->setSortIndicator(-1, Qt::AscendingOrder);
    // Sorting by column -1 returns the proxy to the source's order. The marks in the headers are
    // only display and are reset separately.
    proxy_->sort(-1);
}

QString DataGrid::sortField() const
{
    // Asked of the proxy, which does the sorting for the flat view and the tree alike.
    const int c = proxy_->sortColumn();
    return (c >= 0 && model_) ? model_->fieldName(c) : QString();
}

// ---- footer ----

void DataGrid::setFooterVisible(bool on)
{
    // Switching this off only drops the demand for a footer: if a column of the layout has a
    // total, applyLayout keeps it visible. Without a table the choice takes effect at the next
    // layout.
    footerForced_ = on;
    applyLayout();
}

bool DataGrid::footerVisible() const { return footerOn_; }

QVariant DataGrid::footerValue(const QString &field) const { return footer_->value(field); }

// The predicate receives table rows and affects only the totals; rows it rejects stay on screen.
// An empty one counts all rows. If its answer depends on something outside the table, set it again
// when that changes, since setting it is what marks the totals stale.
void DataGrid::setFooterRowFilter(RowPredicate counts)
{
    footerCounts_ = std::move(counts);
    footer_->invalidate();
}

QVector<int> DataGrid::footerCountedRows(const QVector<int> &tableRows) const
{
    const db::MemTable *t = table();
    if (!footerCounts_ || !t)
        return tableRows;
    QVector<int> out;
    out.reserve(tableRows.size());
    for (int r : tableRows)
        if (footerCounts_(*t, r))
            out << r;
    return out;
}

QString DataGrid::footerText(const QString &field) const
{
    const GridColumn *cfg = columnFor(field);
    return cfg && cfg->footerKind != SummaryKind::None ? summaryText(cfg, footer_->value(field)) : QString();
}

// ---- grouping ----

bool DataGrid::isGrouped() const { return tree_ && !groupField_.isEmpty() && groupModel_->groupColumn() >= 0; }

QAbstractItemView *DataGrid::activeView() const
{
    if (isGrouped())
        return tree_;
    return view_;
}

// The footer takes its positions and widths from here. The hidden view's header may have other
// widths, another scroll position and, between flat and grouped, a shift of one section.
QHeaderView *DataGrid::activeHeader() const
{
    if (isGrouped())
        return treeHeader_;
    return header_;
}

void DataGrid::ensureTree()
{
    if (tree_)
        return;
    // Built once, when a group field is first set, and kept from then on, hidden while the grid is
    // flat. Code that can run earlier must therefore test tree_ or isGrouped().
    auto *tree = new GridTreeView(this);
    tree_ = tree;
    treeHeader_ = new BandedHeader(this);
    tree_->setHeader(treeHeader_);
    groupModel_ = new GroupingModel(this);
    tree_->setModel(groupModel_);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setAlternatingRowColors(true);
    tree_->setUniformRowHeights(true);
    tree_->setWordWrap(false);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree_->setIndentation(14);
    tree_->setRootIsDecorated(true);
    tree_->setExpandsOnDoubleClick(true);
    tree_->setItemsExpandable(true);
    tree_->setAllColumnsShowFocus(true);
    tree_->setItemDelegate(new GroupCellDelegate(this));
    treeHeader_->setSectionResizeMode(QHeaderView::Interactive);
    treeHeader_->setSectionsMovable(false);
    treeHeader_->setStretchLastSection(false);
    // The tree's own sorting is not enabled, so the mark is switched on by hand and the clicks are
    // handled below.
    treeHeader_->setSortIndicatorShown(true);
    treeHeader_->setSortIndicator(-1, Qt::AscendingOrder);
    auto *lay = static_cast<QVBoxLayout *>(layout());
    // Position 1 lies between the flat view and the footer. Both views have the same stretch, and
    // as one of them is hidden the other takes all the space.
    lay->insertWidget(1, tree_, 1);
    tree_->hide();
    // Header clicks sort the rows inside their groups.
    connect(treeHeader_, &QHeaderView::sectionClicked, this, [this](int treeSection) {
        // Takes off the row-number section: tree section 3 is proxy column 2. A click on the row
        // numbers themselves gives -1 and is ignored.
        const int section = treeSection - 1;
        if (section < 0 || section >= proxy_->columnCount() || !view_->isSortingEnabled())
            return;
        // A click on the column already sorted ascending turns it descending; any other click
        // sorts ascending.
        const Qt::SortOrder order = proxy_->sortColumn() == section && proxy_->sortOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        treeHeader_->setSortIndicator(treeSection, order);
        // The flat header gets the same mark, so it shows the right order when grouping is
        // switched off.
        header_->setSortIndicator(section, order);
        proxy_->sort(section, order);
    });
    connect(treeHeader_, &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(tree_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    // What the operator collapses stays collapsed across reloads.
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        // Groups are remembered by key because their numbers can change with a regroup. restoring_
        // keeps the changes made by restoreExpansion from being taken for the operator's, and rows
        // below a caption are ignored.
        if (!restoring_ && !i.parent().isValid() && i.row() < groupCount())
            collapsed_.insert(groupModel_->groups()[i.row()].key);
    });
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (!restoring_ && !i.parent().isValid() && i.row() < groupCount())
            collapsed_.remove(groupModel_->groups()[i.row()].key);
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        // Moving onto a caption reports -1 and leaves the table's current row as it was.
        const int pr = groupModel_->proxyRow(cur);
        const int tr = pr >= 0 ? tableRow(pr) : -1;
        db::MemTable *t = table();
        if (t && tr >= 0 && t->editState() == db::MemTable::EditState::Browse)
            t->setCurrentRow(tr);
        emit currentRowChanged(tr);
    });
    connect(tree_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        // A double click on a caption opens or closes the group, so it activates nothing.
        const int pr = groupModel_->proxyRow(i);
        if (pr >= 0)
            emit rowActivated(tableRow(pr));
    });
    // The palette was applied before the tree existed, so the look is set again to cover it.
    applyLook();
}

void DataGrid::setGroupField(const QString &field)
{
    // A grid that was never grouped needs no tree to stay flat. Once there is a tree, an empty
    // field goes on to regroup, which brings the flat view back.
    if (field.isEmpty() && !tree_) {
        groupField_.clear();
        return;
    }
    ensureTree();
    groupField_ = field;
    regroup();
}

void DataGrid::regroup()
{
    if (!tree_)
        return;
    // A field the table lacks gives -1 and shows the flat view. groupField_ is kept, so the
    // grouping returns by itself when a table that has the field is set.
    const int col = groupField_.isEmpty() ? -1 : modelColumn(groupField_);
    const bool grouped = col >= 0;
    // Comes before the steps below because isGrouped, and through it groupCount, asks the grouping
    // model for its column.
    groupModel_->setGroupColumn(col);
    if (grouped) {
        if (model_)
            applyHeaderLayout(treeHeader_, nullptr);
        // A grouped column still shows its values in its rows; the group caption names them too.
        for (int g = 0; g < groupCount(); ++g)
            tree_->setFirstColumnSpanned(g, QModelIndex(), true);
        restoreExpansion();
    }
    tree_->setVisible(grouped);
    view_->setVisible(!grouped);
    footer_->invalidate();
}

void DataGrid::restoreExpansion()
{
    restoring_ = true;
    for (int g = 0; g < groupCount(); ++g) {
        const QModelIndex i = groupModel_->index(g, 0);
        // Only the collapsed keys are recorded, so a group that appears for the first time opens
        // expanded.
        tree_->setExpanded(i, !collapsed_.contains(groupModel_->groups()[g].key));
    }
    restoring_ = false;
}

// 0 while the grid is flat, even if no tree was ever built. The range checks in the group methods
// rely on this: when group < groupCount() holds, the tree and its model exist.
int DataGrid::groupCount() const { return isGrouped() ? int(groupModel_->groups().size()) : 0; }

QVariant DataGrid::groupValue(int group) const
{
    return group >= 0 && group < groupCount() ? groupModel_->groups()[group].value : QVariant();
}

QString DataGrid::groupCaption(int group) const
{
    if (group < 0 || group >= groupCount())
        return {};
    const GridColumn *cfg = columnFor(groupField_);
    QString caption = cfg && !cfg->caption.isEmpty() ? cfg->caption : model_->headerCaption(modelColumn(groupField_));
    // Joins the column's caption and the group's key with a full-width colon: a column captioned
    // "City" with the key "Beijing" gives "City：Beijing".
    return caption + QStringLiteral("：") + groupModel_->groups()[group].key;
}

QVector<int> DataGrid::groupTableRows(int group) const
{
    QVector<int> out;
    if (group < 0 || group >= groupCount())
        return out;
    // A group holds its rows as proxy rows, so each is translated for the caller.
    for (int r : groupModel_->groups()[group].rows)
        out << tableRow(r);
    return out;
}

QVariant DataGrid::groupSummaryValue(int group, const QString &field) const
{
    if (group < 0 || group >= groupCount())
        return {};
    return groupModel_->groups()[group].sums.value(field.toLower());
}

QString DataGrid::groupSummaryText(int group, const QString &field) const
{
    const GridColumn *cfg = columnFor(field);
    if (!cfg || cfg->groupKind == SummaryKind::None)
        return {};
    return gridSummaryText(cfg->groupKind, cfg->groupFormat, groupSummaryValue(group, field));
}

void DataGrid::expandAll()
{
    // The remembered keys are forgotten even while the grid is flat, so the next grouping starts
    // fully open. collapseAll differs: it needs the present groups to know their keys.
    collapsed_.clear();
    if (isGrouped())
        restoreExpansion();
}

void DataGrid::collapseAll()
{
    if (!isGrouped())
        return;
    // The keys are entered here by hand, because the tree's signals record nothing while
    // restoreExpansion is at work.
    for (const auto &g : groupModel_->groups())
        collapsed_.insert(g.key);
    restoreExpansion();
}

bool DataGrid::isGroupExpanded(int group) const
{
    return group >= 0 && group < groupCount() && tree_->isExpanded(groupModel_->index(group, 0));
}

void DataGrid::setGroupExpanded(int group, bool on)
{
    if (group >= 0 && group < groupCount())
        tree_->setExpanded(groupModel_->index(group, 0), on); // the signals keep collapsed_
}

// ---- the corner above the row numbers ----

bool DataGrid::eventFilter(QObject *o, QEvent *e)
{
    auto *corner = qobject_cast<QAbstractButton *>(o);
    if (!corner)
        return QWidget::eventFilter(o, e);
    // The corner is painted in full here, and returning true keeps the button from drawing its own
    // style over it.
    if (e->type() == QEvent::Paint) {
        QPainter p(corner);
        const QRect r = corner->rect();
        p.fillRect(r, palette_.header);
        p.setPen(palette_.grid.darker(112));
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
        QRect text = r.adjusted(4, 0, -4, 0);
        if (checkSelection_) {
            // An empty grid shows an empty box; without the first test, 0 ticks out of 0 rows
            // would count as all ticked.
            const bool all = rowCount() > 0 && checkedTableRows().size() == rowCount();
            QRect cr = RowNumberHeader::checkRect(r);
            // Centres the box in the caption part, under the bands. With a header 60 high, 26 of
            // it bands, and a corner of the same height, the top is 59 - 60 + 23 + 13 = 35, about
            // the middle of the lower 34 pixels.
            cr.moveTop(r.bottom() - header_->height() + (header_->height() - cr.height()) / 2 + header_->bandHeight() / 2);
            drawCheck(&p, cr, all, accent());
            text.setLeft(text.left() + 20);
        }
        p.setPen(palette_.headerText);
        QRect tr = text;
        tr.setTop(r.top() + header_->bandHeight());
        p.drawText(tr, Qt::AlignCenter, indicatorCaption_);
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
        if (checkSelection_) {
            // Ticks change on release, but the press is swallowed as well, otherwise the button
            // would see half a click. With tick boxes off both events pass on, and the corner
            // selects all rows as usual.
            if (e->type() == QEvent::MouseButtonRelease)
                setAllChecked(!(rowCount() > 0 && checkedTableRows().size() == rowCount()));
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace ui
