// Products: the product edit dialog (master row and per-project prices saved together,
// duplicate codes, products deleted meanwhile, clamps and empty price rows), the save engine's
// answer for a record deleted meanwhile, the product list (stock refusal on delete, the price
// pane following the selection), and the delivery note's price proposal from these prices.
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/Clt_ShowBillInfo.h"
#include "core/data_module.h"
#include "core/families/CategoryBox.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/pickers/AA_TwoQuery.h"
#include "delivery/SS_SaleInfo1.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/number_edit.h"
#include "platform/ui/popup_host.h"
#include "products/AA_GoodsEdit1.h"
#include "products/AA_GoodsList.h"
#include "products/goods_save_request.h"
#include "products/products_registration.h"
#include "save/json_pair.h"
#include "save/save_engine.h"
#include "test_env.h"
#include "mouse_clicks.h"
#include "window_test.h"

namespace {

// Tests products from the widgets down to the stored rows. GoodsTest seeds products, projects and
// one project price, and sets the key counters to match. GoodsEditTest adds a caller table that
// plays the part of the list behind the dialog, while GoodsListTest opens the real list window.
// Saves start from a dialog's button or, for the engine alone, from a request built by hand, and
// their effect is read back with SQL. Loading and saving end asynchronously, so the helpers wait
// for signals or for the count of running price loads before a test goes on.
class GoodsTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole;
    bool savedAmtMinus = false;
    // Read when the fixture is constructed, before a test can raise PageSize, so that TearDown can
    // put the old value back.
    int savedPageSize = PageSize;

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        savedAmtMinus = AmtMinus;
        CurUserRole = "管理员权限";
        CurUserName = "管理员";
        CurStaffId = 1;
        app.exec("insert into aa_goodstype(goodstypeid,name,parentid,tablecode,levelcode) values"
                 "(1,'混凝土',-1,'01','01'),(2,'原材料',-1,'02','02')");
        // Product 2 has 5 in stock, which the delete test needs for its refusal. Product 3 has
        // useflag 1, so the list leaves it out when it opens.
        app.exec("insert into aa_goods(goodsid,tablecode,name,namecode,goodsflag,goodstypeid,unit_name,price,price2,"
                 "price3,costprice,minstock,maxstock,curstock,useflag,startdate,updatetime,updateop) values"
                 "(1,'CP0001','C30混凝土','C30HNT',0,1,'方',420,410,400,300,0,0,0,0,'2024-01-02','2024-01-02 08:00:00','张三'),"
                 "(2,'CL0001','P.O42.5水泥','POSN',1,2,'吨',500,0,0,380,10,100,5,0,'2024-01-02','2024-01-02 08:00:00','张三'),"
                 "(3,'CP0002','C25混凝土','C25HNT',0,1,'方',390,0,0,280,0,0,0,1,'2024-01-02','2024-01-02 08:00:00','张三')");
        // Two projects share price policy 7 and one has policy 2, so the delivery note test can
        // tell a project's own price from one of the product's general prices.
        app.exec("insert into aa_company(companyid,name,tablecode,useprice,useflag) values"
                 "(1,'城南花园','GC0001',7,0),(2,'滨江大道','GC0002',7,0),(3,'北站广场','GC0003',2,0)");
        app.exec("insert into aa_goodsprice(goodspriceid,goodsid,companyid,price,remark) values(1,1,1,435,'合同价')");
        // The rows above were inserted with fixed ids, so the counters are set to the highest id
        // in use. The next product then gets 4 and the next price row 2, without meeting a seeded
        // key.
        app.exec("delete from xt_tablekey where tablename in ('aa_goods','aa_goodsprice')");
        app.exec("insert into xt_tablekey(tablename,maxkey) values('aa_goods',3),('aa_goodsprice',1)");
    }
    void TearDown() override
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
        AmtMinus = savedAmtMinus;
        CurRights.clear();
        CurStaffId = 0;
        PageSize = savedPageSize;
    }
    // Both arguments go into the SQL as they are. Joining columns with || lets one scalar carry
    // several values, as in "405.0,1,420.0,管理员".
    QString goods(const QString &cols, const QString &where)
    {
        return app.scalar("select " + cols + " from aa_goods where " + where);
    }
};

