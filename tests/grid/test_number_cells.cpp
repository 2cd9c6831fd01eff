// Number cells of the editable grids, driven as an operator does: a double click opens the
// cell with its whole value selected, a double click inside selects it all again, the typed
// number replaces it and is the number stored; the cell shows the units digit (0.4, never .4).
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "core/data_module.h"
#include "core/globals.h"
#include "core/grid/Clt_GridCfg.h"
#include "core/families/RecordEditDialog.h"
#include "platform/ui/grid/data_grid.h"
#include "products/AA_GoodsEdit1.h"
#include "products/AA_MatchnoModalEdit1.h"
#include "stockin/PP_Purchaseinfo1.h"
#include "mouse_clicks.h"
#include "test_env.h"
#include "window_test.h"

namespace {

// Fixture that opens one of four editable grids with a known start value in one cell. SetUp fixes
// the decimals and the user the windows see; each opener builds and shows a window, waits for its
// data, puts the value in a line and returns the grid with that line's row. The test then edits by
// mouse and keys and compares the table's value with the shown text. The decimals and user are
// globals, so TearDown puts them back.
class NumberCells : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole, savedName;
    // Filled when the fixture is constructed, before SetUp changes the globals. TearDown restores
    // by index, so the order here must match it.
    int saved[5] = {PointQty, PointPrice, PointAmt, CommaPrice, CurStaffId};

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        savedName = CurUserName;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        CurStaffId = 1;
        // Quantities and amounts with two decimals; prices with the free pattern "#.##########"
        // that a price setting outside 0 to 10 gives.
        PointQty = 2;
        PointAmt = 2;
        PointPrice = 11;
        CommaPrice = 0;
        // Key 1 is the type productPrices presets, so the two must change together.
        app.exec("insert into aa_goodstype(goodstypeid,name,parentid,tablecode,levelcode) values"
                 "(1,'混凝土',-1,'01','01')");
        // mixRatioLines opens this row by its key 1 and its name.
        app.exec("insert into aa_matchno(matchnoid,name,defaultflag,useflag) values(1,'PB-C30',0,0)");
    }
    void TearDown() override
    {
        // Windows go first, while Clt_DM1 still points to a live module. After a failed ASSERT the
        // test leaves its loop early and one window is still held here.
        windows.clear();
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
        CurUserName = savedName;
        PointQty = saved[0];
        PointPrice = saved[1];
        PointAmt = saved[2];
        CommaPrice = saved[3];
        CurStaffId = saved[4];
    }

    // Owns the opened windows. A Cell's grid pointer is only good until its window is removed from
    // here.
    std::vector<std::unique_ptr<QWidget>> windows;

    // The row counts in the table, not in the view, so it goes through viewRow before it is used
    // on screen.
    struct Cell
    {
        ui::DataGrid *grid = nullptr;
        int tableRow = -1;
    };

    // 产品资料 > 工程价格: a price line as 添加 makes it.
    Cell productPrices(const QVariant &start)
    {
        auto d = std::make_unique<TFrm_AA_GoodsEdit1>();
        d->EditMode = 0;
        d->PresetTypeId = 1;
        d->PresetTypeName = QStringLiteral("混凝土");
        bool loaded = false, prices = false;
        // Both signals are connected before show(), so a load that finishes early is not missed.
        QObject::connect(d.get(), &RecordEditDialog::recordLoaded, [&] { loaded = true; });
        QObject::connect(d.get(), &TFrm_AA_GoodsEdit1::pricesLoaded, [&] { prices = true; });
        d->show();
        EXPECT_TRUE(waitFor([&] { return loaded && prices && d->isEnabled(); }));
        d->PageControl1->setCurrentIndex(1);
        d->FDM_Detail1.append();
        d->FDM_Detail1.setFieldValue("by_companyname", QStringLiteral("城南花园"));
        d->FDM_Detail1.setFieldValue("price", start);
        d->FDM_Detail1.post();
        // Built before the move below, which leaves d empty. The appended line is the last, hence
        // rowCount() - 1.
        Cell c{d->cxGrid2, d->FDM_Detail1.rowCount() - 1};
        windows.push_back(std::move(d));
        return c;
    }
    // A bill line as 添加 makes it (quantity 1, price 0), then `field` set to `start`.
    static int addLine(db::MemTable &lines, const QString &field, const QVariant &start)
    {
        lines.append();
        lines.setFieldValue("tablecode", QStringLiteral("M01"));
        lines.setFieldValue("qty", 1);
        lines.setFieldValue("price", 0);
        // Set after the defaults so that it wins: for "qty" and 1.5 the line ends with quantity
        // 1.5 and price 0. A null start leaves the field null.
        lines.setFieldValue(field, start);
        lines.post();
        return lines.rowCount() - 1;
    }
    // 入库开单: a line of the stock-in bill.
    Cell stockInLines(const QVariant &start, const QString &field)
    {
        auto host = std::make_unique<QWidget>();
        auto *lay = new QVBoxLayout(host.get());
        // The form is a child of host, so keeping host alone keeps both alive.
        auto *f = new TFrm_PP_Purchaseinfo1(host.get());
        f->EditMode = 0;
        f->BillId = 0;
        lay->addWidget(f);
        host->resize(1300, 700);
        host->show();
        f->InitPurchaseBill();
        EXPECT_TRUE(waitFor([f] { return !f->isLoading(); }));
        Cell c{f->cxGrid2, addLine(f->FDM_Detail1, field, start)};
        windows.push_back(std::move(host));
        return c;
    }
    // 配比编号模板: a line of the template.
    Cell mixRatioLines(const QVariant &start, const QString &field)
    {
        auto d = std::make_unique<TFrm_AA_MatchnoModalEdit1>();
        d->MatchnoId = 1;
        d->MatchnoName = QStringLiteral("PB-C30");
        bool loaded = false;
        QObject::connect(d.get(), &TFrm_AA_MatchnoModalEdit1::templateLoaded, [&] { loaded = true; });
        d->show();
        EXPECT_TRUE(waitFor([&] { return loaded && d->isEnabled(); }));
        Cell c{d->cxGrid2, addLine(d->FDM_Detail1, field, start)};
        windows.push_back(std::move(d));
        return c;
    }
    // 表格列配置: widths and order are whole numbers.
    Cell gridColumns(const QVariant &start, const QString &field)
    {
        auto d = std::make_unique<TFrm_Clt_GridCfg>();
        d->GridName = QStringLiteral("入库查询明细1");
        d->show();
        // Row 0 is written next, so the wait needs at least one loaded row; no line is appended
        // here.
        EXPECT_TRUE(waitFor([&] { return d->FDM_Master1.rowCount() > 0 && d->isEnabled(); }));
        d->FDM_Master1.setValue(0, field, start);
        Cell c{d->cxGrid1, 0};
        windows.push_back(std::move(d));
        return c;
    }
};

