/*
 * Loads, stores and translates the column layouts of grids. An operator's own layout sits in
 * aa_stafflvcfg under his staffid; when none is found, the shipped one is read from xt_gridcfg
 * through another connection definition. LoadGridCfgInto fills a table, ReadGridColumns turns its
 * rows into GridColumnCfg, and from those GridSelectList builds the query's columns and
 * ApplyGridColumns sets up the grid. SaveGridCfg replaces the own layout as a whole and
 * RestoreDefaultGridCfg deletes it, which brings the shipped one back at the next load.
 */
#include "grid_cfg.h"

#include "core/data_module.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/load_dataset.h"
#include "core/record_writers.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"

namespace {

QString gridCondition(const QString &gridName)
{
    // Grid names come from the program, but a quote in one must not break the statement.
    return "gridname='" + SqlQuote(gridName) + "'";
}

QString ownCondition(const QString &gridName)
{
    return "staffid=" + QString::number(CurStaffId) + " and " + gridCondition(gridName);
}

} // namespace

void LoadDefaultGridCfgInto(db::MemTable &target, const QString &gridName, bool visibleOnly)
{
    target.close();
    try {
        db::Connection conn(GridCfgConnDefName);
        // Without visibleOnly, hidden rows come first, since a flag of 0 sorts before 1, and each
        // group is ordered by m_colno.
        const QString sql = visibleOnly
            ? "select * from xt_gridcfg where " + gridCondition(gridName) + " and m_showflag=1 order by m_colno asc"
            : "select * from xt_gridcfg where " + gridCondition(gridName) + " order by m_showflag asc,m_colno asc";
        target.load(conn.query(sql));
    } catch (...) {
        // Silent by design: the grid then has no default columns.
        target.close();
    }
}

QString LoadGridCfgInto(db::MemTable &target, const QString &gridName, bool visibleOnly)
{
    QString condition = ownCondition(gridName);
    if (visibleOnly)
        condition += " and m_showflag=1";
    const QString order = visibleOnly ? "m_colno asc" : "m_showflag asc,m_colno asc";
    LoadDataSet(target, 0, "aa_stafflvcfg", "*", order, 1, condition);
    // No rows and a failed load are treated alike. With visibleOnly, an own layout whose columns
    // are all hidden also finds no rows and gives the shipped one.
    if (!target.isActive() || target.rowCount() == 0) {
        LoadDefaultGridCfgInto(target, gridName, visibleOnly);
        return QStringLiteral("默认配置");
    }
    return QStringLiteral("自定义配置");
}

void LoadDefaultGridCfg(const QString &gridName, bool visibleOnly)
{
    if (Clt_DM1)
        LoadDefaultGridCfgInto(Clt_DM1->FDM_GridCfg, gridName, visibleOnly);
}

QString LoadGridCfg(const QString &gridName, bool visibleOnly)
{
    // Nothing is loaded in this case, so the returned text does not prove that a layout is
    // present.
    if (!Clt_DM1)
        return QStringLiteral("默认配置");
    return LoadGridCfgInto(Clt_DM1->FDM_GridCfg, gridName, visibleOnly);
}

// Deletes the stored layout and inserts every given row inside one transaction, so a failure at
// any row keeps the old layout. An empty table only deletes, which amounts to returning to the
// shipped layout. Exceptions do not leave the function; they become the failure text.
QString SaveGridCfg(const db::MemTable &rows, const QString &gridName)
{
    try {
        const QVector<db::Field> fields = rows.fields();
        // Every field but the first (the key of the table it came from) and the four the
        // save sets itself.
        QVector<int> cols;
        QStringList names{QStringLiteral("staffid"), QStringLiteral("gridname")};
        // Both layout tables can be the source, so field 0 is skipped by position and either key
        // also by name. The remaining fields must exist in aa_stafflvcfg. cols and names grow
        // together, and each row's values start with the same two entries as names, which keeps
        // the lists aligned.
        for (int i = 1; i < fields.size(); ++i) {
            const QString n = fields[i].name.toLower();
            if (n == "gridcfgid" || n == "stafflvcfgid" || n == "staffid" || n == "gridname")
                continue;
            cols << i;
            names << fields[i].name;
        }
        // Declared before the transaction, so it is destroyed after it and the rollback still has
        // its connection.
        db::Connection conn(DbConnDefName);
        db::Transaction tx(conn);
        conn.exec("delete from aa_stafflvcfg where " + ownCondition(gridName));
        const QString head = "insert into aa_stafflvcfg (" + names.join(',') + ")values(";
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList values{QString::number(CurStaffId), "'" + SqlQuote(gridName) + "'"};
            for (int c : cols) {
                const QVariant v = rows.value(r, c);
                // The declared field type decides, not the value: a null text or date is written
                // as '', a null flag as 0.
                switch (fields[c].type) {
                case QMetaType::QString:
                case QMetaType::QDate:
                case QMetaType::QDateTime:
                case QMetaType::UnknownType:
                    values << "'" + SqlQuote(v.toString()) + "'";
                    break;
                case QMetaType::Bool:
                    values << (v.toBool() ? "1" : "0");
                    break;
                case QMetaType::Double:
                    // 15 significant digits write 0.1 as 0.1, where 17 would write
                    // 0.10000000000000001. QString::number always uses a point, so a decimal comma
                    // cannot split the value list.
                    values << (v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15));
                    break;
                default:
                    // An emptied number cell leaves an empty value: the insert fails and the
                    // whole save is rolled back, so the operator can correct it.
                    values << (v.isNull() ? QString() : QString::number(v.toLongLong()));
                    break;
                }
            }
            conn.exec(head + values.join(',') + ")");
        }
        tx.commit();
        return {};
    } catch (...) {
        return QStringLiteral("保存失败！");
    }
}