// ---- product edit dialog ----

class GoodsEditTest : public GoodsTest
{
protected:
    // The dialog keeps a pointer to this table. As a fixture member it outlives the dialogs, which
    // are locals of the test bodies.
    db::MemTable caller{"FDM_Master1"};

    void SetUp() override
    {
        GoodsTest::SetUp();
        // Ordering by goodsid puts product 1 in row 0, and "1=1" lets the stopped product in as
        // well, so the table starts with three rows.
        LoadDataSet(caller, 0, GoodsListFrom, GoodsListFields, "goodsid asc", 1, "1=1");
    }
    // Mode 0 opens a new product and mode 1 edits the caller's row `row`. The record, labels,
    // category tree and prices are awaited together because nothing here fixes their order. A
    // timeout is only an EXPECT failure, since ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<TFrm_AA_GoodsEdit1> open(int mode, int row = -1, const QString &presetName = {})
    {
        auto d = std::make_unique<TFrm_AA_GoodsEdit1>();
        d->EditMode = mode;
        d->CallerTable = &caller;
        d->CallerRow = row;
        d->PresetTypeId = 1;
        d->PresetTypeName = "混凝土";
        d->PresetName = presetName;
        bool loaded = false, labels = false, tree = false, prices = false;
        QObject::connect(d.get(), &RecordEditDialog::recordLoaded, [&] { loaded = true; });
        QObject::connect(d.get(), &RecordEditDialog::labelsApplied, [&] { labels = true; });
        QObject::connect(d->Box_Goodstype, &CategoryBox::treeLoaded, [&] { tree = true; });
        QObject::connect(d.get(), &TFrm_AA_GoodsEdit1::pricesLoaded, [&] { prices = true; });
        d->show();
        EXPECT_TRUE(waitFor([&] { return loaded && labels && tree && prices && d->isEnabled(); }));
        return d;
    }
    // Returns what the user would be told: the message of a check that stopped the save, or else
    // the text of saveFinished, which is empty on success.
    QString save(TFrm_AA_GoodsEdit1 &d, QPushButton *button)
    {
        // Differs from the empty string of a successful save, so a save that never answers fails
        // the comparison in the test.
        QString result = "<none>";
        auto c = QObject::connect(&d, &RecordEditDialog::saveFinished, [&](const QString &r) { result = r; });
        const size_t shown = messages.texts.size();
        button->click();
        // A check that stops the save shows its message at once and starts nothing.
        const bool stopped = messages.texts.size() > shown;
        if (!stopped)
            waitFor([&] { return result != "<none>" && d.isEnabled(); });
        // The lambda writes to the local `result`. Left connected, a second save on the same
        // dialog would write to a variable that no longer exists.
        QObject::disconnect(c);
        return stopped ? messages.last() : result;
    }
    // A companyid of 0 leaves the customer fields unset, which gives the incomplete row that the
    // checks test needs.
    static void addPrice(TFrm_AA_GoodsEdit1 &d, int companyid, const QString &company, double price)
    {
        d.FDM_Detail1.append();
        if (companyid > 0) {
            d.FDM_Detail1.setFieldValue("companyid", companyid);
            d.FDM_Detail1.setFieldValue("by_companyname", company);
        }
        d.FDM_Detail1.setFieldValue("price", price);
        d.FDM_Detail1.post();
    }
    QString prices(const QString &where)
    {
        // The inner select sorts by goodspriceid before group_concat joins the rows, so the text
        // follows the order in which keys were given, for example "1:468.5,2:455.0,3:449.0".
        return app.scalar("select group_concat(companyid||':'||price,',') from (select * from aa_goodsprice where "
                          + where + " order by goodspriceid)");
    }
};

