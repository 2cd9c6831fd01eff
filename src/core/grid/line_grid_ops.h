#pragma once
// The line operations of the editable product-line grids (stock-in bill lines, mix-ratio
// template lines): adding, inserting and deleting lines, and the product and unit pickers of
// their 产品编号 and 单位 cells.
#include <QKeySequence>
#include <QString>

class QAction;
class QMenu;

class QWidget;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;
namespace db { class MemTable; }
namespace ui { class DataGrid; class PopupHost; }

// Posts the line being typed, appends a line (or inserts one before the current line) with
// quantity 1 and price 0, and opens the editor of the first shown column.
// An item of a lines grid's menu named as the form's component; a shortcut works anywhere
// inside `owner` (the menu need not be open).
QAction *AddLineMenuItem(QMenu *menu, QWidget *owner, const char *name, const QString &text, const QKeySequence &key);

void AddGridLine(ui::DataGrid *grid, db::MemTable &lines, bool before);
// Asks "是否确定删除数据？" and deletes the current line; nothing without lines.
void DeleteGridLine(ui::DataGrid *grid, db::MemTable &lines, QWidget *asker);
// The same question, then every line is deleted.
void DeleteAllGridLines(ui::DataGrid *grid, db::MemTable &lines, QWidget *asker);

// The pickers of a line's cells, dropped under `cellAnchor` (placed over the cell editor):
// 产品编号 picks a material (goodsflag 1) into the line, 单位 a unit. Other fields: nothing.
struct LinePickers
{
    ui::DataGrid *grid = nullptr;
    db::MemTable *lines = nullptr;
    QWidget *cellAnchor = nullptr;
    ui::PopupHost *oneHost = nullptr, *twoHost = nullptr;
    TFrm_AA_OneQuery *one = nullptr;
    TFrm_AA_TwoQuery *two = nullptr;
};
void OpenLineCellPicker(const LinePickers &p, QWidget *editor, int tableRow, const QString &field);
