#pragma once
// Shared grid helpers: the program's grid look, number display formats from the settings,
// the meaning of the codes stored in layout rows, coloured number cells and voided bills.
#include <QString>
#include <QVariant>

#include "platform/ui/grid/grid_types.h"

class QDoubleSpinBox;
namespace ui { class DataGrid; class BusyIndicator; }

// Look: palette of the data module's grid styles, "序号" over the row numbers, the empty-grid
// text. Called by every window constructor for each of its grids.
void ApplyGridStyles(ui::DataGrid *grid);
void ApplyBandedGridStyles(ui::DataGrid *grid);
ui::GridPalette ProgramGridPalette();

// Sorting, focus and columns around list loads.
int ClearGridSort(ui::DataGrid *grid);           // returns the number of columns
void FocusFirstRow(ui::DataGrid *grid);          // only when the grid has rows
// After a load: a grid left empty by a failure (`failure` not "") reads "提示：数据加载失败！"
// instead of the no-data text, until a load succeeds.
void ShowLoadOutcome(ui::DataGrid *grid, const QString &failure);
// The banded view is the same grid; these names stay for the banded report.
inline void ClearBandedGridSort(ui::DataGrid *grid) { ClearGridSort(grid); }
inline void FocusFirstBandedRow(ui::DataGrid *grid) { FocusFirstRow(grid); }
bool ViewHasColumn(const ui::DataGrid *grid, const QString &field); // exact name
void AddHiddenColumn(ui::DataGrid *grid, const QString &field);
void ShowActivityIndicator(ui::BusyIndicator *indicator, bool on);

// A cell's value as the colourings compare it: empty for NULL, a number in up to 15 digits.
QString GridCellText(const QVariant &value);

// Cell stylers (DataGrid::addCellStyler).
void DrawNumberCell(const ui::DataGrid &grid, int tableRow, const QString &field, const QVariant &value,
                    ui::CellStyle &style);
void DrawVoidedRow(const ui::DataGrid &grid, int tableRow, const QString &field, const QVariant &value,
                   ui::CellStyle &style);
bool IsNumberField(const QString &field); // one of the 41 number fields of the lists
// A voided bill stays listed but counts for nothing: the grid's totals leave it out.
void LeaveVoidedBillsOutOfTotals(ui::DataGrid *grid);

// Number formats (kind 0 quantity, 1 price, 2 amount, 9 percentage).
QString NumberDisplayFormat(int kind);
int NumberDecimalPlaces(int kind);
void ApplyNumberFormat(int kind, QDoubleSpinBox *box);
QString FormatNumberPart(int part, int kind, double value); // -1 whole, 0 integer, else fraction

// Layout-row codes.
QString CfgDisplayFormatOf(const QString &placeholder);
QString CfgDisplayFormat(); // of the current row of Clt_DM1->FDM_GridCfg
ui::EditorKind EditorKindOf(int code);             // editor kind 0..10, else the default editor
ui::SummaryKind FooterSummaryKind(int code);     // outside 0..5: none
enum class SummaryPosition { Footer = 0, Group = 1 };
SummaryPosition FooterSummaryPosition(int code); // outside 0..1: footer
