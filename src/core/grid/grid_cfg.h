#pragma once
// Column layouts of the data grids. A grid (named, e.g. "工程目录主项") is laid out from its
// rows in xt_gridcfg of the grid file, unless the operator keeps an own copy in aa_stafflvcfg
// of the main file: then the whole copy wins.
//
// A window builds its grid like this (load on its worker, apply on the UI thread):
//     QVector<GridColumnCfg> cols = LoadGridColumns("工程目录主项");     // worker
//     QString fields = GridSelectList("companyid", cols);                  // the list's select list
//     ApplyGridColumns(grid, cols);                                        // UI thread
// and rebuilds it the same way when OpenGridCfg(name) returns true.
#include <QString>
#include <QVector>

#include "platform/ui/grid/grid_types.h"

namespace db { class MemTable; }
namespace ui { class DataGrid; }

// One configured column, read from a layout row.
struct GridColumnCfg
{
    QString field;           // s_truecolname
    QString byField;         // s_bycolname
    QString systemCaption;   // d_colcaption
    QString caption;         // m_colcaption
    int width = 100;         // m_colwidth
    int colNo = 0;           // m_colno
    bool shown = true;       // m_showflag
    int editorKind = 0;      // d_colproperties
    bool readOnly = false;   // d_readonly
    int decimals = 0;        // d_decimalplaces
    QString displayFormat;   // d_coldisplayformat resolved by CfgDisplayFormatOf
    bool footer = false;     // d_footer
    int footerKind = 4;      // d_totalfooterkind
    int footerPosition = 0;  // d_totalfooterposition
    bool groupFooter = false;
    int groupKind = 4;
    int groupPosition = 0;
    QString groupFormat;     // d_groupfooterformat (a band caption in the stock summary)
    int popupPanel = 0;      // d_popupcontrolflag
};

// The shared layout table of the data module (Clt_DM1->FDM_GridCfg).
void LoadDefaultGridCfg(const QString &gridName, bool visibleOnly);
QString LoadGridCfg(const QString &gridName, bool visibleOnly); // "自定义配置" or "默认配置"

// The same into a table of the caller's, so two windows never share one table.
void LoadDefaultGridCfgInto(db::MemTable &target, const QString &gridName, bool visibleOnly);
QString LoadGridCfgInto(db::MemTable &target, const QString &gridName, bool visibleOnly);

// Writes `rows` as the operator's copy of a grid (delete all, insert all, one transaction).
// "" on success, "保存失败！" otherwise (the old copy is then untouched).
QString SaveGridCfg(const db::MemTable &rows, const QString &gridName);
// Deletes the operator's copy; the message of DeleteRecord on failure.
QString RestoreDefaultGridCfg(const QString &gridName);

// Layout rows as columns (every row of the table, in its order).
QVector<GridColumnCfg> ReadGridColumns(const db::MemTable &cfg);
// The shown columns of a grid for the current operator (own copy or defaults).
QVector<GridColumnCfg> LoadGridColumns(const QString &gridName);

// keyField + ",field" (+ ",byField") per column. With `knownFields` given, columns whose
// field is not among them are left out, so a layout naming a dropped field cannot break the
// list's query.
QString GridSelectList(const QString &keyField, const QVector<GridColumnCfg> &cols,
                       const QStringList &knownFields = QStringList());

ui::GridColumn ToGridColumn(const GridColumnCfg &c);
void ApplyGridColumns(ui::DataGrid *grid, const QVector<GridColumnCfg> &cols);

// The command 表格列配置: checks the right, shows the dialog; true when the layout changed
// (the caller then rebuilds its grid).
bool OpenGridCfg(const QString &gridName);