TEST_F(GoodsEditTest, NewProductStoresSixPricesLimitsAndProjectPrices)
{
    auto d = open(0, -1, "C35混凝土");
    EXPECT_EQ(d->windowTitle(), "产品资料");
    EXPECT_EQ(d->Edit1->text(), "C35混凝土");
    EXPECT_EQ(d->Box_Goodstype->text(), "混凝土");
    // Six different values, so that two prices stored in each other's columns would show.
    const double six[6] = {450, 440, 430, 420, 410, 400};
    for (int i = 0; i < 6; ++i)
        d->PriceEdits()[i]->setValue(six[i]);
    d->Edit14->setValue(320.5);
    d->Edit31->setValue(5);
    d->Edit32->setValue(80);
    d->Box_Unit->setText("方");
    addPrice(*d, 1, "城南花园", 468.5);
    addPrice(*d, 2, "滨江大道", 455);
    addPrice(*d, 3, "北站广场", 449);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_TRUE(d->Saved);

    const QString id = goods("goodsid", "name='C35混凝土'");
    EXPECT_EQ(id, "4");
    // The conditions are selected as one expression, so "1" means that all of them hold for the
    // new product.
    EXPECT_EQ(goods("tablecode<>'' and goodstypeid=1 and unit_name='方' and costprice=320.5 and minstock=5 and maxstock=80",
                    "goodsid=4"),
              "1");
    EXPECT_EQ(goods("price||','||price2||','||price3||','||price4||','||price5||','||price6", "goodsid=4"),
              "450.0,440.0,430.0,420.0,410.0,400.0");
    EXPECT_EQ(prices("goodsid=4"), "1:468.5,2:455.0,3:449.0");
    ASSERT_EQ(caller.rowCount(), 4); // appended to the caller's list
    EXPECT_EQ(caller.value(3, "name").toString(), "C35混凝土");
}

