#pragma once
// DataGrid: the one grid every list, query, report and entry window shows its rows in.
// A QTableView over a MemTable (through MemTableModel and a sorting proxy) with row numbers,
// columns laid out from a configuration, number patterns, coloured cells, a footer of
// summaries, optional banded header, check-box selection, editors by column kind, header-click
// sorting in pinyin order and an empty-grid text.
//
// How a window uses it (core/grid: grid_cfg.h, grid_helpers.h, grid_export.h):
//
//     grid_ = new ui::DataGrid(this);
//     ApplyGridStyles(grid_);                        // palette, "序号", empty-grid text
//     grid_->setTable(&list_);                       // the db::MemTable the window loads
//     grid_->addCellStyler(DrawNumberCell);          // optional: coloured number cells
//     // load worker:   cols_ = LoadGridColumns("工程目录主项");
//     //                fields = GridSelectList("companyid", cols_);  -> LoadDataSet(list_, ...)
//     // UI thread:     ApplyGridColumns(grid_, cols_);   (captions, widths, formats, footers)
//     connect(grid_, &ui::DataGrid::rowActivated, this, &Window::openRecord);
//     // 导出: ExportGridView(this, grid_);  表格列配置: if (OpenGridCfg(name)) rebuild
//
// Columns name fields: a column whose field the table lacks is skipped; once a layout is set,
// table fields without a column stay hidden (before, every field shows), and the layout is applied again after every reload of the table.
// Pop-up editor columns call the handler of setPopupHandler to open a picker.
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>

#include "platform/ui/grid/grid_export_sheet.h"
#include "platform/ui/grid/grid_types.h"

class QTableView;
class QTreeView;
class QHeaderView;
class QAbstractItemView;
class QModelIndex;
class QStyledItemDelegate;

namespace db { class MemTable; }

namespace ui {

class MemTableModel;
class GridProxyModel;
class GridFooter;
class BandedHeader;
class RowNumberHeader;
class GroupingModel;

class DataGrid : public QWidget
{
    Q_OBJECT
public:
    // Adjusts how a cell is drawn. tableRow is the row of the MemTable.
    using CellStyler = std::function<void(const DataGrid &grid, int tableRow, const QString &field,
                                          const QVariant &value, CellStyle &style)>;
    // Opens a picker for a pop-up editor cell; `editor` is the line edit being edited.
    using PopupHandler = std::function<void(QWidget *editor, int tableRow, const QString &field, int panel)>;

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // Data
    // A table freed before the grid (a window's member, freed before its child widgets) leaves
    // the grid empty: windows need not let it go in their destructors.
    void setTable(db::MemTable *table);
    db::MemTable *table() const;
    MemTableModel *model() const { return model_; }
    QTableView *view() const { return view_; }

    // Layout
    void setColumns(const QVector<GridColumn> &columns);
    QVector<GridColumn> columns() const { return columns_; }
    bool hasColumn(const QString &field) const;     // exact, case-sensitive field name
    void addHiddenColumn(const QString &field);      // once per field
    void setShowUnlistedFields(bool on);             // table fields without a column: shown
    void setBands(const QVector<GridBand> &bands);   // empty = a plain header
    QVector<GridBand> bands() const { return bands_; }

    // Look
    void setGridPalette(const GridPalette &p);
    const GridPalette &gridPalette() const { return palette_; }
    void setEmptyText(const QString &text);
    QString emptyText() const { return emptyText_; }
    void setIndicatorCaption(const QString &caption); // header of the row numbers
    QString indicatorCaption() const { return indicatorCaption_; }
    void addCellStyler(CellStyler styler);
    void clearCellStylers();
    CellStyle cellStyle(int viewRow, int column) const; // what the stylers make of a cell

    // Editing: columns are editable unless read-only; an editor per column kind.
    void setEditable(bool on);
    bool isEditable() const;
    void commitEdits(); // an open cell editor writes its value and closes
    void setPopupHandler(PopupHandler h) { popupHandler_ = std::move(h); }
    const PopupHandler &popupHandler() const { return popupHandler_; }

    // Check-box selection: a tick box beside each row number.
    void setCheckSelection(bool on);
    bool checkSelection() const { return checkSelection_; }
    void setRowChecked(int viewRow, bool on);
    bool isRowChecked(int viewRow) const;
    void setAllChecked(bool on);
    QVector<int> checkedTableRows() const; // in view order

    // Rows as shown (sorted), and the current one
    int rowCount() const;
    int tableRow(int viewRow) const;
    int viewRow(int tableRow) const;
    int currentTableRow() const;         // -1 when none
    QVector<int> selectedTableRows() const;
    QVariant value(int viewRow, const QString &field) const;
    QString displayText(int viewRow, const QString &field) const;
    void focusFirstRow();                // focus, top, first row selected

