#pragma once
// Parts of DataGrid that live behind its interface: the sorting proxy, the two headers and
// the footer. Not for use outside the grid.
#include <QCollator>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <functional>

#include "platform/ui/grid/grid_types.h"

namespace db { class MemTable; }

namespace ui {

class DataGrid;

// Value types the grid shows and edits as numbers.
bool isNumberType(int typeId);
inline bool isWholeNumberType(int typeId)
{
    return isNumberType(typeId) && typeId != QMetaType::Double && typeId != QMetaType::Float;
}

// A summary of a field over table rows (null cells skipped); invalid when the table lacks
// the field. A sum is the exact total of the figures (DecimalSum), rounded half away from zero
// once, to the decimals `format` shows it with, so the text and a number written for it agree.
QVariant gridSummary(const db::MemTable *t, const QString &field, SummaryKind kind, const QVector<int> &tableRows,
                     const QString &format);
// A summary as shown: through its pattern, a pattern without digits ("小计") as it stands.
QString gridSummaryText(SummaryKind kind, const QString &format, const QVariant &v);

class GridProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit GridProxyModel(DataGrid *grid);
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QSet<QPersistentModelIndex> checked; // source indexes (column 0) of ticked rows

protected:
    bool lessThan(const QModelIndex &a, const QModelIndex &b) const override;

private:
    DataGrid *g_;
    QCollator collator_;
};

class GridTableView : public QTableView
{
    Q_OBJECT
public:
    explicit GridTableView(DataGrid *grid);

protected:
    void paintEvent(QPaintEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    DataGrid *g_;
};

class RowNumberHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit RowNumberHeader(DataGrid *grid);
    QSize sizeHint() const override;
    static QRect checkRect(const QRect &section);

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    DataGrid *g_;
};

class BandedHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit BandedHeader(DataGrid *grid);
    int bandHeight() const;
    int bandUnit() const;
    int captionTop(int logicalIndex) const; // 0 for a column in no band
    // Columns of the grouped view are the table's shifted by the row-number column.
    int offset() const;
    QString fieldOf(int logicalIndex) const;
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    bool inBand(int logicalIndex) const;
    DataGrid *g_;
};

class GridFooter : public QWidget
{
    Q_OBJECT
public:
    explicit GridFooter(DataGrid *grid);
    QSize sizeHint() const override;
    void invalidate();
    QVariant value(const QString &field);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void compute();
    QFont totalFont() const; // the totals are painted, and measured, in it
    // Calls f with each column whose total the footer shows and the header section it lies under.
    void forEachShownTotal(QHeaderView *hdr, const std::function<void(const GridColumn &, int)> &f) const;
    DataGrid *g_;
    bool dirty_ = true;
    QHash<QString, QVariant> values_; // by lower-case field name
};

} // namespace ui
