// A window's table member goes before the window's child widgets: its grid lets go on its own,
// so windows need not release their grids in their destructors.
#include <QAbstractItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"

namespace {

db::ResultSet rows(int n)
{
    db::ResultSet rs;
    rs.fields = {{"id", QMetaType::Int}, {"qty", QMetaType::Double}};
    for (int i = 0; i < n; ++i)
        rs.rows.push_back({i + 1, (i + 1) * 1.5});
    return rs;
}

} // namespace

TEST(GridTableLifetime, TableFreedBeforeItsGridEmptiesTheGrid)
{
    auto table = std::make_unique<db::MemTable>();
    table->load(rows(3));
    ui::DataGrid grid;
    grid.setCheckSelection(true);
    grid.setTable(table.get());
    grid.setRowChecked(1, true);
    grid.view()->setCurrentIndex(grid.view()->model()->index(2, 0));
    ASSERT_EQ(grid.view()->model()->rowCount(), 3);
    table.reset();
    EXPECT_EQ(grid.table(), nullptr);
    EXPECT_EQ(grid.view()->model()->rowCount(), 0);
    EXPECT_TRUE(grid.checkedTableRows().isEmpty());
}