// 工程价格 > 添加, then a double click on 单价 and 360 typed: the product is saved with 360.
TEST_F(GoodsEditTest, ProjectPriceTypedInTheGridIsTheStoredPrice)
{
    auto d = open(0, -1, "C30细石混凝土");
    d->Box_Unit->setText("方");
    d->PageControl1->setCurrentIndex(1);
    addPrice(*d, 1, "城南花园", 0);
    QApplication::setActiveWindow(d.get());
    QTableView *v = d->cxGrid2->view();
    // The column is looked up by field name, so the test does not depend on where 单价 stands in the
    // grid.
    const QModelIndex price = v->model()->index(0, d->cxGrid2->modelColumn("price"));
    doubleClick(v->viewport(), v->visualRect(price).center());
    auto *e = qobject_cast<QLineEdit *>(v->indexWidget(price));
    ASSERT_TRUE(e);
    // The price row starts at 0. This double click has to leave the old number selected, so that
    // the typed 360 replaces it and is not joined to it.
    doubleClick(e, QPoint(e->width() - 4, e->height() / 2));
    QTest::keyClicks(e, "360");
    // Return commits the typed value to the row before the save collects the price rows.
    QTest::keyClick(e, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_EQ(prices("goodsid=" + goods("goodsid", "name='C30细石混凝土'")), "1:360.0");
}

TEST_F(GoodsEditTest, PricesEnteredHereAreProposedOnTheDeliveryNote)
{
    auto d = open(0, -1, "C40细石混凝土");
    d->Edit10->setValue(480);
    d->Edit9->setValue(470); // 单价3: the price of policy 2
    addPrice(*d, 2, "滨江大道", 495.5);
    EXPECT_EQ(save(*d, d->BitBtn2), "");

    QWidget host;
    auto *lay = new QVBoxLayout(&host);
    auto *f = new TFrm_SS_SaleInfo1(&host);
    lay->addWidget(f);
    host.resize(1200, 800);
    host.show();
    f->InitSaleBill();
    ASSERT_TRUE(waitFor([f] { return !f->isLoading(); }));
    // Opening the popup and typing a search text are each followed by a wait for loading to end.
    // The search must leave exactly one row, so that ApplyPick() cannot take the wrong one.
    auto pick = [f](ui::PopupEdit *box, const QString &search) {
        box->showPopup();
        ASSERT_TRUE(waitFor([f] { return !f->Frm_AA_TwoQuery1->isLoading(); }));
        f->Frm_AA_TwoQuery1->Edit1->setText(search);
        ASSERT_TRUE(waitFor([f] { return !f->Frm_AA_TwoQuery1->isLoading(); }));
        ASSERT_EQ(f->Frm_AA_TwoQuery1->FDM_Pop.rowCount(), 1);
        f->Frm_AA_TwoQuery1->ApplyPick();
        // A price the project's rule looks up is read on a worker: the pick ends when it comes.
        ASSERT_TRUE(waitFor([f] { return !f->Frm_AA_TwoQuery1->isPickingProduct(); }));
        QApplication::processEvents();
    };
    const struct
    {
        const char *project;
        double proposed;
    } cases[] = {
        {"滨江大道", 495.5}, // policy 7: the project's own price
        {"城南花园", 0},     // policy 7 without a price of its own
        {"北站广场", 470},   // policy 2: 单价3
    };
    // The project is picked before the product because its policy decides the price. With 480 as
    // 单价1 and 470 as 单价3, 城南花园 must get 0 and not fall back to either.
    for (const auto &c : cases) {
        pick(f->Box_Company, QString::fromUtf8(c.project));
        pick(f->Box_Goods, "C40细石");
        EXPECT_DOUBLE_EQ(f->Edit_Price->value(), c.proposed) << c.project;
    }
}

// After BitBtn1 the category stays while the name and the price rows go. A row left over from the
// first round would be stored again in the second, and the totals below would no longer be three
// products with one price each.
TEST_F(GoodsEditTest, SaveNewThreeTimesClearsTheFormAndThePricesEachTime)
{
    auto d = open(0);
    for (int i = 1; i <= 3; ++i) {
        d->Edit1->setText(QString("产品%1").arg(i));
        addPrice(*d, 1, "城南花园", 100 + i);
        EXPECT_EQ(save(*d, d->BitBtn1), "");
        EXPECT_TRUE(d->Edit1->text().isEmpty());
        EXPECT_EQ(d->Box_Goodstype->text(), "混凝土");
        EXPECT_EQ(d->FDM_Detail1.rowCount(), 0);
        EXPECT_FALSE(d->FDM_Detail1.hasChanges());
    }
    EXPECT_EQ(app.scalar("select count(*) from aa_goods where name like '产品%'"), "3");
    EXPECT_EQ(prices("goodsid>3"), "1:101.0,1:102.0,1:103.0");
    // The three rows loaded at the start plus one appended by each save.
    EXPECT_EQ(caller.rowCount(), 6);
}

TEST_F(GoodsEditTest, DuplicateCodeStoresNeitherProductNorPrices)
{
    // Remembered to show that a refused save uses up no key, neither for the product nor for its
    // price row.
    const QString keysBefore = app.scalar("select group_concat(maxkey) from xt_tablekey where tablename like 'aa_goods%'");
    auto d = open(0);
    d->Edit1->setText("重复编号产品");
    d->Edit3->setText("CP0001");
    addPrice(*d, 2, "滨江大道", 300);
    EXPECT_EQ(save(*d, d->BitBtn2), "产品编号重复！");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(app.scalar("select count(*) from aa_goods"), "3");
    EXPECT_EQ(app.scalar("select count(*) from aa_goodsprice"), "1");
    EXPECT_EQ(app.scalar("select group_concat(maxkey) from xt_tablekey where tablename like 'aa_goods%'"), keysBefore);
    // The form and its price rows stay for a correction.
    EXPECT_EQ(d->FDM_Detail1.rowCount(), 1);
    d->Edit3->setText("CP0009");
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_EQ(prices("goodsid=(select goodsid from aa_goods where tablecode='CP0009')"), "2:300.0");

    // Editing: another product's code is refused too.
    auto e = open(1, 0);
    // Row 0 is product 1 with code CP0001; CL0001 belongs to product 2.
    e->Edit3->setText("CL0001");
    EXPECT_EQ(save(*e, e->BitBtn2), "产品编号重复！");
    EXPECT_EQ(goods("tablecode", "goodsid=1"), "CP0001");
}

TEST_F(GoodsEditTest, ProductDeletedMeanwhileIsNotSavedAndGetsNoPrices)
{
    auto d = open(1, 0);
    EXPECT_EQ(d->Edit1->text(), "C30混凝土");
    EXPECT_EQ(d->FDM_Detail1.rowCount(), 1);
    d->Edit10->setValue(999);
    addPrice(*d, 2, "滨江大道", 433);
    // Both deletes run after the dialog has loaded, so it still holds a product that is gone. The
    // save then has a changed price and a new price row to write, and neither may reach the
    // database.
    app.exec("delete from aa_goodsprice where goodsid=1");
    app.exec("delete from aa_goods where goodsid=1");
    EXPECT_EQ(save(*d, d->BitBtn2), "保存失败！该资料不存在！");
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->Saved);
    EXPECT_EQ(app.scalar("select count(*) from aa_goods where goodsid=1"), "0");
    // The seeded price was deleted above, so a count of 1 would mean that the new row was stored
    // without its product.
    EXPECT_EQ(app.scalar("select count(*) from aa_goodsprice"), "0");
    EXPECT_EQ(caller.value(0, "price").toDouble(), 420); // the caller's row is left alone
}

