/*
 * Edits the in-memory line table behind a grid, with the grid supplying the current row and the
 * cell editors. Each add, delete or pick first commits the open cell editor, then brings the table
 * back to browse state, and only then acts on rows. Adding and picking post a pending line,
 * whereas deleting cancels it.
 */
#include "line_grid_ops.h"

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <numeric>

#include "core/info_box.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/popup_host.h"

void AddGridLine(ui::DataGrid *grid, db::MemTable &lines, bool before)
{
    grid->commitEdits();
    if (!lines.isActive())
        return;
    if (lines.editState() != db::MemTable::EditState::Browse)
        lines.post();
    const int cur = grid->currentTableRow();
    // Without a current row there is nothing to insert before, so the line is appended instead.
    if (before && cur >= 0) {
        lines.setCurrentRow(cur);
        lines.insert();
    } else {
        lines.append();
    }
    lines.setFieldValue(QStringLiteral("qty"), 1.0);
    lines.setFieldValue(QStringLiteral("price"), 0.0);
    lines.post();
    const int row = lines.currentRow();
    QTableView *v = grid->view();
    // Table rows go through viewRow and fields through modelColumn to get the view's index;
    // columns that are hidden or have no model column are passed over.
    for (const ui::GridColumn &c : grid->columns()) {
        const int mc = grid->modelColumn(c.field);
        if (!c.visible || mc < 0)
            continue;
        const QModelIndex idx = v->model()->index(grid->viewRow(row), mc);
        v->setFocus();
        v->setCurrentIndex(idx);
        v->edit(idx);
        break;
    }
}

void DeleteGridLine(ui::DataGrid *grid, db::MemTable &lines, QWidget *asker)
{
    grid->commitEdits();
    if (lines.rowCount() == 0)
        return;
    const int row = grid->currentTableRow();
    if (row < 0 || !AskYesNo(QStringLiteral("是否确定删除数据？"), asker))
        return;
    if (lines.editState() != db::MemTable::EditState::Browse)
        lines.cancel();
    // The row number predates the cancel, so it is capped at the last row now present: row 4 in a
    // table left with 4 rows becomes 3.
    lines.setCurrentRow(qMin(row, lines.rowCount() - 1));
    lines.deleteCurrent();
}

void DeleteAllGridLines(ui::DataGrid *grid, db::MemTable &lines, QWidget *asker)
{
    grid->commitEdits();
    if (lines.rowCount() == 0 || !AskYesNo(QStringLiteral("是否确定删除数据？"), asker))
        return;
    if (lines.editState() != db::MemTable::EditState::Browse)
        lines.cancel();
    // Unlike the question, which accepts a null asker, this needs a real widget; it takes no input
    // until the rows are gone.
    asker->setEnabled(false);
    QVector<int> all(lines.rowCount());
    std::iota(all.begin(), all.end(), 0);
    lines.deleteRows(all);
    asker->setEnabled(true);
}

void OpenLineCellPicker(const LinePickers &p, QWidget *editor, int tableRow, const QString &field)
{
    const bool goods = field.compare(QLatin1String("tablecode"), Qt::CaseInsensitive) == 0;
    const bool unit = field.compare(QLatin1String("unit_name"), Qt::CaseInsensitive) == 0;
    if (!goods && !unit)
        return;
    // Geometry is relative to the parent, so it is copied only between siblings; otherwise the
    // anchor keeps its previous place.
    if (editor && editor->parentWidget() == p.cellAnchor->parentWidget())
        p.cellAnchor->setGeometry(editor->geometry());
    p.cellAnchor->show();
    // The cell editor goes first, so nothing it holds is written over the pick afterwards.
    p.grid->commitEdits();
    if (p.lines->editState() != db::MemTable::EditState::Browse)
        p.lines->post();
    p.lines->setCurrentRow(tableRow);
    if (goods) {
        ShowTwoQuery(p.two, 1, p.lines, p.grid->view(), QStringLiteral("tablecode"), p.twoHost, nullptr, nullptr,
                     nullptr, nullptr, nullptr, QStringLiteral("aa_goods"), QStringLiteral("goodsid"),
                     QStringLiteral("*"), QStringLiteral("goodsid"), QStringLiteral("goodsflag=1"));
        p.twoHost->showUnder(p.cellAnchor);
    } else {
        ShowOneQuery(p.one, 1, p.lines, p.grid->view(), QStringLiteral("unit_name"), p.oneHost, nullptr,
                     QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("*"),
                     QStringLiteral("unitid"), QString());
        p.oneHost->showUnder(p.cellAnchor);
    }
}

QAction *AddLineMenuItem(QMenu *menu, QWidget *owner, const char *name, const QString &text, const QKeySequence &key)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // This context looks at the widgets holding the action, so it must also be added to owner,
        // not just to the menu.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        owner->addAction(a);
    }
    return a;
}