QString RestoreDefaultGridCfg(const QString &gridName)
{
    return DeleteRecord("aa_stafflvcfg", " " + ownCondition(gridName));
}

QVector<GridColumnCfg> ReadGridColumns(const db::MemTable &cfg)
{
    QVector<GridColumnCfg> out;
    const int n = cfg.rowCount();
    auto text = [&](int r, const char *f) { return cfg.value(r, QLatin1String(f)).toString(); };
    auto num = [&](int r, const char *f, int def) {
        const QVariant v = cfg.value(r, QLatin1String(f));
        return v.isNull() ? def : v.toInt();
    };
    for (int r = 0; r < n; ++r) {
        GridColumnCfg c;
        c.field = text(r, "s_truecolname").trimmed();
        c.byField = text(r, "s_bycolname").trimmed();
        c.systemCaption = text(r, "d_colcaption");
        c.caption = text(r, "m_colcaption");
        c.width = num(r, "m_colwidth", 100);
        c.colNo = num(r, "m_colno", 0);
        // Null counts as shown, but of the stored numbers only 1 does: 0, 2 and -1 all hide the
        // column.
        c.shown = num(r, "m_showflag", 1) == 1;
        c.editorKind = num(r, "d_colproperties", 0);
        c.readOnly = num(r, "d_readonly", 0) != 0;
        c.decimals = num(r, "d_decimalplaces", 0);
        c.displayFormat = CfgDisplayFormatOf(text(r, "d_coldisplayformat"));
        c.footer = num(r, "d_footer", 0) != 0;
        c.footerKind = num(r, "d_totalfooterkind", 4);
        c.footerPosition = num(r, "d_totalfooterposition", 0);
        c.groupFooter = num(r, "d_groupfooter", 0) != 0;
        c.groupKind = num(r, "d_groupfooterkind", 4);
        c.groupPosition = num(r, "d_groupfooterposition", 0);
        c.groupFormat = text(r, "d_groupfooterformat");
        c.popupPanel = num(r, "d_popupcontrolflag", 0);
        // Rows without a field name are dropped, so an index in the result need not match the row
        // of cfg.
        if (!c.field.isEmpty())
            out << c;
    }
    return out;
}

QVector<GridColumnCfg> LoadGridColumns(const QString &gridName)
{
    db::MemTable t(QStringLiteral("GridCfg"));
    LoadGridCfgInto(t, gridName, true);
    return ReadGridColumns(t);
}

// An empty knownFields switches the filter off. Key saleid with a column code whose byField is
// by_name gives saleid,code,by_name. An unknown field takes its byField out with it, and a layout
// column equal to the key is listed twice.
QString GridSelectList(const QString &keyField, const QVector<GridColumnCfg> &cols, const QStringList &knownFields)
{
    auto known = [&](const QString &f) {
        if (knownFields.isEmpty())
            return true;
        for (const QString &k : knownFields)
            if (k.compare(f, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString list = keyField;
    for (const GridColumnCfg &c : cols) {
        if (!known(c.field))
            continue;
        list += "," + c.field;
        if (!c.byField.isEmpty() && known(c.byField))
            list += "," + c.byField;
    }
    return list;
}

ui::GridColumn ToGridColumn(const GridColumnCfg &c)
{
    ui::GridColumn g;
    g.field = c.field;
    g.caption = c.caption;
    g.width = c.width;
    g.visible = c.shown;
    g.editor = EditorKindOf(c.editorKind);
    g.readOnly = c.readOnly;
    // Number columns: a currency editor takes the layout's decimals, a calculator those of its
    // display format.
    if (c.editorKind == 4)
        g.decimals = c.decimals;
    if (c.editorKind == 4 || c.editorKind == 7)
        g.displayFormat = c.displayFormat;
    g.popupPanel = c.popupPanel;
    if (c.footer && FooterSummaryPosition(c.footerPosition) == SummaryPosition::Footer) {
        g.footerKind = FooterSummaryKind(c.footerKind);
        g.footerFormat = c.displayFormat;
    }
    if (c.groupFooter) {
        g.groupKind = FooterSummaryKind(c.groupKind);
        g.groupFormat = c.displayFormat;
    }
    return g;
}

void ApplyGridColumns(ui::DataGrid *grid, const QVector<GridColumnCfg> &cols)
{
    QVector<ui::GridColumn> out;
    out.reserve(cols.size());
    for (const GridColumnCfg &c : cols)
        out << ToGridColumn(c);
    // Fields the window added for its own use stay in the layout, hidden.
    for (const ui::GridColumn &old : grid->columns())
        if (!old.visible) {
            // Field names are compared with case here, unlike in GridSelectList. When the layout
            // names the field, its column replaces the hidden one.
            bool present = false;
            for (const ui::GridColumn &n : out)
                present = present || n.field == old.field;
            if (!present)
                out << old;
        }
    grid->setColumns(out);
}