TEST_F(GoodsEditTest, EditWritesChangedColumnsAndPriceRowChanges)
{
    auto d = open(1, 0);
    d->Edit9->setValue(405);
    d->CheckBox1->setChecked(true);
    // The stored price row is deleted, a new one added.
    d->FDM_Detail1.setCurrentRow(0);
    // One save has to carry a deleted row, an added row and changed product columns together.
    d->FDM_Detail1.deleteCurrent();
    addPrice(*d, 3, "北站广场", 401);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    // price was not touched and must still read 420.0 beside the new price3, useflag and operator.
    EXPECT_EQ(goods("price3||','||useflag||','||price||','||updateop", "goodsid=1"), "405.0,1,420.0,管理员");
    EXPECT_EQ(prices("goodsid=1"), "3:401.0");
    EXPECT_EQ(caller.value(0, "price3").toDouble(), 405);
    EXPECT_NE(goods("updatetime", "goodsid=1"), "2024-01-02 08:00:00");
}

TEST_F(GoodsEditTest, ChecksAndClampsBeforeSaving)
{
    struct Case
    {
        bool amtMinus;
        double price, minstock, cost;
        const char *stored; // price,price2,minstock,costprice
    };
    // Negative prices become 0 unless AmtMinus is on, a negative minimum stock becomes 0 either
    // way, and the cost price is kept as typed. So -5, -3, -2 is stored as 0, 0, -2 with the
    // setting off and as -5, 0, -2 with it on.
    const Case cases[] = {
        {false, -5, -3, -2, "0.0,0.0,0.0,-2.0"},
        {true, -5, -3, -2, "-5.0,-5.0,0.0,-2.0"},
        {false, 12.5, 7, 3, "12.5,12.5,7.0,3.0"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Set before the dialog opens, and each case gets a new dialog, so nothing carries over
        // from the case before.
        AmtMinus = c.amtMinus;
        auto d = open(0);
        const QString name = QString("钳制%1").arg(++n);
        d->Edit1->setText(name);
        d->Edit10->setValue(c.price);
        d->Edit8->setValue(c.price);
        d->Edit31->setValue(c.minstock);
        d->Edit14->setValue(c.cost);
        EXPECT_EQ(save(*d, d->BitBtn2), "");
        EXPECT_EQ(goods("price||','||price2||','||minstock||','||costprice", "name='" + name + "'"), c.stored)
            << c.amtMinus << " " << c.price;
    }

    AmtMinus = false;
    auto d = open(0);
    EXPECT_EQ(save(*d, d->BitBtn2), "产品名称不能为空，请重新输入！");
    d->Edit1->setText("空行");
    addPrice(*d, 1, "城南花园", 1);
    // The second row has a price but no customer. The message counts rows from 1, and the dialog
    // turns to the price page so that the user sees the row.
    addPrice(*d, 0, QString(), 2);
    EXPECT_EQ(save(*d, d->BitBtn2), "客户价格：第(2)行为空，请删除！");
    EXPECT_EQ(d->PageControl1->currentWidget(), d->TabSheet2);
    EXPECT_EQ(app.scalar("select count(*) from aa_goods where name='空行'"), "0");

    auto e = open(1, 0);
    // Spaces alone count as an empty code.
    e->Edit3->setText("  ");
    EXPECT_EQ(save(*e, e->BitBtn2), "产品编号不能为空，请重新输入！");
}

// ---- the engine: an update of a record deleted meanwhile ----

TEST_F(GoodsTest, EngineRefusesAnUpdateOfAMissingRecordForEveryRecordKind)
{
    struct Case
    {
        const char *table, *key, *billflag;
        int id;
        const char *want;
    };
    // Two kinds of record with ids that do not exist, then product 1, which does. The last case
    // shows that the same request succeeds once its record is there.
    const Case cases[] = {
        {"aa_goods", "goodsid", "200", 77, "保存失败！该资料不存在！"},
        {"aa_staff", "staffid", "201", 78, "保存失败！该资料不存在！"},
        {"aa_goods", "goodsid", "200", 1, ""},
    };
    for (const Case &c : cases) {
        QJsonObject r;
        AddJsonPair(r, "modalflag", "0");
        AddJsonPair(r, "billflag", c.billflag);
        AddJsonPair(r, "updateflag", "2");
        AddJsonPair(r, "m_tbname", c.table);
        AddJsonPair(r, "m_fldname", "");
        AddJsonPair(r, "m_content", "remark='x'");
        AddJsonPair(r, "m_pkname", c.key);
        r.insert("m_pkid", c.id);
        AddJsonPair(r, "m_billcodde", "X");
        AddJsonPair(r, "m_billid", "1");
        const bool product = QString(c.table) == "aa_goods";
        AddJsonPair(r, "d_tbcnt", product ? "1" : "0");
        // A condition such as goodsid<0 matches none of the seeded products, so a duplicate cannot
        // be the reason for a refusal.
        AddJsonPair(r, "m_checkfld", QString(c.key) + "<0");
        if (product) { // with a price row, written only with its product
            AddJsonPair(r, "detailtbname0", "aa_goodsprice");
            AddJsonPair(r, "delcnt0", "0");
            AddJsonPair(r, "insertcnt0", "1");
            AddJsonPair(r, "editcnt0", "0");
            r.insert("insertdata0", QJsonArray{"companyid,price", "1,5", "", "", "goodspriceid"});
        }
        const QJsonObject reply = ExecuteSaveRequest(r);
        EXPECT_EQ(reply.value("msg").toString(), c.want) << c.table << " " << c.id;
    }
    // Only the save of the existing record wrote its price row.
    EXPECT_EQ(app.scalar("select count(*) from aa_goodsprice"), "2");
}

TEST(GoodsForm, ClampsPricesByTheSettingAndLimitsAlways)
{
    ProductForm f;
    f.prices[0] = -1;
    f.prices[5] = 3;
    f.costprice = -4;
    f.minstock = -2;
    // NaN compares false with every number, so a plain test for values below 0 would let it
    // through. It has to come out as 0.
    f.maxstock = std::numeric_limits<double>::quiet_NaN();
    // Copied before the first call, because ClampProductForm changes the form it is given.
    ProductForm allowed = f;
    ClampProductForm(f, false);
    ClampProductForm(allowed, true);
    EXPECT_EQ(f.prices[0], 0);
    EXPECT_EQ(allowed.prices[0], -1);
    EXPECT_EQ(f.prices[5], 3);
    for (const ProductForm &x : {f, allowed}) {
        EXPECT_EQ(x.costprice, -4);
        EXPECT_EQ(x.minstock, 0);
        EXPECT_EQ(x.maxstock, 0);
    }
}

// ---- product list ----

class GoodsListTest : public GoodsTest
{
protected:
    TFrm_AA_GoodsList *w = nullptr;
    int loads = 0;

    void SetUp() override
    {
        GoodsTest::SetUp();
        RegisterProducts();
        w = new TFrm_AA_GoodsList;
        QObject::connect(w, &PagedCategoryList::listLoaded, [this] { ++loads; });
        w->show();
        ASSERT_TRUE(waitFor([this] { return loads == 1 && w->TreeView1->topLevelItemCount() > 0; }));
        // The first list load sets off a price load of its own. Waiting for it and for the three
        // price columns keeps it from landing in the middle of a test.
        ASSERT_TRUE(waitFor([this] { return w->PriceLoadsRunning() == 0 && w->cxGrid2->columns().size() == 3; }));
    }
    void TearDown() override
    {
        // Price loads still running are given time to end before the window is deleted, and the
        // window goes before the base class deletes the data module.
        waitFor([this] { return w->PriceLoadsRunning() == 0; });
        delete w;
        GoodsTest::TearDown();
    }
    // Counts list loads from before the action, then also waits for the price loads that follow
    // the new selection. Without the second wait shownPrices() could still read the previous
    // product's rows.
    void waitLoad(const std::function<void()> &action)
    {
        const int before = loads;
        action();
        ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
        ASSERT_TRUE(waitFor([&] { return w->PriceLoadsRunning() == 0; }));
    }
    QVector<int> ids() const
    {
        QVector<int> out;
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            out << w->FDM_Master1.value(r, "goodsid").toInt();
        return out;
    }
    // Each entry carries the product id as well as the customer, so rows belonging to another
    // product would be noticed.
    QString shownPrices() const
    {
        QStringList out;
        for (int r = 0; r < w->FDM_Detail1.rowCount(); ++r)
            out << w->FDM_Detail1.value(r, "goodsid").toString() + ":" + w->FDM_Detail1.value(r, "by_companyname").toString();
        return out.join(',');
    }
};

TEST_F(GoodsListTest, OpensOnProductsInUseWithTheFirstProductsPrices)
{
    EXPECT_EQ(w->windowTitle(), "产品目录");
    EXPECT_EQ(ids(), (QVector<int>{1, 2}));
    EXPECT_EQ(shownPrices(), "1:城南花园");
    EXPECT_EQ(w->cxGrid2->columns()[0].caption, "客户名称");
    // 材料 lists material (the stopped C25 shows again under a filter: "1=1").
    w->RadioButton3->setChecked(true);
    waitLoad([&] { w->FilterChanged(); });
    EXPECT_EQ(ids(), (QVector<int>{2}));
    EXPECT_EQ(shownPrices(), "");
    w->RadioButton2->setChecked(true);
    waitLoad([&] { w->FilterChanged(); });
    EXPECT_EQ(ids(), (QVector<int>{1, 3}));
    // 按停用查询 finds stopped products only.
    w->ComboBox1->setCurrentIndex(6);
    // The text matches both concrete products, 1 and 3, so only the stopped flag can narrow the
    // result to 3.
    w->Edit1->setText("混凝土");
    waitLoad([&] { w->SpeedButton3Click(); });
    EXPECT_EQ(ids(), (QVector<int>{3}));
}

TEST_F(GoodsListTest, FastSelectionChangesEndWithTheLastProductsPrices)
{
    // 60 products, each with its own project price.
    QString goodsRows, priceRows;
    // Each price row uses the product's id as its own key and as its price: product 10 gets the
    // row (10,10,2,10). The price shown therefore tells which product it came from.
    for (int i = 10; i < 70; ++i) {
        goodsRows += QString("%1(%2,'P%2','产品%2',0,1)").arg(goodsRows.isEmpty() ? "" : ",").arg(i);
        priceRows += QString("%1(%2,%2,%3,%2)").arg(priceRows.isEmpty() ? "" : ",").arg(i).arg(i % 3 + 1);
    }
    app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag,goodstypeid) values" + goodsRows);
    app.exec("insert into aa_goodsprice(goodspriceid,goodsid,companyid,price) values" + priceRows);
    // Large enough to hold the 60 new products and the two seeded ones in use on a single page.
    PageSize = 100;
    waitLoad([&] { w->FilterChanged(); });
    ASSERT_GE(w->FDM_Master1.rowCount(), 52);

    qint64 last = 0;
    for (int i = 0; i < 50; ++i) {
        // 7 and 50 have no common factor, so the 50 steps reach each view row from 2 to 51 once,
        // in jumps: 2, 9, 16 and so on, ending at 45. This is why at least 52 rows are required
        // above.
        const int viewRow = 2 + (i * 7) % 50;
        w->cxGrid1->view()->selectRow(viewRow);
        last = w->FDM_Master1.value(w->cxGrid1->tableRow(viewRow), "goodsid").toLongLong();
        if (i % 5 == 0)
            QCoreApplication::processEvents(); // some loads land in between
    }
    // Loads for products already passed over may end late. Once all have ended, the pane must hold
    // the last selected product's row and not that of the load that finished last.
    ASSERT_TRUE(waitFor([&] { return w->PriceLoadsRunning() == 0; }));
    EXPECT_EQ(w->CurGoodsId, last);
    ASSERT_EQ(w->FDM_Detail1.rowCount(), 1);
    EXPECT_EQ(w->FDM_Detail1.value(0, "goodsid").toLongLong(), last);
    EXPECT_DOUBLE_EQ(w->FDM_Detail1.value(0, "price").toDouble(), double(last));
}

