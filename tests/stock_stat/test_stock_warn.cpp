// The stock-warning list: the classes and deviations at and around both limits, empty limits
// and limits of 0, book and actual stock apart, what is listed, the cell colours, the window's
// grouping and the login switch written to config.ini.
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <QFile>

#include "platform/files/ini_file.h"
#include "printing/RE_InOut_Total2.h"
#include "printing/RE_PP_Purchase1.h"
#include "shell/Main.h"
#include "shell/shell_registration.h"
#include "platform/ui/grid/data_grid.h"
#include "shell/window_registry.h"
#include "stock/XT_WarnList.h"
#include "stock/stock_registration.h"
#include "stock/stock_warn.h"
#include "stock_fixture.h"
#include "wait_for.h"

using namespace stockfx;

namespace {

// Fixture for the tests that need goods rows in a database. A test sets stock and limits with
// setStock, then reads the result back either through QueryStockWarnList into a MemTable or
// through the window, which loads its own copy. Stock must be written before the query, because
// the MemTable holds the rows as they were loaded.
class StockWarnTest : public StockTest
{
protected:
    // Writes both stocks and both limits of one product in a single update, so nothing from an
    // earlier call survives on that row. An empty QVariant is bound as SQL NULL, meaning no limit
    // is set, which is a different case from a limit of 0.
    void setStock(int id, const QVariant &cur, const QVariant &fcur, const QVariant &lo, const QVariant &hi)
    {
        db::Connection c(DbConnDefName);
        c.exec("update aa_goods set curstock=?1,f_curstock=?2,minstock=?3,maxstock=?4 where goodsid=?5",
               {cur, fcur, lo, hi, id});
    }
};

} // namespace

TEST_F(StockWarnTest, ClassesAtAndAroundBothLimits)
{
    // `type` and `qty` are the expected class and the distance past the limit that was crossed: 4
    // against a lower limit of 10 gives 6, and 120 against an upper limit of 100 gives 20. A stock
    // equal to a limit is normal with distance 0. An empty limit never triggers, so -5 with
    // neither limit set is normal, while 5 against an upper limit of 0 is 5 too high.
    struct Case
    {
        QVariant cur, lo, hi;
        const char *type;
        double qty;
    } cases[] = {
        {4, 10, 100, "低于帐面库存", 6},       {10, 10, 100, "正常帐面库存", 0},     {9.99, 10, 100, "低于帐面库存", 0.01},
        {100, 10, 100, "正常帐面库存", 0},     {100.01, 10, 100, "高于帐面库存", 0.01}, {120, 10, 100, "高于帐面库存", 20},
        {50, {}, {}, "正常帐面库存", 0},        {-5, {}, {}, "正常帐面库存", 0},       {5, {}, 0, "高于帐面库存", 5},
        {0, 0, 0, "正常帐面库存", 0},           {-1, 0, {}, "低于帐面库存", 1},        {0, 0, {}, "正常帐面库存", 0},
        {3, 5, {}, "低于帐面库存", 2},          {1e9, 5, {}, "正常帐面库存", 0},
        // A kept balance that drifted below its limit by binary noise is at the limit.
        {0.1 + 0.2 + 9.7 - 0.0000000000001, 10, 100, "正常帐面库存", 0},
    };
    for (const Case &c : cases) {
        setStock(1, c.cur, 0, c.lo, c.hi);
        db::MemTable t;
        QueryStockWarnList(QString(), t);
        const int r = t.locate("goodsid", 1);
        // The row index is used in the reads below, so a product that is not found has to end the
        // test here.
        ASSERT_GE(r, 0);
        const std::string what = c.cur.toString().toStdString() + " in [" + c.lo.toString().toStdString() + ", "
                                 + c.hi.toString().toStdString() + "]";
        EXPECT_EQ(t.value(r, "by_stocktype").toString(), QString::fromUtf8(c.type)) << what;
        EXPECT_NEAR(t.value(r, "by_stockqty").toDouble(), c.qty, 1e-9) << what;
        // EXPECT_NEAR accepts negative zero as 0, so the text is checked as well; otherwise a cell
        // could show "-0".
        EXPECT_NE(t.value(r, "by_stockqty").toString(), "-0") << what;
    }
}

