/*
 * Shows the rows of the grid's proxy as a two-level tree: group captions on top, under each its
 * rows and, if the layout asks for one, a summary row. GroupingModel::rebuild() takes a snapshot
 * of which proxy row belongs to which group, and the other model methods translate between tree
 * indexes and proxy rows through it, so it has to run again whenever the proxy's rows or their
 * order change. Cell contents are not copied but fetched from the proxy on demand. The delegate
 * and the tree view ask the model for the proxy row to tell data rows from captions and summaries.
 */
#include "grid_grouping.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>

#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/grid_internal.h"
#include "platform/ui/mem_table_model.h"

namespace ui {

namespace {
// internalId of an index: 0 for a group caption, group + 1 for the rows under it.
constexpr quintptr kTop = 0;
} // namespace

GroupingModel::GroupingModel(DataGrid *grid) : QAbstractItemModel(grid), g_(grid)
{
    // Numeric mode compares digit runs as numbers, so "A2" sorts before "A10". Keys that differ
    // only in case compare as equal here but stay separate groups.
    collator_ = QCollator(QLocale(QLocale::Chinese, QLocale::China));
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

// A negative column leaves the model without groups.
void GroupingModel::setGroupColumn(int proxyColumn)
{
    column_ = proxyColumn;
    rebuild();
}

// The indicator takes column 0, so proxy column n is column n + 1 here. The conversions in data(),
// headerData() and columnCount() depend on that.
int GroupingModel::indicatorColumn() const { return 0; }

// A summary counts only if its field is a column of the model. rowCount() uses the answer, so a
// layout change that alters it needs a rebuild().
bool GroupingModel::hasSummaryRow() const
{
    for (const GridColumn &c : g_->columns_)
        if (c.groupKind != SummaryKind::None && g_->modelColumn(c.field) >= 0)
            return true;
    return false;
}

// Collects the groups in proxy order, sorts them, and only then numbers them, because the lookup
// tables and internal ids hold positions in the sorted list. The reset encloses it all, since old
// indexes carry group numbers that no longer hold.
void GroupingModel::rebuild()
{
    beginResetModel();
    groups_.clear();
    groupOfRow_.clear();
    placeOfRow_.clear();
    const db::MemTable *t = g_->table();
    const int n = g_->proxy_->rowCount();
    if (column_ >= 0 && t) {
        QHash<QString, int> byKey;
        for (int r = 0; r < n; ++r) {
            const int tr = g_->tableRow(r);
            const QVariant v = t->value(tr, column_);
            // Grouping goes by the shown text, not the raw value: if the column's format shows
            // 1.001 and 1.004 both as 1.00, they share a group. The group keeps the first value
            // met for sorting.
            const QString key = g_->formatValue(g_->columnFor(g_->model_->fieldName(column_)), v);
            auto it = byKey.constFind(key);
            int gi;
            if (it == byKey.constEnd()) {
                gi = int(groups_.size());
                byKey.insert(key, gi);
                groups_.push_back({v, key, {}, 0, {}});
            } else {
                gi = it.value();
            }
            // Rows arrive in ascending proxy order, so each group keeps the order of the proxy.
            groups_[gi].rows.push_back(r);
        }
        // Groups in the order of their values: numbers by value, texts in pinyin order.
        std::stable_sort(groups_.begin(), groups_.end(), [this](const Group &a, const Group &b) {
            // Nulls come first. Two nulls must compare as equal, or the comparison would not be a
            // valid ordering for the sort.
            if (a.value.isNull() || b.value.isNull())
                return a.value.isNull() && !b.value.isNull();
            // Text that merely looks like a number is left to the collator, so only values stored
            // as something other than strings compare by size.
            bool okA = false, okB = false;
            const double da = a.value.toDouble(&okA), db = b.value.toDouble(&okB);
            if (okA && okB && a.value.typeId() != QMetaType::QString && b.value.typeId() != QMetaType::QString)
                return da < db;
            return collator_.compare(a.key, b.key) < 0;
        });
        int number = 0;
        groupOfRow_.assign(size_t(n), -1);
        placeOfRow_.assign(size_t(n), -1);
        for (int gi = 0; gi < groups_.size(); ++gi) {
            // Running numbers go on across groups: after a group of 3 rows the next has
            // firstNumber 3, and its first row shows 3 + 0 + 1 = 4.
            groups_[gi].firstNumber = number;
            number += int(groups_[gi].rows.size());
            QVector<int> tableRows;
            tableRows.reserve(groups_[gi].rows.size());
            for (int place = 0; place < groups_[gi].rows.size(); ++place) {
                const int r = groups_[gi].rows[place];
                groupOfRow_[size_t(r)] = gi;
                placeOfRow_[size_t(r)] = place;
                tableRows << g_->tableRow(r);
            }
            // The group's summaries cover only the rows the footer counts. They are stored under
            // the lower-case field name, so a lookup has to lower the case too.
            const QVector<int> counted = g_->footerCountedRows(tableRows);
            for (const GridColumn &c : g_->columns_)
                if (c.groupKind != SummaryKind::None)
                    groups_[gi].sums.insert(c.field.toLower(), gridSummary(t, c.field, c.groupKind, counted, c.groupFormat));
        }
    }
    endResetModel();
}

// Returns -1 for captions and summary rows, which have no proxy row. A summary row is recognised
// by its row number being equal to the number of rows in the group.
int GroupingModel::proxyRow(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == kTop)
        return -1;
    const Group &g = groups_[int(index.internalId() - 1)];
    return index.row() < g.rows.size() ? g.rows[index.row()] : -1;
}

// For a caption the row itself is the group number, for anything below it the number comes from
// the internal id.
int GroupingModel::groupOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    return index.internalId() == kTop ? index.row() : int(index.internalId() - 1);
}

