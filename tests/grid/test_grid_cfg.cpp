/*
 * Checks how a grid's column layout is chosen, applied, saved and restored, against a real test
 * database. Shipped defaults sit in xt_gridcfg and each operator's own copy in aa_stafflvcfg,
 * picked by the global CurStaffId. A layout is loaded into a memory table, turned into column
 * settings and then put on a grid, edited in the dialog or used to caption a form's labels. The
 * fixture seeds the defaults and the globals before each of its tests, and the tests then read the
 * database directly to see what was really stored.
 */
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/grid/Clt_GridCfg.h"
#include "core/grid/grid_cfg.h"
#include "core/grid/grid_helpers.h"
#include "core/grid/label_cfg.h"
#include "grid_fixture.h"
#include "platform/db/mem_table.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/mem_table_model.h"

using namespace gridtest;

namespace {

class GridCfg : public ::testing::Test
{
protected:
    // Operator 7 starts with the defaults only; a test that needs an own layout adds it itself.
    void SetUp() override
    {
        addDefaultLayout();
        CurStaffId = 7;
        PointQty = 2;
        CommaQty = 1;
        CurUserRole = QStringLiteral("管理员权限");
    }
    // These globals outlive the fixture, so a role or rights list set by one test would otherwise
    // reach the next.
    void TearDown() override
    {
        CurStaffId = 0;
        CurUserRole.clear();
        CurRights.clear();
    }
    // Keeps the order of the columns, so comparing the result checks the sequence as well as the
    // set.
    QStringList fields(const QVector<GridColumnCfg> &cols)
    {
        QStringList out;
        for (const auto &c : cols)
            out << c.field;
        return out;
    }
    // Constructed with the fixture, before SetUp() runs, so it is in place when the layout is
    // written.
    TestAppDir app;
};

// An operator's own rows for the grid: `name` renamed and last, `qty` first.
void addOwnLayout(const TestAppDir &app, int staffId, bool allHidden = false)
{
    const QString shown = allHidden ? "0" : "1";
    // The first arg() fills %1 in both rows and the second fills %2, so one staff id and one show
    // flag apply to the whole layout. Three of the five default fields have no row here.
    app.exec(QString("insert into aa_stafflvcfg (staffid,gridname,s_truecolname,d_colcaption,m_colcaption,m_colwidth,"
                     "m_colno,m_showflag,d_colproperties,d_coldisplayformat) values "
                     "(%1,'工程目录主项','qty','方量','方量(m³)',100,1,%2,4,'#.##'),"
                     "(%1,'工程目录主项','name','工程名称','项目',200,2,%2,0,'')")
                 .arg(staffId)
                 .arg(shown));
}

} // namespace

// The text returned by the load names the layout that was used, and the flag limits it to shown
// columns. Each load replaces what the table held before.
TEST_F(GridCfg, DefaultsUnlessTheOperatorHasOwnRows)
{
    db::MemTable t;
    EXPECT_EQ(LoadGridCfgInto(t, "工程目录主项", true), "默认配置");
    EXPECT_EQ(fields(ReadGridColumns(t)), QStringList({"name", "linkman", "oldfield", "qty"}));
    // The dialog sees hidden rows too, hidden first.
    EXPECT_EQ(LoadGridCfgInto(t, "工程目录主项", false), "默认配置");
    // memo has the highest column number, 5, yet comes first because its show flag is 0.
    EXPECT_EQ(fields(ReadGridColumns(t)), QStringList({"memo", "name", "linkman", "oldfield", "qty"}));

    addOwnLayout(app, 7);
    EXPECT_EQ(LoadGridCfgInto(t, "工程目录主项", true), "自定义配置");
    const auto own = ReadGridColumns(t);
    // Own rows replace the defaults as a whole: linkman is not filled in from them, and the order
    // follows the own column numbers.
    ASSERT_EQ(fields(own), QStringList({"qty", "name"}));
    EXPECT_EQ(own[1].caption, "项目");
    EXPECT_EQ(own[1].width, 200);

    // Another operator and another grid keep the defaults.
    CurStaffId = 8;
    EXPECT_EQ(LoadGridCfgInto(t, "工程目录主项", true), "默认配置");
    CurStaffId = 7;
    EXPECT_EQ(LoadGridCfgInto(t, "其他表格", true), "默认配置");
}