// Both stocks are measured against the same pair of limits, yet each gets its own class and
// distance. Product 1 has 4 on the books (below) and 50 actual (normal); product 2 has 500 on the
// books, 400 over the limit of 100, and 2 actual, 8 under the limit of 10.
TEST_F(StockWarnTest, BookAndActualStockAreClassedApart)
{
    setStock(1, 4, 50, 10, 100);
    setStock(2, 500, 2, 10, 100);
    db::MemTable t;
    QueryStockWarnList(QString(), t);
    const int a = t.locate("goodsid", 1), b = t.locate("goodsid", 2);
    EXPECT_EQ(t.value(a, "by_stocktype").toString(), "低于帐面库存");
    EXPECT_EQ(t.value(a, "by_f_stocktype").toString(), "正常实际库存");
    EXPECT_DOUBLE_EQ(t.value(a, "by_f_stockqty").toDouble(), 0);
    EXPECT_EQ(t.value(b, "by_stocktype").toString(), "高于帐面库存");
    EXPECT_DOUBLE_EQ(t.value(b, "by_stockqty").toDouble(), 400);
    EXPECT_EQ(t.value(b, "by_f_stocktype").toString(), "低于实际库存");
    EXPECT_DOUBLE_EQ(t.value(b, "by_f_stockqty").toDouble(), 8);
    EXPECT_EQ(t.value(a, "by_providertype").toString(), "胶凝材料");
}

TEST_F(StockWarnTest, ListsMaterialsInUseOnlyAndSearchesLiterally)
{
    // Takes product 5 out of use. Without this the list has four rows, as the window test further
    // down counts.
    app.exec("update aa_goods set useflag=1 where goodsid=5");
    // Returns the codes in row order, so the comparisons below check the sorting as well as the
    // selection.
    auto codes = [](const QString &search) {
        db::MemTable t;
        QueryStockWarnList(search, t);
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, "tablecode").toString();
        return out;
    };
    EXPECT_EQ(codes(""), QStringList({"M01", "M02", "M03"}));
    // The quote must reach the database as data; pasted raw into the statement it would end the
    // string literal.
    EXPECT_EQ(codes("O'Neil"), QStringList({"M03"}));
    // None of the three codes contains this text, so the search has to look at more than the code
    // column.
    EXPECT_EQ(codes("吨"), QStringList({"M01", "M02", "M03"}));
    EXPECT_EQ(codes("C30"), QStringList());
    // In SQL LIKE an underscore matches any one character. Unescaped, it would list the three
    // materials instead of none.
    EXPECT_EQ(codes("_"), QStringList());
}

TEST_F(StockWarnTest, CellColours)
{
    // Declared before the grid, which is given a pointer to it, so the table is destroyed after
    // the grid.
    db::MemTable t;
    setStock(1, 4, 50, 10, 100);
    setStock(2, 0, 0, 10, 100);
    QueryStockWarnList(QString(), t);
    ui::DataGrid grid;
    grid.setTable(&t);
    // Draws one cell into a fresh CellStyle, so no colour carries over from one expectation to the
    // next.
    auto style = [&](int id, const char *field) {
        ui::CellStyle s;
        const int r = t.locate("goodsid", id);
        DrawStockWarnCell(grid, r, field, t.value(r, field), s);
        return s;
    };
    // TColor values hold blue, green, red from the high byte down, so 0x0000FF is red and 0x1A8CFF
    // is an orange with red FF, green 8C and blue 1A.
    EXPECT_EQ(style(1, "by_stocktype").text, ui::fromTColor(0x0000FF));   // red: below
    EXPECT_EQ(style(1, "by_f_stocktype").text, ui::fromTColor(0x008000)); // green: normal
    EXPECT_EQ(style(1, "by_stockqty").background, ui::fromTColor(0x1A8CFF));
    EXPECT_EQ(style(1, "curstock").background, ui::fromTColor(0x008000)); // either normal decides first
    EXPECT_EQ(style(2, "curstock").background, QColor(Qt::white));        // zero stock on white ...
    EXPECT_EQ(style(2, "curstock").text, ui::fromTColor(0x808080));       // ... in grey
    EXPECT_EQ(style(1, "by_f_stockqty").text, ui::fromTColor(0x808080));
    EXPECT_EQ(style(1, "by_f_stockqty").bold, 0);
}

