/*
 * Shows a picker's in-memory table as a list holding only the configured columns, in their
 * configured order. Setting the columns or resetting the model runs applyLayout, which hides,
 * orders and captions the header sections and then shares out the width. While a cell is painted,
 * the delegate asks the view for its column settings, text and colour. Rows passed between them
 * are view rows; currentTableRow translates the current one into a row of the table.
 */
#include "picker_list_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "core/globals.h"
#include "platform/db/mem_table.h"
#include "platform/format/delphi_format.h"
#include "platform/ui/mem_table_model.h"

namespace {

class PickerDelegate : public QStyledItemDelegate
{
public:
    explicit PickerDelegate(PickerListView *view) : QStyledItemDelegate(view), view_(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(o, index);
        const PickerColumn *c = view_->columnFor(index.column());
        if (!c)
            return;
        const QString field = c->field;
        if (c->kind == PickerColumn::Kind::Check) {
            o->features |= QStyleOptionViewItem::HasCheckIndicator;
            // Any non-zero number ticks the box; null or non-numeric data converts to 0 and leaves
            // it clear.
            o->checkState = index.data().toInt() != 0 ? Qt::Checked : Qt::Unchecked;
            o->text.clear();
            return;
        }
        o->text = view_->cellText(index.row(), field);
        if (c->kind == PickerColumn::Kind::Number)
            o->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        const QColor colour = view_->cellColour(index.row(), field);
        // Selected rows keep the selection's own text colour, so the text stays readable on the
        // highlight.
        if (colour.isValid() && !(o->state & QStyle::State_Selected)) {
            o->palette.setColor(QPalette::Text, colour);
            // The zero test reads the model's value, not the formatted text in o->text, which may
            // be "0.00" for the same cell.
            if (c->colour != PickerColumn::Colour::Muted && index.data().toString() != QLatin1String("0"))
                o->font.setBold(true);
        }
    }

private:
    PickerListView *view_;
};

} // namespace

// Two decimals with thousands give "#,##0.00"; zero or fewer decimals leave out the point.
QString PickerNumberPattern(int decimals, bool thousands)
{
    QString p = thousands ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        p += "." + QString(decimals, QLatin1Char('0'));
    return p;
}