    // Sorting (header click; texts in pinyin order)
    void setSortingEnabled(bool on);
    void sortBy(const QString &field, Qt::SortOrder order);
    void clearSort();
    QString sortField() const;

    // Footer summaries
    void setFooterVisible(bool on);      // shown automatically when a column has a summary
    bool footerVisible() const;
    QString footerText(const QString &field) const; // the summary as shown
    QVariant footerValue(const QString &field) const;
    // Which rows the footer's and the groups' summaries (and an export's footer) count: rows it
    // answers false for are shown but left out of the totals. Empty: every row counts.
    using RowPredicate = std::function<bool(const db::MemTable &table, int tableRow)>;
    void setFooterRowFilter(RowPredicate counts);
    // The rows of `tableRows` the footer counts, in their order.
    QVector<int> footerCountedRows(const QVector<int> &tableRows) const;

    // Grouping by the values of one column: the rows are shown as a tree (a caption row per
    // group, its rows, and a summary row when a column has a group summary, GridColumn::
    // groupKind). Groups follow the values' order; rows keep the grid's order inside a group.
    // A collapsed group stays collapsed across reloads until expandAll.
    void setGroupField(const QString &field); // "" = no grouping
    QString groupField() const { return groupField_; }
    bool isGrouped() const;
    int groupCount() const;
    QVariant groupValue(int group) const;
    QString groupCaption(int group) const;    // "caption：value"
    QVector<int> groupTableRows(int group) const;
    QVariant groupSummaryValue(int group, const QString &field) const;
    QString groupSummaryText(int group, const QString &field) const; // as the summary row shows it
    void expandAll();
    void collapseAll();
    bool isGroupExpanded(int group) const;
    void setGroupExpanded(int group, bool on);
    QTreeView *treeView() const { return tree_; }
    QAbstractItemView *activeView() const; // the tree when grouped, else the table

    // Visible columns in their order, rows as shown (in check-box mode only the ticked ones,
    // or all when none is ticked), numbers as numbers; the footer sums the rows written.
    // Grouped: each group's caption row, its rows and its summary row. The rows are formatted
    // as a writer takes them (grid_export_sheet.h).
    GridExportSheet exportSheet(const QString &title = QString()) const;

    // Column index of the model for a field, -1 when absent.
    int modelColumn(const QString &field) const;
    const GridColumn *columnFor(const QString &field) const;

signals:
    void currentRowChanged(int tableRow);
    void rowActivated(int tableRow);     // double click or Enter
    void checkedChanged();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void dropGoneTicks();
    bool currentBeforeLayout_ = false; // the view had a current row when a layout change began
    friend class GridProxyModel;
    friend class GridFooter;
    friend class BandedHeader;
    friend class RowNumberHeader;
    friend class GridTableView;
    friend class GridTreeView;
    friend class GroupingModel;
    friend class GridExportSheet;
    void applyLayout();
    void applyHeaderLayout(QHeaderView *hdr, bool *anyFooter);
    void ensureTree();
    void regroup();
    void restoreExpansion();
    QHeaderView *activeHeader() const;
    void applyLook();
    void updateFooter();
    void installDelegates();
    QString formatValue(const GridColumn *cfg, const QVariant &v) const;

    QTableView *view_ = nullptr;
    MemTableModel *model_ = nullptr;
    GridProxyModel *proxy_ = nullptr;
    GridFooter *footer_ = nullptr;
    BandedHeader *header_ = nullptr;
    RowNumberHeader *rowHeader_ = nullptr;
    QVector<GridColumn> columns_;
    QVector<GridBand> bands_;
    GridPalette palette_;
    QString emptyText_;
    QString indicatorCaption_;
    QVector<CellStyler> stylers_;
    PopupHandler popupHandler_;
    RowPredicate footerCounts_;
    bool showUnlisted_ = false;
    bool layoutSet_ = false;
    bool checkSelection_ = false;
    bool footerForced_ = false;
    bool footerOn_ = false;
    bool editable_ = false;
    // By editor kind, made when first needed and kept as long as the grid: the view holds a
    // column's delegate by column number, and one freed while still held is handed back as
    // null to paint that column once the columns have moved (a reload of another structure).
    QHash<int, QStyledItemDelegate *> delegates_;
    QTreeView *tree_ = nullptr;
    BandedHeader *treeHeader_ = nullptr;
    GroupingModel *groupModel_ = nullptr;
    QString groupField_;
    QSet<QString> collapsed_; // keys of the groups the operator collapsed
    bool restoring_ = false;
};

} // namespace ui