// With shown columns only, the own layout yields nothing, so the four visible defaults are used
// and the grid is not left blank. With hidden rows included, the two own rows count again, so the
// operator can still find them.
TEST_F(GridCfg, OwnLayoutHidingEverythingFallsBackToVisibleDefaults)
{
    addOwnLayout(app, 7, true);
    db::MemTable t;
    EXPECT_EQ(LoadGridCfgInto(t, "工程目录主项", true), "默认配置");
    EXPECT_EQ(ReadGridColumns(t).size(), 4);
    EXPECT_EQ(LoadGridCfgInto(t, "工程目录主项", false), "自定义配置");
    EXPECT_EQ(t.rowCount(), 2);
}

// Pasted in unquoted, this name would make the condition true for every row. Zero rows show it is
// compared as plain text, and a name without any layout still reports the default one.
TEST_F(GridCfg, GridNameWithQuoteIsQuoted)
{
    db::MemTable t;
    EXPECT_EQ(LoadGridCfgInto(t, "x' or '1'='1", true), "默认配置");
    EXPECT_EQ(t.rowCount(), 0);
}

TEST_F(GridCfg, LayoutAppliedToGridSkipsMissingFields)
{
    db::MemTable data;
    db::ResultSet rs;
    rs.fields = {{"companyid", QMetaType::Int}, {"name", QMetaType::QString}, {"linkman", QMetaType::QString},
                 {"qty", QMetaType::Double}, {"memo", QMetaType::QString}};
    rs.rows = {{1, "城北商砼", "张三", 12.5, ""}, {2, "安居小区", "李四", 7.5, ""}};
    data.load(rs);

    const auto cols = LoadGridColumns("工程目录主项");
    // The key comes first although the layout has no such column. oldfield drops out because the
    // available fields lack it, and memo because the layout hides it.
    EXPECT_EQ(GridSelectList("companyid", cols, {"companyid", "name", "linkman", "qty", "memo"}),
              "companyid,name,linkman,qty");
    ui::DataGrid grid;
    grid.setTable(&data);
    ApplyGridColumns(&grid, cols);
    auto *hdr = grid.view()->horizontalHeader();
    QStringList shown;
    // Walks the header by position on screen and maps each to its model column, since the two
    // orders can differ.
    for (int v = 0; v < hdr->count(); ++v)
        if (!hdr->isSectionHidden(hdr->logicalIndex(v)))
            shown << grid.model()->fieldName(hdr->logicalIndex(v));
    EXPECT_EQ(shown, QStringList({"name", "linkman", "qty"}));
    EXPECT_EQ(hdr->sectionSize(grid.modelColumn("name")), 160);
    EXPECT_EQ(grid.footerText("name"), "2");        // count
    // 12.5 + 7.5 = 20.
    EXPECT_EQ(grid.footerText("qty"), "20.00");     // sum in the quantity format
}

// Number columns take their decimals and display format from the layout row by editor kind:
// a currency editor both, a calculator its format (its decimals follow the format).
TEST(GridCfgColumns, NumberEditorsTakeDecimalsAndFormat)
{
    struct Case { int kind, decimals; const char *placeholder; int wantDecimals; bool formatted; };
    // The last case carries the same decimals and format as the others but gets neither: decimals
    // stay at -1 and the format stays empty.
    const Case cases[] = {
        {4, 4, "#.####", 4, true},
        {7, 4, "#.####", -1, true},
        {0, 4, "#.####", -1, false},
    };
    for (const Case &c : cases) {
        GridColumnCfg cfg;
        cfg.field = "qty";
        cfg.editorKind = c.kind;
        cfg.decimals = c.decimals;
        // The expected format comes from this same conversion, so the test checks that it is
        // passed on, not what the conversion produces.
        cfg.displayFormat = CfgDisplayFormatOf(c.placeholder);
        const ui::GridColumn g = ToGridColumn(cfg);
        EXPECT_EQ(g.decimals, c.wantDecimals) << c.kind;
        EXPECT_EQ(g.displayFormat, c.formatted ? cfg.displayFormat : QString()) << c.kind;
    }
}