bool GroupingModel::isSummaryRow(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == kTop)
        return false;
    return index.row() >= groups_[int(index.internalId() - 1)].rows.size();
}

// The reverse of proxyRow(): the third row of the second group becomes row 2 with internal id 2.
// Gives an invalid index when the row is out of range or nothing is grouped, as the lookup tables
// are empty then.
QModelIndex GroupingModel::leafIndex(int proxyRow, int column) const
{
    if (proxyRow < 0 || size_t(proxyRow) >= groupOfRow_.size() || groupOfRow_[size_t(proxyRow)] < 0)
        return {};
    return createIndex(placeOfRow_[size_t(proxyRow)], column, quintptr(groupOfRow_[size_t(proxyRow)] + 1));
}

QModelIndex GroupingModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return row < groups_.size() ? createIndex(row, column, kTop) : QModelIndex();
    // Only captions have children, so the tree ends at the second level.
    if (parent.internalId() != kTop || parent.row() >= groups_.size())
        return {};
    if (row >= rowCount(parent))
        return {};
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex GroupingModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kTop)
        return {};
    // The parent is always given in column 0, the only column for which rowCount() reports
    // children.
    return createIndex(int(child.internalId() - 1), 0, kTop);
}

int GroupingModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(groups_.size());
    if (parent.internalId() != kTop || parent.column() != 0 || parent.row() >= groups_.size())
        return 0;
    // The summary row comes after the data rows: a group of 4 rows has 5 children with it.
    return int(groups_[parent.row()].rows.size()) + (hasSummaryRow() ? 1 : 0);
}

int GroupingModel::columnCount(const QModelIndex &) const { return g_->proxy_->columnCount() + 1; }

// Sorts out three kinds of row in turn: caption, summary, data. The summary test has to come
// before the last line, which would otherwise read past the end of the group's rows.
QVariant GroupingModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const GridPalette &pal = g_->gridPalette();
    const bool indicator = index.column() == indicatorColumn();
    const int column = index.column() - 1; // of the proxy
    if (index.internalId() == kTop) {
        // The caption row: "column caption：value" across the whole width.
        switch (role) {
        case Qt::DisplayRole:
            if (!indicator)
                return {};
            return g_->groupCaption(index.row());
        case Qt::FontRole: {
            QFont f = g_->treeView()->font();
            f.setBold(true);
            return f;
        }
        case Qt::BackgroundRole: return pal.header;
        case Qt::ForegroundRole: return pal.headerText;
        default: return {};
        }
    }
    const int gi = int(index.internalId() - 1);
    const Group &g = groups_[gi];
    if (index.row() >= g.rows.size()) {
        // The group's summary row.
        switch (role) {
        case Qt::DisplayRole:
            return indicator ? QVariant() : QVariant(g_->groupSummaryText(gi, g_->model_->fieldName(column)));
        case Qt::TextAlignmentRole: {
            const GridColumn *c = indicator ? nullptr : g_->columnFor(g_->model_->fieldName(column));
            // A format with words but no digit placeholder is a label and goes left. Number
            // formats and empty ones go right.
            const bool text = !c || c->groupFormat.isEmpty() ? false
                                                            : !c->groupFormat.contains(QRegularExpression(QStringLiteral("[0#]")));
            return QVariant((text ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        }
        case Qt::FontRole: {
            QFont f = g_->treeView()->font();
            f.setBold(pal.footerBold);
            return f;
        }
        case Qt::BackgroundRole: return pal.footer;
        case Qt::ForegroundRole: return pal.footerText;
        default: return {};
        }
    }
    if (indicator) {
        if (role == Qt::DisplayRole)
            return g.firstNumber + index.row() + 1;
        if (role == Qt::ForegroundRole)
            return pal.indicatorText;
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    // All roles of a data cell come from the proxy, so colours, alignment and text are whatever it
    // gives for that row.
    return g_->proxy_->data(g_->proxy_->index(g.rows[index.row()], column), role);
}

QVariant GroupingModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && section == indicatorColumn()) {
        if (role == Qt::DisplayRole)
            return g_->indicatorCaption();
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignCenter);
        return {};
    }
    return g_->proxy_->headerData(section - 1, o, role);
}