TEST_F(GoodsListTest, DeleteRefusesProductsWithStockAndDeletesTheOthersWithTheirPrices)
{
    QString failures;
    // Set up before the delete click, so that the window listing the failures is read and closed
    // when it appears.
    ModalCatcher<TFrm_Clt_ShowBillInfo> catcher([&](TFrm_Clt_ShowBillInfo *d) {
        failures = d->Memo1->toPlainText();
        d->close();
    });
    w->cxGrid1->setAllChecked(true);
    bool done = false;
    auto c = QObject::connect(w, &PagedCategoryList::batchFinished, [&] { done = true; });
    w->SpBtDelete->click();
    ASSERT_TRUE(waitFor([&] { return done && w->isEnabled() && w->PriceLoadsRunning() == 0; }));
    QObject::disconnect(c);
    EXPECT_EQ(failures, "序号2：该产品还有库存[5吨]，不能删除！\n");
    // Product 3 survives because the list does not show it, so it was never checked. Product 2
    // survives because of its stock.
    EXPECT_EQ(app.scalar("select group_concat(goodsid) from (select goodsid from aa_goods order by goodsid)"), "2,3");
    EXPECT_EQ(app.scalar("select count(*) from aa_goodsprice"), "0");
    EXPECT_EQ(ids(), (QVector<int>{2}));
    EXPECT_EQ(w->CurGoodsId, 2);
    EXPECT_EQ(shownPrices(), "");
}