// Red sits in the lowest byte, the reverse of the usual RGB order: 0x0000FF becomes (255, 0, 0),
// pure red.
QColor PickerColourOf(int bgr)
{
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

PickerListView::PickerListView(db::MemTable *list, QWidget *parent)
    : QTableView(parent), model_(new ui::MemTableModel(list, this))
{
    setModel(model_);
    setItemDelegate(new PickerDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setShowGrid(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionsMovable(false);
    // Row numbers in place of the indicator column.
    verticalHeader()->setMinimumWidth(35);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    verticalHeader()->setHighlightSections(false);
    // A reset may bring other columns, so hiding, order and captions are rebuilt from columns_.
    connect(model_, &QAbstractItemModel::modelReset, this, &PickerListView::applyLayout);
}

void PickerListView::setColumns(const QVector<PickerColumn> &columns)
{
    columns_ = columns;
    applyLayout();
    updateGeometry(); // the drop-down takes its width from this list's
}

// Each column counts with its configured width or its caption plus 20 pixels, whichever is larger:
// width 60 with a 50 pixel caption counts as 70. isHidden() is asked rather than isVisible(),
// which would be false for both headers until the view is on screen.
int PickerListView::naturalWidth() const
{
    const QFontMetrics header(horizontalHeader()->font());
    int w = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    if (!verticalHeader()->isHidden())
        w += qMax(verticalHeader()->minimumWidth(), verticalHeader()->sizeHint().width());
    for (const PickerColumn &c : columns_) {
        const int caption = !horizontalHeader()->isHidden() ? header.horizontalAdvance(c.caption) + 20 : 0;
        w += qMax(c.width, caption);
    }
    return w;
}

QSize PickerListView::sizeHint() const
{
    return QSize(naturalWidth(), QTableView::sizeHint().height());
}

void PickerListView::setHeaderShown(bool on)
{
    horizontalHeader()->setVisible(on);
}

// The result points into columns_, so it must not be kept across setColumns. Null means the model
// column is not configured.
const PickerColumn *PickerListView::columnFor(int modelColumn) const
{
    const QString field = model_->fieldName(modelColumn);
    for (const PickerColumn &c : columns_)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

void PickerListView::applyLayout()
{
    QHeaderView *h = horizontalHeader();
    const int n = model_->columnCount();
    // Everything is hidden first, so fields missing from the new configuration do not stay visible
    // from the previous one.
    for (int i = 0; i < n; ++i)
        h->setSectionHidden(i, true);
    int visual = 0;
    for (const PickerColumn &c : columns_) {
        const int col = model_->columnOf(c.field);
        if (col < 0)
            continue;
        model_->setHeaderCaption(c.field, c.caption);
        h->setSectionHidden(col, false);
        // moveSection works on visual positions, hence the visualIndex lookup. A configured field
        // the table lacks was skipped above and uses up no position.
        h->moveSection(h->visualIndex(col), visual++);
    }
    fitWidths();
}

// The shown columns share the width in proportion to their configured widths.
void PickerListView::fitWidths()
{
    int total = 0;
    QVector<std::pair<int, int>> shown;
    for (const PickerColumn &c : columns_) {
        const int col = model_->columnOf(c.field);
        if (col < 0)
            continue;
        shown.push_back({col, c.width});
        total += c.width;
    }
    const int avail = viewport()->width();
    // Without a positive total the division below would fail; without a viewport width there is
    // nothing to share, and resizeEvent fits again later.
    if (total <= 0 || avail <= 0)
        return;
    int used = 0;
    for (int i = 0; i < shown.size(); ++i) {
        // The last column takes what integer division left over: three columns of 100 in 400
        // pixels get 133, 133 and 134.
        const int w = i + 1 == shown.size() ? avail - used : shown[i].second * avail / total;
        setColumnWidth(shown[i].first, qMax(30, w));
        used += w;
    }
}

void PickerListView::resizeEvent(QResizeEvent *e)
{
    QTableView::resizeEvent(e);
    fitWidths();
}

int PickerListView::currentTableRow() const
{
    const QModelIndex i = currentIndex();
    // Returns -1 when no row is current.
    return i.isValid() ? model_->tableRow(i.row()) : -1;
}

// A row out of range is ignored and the current one stays.
void PickerListView::setCurrentViewRow(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    int col = 0;
    // Looks for the first unhidden column in model order, because scrollTo does nothing for a cell
    // in a hidden column.
    for (int i = 0; i < model_->columnCount(); ++i)
        if (!isColumnHidden(i)) {
            col = i;
            break;
        }
    const QModelIndex idx = model_->index(row, col);
    setCurrentIndex(idx);
    scrollTo(idx);
}

QString PickerListView::cellText(int viewRow, const QString &field) const
{
    const int col = model_->columnOf(field);
    if (col < 0)
        return {};
    const QVariant v = model_->data(model_->index(viewRow, col));
    const PickerColumn *c = columnFor(col);
    // Null is kept away from the pattern, so an empty value shows as blank instead of a formatted
    // zero; 3.5 with pattern "0.00" shows as "3.50".
    if (c && c->kind == PickerColumn::Kind::Number && !c->pattern.isEmpty() && !v.isNull())
        return formatFloat(c->pattern, v.toDouble());
    return v.toString();
}

// An invalid colour tells the delegate to keep the palette's. Muted is decided before the zero
// test, so a muted zero keeps the muted shade, while a zero quantity or price turns grey. The two
// font colours are read on each call, so a changed setting shows at the next repaint.
QColor PickerListView::cellColour(int viewRow, const QString &field) const
{
    const int col = model_->columnOf(field);
    const PickerColumn *c = col < 0 ? nullptr : columnFor(col);
    if (!c || c->colour == PickerColumn::Colour::None)
        return {};
    if (c->colour == PickerColumn::Colour::Muted)
        return QColor(0x6b, 0x77, 0x85);
    if (model_->data(model_->index(viewRow, col)).toString() == QLatin1String("0"))
        return QColor(128, 128, 128);
    return PickerColourOf(c->colour == PickerColumn::Colour::Qty ? QtyFontColor : PriceFontColor);
}

void PickerListView::paintEvent(QPaintEvent *e)
{
    QTableView::paintEvent(e);
    // A null text falls back to NoDataText, whereas one set to an empty string suppresses the
    // message.
    const QString text = emptyText_.isNull() ? NoDataText : emptyText_;
    if (model_->rowCount() > 0 || text.isEmpty())
        return;
    QPainter p(viewport());
    p.setPen(QColor(0x8a, 0x96, 0xa3));
    p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               text);
}