// Captions and summary rows are enabled but not selectable, so a selection holds only rows that
// proxyRow() can resolve.
Qt::ItemFlags GroupingModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (proxyRow(index) < 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---------------------------------------------------------------------------------------------

GroupCellDelegate::GroupCellDelegate(DataGrid *grid) : QStyledItemDelegate(grid), g_(grid) {}

// Paints the background itself, lets the style draw the contents, then adds the grid lines. The
// index must come from a GroupingModel, as the cast is unchecked.
void GroupCellDelegate::paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    const GridPalette &pal = g_->gridPalette();
    QStyleOptionViewItem o = opt;
    initStyleOption(&o, index);
    // A selected row in the grid's own selection colours, as the table draws it.
    const auto *gm = static_cast<const GroupingModel *>(index.model());
    if ((o.state & QStyle::State_Selected) && gm->proxyRow(index) >= 0) {
        o.backgroundBrush = pal.selection;
        o.palette.setColor(QPalette::Text, pal.selectionText);
        o.palette.setColor(QPalette::HighlightedText, pal.selectionText);
        if (pal.selectionBold)
            o.font.setBold(true);
    }
    // Cleared so that the style doesn't lay its own highlight over the grid's colours.
    o.state &= ~QStyle::State_Selected;
    // Filled over the whole cell before the rectangle is narrowed by 3 pixels a side, then the
    // brush is dropped so the style doesn't fill the narrower area again.
    if (o.backgroundBrush.style() != Qt::NoBrush)
        p->fillRect(opt.rect, o.backgroundBrush);
    o.backgroundBrush = Qt::NoBrush;
    o.rect.adjust(3, 0, -3, 0);
    const QWidget *w = o.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
    p->save();
    p->setPen(pal.grid);
    // Only the right and bottom edges are drawn, as the neighbours above and to the left supply
    // the others and lines don't double up.
    p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
    p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
    p->restore();
}

QSize GroupCellDelegate::sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(opt, index);
    // The height depends on the font alone, whatever the cell holds: a font 15 pixels high gives
    // 26.
    s.setHeight(opt.fontMetrics.height() + 11);
    return s;
}

GridTreeView::GridTreeView(DataGrid *grid) : QTreeView(grid), g_(grid) {}

void GridTreeView::paintEvent(QPaintEvent *e)
{
    // The base class paints first, so the hint for an empty grid lies on top of the background.
    QTreeView::paintEvent(e);
    if (model() && model()->rowCount() == 0 && !g_->emptyText().isEmpty()) {
        QPainter p(viewport());
        p.setPen(g_->gridPalette().emptyText);
        QRect r = viewport()->rect().adjusted(12, 18, -12, 0);
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, g_->emptyText());
    }
}

void GridTreeView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // Only a sideways scroll repaints the footer, which may not exist.
    if (dx && g_->footer_)
        g_->footer_->update();
}

// Enter on a data row reports its table row and ends there, so the base class doesn't handle the
// key as well. On a caption or summary row proxyRow() is -1 and the key takes its usual course.
void GridTreeView::keyPressEvent(QKeyEvent *e)
{
    const QModelIndex cur = currentIndex();
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && cur.isValid()) {
        auto *gm = static_cast<GroupingModel *>(model());
        const int pr = gm->proxyRow(cur);
        if (pr >= 0) {
            emit g_->rowActivated(g_->tableRow(pr));
            return;
        }
    }
    QTreeView::keyPressEvent(e);
}

} // namespace ui
