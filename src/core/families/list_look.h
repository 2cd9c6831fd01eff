#pragma once
// Buttons of the family windows, so every list and editor looks alike: the command buttons of
// a list's top bar, the flat blue pager buttons of its status bar, and the save buttons of an
// edit dialog.
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QComboBox;
class QEvent;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QObject;
class QTabWidget;
class QTreeWidget;
class QPushButton;
class QWidget;
struct ListPager;
namespace db { class MemTable; }
namespace ui { class BusyIndicator; class DataGrid; }

QPushButton *ListBarButton(const QString &name, const QString &text, QWidget *parent);
QPushButton *PagerButton(const QString &name, const QString &text, QWidget *parent);
// primary: the accent colour of the dialog's main action.
QPushButton *EditorButton(const QString &name, const QString &text, QWidget *parent, bool primary);

using ListButtonMaker = QPushButton *(*)(const QString &name, const QString &text, QWidget *parent);

// The status bar of a paged list ("StatusBar1"): three status panels at least `panelWidth`
// wide on the left, then 首页 上一页 下一页 尾页 全部 made by `button`, disabled until the first
// load. Returns the bar, not yet in a layout.
QWidget *BuildPagerBar(QWidget *parent, QLabel *(&panels)[3], int panelWidth, ListButtonMaker button,
                       QPushButton *&first, QPushButton *&prior, QPushButton *&next, QPushButton *&last,
                       QPushButton *&all);

// A list's grid `name` over `table`: the right-click hint, check-box ticks (`ticks`), whole
// rows selected, its own context menu (see ConnectGridMenu).
ui::DataGrid *ListGrid(const QString &name, db::MemTable *table, QWidget *parent, bool ticks = true);
// A right click in the grid opens `menu` there.
void ConnectGridMenu(ui::DataGrid *grid, QMenu *menu);
// 首页 上一页 下一页 尾页 全部 run `click` with their ListPageAction.
void ConnectPagerButtons(QObject *context, QPushButton *first, QPushButton *prior, QPushButton *next,
                         QPushButton *last, QPushButton *all, const std::function<void(int action)> &click);

// The category tree of a list's side page ("TreeView1": no header, not editable, its own
// context menu) with its busy indicator ("AID_Tree", hidden) in the top left corner.
QTreeWidget *ListSideTree(QWidget *parent, ui::BusyIndicator *&busy);
// The tree's menu (object `name`, parent `owner`): 刷新 (runs `refresh`), 展开, 收拢; a right
// click in the tree opens it.
QMenu *AddTreeMenu(QWidget *owner, const QString &name, QTreeWidget *tree, const std::function<void()> &refresh);

// The pager state shown in the bar: 首页 … 全部 enabled as `pager` allows, and 总记录：,
// 总页数：, 当前页： in the three status panels.
void EnablePagerButtons(const ListPager &pager, QPushButton *first, QPushButton *prior, QPushButton *next,
                        QPushButton *last, QPushButton *all);
void ShowPagerTotals(QLabel *const (&panels)[3], int recordTotal, const ListPager &pager);

// The list menu's 刷新 (object `name`): F5 runs it anywhere inside `owner`, menu open or not.
QAction *AddRefreshAction(QMenu *menu, QWidget *owner, const QString &name);

// For a list's event filter: Enter in the search bar's field box moves on to the condition box
// with its text selected. True when the event was taken.
bool SearchFieldEnter(QObject *o, QEvent *e, QComboBox *field, QLineEdit *condition);

// The date page of a query list ("PageControl1" in `parent`, one tab `caption`): the tree
// ("TreeView1") of 全部 with the date presets below it and then `extra` nodes, expanded.
QTabWidget *DatePresetPage(QWidget *parent, const QString &caption, QTreeWidget *&tree,
                           const QStringList &extra = {});

// The start of a list's search bar `bar` (laid out by `row`): 字段名： with the field box of
// `fields` at least `fieldWidth` wide, 条件： with the condition box, and 查询.
void AddSearchFields(QWidget *bar, QHBoxLayout *row, const QStringList &fields, int fieldWidth, QComboBox *&field,
                     QLineEdit *&condition, QPushButton *&search);
