#pragma once
// The rows a grid exports (DataGrid::exportSheet): captions, widths and summaries taken when
// it is made, each row formatted only as a writer takes it, so that exporting a large result
// holds no second copy of it. The grid and its table stay as they are while it is written.
#include <QVector>

#include "platform/files/export_sheet.h"

namespace ui {

class DataGrid;
struct GridColumn;

class GridExportSheet : public files::ExportSource
{
public:
    qint64 rowCount() const override;
    bool forEachRow(const RowSink &sink) const override;

private:
    friend class DataGrid;
    // A group (caption row, its rows, its summary row), or every row of an ungrouped grid.
    struct Part
    {
        int first = 0, count = 0;    // its rows in rows_
        bool captioned = false;
        QString caption;
        bool summed = false;
        QVector<QVariant> sums;      // the summary row's cells
    };
    const DataGrid *grid_ = nullptr;
    QVector<int> fields_;               // table column of each exported column
    QVector<const GridColumn *> cfgs_;  // its layout, or null
    QVector<int> rows_;                 // table rows written, part after part
    QVector<Part> parts_;
};

} // namespace ui