TEST_F(GoodsListTest, EditorSavesReloadThePrices)
{
    // Runs in place of the normal opening of the editor. The new price row gets only a companyid,
    // so the project name expected in the pane at the end has to come from a fresh load.
    w->RunEditor = [this](TFrm_AA_GoodsEdit1 &d) {
        bool prices = false, loaded = false;
        QObject::connect(&d, &TFrm_AA_GoodsEdit1::pricesLoaded, [&] { prices = true; });
        QObject::connect(&d, &RecordEditDialog::recordLoaded, [&] { loaded = true; });
        d.show();
        ASSERT_TRUE(waitFor([&] { return prices && loaded && d.isEnabled(); }));
        // Save-and-new makes no sense for an existing product, so that button is hidden in edit
        // mode.
        EXPECT_FALSE(d.BitBtn1->isVisible());
        d.FDM_Detail1.append();
        d.FDM_Detail1.setFieldValue("companyid", 2);
        d.FDM_Detail1.setFieldValue("price", 440);
        d.FDM_Detail1.post();
        bool saved = false;
        QObject::connect(&d, &RecordEditDialog::saveFinished, [&] { saved = true; });
        d.BitBtn2->click();
        ASSERT_TRUE(waitFor([&] { return saved; }));
    };
    w->cxGrid1->view()->selectRow(0);
    w->SpBtEdit->click();
    ASSERT_TRUE(waitFor([&] { return w->PriceLoadsRunning() == 0; }));
    EXPECT_EQ(shownPrices(), "1:城南花园,1:滨江大道");
}

} // namespace