TEST_F(GridCfg, SaveWritesWholeCopyAndFailureKeepsTheOldOne)
{
    db::MemTable rows;
    LoadGridCfgInto(rows, "工程目录主项", false);
    // Row 0 is the hidden memo, so row 1 is name. Loading with hidden rows is also why five rows
    // are saved below, not four.
    rows.setValue(1, "m_colcaption", "项目名称");
    EXPECT_EQ(SaveGridCfg(rows, "工程目录主项"), "");
    EXPECT_EQ(app.scalar("select count(*) from aa_stafflvcfg where staffid=7 and gridname='工程目录主项'"), "5");
    EXPECT_EQ(app.scalar("select m_colcaption from aa_stafflvcfg where staffid=7 and s_truecolname='name'"), "项目名称");

    // An emptied width makes the insert fail: nothing of the saved copy is lost.
    db::MemTable again;
    LoadGridCfgInto(again, "工程目录主项", false);
    again.setValue(0, "m_colwidth", QVariant());
    again.setValue(1, "m_colcaption", "别的名称");
    // The bad width is in row 0 and the new caption in row 1. Finding the old caption and all five
    // rows afterwards shows that neither the removal of the old copy nor part of the new one
    // remains.
    EXPECT_EQ(SaveGridCfg(again, "工程目录主项"), "保存失败！");
    EXPECT_EQ(app.scalar("select m_colcaption from aa_stafflvcfg where staffid=7 and s_truecolname='name'"), "项目名称");
    EXPECT_EQ(app.scalar("select count(*) from aa_stafflvcfg where staffid=7"), "5");

    EXPECT_EQ(RestoreDefaultGridCfg("工程目录主项"), "");
    EXPECT_EQ(app.scalar("select count(*) from aa_stafflvcfg where staffid=7"), "0");
    EXPECT_EQ(RestoreDefaultGridCfg("工程目录主项"), ""); // nothing to delete is fine
}

