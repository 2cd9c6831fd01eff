/*
 * Makes and wires the bars, grids, trees and menus from which list and edit windows are assembled,
 * with fixed texts and styles. Widgets are handed back as return values or through reference
 * parameters and belong to their Qt parent. Creation and behaviour are separate for the pager and
 * the grid: BuildPagerBar and ListGrid make them, ConnectPagerButtons and ConnectGridMenu attach
 * the actions. EnablePagerButtons and ShowPagerTotals then bring the bar in line with a ListPager.
 */
#include "list_look.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/list_pager.h"
#include "core/search_box.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/dialog_parts.h"
#include "platform/ui/grid/data_grid.h"

QPushButton *ListBarButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Tab reaches the button, but a mouse click does not pull the focus out of the field being
    // typed in.
    b->setFocusPolicy(Qt::TabFocus);
    b->setMinimumWidth(64);
    return b;
}

QPushButton *PagerButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Paging by mouse leaves the focus where it was, and Tab skips these buttons.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { color: #1f5fae; background: transparent; border: none; padding: 3px 8px; min-height: 18px; }"
        "QPushButton:hover { color: #0d3f7d; text-decoration: underline; background: #e6eefa; border-radius: 3px; }"
        "QPushButton:disabled { color: #a9b4c2; }"));
    return b;
}

QPushButton *EditorButton(const QString &name, const QString &text, QWidget *parent, bool primary)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter in a field
    // could then press this one.
    b->setAutoDefault(false);
    b->setMinimumSize(120, 32);
    if (primary)
        b->setStyleSheet(PrimaryButtonStyle());
    return b;
}

QWidget *BuildPagerBar(QWidget *parent, QLabel *(&panels)[3], int panelWidth, ListButtonMaker button,
                       QPushButton *&first, QPushButton *&prior, QPushButton *&next, QPushButton *&last,
                       QPushButton *&all)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(2, 0, 2, 0);
    bl->setSpacing(6);
    // The loop variable is a reference to the pointer, so the new labels land in the caller's
    // array; a plain copy would leave that array unset.
    for (QLabel *&l : panels) {
        l = new QLabel(bar);
        l->setMinimumWidth(panelWidth);
        l->setStyleSheet(QStringLiteral("color:#27364a;"));
        bl->addWidget(l);
    }
    // The stretch takes the spare width, which keeps the panels at the left and pushes the buttons
    // to the right edge.
    bl->addStretch(1);
    first = button(QStringLiteral("SpBtFirst"), QStringLiteral("首页"), bar);
    prior = button(QStringLiteral("SpBtPrior"), QStringLiteral("上一页"), bar);
    next = button(QStringLiteral("SpBtNext"), QStringLiteral("下一页"), bar);
    last = button(QStringLiteral("SpBtLast"), QStringLiteral("尾页"), bar);
    all = button(QStringLiteral("SpBtAll"), QStringLiteral("全部"), bar);
    for (QPushButton *b : {first, prior, next, last, all}) {
        b->setEnabled(false);
        bl->addWidget(b);
    }
    return bar;
}

void EnablePagerButtons(const ListPager &pager, QPushButton *first, QPushButton *prior, QPushButton *next,
                        QPushButton *last, QPushButton *all)
{
    first->setEnabled(pager.first);
    prior->setEnabled(pager.prior);
    next->setEnabled(pager.next);
    last->setEnabled(pager.last);
    all->setEnabled(pager.all);
}

void ShowPagerTotals(QLabel *const (&panels)[3], int recordTotal, const ListPager &pager)
{
    // The panel order is fixed here by index: 0 records, 1 pages, 2 current page, from left to
    // right as BuildPagerBar laid them out.
    panels[0]->setText("总记录：" + QString::number(recordTotal));
    panels[1]->setText("总页数：" + QString::number(pager.pageCount));
    panels[2]->setText("当前页：" + QString::number(pager.pageNo));
}

QTreeWidget *ListSideTree(QWidget *parent, ui::BusyIndicator *&busy)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setToolTip(QStringLiteral("单击右键更多操作......"));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    busy = new ui::BusyIndicator(tree);
    busy->setIndicatorSize(28);
    busy->setColor(QColor(0x2f, 0x6c, 0xb8));
    // The indicator floats over the tree as a child outside any layout, so its size and position
    // have to be set by hand.
    busy->resize(busy->sizeHint());
    busy->move(12, 12);
    busy->hide();
    return tree;
}

QMenu *AddTreeMenu(QWidget *owner, const QString &name, QTreeWidget *tree, const std::function<void()> &refresh)
{
    auto *menu = new QMenu(owner);
    menu->setObjectName(name);
    QAction *m13 = menu->addAction(QStringLiteral("刷新"));
    m13->setObjectName(QStringLiteral("MenuItem13"));
    menu->addSeparator();
    QAction *m16 = menu->addAction(QStringLiteral("展开"));
    m16->setObjectName(QStringLiteral("MenuItem16"));
    QAction *m17 = menu->addAction(QStringLiteral("收拢"));
    m17->setObjectName(QStringLiteral("MenuItem17"));
    // The lambda keeps its own copy of refresh, which must not be empty, since calling an empty
    // std::function throws. With owner as context the connection ends when owner is destroyed.
    QObject::connect(m13, &QAction::triggered, owner, [refresh] { refresh(); });
    QObject::connect(m16, &QAction::triggered, tree, &QTreeWidget::expandAll);
    QObject::connect(m17, &QAction::triggered, tree, &QTreeWidget::collapseAll);
    // For a scroll area such as a tree the signal's point is in viewport coordinates, so the
    // viewport does the mapping to the screen.
    QObject::connect(tree, &QWidget::customContextMenuRequested, owner,
                     [menu, tree](const QPoint &p) { menu->popup(tree->viewport()->mapToGlobal(p)); });
    return menu;
}

