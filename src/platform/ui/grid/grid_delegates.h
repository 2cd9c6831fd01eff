#pragma once
// One item delegate per editor kind of a grid column: how the cell is drawn and which
// editor opens in it. DataGrid installs them from its column layout.
#include <QStyledItemDelegate>

#include "platform/ui/grid/grid_types.h"

namespace ui {

class DataGrid;

// The delegate for a kind (Default and Text give the plain text delegate). Owned by the grid.
QStyledItemDelegate *makeGridDelegate(EditorKind kind, DataGrid *grid);

// Value of a calculator entry such as "12*3.5+(4-1)/2"; false when it is not an expression.
bool evaluateExpression(const QString &text, double *value);

} // namespace ui
