#pragma once
// Grouped rows of a DataGrid: a two-level model over the grid's sorting proxy. Each group is a
// top-level caption row; its children are the rows of that value (in the proxy's order) and,
// when a column has a group summary, one summary row. Column 0 holds the row numbers, the
// tree and the group captions (a spanned row shows logical column 0); column c + 1 is column
// c of the proxy. Not for use outside the grid.
#include <QAbstractItemModel>
#include <QCollator>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <vector>

namespace ui {

class DataGrid;

class GroupingModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    struct Group
    {
        QVariant value;        // the column's value in the group's rows
        QString key;           // the value as text: what expansion is remembered by
        QVector<int> rows;     // proxy rows
        int firstNumber = 0;   // row number of the group's first row, from 0
        QHash<QString, QVariant> sums; // group summaries by lower-case field
    };

    explicit GroupingModel(DataGrid *grid);

    void setGroupColumn(int proxyColumn); // -1: none
    int groupColumn() const { return column_; }
    void rebuild();
    const QVector<Group> &groups() const { return groups_; }
    bool hasSummaryRow() const;

    int indicatorColumn() const; // logical index of the row-number column: 0
    // Proxy row of a leaf, -1 for group captions, summary rows and invalid indexes.
    int proxyRow(const QModelIndex &index) const;
    int groupOf(const QModelIndex &index) const; // -1 for invalid indexes
    bool isSummaryRow(const QModelIndex &index) const;
    QModelIndex leafIndex(int proxyRow, int column) const; // column of this model

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    DataGrid *g_;
    int column_ = -1;
    QVector<Group> groups_;
    // By proxy row: its group and its place in the group's rows (-1 when in none).
    std::vector<int> groupOfRow_, placeOfRow_;
    QCollator collator_;
};

// Cells of the grouped view: the model's colours and the grid's lines, rows as high as the
// table's.
class GroupCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GroupCellDelegate(DataGrid *grid);
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &index) const override;

private:
    DataGrid *g_;
};

class GridTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit GridTreeView(DataGrid *grid);

protected:
    void paintEvent(QPaintEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    DataGrid *g_;
};

} // namespace ui