// Loading and saving report back through a callback, so each step waits for it before looking at
// the result. The recorder answers yes, which lets the restore go on without a real box.
TEST_F(GridCfg, DialogSavesAndRestoresTheOperatorsLayout)
{
    BoxRecorder boxes(true);
    TFrm_Clt_GridCfg dlg;
    dlg.GridName = "工程目录主项";
    bool done = false;
    dlg.LoadColumns([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(dlg.windowTitle(), "表格列配置(当前：默认配置)");
    ASSERT_EQ(dlg.FDM_Master1.rowCount(), 5);
    EXPECT_EQ(dlg.cxGrid1->rowCount(), 5);

    // Edit through the grid as the operator would: rename the first shown column, hide memo.
    auto *model = dlg.cxGrid1->view()->model();
    const int capCol = dlg.cxGrid1->modelColumn("m_colcaption");
    int nameRow = -1;
    // Finds the row by field name, because hidden rows come first and the position is not fixed.
    for (int r = 0; r < dlg.cxGrid1->rowCount(); ++r)
        if (dlg.cxGrid1->value(r, "s_truecolname") == "name")
            nameRow = r;
    ASSERT_GE(nameRow, 0);
    // Goes through the view's model, so the save below also proves that an edit in the grid
    // reaches the table being saved.
    ASSERT_TRUE(model->setData(model->index(nameRow, capCol), "项目"));

    // Reset first, or the wait below would end at once on the value left by the load.
    done = false;
    dlg.SaveColumns([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(dlg.Changed);
    EXPECT_EQ(dlg.windowTitle(), "表格列配置(当前：自定义配置)");
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.front().text, "保存成功！");
    EXPECT_EQ(app.scalar("select m_colcaption from aa_stafflvcfg where staffid=7 and s_truecolname='name'"), "项目");
    EXPECT_EQ(app.scalar("select count(*) from aa_stafflvcfg where staffid=7 and stafflvcfgid is not null"), "5");

    // A second operator still gets the shipped layout.
    CurStaffId = 8;
    EXPECT_EQ(LoadGridColumns("工程目录主项").constFirst().caption, "工程名称");
    CurStaffId = 7;
    EXPECT_EQ(LoadGridColumns("工程目录主项").constFirst().caption, "项目");

    done = false;
    // The save already set this flag; clearing it makes the check after the click prove that the
    // restore sets it.
    dlg.Changed = false;
    boxes.shown.clear();
    dlg.SpeedButton7Click(); // answered 是
    EXPECT_TRUE(dlg.Changed);
    // This path takes no callback, so the changed title is the sign that the defaults have been
    // loaded again.
    ASSERT_TRUE(waitFor([&] { return dlg.windowTitle() == "表格列配置(当前：默认配置)"; }));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.front().text, "是否确定恢复默认列配置？");
    EXPECT_EQ(app.scalar("select count(*) from aa_stafflvcfg where staffid=7"), "0");
}

// The recorder answers no, so the two own rows must survive the click.
TEST_F(GridCfg, RestoreCancelledChangesNothingAndRightGuardsTheDialog)
{
    BoxRecorder boxes(false);
    addOwnLayout(app, 7);
    TFrm_Clt_GridCfg dlg;
    dlg.GridName = "工程目录主项";
    dlg.SpeedButton7Click();
    EXPECT_FALSE(dlg.Changed);
    EXPECT_EQ(app.scalar("select count(*) from aa_stafflvcfg where staffid=7"), "2");

    // Replaces the administrator role from SetUp(). With this rights list the call must return
    // false and show exactly one message.
    CurUserRole = "其他权限";
    CurRights = "0101901-0101902";
    boxes.shown.clear();
    EXPECT_FALSE(OpenGridCfg("工程目录主项"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->表格列配置中添加【新增】权限！");
}

// Apart from the one object name, only its caption ties a label to a layout row: the text before
// the colon is matched with the default caption and replaced by the operator's.
TEST_F(GridCfg, LabelCaptionsFollowTheLayout)
{
    QWidget panel;
    // Puts one label a level deeper, so the search has to go below the panel's direct children.
    auto *inner = new QWidget(&panel);
    auto *name = new QLabel("工程名称：", inner);
    auto *linkman = new QLabel("联系人：", &panel);
    auto *memo = new QLabel("备注：", &panel);
    auto *fixed = new QLabel("工程名称：", &panel);
    // Same caption as the first label, but this one must keep its text when the column is renamed.
    fixed->setObjectName("LB_FixedHint");
    auto *hidden = new QLabel("联系人：", &panel);
    // The panel is never shown, so no label is visible; only the explicit hide() sets this one
    // apart.
    hidden->hide();

    // Defaults: every default row, hidden columns included.
    db::MemTable cfg;
    LoadLabelCfgInto(cfg, "工程目录主项");
    ApplyLabelCaptionsFrom(cfg, &panel);
    EXPECT_EQ(name->text(), "工程名称：");
    EXPECT_EQ(memo->text(), "备注：");
    EXPECT_EQ(name->font().pointSize(), 9);

    // Own layout: renamed, and a column the operator does not show leaves its label empty.
    addOwnLayout(app, 7);
    app.exec("update aa_stafflvcfg set m_colcaption='工程项目名称' where s_truecolname='name'");
    LoadLabelCfgInto(cfg, "工程目录主项");
    // The label has to show the default caption again before applying, since that is what finds
    // its row.
    name->setText("工程名称：");
    ApplyLabelCaptionsFrom(cfg, &panel);
    EXPECT_EQ(name->text(), "工程项目名称：");
    EXPECT_EQ(name->font().pointSize(), 6); // 7 characters with the colon
    // The own layout has no linkman row, so the label is emptied, while the hidden label with the
    // same caption is left alone.
    EXPECT_EQ(linkman->text(), "");
    EXPECT_EQ(fixed->text(), "工程名称：");
    EXPECT_EQ(hidden->text(), "联系人：");

    // No configuration at all keeps the captions the form was designed with.
    LoadLabelCfgInto(cfg, "没有这个表格");
    // The own layout has no memo row either, so the caption is put back before testing that an
    // empty configuration leaves it.
    memo->setText("备注：");
    ApplyLabelCaptionsFrom(cfg, &panel);
    EXPECT_EQ(memo->text(), "备注：");
}