ui::DataGrid *ListGrid(const QString &name, db::MemTable *table, QWidget *parent, bool ticks)
{
    auto *grid = new ui::DataGrid(parent);
    grid->setObjectName(name);
    grid->setToolTip(QStringLiteral("单击右键更多操作......"));
    grid->setTable(table);
    grid->setCheckSelection(ticks);
    grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Without this policy Qt does not emit customContextMenuRequested, and a menu attached by
    // ConnectGridMenu would not open.
    grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    return grid;
}

void ConnectGridMenu(ui::DataGrid *grid, QMenu *menu)
{
    // The menu is the context object, so deleting it also drops the connection. The point is
    // mapped through the viewport because mapping from the view itself would be off by the
    // header's height.
    QObject::connect(grid->view(), &QWidget::customContextMenuRequested, menu,
                     [grid, menu](const QPoint &p) { menu->popup(grid->view()->viewport()->mapToGlobal(p)); });
}

void ConnectPagerButtons(QObject *context, QPushButton *first, QPushButton *prior, QPushButton *next,
                         QPushButton *last, QPushButton *all, const std::function<void(int action)> &click)
{
    // Pairs each button with its page action, so one handler can tell the five apart by the number
    // it receives.
    const std::pair<QPushButton *, int> buttons[] = {{first, PageActionFirst}, {prior, PageActionPrior},
                                                     {next, PageActionNext},   {last, PageActionLast},
                                                     {all, PageActionAll}};
    // The init capture makes an ordinary variable of action, because C++17 does not let a lambda
    // capture a structured binding directly. Each connection also holds its own copy of click.
    for (const auto &[b, action] : buttons)
        QObject::connect(b, &QPushButton::clicked, context, [click, action = action] { click(action); });
}

QAction *AddRefreshAction(QMenu *menu, QWidget *owner, const QString &name)
{
    QAction *a = menu->addAction(QStringLiteral("刷新"));
    a->setObjectName(name);
    a->setShortcut(QKeySequence(Qt::Key_F5));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A closed menu cannot answer a shortcut for the window, so the action is added to owner as
    // well; the shortcut context then covers owner and its child widgets.
    owner->addAction(a);
    return a;
}

bool SearchFieldEnter(QObject *o, QEvent *e, QComboBox *field, QLineEdit *condition)
{
    // The event type is tested before the cast below, which is valid for key events only.
    if (o != field || e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(e)->key();
    // Key_Return is the main Enter key and Key_Enter the one on the number pad; both count.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    condition->setFocus();
    condition->selectAll();
    // True from an event filter stops the event here, so the field box does not handle the Enter
    // too.
    return true;
}

QTabWidget *DatePresetPage(QWidget *parent, const QString &caption, QTreeWidget *&tree, const QStringList &extra)
{
    auto *page = new QTabWidget(parent);
    page->setObjectName(QStringLiteral("PageControl1"));
    // Created without a parent; addTab below hands it to the tab widget, which then owns it.
    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *all = new QTreeWidgetItem(tree, {QStringLiteral("全部")});
    QStringList names{QStringLiteral("今日"), QStringLiteral("昨日"), QStringLiteral("本周"), QStringLiteral("上周"),
                      QStringLiteral("本月"), QStringLiteral("上月"), QStringLiteral("今年"), QStringLiteral("去年")};
    // Extra nodes come after the eight presets and, like them, become children of 全部.
    names += extra;
    for (const QString &n : names)
        new QTreeWidgetItem(all, {n});
    tree->expandAll();
    page->addTab(tree, caption);
    page->setMinimumWidth(130);
    return page;
}

void AddSearchFields(QWidget *bar, QHBoxLayout *row, const QStringList &fields, int fieldWidth, QComboBox *&field,
                     QLineEdit *&condition, QPushButton *&search)
{
    row->addWidget(new QLabel(QStringLiteral("字段名："), bar));
    field = new QComboBox(bar);
    field->setObjectName(QStringLiteral("ComboBox1"));
    field->addItems(fields);
    field->setMinimumWidth(fieldWidth);
    row->addWidget(field);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("条件："), bar));
    condition = new QLineEdit(bar);
    condition->setObjectName(QStringLiteral("Edit1"));
    condition->setMinimumWidth(220);
    condition->setMaximumWidth(360);
    condition->setClearButtonEnabled(true);
    LimitSearchBox(condition);
    // Stretch 1 lets the condition box grow with the bar, from 220 up to its maximum of 360
    // pixels.
    row->addWidget(condition, 1);
    search = ListBarButton(QStringLiteral("SpeedButton3"), QStringLiteral("查询"), bar);
    row->addWidget(search);
}