TEST_F(StockWarnTest, WindowGroupsByTheChosenStockTypeAndWritesTheLoginSwitch)
{
    setStock(1, 4, 50, 10, 100);
    setStock(2, 500, 2, 10, 100);
    WarnType = 7; // neither 0 nor 1: shown ticked
    TFrm_XT_WarnList w;
    // Counts finished loads. Each step waits for the next count and for the window to be enabled
    // again, because click() on a disabled button does nothing and the following step would then
    // time out.
    int loads = 0;
    QObject::connect(&w, &SimpleModalList::listLoaded, [&] { ++loads; });
    w.show();
    ASSERT_TRUE(waitFor([&] { return loads == 1 && w.isEnabled(); }));
    EXPECT_TRUE(w.CheckBox1->isChecked());
    EXPECT_EQ(w.FDM_Master1.rowCount(), 4);
    EXPECT_EQ(w.cxGrid1->groupField(), "by_stocktype");
    // Book stock falls into three classes here: product 1 is below, product 2 above, and the rest
    // normal. By actual stock product 1 is normal and product 2 below, which leaves the two groups
    // expected after the switch.
    EXPECT_EQ(w.cxGrid1->groupCount(), 3);
    w.RadioButtons->button(1)->click();
    ASSERT_TRUE(waitFor([&] { return loads == 2 && w.isEnabled(); }));
    EXPECT_EQ(w.cxGrid1->groupField(), "by_f_stocktype");
    EXPECT_EQ(w.cxGrid1->groupCount(), 2);
    w.CheckBox23->click();
    ASSERT_TRUE(waitFor([&] { return loads == 3 && w.isEnabled(); }));
    EXPECT_FALSE(w.cxGrid1->isGrouped());
    // The search with Enter, then 刷新 keeps it.
    w.Edit1->setText("碎石");
    w.SpeedButton28->click();
    ASSERT_TRUE(waitFor([&] { return loads == 4 && w.isEnabled(); }));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 1);
    // One row rather than four shows that the reload still applies the search text.
    w.N6->trigger();
    ASSERT_TRUE(waitFor([&] { return loads == 5 && w.isEnabled(); }));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 1);
    // Unticking and ticking write 0 and then 1.
    w.CheckBox1->click();
    // The default of -1 tells a missing key from a written 0. The file is read straight after the
    // click, so the handler has to write it before returning.
    EXPECT_EQ(IniFile(AppPath + "/config.ini").readInteger("Other", "warntype", -1), 0);
    EXPECT_EQ(WarnType, 0);
    w.CheckBox1->click();
    EXPECT_EQ(IniFile(AppPath + "/config.ini").readInteger("Other", "warntype", -1), 1);
    EXPECT_EQ(WarnType, 1);
}

TEST_F(StockWarnTest, RegisteredForTheMainWindow)
{
    RegisterStockWarnings();
    EXPECT_TRUE(FindModalWindow(QStringLiteral("TFrm_XT_WarnList")));
}

// The list after a login: only for warntype 1 (the default) and only with the browse right.
TEST(StockWarnStartup, OpensOnlyForWarntypeOneAndTheRight)
{
    TestAppDir app;
    InitShellResources();
    const QString savedRole = CurUserRole, savedRights = CurRights;
    int opened = 0;
    RegisterModalWindow(QStringLiteral("TFrm_XT_WarnList"), [&opened](QWidget *owner, const QVariantMap &) {
        EXPECT_NE(owner, nullptr); // on top of the main window
        ++opened;
        return false;
    });
    {
        TFrm_Main w;
        struct Case
        {
            // With no file the list opens, so a missing setting counts as 1. A value of 7 does not
            // open it, although the window itself shows its box ticked for 7.
            const char *ini; // config.ini text, null: no file
            const char *rights;
            int opens;
        } cases[] = {{nullptr, "0102402", 1},           {"[Other]\nwarntype=1\n", "0102402", 1},
                     {"[Other]\nwarntype=0\n", "0102402", 0}, {"[Other]\nwarntype=7\n", "0102402", 0},
                     {"[Other]\nwarntype=1\n", "0102406", 0}};
        CurUserRole = QStringLiteral("操作员");
        for (const Case &c : cases) {
            // Removes the previous case's settings; the case without a file depends on it.
            QFile::remove(app.file("config.ini"));
            if (c.ini) {
                // The inner block closes the file, and so flushes it, before ShowWarningsAtStart
                // reads the settings.
                QFile f(app.file("config.ini"));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(c.ini);
            }
            CurRights = QString::fromLatin1(c.rights);
            opened = 0;
            w.ShowWarningsAtStart();
            EXPECT_EQ(opened, c.opens) << (c.ini ? c.ini : "(none)") << c.rights;
        }
    }
    // Registers the real window again, since the stub refers to the local `opened`, which ends
    // with this test.
    RegisterStockWarnings();
    CurUserRole = savedRole;
    CurRights = savedRights;
}

TEST_F(StockWarnTest, ExportAndPrintRefusalsNameTheirMenu)
{
    QStringList shown;
    // Records the text and answers at once, so no message box waits for a user.
    ui::setMessageBoxHandler([&shown](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    const QString savedRights = CurRights;
    CurUserRole = QStringLiteral("操作员");
    CurRights = QString();
    const QString head = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->");
    {
        TFrm_XT_WarnList w;
        w.SpeedButton2Click();
    }
    {
        TFrm_RE_InOut_Total2 w;
        w.SpeedButton2Click();
    }
    // The mode decides which menu name the refusal gives. Mode 0 adds an export and a print
    // refusal, mode 1 an export refusal alone, hence five messages in total and not six.
    for (int mode : {0, 1}) {
        PurchaseReportMode = mode;
        TFrm_RE_PP_Purchase1 w;
        w.SpeedButton2Click();
        w.SpeedButton1Click();
    }
    EXPECT_EQ(shown, QStringList({head + "库存提醒中添加【导出】权限！", head + "库存汇总统计中添加【导出】权限！",
                                  head + "入库明细统计中添加【导出】权限！", head + "入库明细统计中添加【打印】权限！",
                                  head + "入库汇总统计中添加【导出】权限！"}));
    CurRights = savedRights;
}