// Table row and field are turned into view row and model column, the numbering the view's index
// needs.
QModelIndex cellIndex(const ui::DataGrid *g, int tableRow, const QString &field)
{
    return g->view()->model()->index(g->viewRow(tableRow), g->modelColumn(field));
}

// The line edit an operator types into: the cell editor, or the one inside it.
QLineEdit *typedInto(QWidget *editor)
{
    // No widget on the cell gives null here, which the test reports as an editor that did not
    // open.
    if (!editor)
        return nullptr;
    auto *e = qobject_cast<QLineEdit *>(editor);
    return e ? e : editor->findChild<QLineEdit *>();
}

QLineEdit *openEditor(const ui::DataGrid *g, const QModelIndex &i)
{
    QTableView *v = g->view();
    // The click goes to a position in the viewport, so the cell must be scrolled into sight before
    // its rectangle is read.
    v->scrollTo(i);
    doubleClick(v->viewport(), v->visualRect(i).center());
    return typedInto(v->indexWidget(i));
}

} // namespace

TEST_F(NumberCells, DoubleClickedCellsTakeTheTypedNumber)
{
    struct Case
    {
        const char *grid, *field;
        QVariant start;
        const char *opened, *typed;
        double stored;
        const char *shown;
    };
    // The same number is shown by its column's pattern: 0.4 is "0.40" as a stock-in price but
    // "0.4" as a template price. A zero opens as "0", a null as an empty editor.
    const Case cases[] = {
        {"工程价格", "price", 0.25, "0.25", "360", 360, "360"},
        {"工程价格", "price", 12.5, "12.5", "0.4", 0.4, "0.4"},
        {"工程价格", "price", 0.0, "0", "360", 360, "360"},
        {"入库明细", "qty", 1.5, "1.5", "360", 360, "360.00"},
        {"入库明细", "price", 0.25, "0.25", "0.4", 0.4, "0.40"},
        {"入库明细", "price", QVariant(), "", "360", 360, "360.00"},
        {"配比明细", "qty", 0.35, "0.35", "360", 360, "360.00"},
        {"配比明细", "price", 0.25, "0.25", "0.4", 0.4, "0.4"},
        {"配比明细", "price", 0.123456789012, "0.123456789", "360", 360, "360"},
        {"表格列配置", "m_colwidth", 120, "120", "360", 360, "360"},
        {"表格列配置", "m_colno", 5, "5", "12", 12, "12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.grid) + " " + c.field + " " + c.typed);
        const QString grid = QString::fromUtf8(c.grid), field = QString::fromUtf8(c.field);
        // productPrices takes no field because it sets "price" itself, so its cases must name that
        // field. A grid name not matched here falls through to gridColumns.
        Cell cell = grid == "工程价格"     ? productPrices(c.start)
                    : grid == "入库明细"   ? stockInLines(c.start, field)
                    : grid == "配比明细"   ? mixRatioLines(c.start, field)
                                           : gridColumns(c.start, field);
        ASSERT_TRUE(cell.grid);
        QWidget *window = cell.grid->window();
        QApplication::setActiveWindow(window);
        // Used again for the second edit below, so the line must keep its place once the first
        // number is stored.
        const QModelIndex i = cellIndex(cell.grid, cell.tableRow, field);
        ASSERT_TRUE(i.isValid());

        QLineEdit *e = openEditor(cell.grid, i);
        ASSERT_TRUE(e) << "no line editor opened";
        EXPECT_EQ(e->text(), QString::fromUtf8(c.opened));
        EXPECT_EQ(e->selectedText(), e->text()); // opened whole

        // A double click on the last digits inside the editor selects the whole number too.
        doubleClick(e, QPoint(e->width() - 4, e->height() / 2));
        EXPECT_EQ(e->selectedText(), e->text());

        // Nothing is cleared first: the text equals the typed number only if the whole value was
        // selected. With the cursor merely at the end, 0.25 would become "0.25360".
        QTest::keyClicks(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e->text(), QString::fromUtf8(c.typed));
        QTest::keyClick(e, Qt::Key_Return);
        // Handles events queued by the Return key before the table is read.
        QApplication::processEvents();
        db::MemTable *t = cell.grid->table();
        EXPECT_DOUBLE_EQ(t->value(cell.tableRow, field).toDouble(), c.stored);
        EXPECT_EQ(cell.grid->displayText(cell.grid->viewRow(cell.tableRow), field), QString::fromUtf8(c.shown));

        // A key typed on the closed cell opens it and replaces its value.
        cell.grid->view()->setCurrentIndex(i);
        QTest::keyClick(cell.grid->view(), Qt::Key_7);
        // Looked up afresh, since Return ended the first edit and e belongs to that one.
        QLineEdit *typed = typedInto(cell.grid->view()->indexWidget(i));
        ASSERT_TRUE(typed);
        // "7" alone shows the old value was replaced, not added to, as "3607" would be.
        EXPECT_EQ(typed->text(), "7");
        QTest::keyClick(typed, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(t->value(cell.tableRow, field).toDouble(), 7);
        // Destroys this case's window, so cell.grid, t and typed must not be used after it; the
        // next case opens its own.
        windows.clear();
    }
}
