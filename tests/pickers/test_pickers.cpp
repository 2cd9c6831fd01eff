// The pickers driven as an operator would: key and mouse events sent to the widgets.
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/pickers/picker_hooks.h"
#include "core/pickers/picker_list_view.h"
#include "one_query_host.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/mem_table_model.h"
#include "platform/ui/message_box.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "test_env.h"
#include "wait_for.h"

namespace {

// Drives the list pickers with synthetic key and mouse events and checks what a pick leaves in the
// box, the detail table, the grid and the global price settings. The fixture resets the globals
// and seeds products and projects; Host then joins two boxes to one popup panel, and opening a box
// runs the query that fills the picker frame. Lists load in the background, so a test waits for
// the frame to go idle before it reads rows or labels. A project pick passes its price rule to
// later product picks through globals such as PricePolicy, so the order of picks within a test
// matters.
void waitIdle(PickerFrame *f) { ASSERT_TRUE(waitFor([f] { return !f->isLoading(); })); }

// Sends press and release straight to the widget with sendEvent, so neither focus nor an active
// window is needed and the handlers have run on return. A load that the key starts may still be
// running then.
void key(QWidget *w, int k, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// Types as an operator would, one character at a time. The key code is 0 because a line edit
// inserts the event's text, which also lets Chinese characters through. Waiting after each
// character lets its search end before the next one begins, so the list read afterwards belongs to
// the whole text.
void type(PickerFrame *f, const QString &text)
{
    for (const QChar ch : text) {
        key(f->Edit1, 0, QString(ch));
        waitIdle(f);
    }
}

// Replays the sequence Qt delivers for a real double click: press, release, double click, release.
// The events go to the viewport because visualRect answers in viewport coordinates and an item
// view takes its mouse events there.
void doubleClick(QTableView *view, int row, int col)
{
    const QPoint p = view->visualRect(view->model()->index(row, col)).center();
    QWidget *vp = view->viewport();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event, so a release reports none held while
        // the left button is still named as the one that changed.
        QMouseEvent e(t, QPointF(p), vp->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &e);
    }
}

// Gives the captions of the enabled page buttons in a fixed order (first, prior, next, last, all),
// so one comparison checks the ones that must be off as well as those that must be on.
QStringList enabledPager(PickerFrame *f)
{
    QStringList on;
    for (QPushButton *b : {f->SpBtFirst, f->SpBtPrior, f->SpBtNext, f->SpBtLast, f->SpBtAll})
        if (b->isEnabled())
            on << b->text();
    return on;
}

// Walks visual positions and maps each to its logical column, so the captions come out in the
// order the operator sees, with hidden columns such as the key left out.
QStringList shownColumns(PickerListView *v)
{
    QStringList captions;
    QHeaderView *h = v->horizontalHeader();
    for (int vi = 0; vi < h->count(); ++vi) {
        const int li = h->logicalIndex(vi);
        if (!h->isSectionHidden(li))
            captions << v->model()->headerData(li, Qt::Horizontal).toString();
    }
    return captions;
}

// Gives a table the columns of a document line: eight named fields, then suserdef1 to suserdef6. A
// pick is checked against these by field name.
void lineFields(db::MemTable &t)
{
    QVector<db::Field> f{{"tablecode", QMetaType::QString}, {"goodsid", QMetaType::Int},
                         {"name", QMetaType::QString},      {"goodsmodal", QMetaType::QString},
                         {"unit_name", QMetaType::QString}, {"qty", QMetaType::Double},
                         {"price", QMetaType::Double},      {"costprice", QMetaType::Double}};
    for (int i = 1; i <= 6; ++i)
        f.push_back({"suserdef" + QString::number(i), QMetaType::QString});
    t.setFields(f);
}

// A window with one two-column picker and its boxes, as an entry window holds them.
struct Host
{
    // Declared first because the initialisers below take its address. As their parent it also
    // deletes the panel and the boxes, which is why they are plain pointers.
    QWidget window;
    ui::PopupHost *panel = new ui::PopupHost(&window);
    TFrm_AA_TwoQuery *frame = new TFrm_AA_TwoQuery;
    ui::PopupEdit *box = new ui::PopupEdit(&window);
    QLineEdit *price = new QLineEdit(&window);
    QLineEdit *plan = new QLineEdit(&window), *total = new QLineEdit(&window), *trips = new QLineEdit(&window),
              *contract = new QLineEdit(&window), *distance = new QLineEdit(&window), *dep1 = new QLineEdit(&window);
    // Shares the panel and the frame with the product box, so the frame is set up anew by
    // ShowTwoQuery each time either box opens.
    ui::PopupEdit *projectBox = new ui::PopupEdit(&window);
    db::MemTable detail{"FDM_Detail1"};

    Host()
    {
        panel->setContent(frame);
        box->setPopupHost(panel);
        projectBox->setPopupHost(panel);
        lineFields(detail);
        window.resize(700, 200);
        window.show();
    }
    // Opens the product list under the product box and returns once it has loaded. The default
    // filter keeps materials (goodsflag 1) out, so product 950 isn't listed.
    void openGoods(const QString &extra = QStringLiteral("goodsflag=0"))
    {
        // Drops the connection of an earlier opening. Without this, a second openGoods would leave
        // two handlers on the signal and the query would be set up twice for one popup.
        QObject::disconnect(box, &ui::PopupEdit::initPopup, nullptr, nullptr);
        // The handler outlives this call, so extra is captured by value. A test may therefore
        // reopen the box with showPopup alone and get the same list.
        QObject::connect(box, &ui::PopupEdit::initPopup, frame, [this, extra] {
            SetTwoQueryPriceEdit(frame, price);
            ShowTwoQuery(frame, 0, &detail, nullptr, {}, panel, box, nullptr, nullptr, nullptr, nullptr, "aa_goods",
                         "goodsid", "*", "goodsid", extra);
        });
        box->showPopup();
        waitIdle(frame);
    }
    // Opens the project list. With false the project edits are not registered on the frame, as in
    // a statistics window, and a pick must then leave the price rule and the project's figures
    // alone.
    void openProject(bool withProjectEdits)
    {
        QObject::disconnect(projectBox, &ui::PopupEdit::initPopup, nullptr, nullptr);
        QObject::connect(projectBox, &ui::PopupEdit::initPopup, frame, [this, withProjectEdits] {
            if (withProjectEdits)
                SetTwoQueryProjectEdits(frame, plan, total, trips, contract, distance, projectBox);
            ShowTwoQuery(frame, 0, nullptr, nullptr, {}, panel, projectBox, dep1, nullptr, nullptr, nullptr,
                         "aa_company", "companyid", "*", "companyid", {});
        });
        projectBox->showPopup();
        waitIdle(frame);
    }
};

class Pickers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before the assignments below so that the values the tests rely on stand, whatever
        // it sets. A page size of 30 against 31 listed products gives two pages, the last with a
        // single row.
        SetBuiltInValues();
        PageSize = 30;
        AutoSaveBillBoxData = false;
        PricePolicy = 0;
        CurUserRole = QStringLiteral("管理员权限");
        CurRights.clear();
        // Empties both tables first, so that row counts and keys in the tests depend only on the
        // rows inserted here.
        app.exec("delete from aa_goods");
        app.exec("delete from aa_company");
        QStringList rows;
        // For i = 5 this gives key 5, code P005, name 商砼5, mnemonic ST5, price 305, cost price 205
        // and the remark C3专用. The other 28 rows have an empty remark, so a search for C3 finds
        // product 5 through its remark alone.
        for (int i = 1; i <= 29; ++i)
            rows << QString("(%1,'P%2','商砼%1','ST%1',0,'','方',%3,%4,'%5')")
                        .arg(i)
                        .arg(i, 3, 10, QChar('0'))
                        .arg(300 + i)
                        .arg(200 + i)
                        .arg(i == 5 ? "C3专用" : "");
        // 901 holds C3 in its code and 902 in its name and mnemonic, so each searched field has a
        // row to prove it. 950 is a material with price 0 and cost price 12.5, which shows which
        // of the two a stock-in line takes.
        rows << "(901,'C3-01','泵送砼','BSt',0,'','方',320,210,'')"
             << "(902,'Z02','C35细石','C35XS',0,'','方',330,220,'')"
             << "(950,'M01','水泥','SN',1,'P.O42.5','吨',0,12.5,'')";
        app.exec("insert into aa_goods (goodsid, tablecode, name, namecode, goodsflag, goodsmodal, unit_name, price, "
                 "costprice, remark) values " + rows.join(','));
        // A stopped product whose code, name and mnemonic all match C3. It must stay out of the
        // counts: 31 for the full list, 3 for that search.
        app.exec("insert into aa_goods (goodsid, tablecode, name, namecode, useflag) values (960,'C30X','C30停用','C30TY',1)");
        // Makes price3 differ from the plain price of 330, so a result of 365 can only come from
        // the rule that reads price3.
        app.exec("update aa_goods set price3=365, suserdef1='s1' where goodsid=902");
        // The two projects carry different price rules in useprice, 2 and 7. The second has zero
        // volumes, for the check of how a zero is drawn.
        app.exec("insert into aa_company (companyid, tablecode, name, namecode, sgdw_name, useprice, changerate, "
                 "p_g_qty, t_g_qty, t_c_qty, pactno, carno_range) values "
                 "(10,'G001','滨江花园','BJHY','一建公司',2,98,500,120.5,12,'HT-01','15公里'),"
                 "(20,'G002','城西大道','CXDD','二建公司',7,100,0,0,0,'','')");
        // Project 20's own price for product 902. It is neither 330 nor 365, so 288 shows that the
        // project's price was used.
        app.exec("insert into aa_goodsprice (goodspriceid, goodsid, companyid, price) values (1, 902, 20, 288)");
    }
    // Handlers set by the tests capture local lists by reference; leaving one installed would let
    // a later message write to a list that is gone.
    void TearDown() override { ui::setMessageBoxHandler({}); }

    TestAppDir app;
};

} // namespace

TEST_F(Pickers, PagesThroughThirtyRowsAndAll)
{
    Host h;
    h.openGoods();
    TFrm_AA_TwoQuery *f = h.frame;
    EXPECT_TRUE(h.panel->isVisible());
    EXPECT_EQ(h.panel->popupWidth(), 600);
    // 31 rows at 30 a page make two pages; the label shows page, page count and, in brackets, the
    // row total.
    EXPECT_EQ(f->LB_Total->text(), "第1/2[31]页");
    EXPECT_EQ(f->cxGDBTV_Q->model()->rowCount(), 30);
    EXPECT_EQ(enabledPager(f), QStringList({"下一页", "尾页", "全部"}));
    EXPECT_EQ(shownColumns(f->cxGDBTV_Q), QStringList({"产品编号", "产品名称", "规格型号", "单位", "单价"}));

    f->SpBtNext->click();
    waitIdle(f);
    EXPECT_EQ(f->LB_Total->text(), "第2/2[31]页");
    EXPECT_EQ(f->cxGDBTV_Q->model()->rowCount(), 1);
    EXPECT_EQ(enabledPager(f), QStringList({"首页", "上一页", "全部"}));

    f->SpBtAll->click();
    waitIdle(f);
    EXPECT_EQ(f->LB_Total->text(), "第1/1[31]页");
    EXPECT_EQ(f->cxGDBTV_Q->model()->rowCount(), 31);
    // With all rows on one page there is nowhere to go, and the button for all rows is off too.
    EXPECT_TRUE(enabledPager(f).isEmpty());
    EXPECT_FALSE(f->Edit1->isReadOnly());
    EXPECT_FALSE(f->AID_PopData->isVisible());
}

TEST_F(Pickers, SearchesCodeNameMnemonicAndMoreThenPicksByKeyboard)
{
    Host h;
    h.openGoods();
    TFrm_AA_TwoQuery *f = h.frame;
    type(f, "c3"); // code C3-01, name C35细石, remark of product 5; not the stopped C30停用
    EXPECT_EQ(f->LB_Total->text(), "第1/1[3]页");
    // The matches stand in key order, 5, 901, 902, though each was found through a different
    // field.
    EXPECT_EQ(f->cxGDBTV_Q->cellText(0, "goodsid").toInt(), 5);

    // From the first row the keys go 5 to 901 to 902 and back to 901, so Return picks 901. They
    // are sent to the search box, which passes them on to the list.
    key(f->Edit1, Qt::Key_Down);
    key(f->Edit1, Qt::Key_Down);
    key(f->Edit1, Qt::Key_Up);
    key(f->Edit1, Qt::Key_Return);
    EXPECT_FALSE(h.panel->isVisible());
    EXPECT_EQ(h.box->text(), "泵送砼");
    EXPECT_EQ(h.box->tag(), 901);
    EXPECT_EQ(h.box->placeholderText(), "C3-01");
    EXPECT_EQ(h.price->text(), "320");
    ASSERT_EQ(h.detail.rowCount(), 1);
    EXPECT_EQ(h.detail.value(0, "tablecode").toString(), "C3-01");
    EXPECT_EQ(h.detail.value(0, "qty").toDouble(), 1);
    EXPECT_EQ(h.detail.value(0, "price").toDouble(), 320);
    EXPECT_EQ(h.detail.value(0, "costprice").toDouble(), 210);

    // Double-clicking the search box empties it and lists everything again.
    h.box->showPopup();
    // The handler from openGoods is still connected, so showPopup alone was enough to load the
    // list again.
    waitIdle(f);
    type(f, "ST1");
    EXPECT_EQ(f->LB_Total->text(), "第1/1[11]页"); // ST1, ST10..ST19
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(f->Edit1, &dbl);
    waitIdle(f);
    EXPECT_EQ(f->Edit1->text(), "");
    EXPECT_EQ(f->LB_Total->text(), "第1/2[31]页");
}

TEST_F(Pickers, EscapeClosesWithoutPickAndMousePicks)
{
    Host h;
    // Gives the box a text and a key to lose, so that Escape is seen to keep both.
    h.box->setText("原来的");
    h.box->setTag(7);
    h.openGoods();
    key(h.frame->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(h.panel->isVisible());
    EXPECT_EQ(h.box->text(), "原来的");
    EXPECT_EQ(h.box->tag(), 7);
    EXPECT_EQ(h.detail.rowCount(), 0);

    h.openGoods();
    // Row 2 is the third product in key order, key 3. The column is looked up by field name
    // because hidden columns count in the index too.
    doubleClick(h.frame->cxGDBTV_Q, 2, h.frame->cxGDBTV_Q->listModel()->columnOf("name"));
    EXPECT_FALSE(h.panel->isVisible());
    EXPECT_EQ(h.box->text(), "商砼3");
    EXPECT_EQ(h.box->tag(), 3);
    EXPECT_EQ(h.detail.rowCount(), 1); // the line is replaced, not added
    h.openGoods();
    // Return without moving picks the first row, key 1. It overwrites the line that held product
    // 3, so the count stays at 1.
    key(h.frame->Edit1, Qt::Key_Return);
    EXPECT_EQ(h.detail.rowCount(), 1);
    EXPECT_EQ(h.detail.value(0, "goodsid").toInt(), 1);

    // 清空数据 empties the box, its key and the price.
    h.openGoods();
    h.frame->SpBtClear->click();
    EXPECT_FALSE(h.panel->isVisible());
    EXPECT_EQ(h.box->text(), "");
    EXPECT_EQ(h.box->tag(), 0);
    EXPECT_EQ(h.price->text(), "0");
}

TEST_F(Pickers, ProjectPickSetsRuleAndProductPriceFollowsIt)
{
    Host h;
    h.openProject(true);
    EXPECT_EQ(shownColumns(h.frame->cxGDBTV_Q),
              QStringList({"工程编号", "工程名称", "转换比例", "施工单位", "计划方量", "累计方量", "累计车数"}));
    // 12 trips drawn emphasised, a planned volume of 0 grey.
    EXPECT_EQ(h.frame->cxGDBTV_Q->cellColour(0, "t_c_qty"), PickerColourOf(QtyFontColor));
    EXPECT_EQ(h.frame->cxGDBTV_Q->cellColour(1, "p_g_qty"), QColor(128, 128, 128));
    key(h.frame->Edit1, Qt::Key_Return);
    EXPECT_EQ(h.projectBox->text(), "滨江花园");
    EXPECT_EQ(h.projectBox->tag(), 10);
    EXPECT_EQ(h.dep1->text(), "一建公司");
    // The rule comes from the project's useprice and the bases below from its changerate, t_g_qty
    // and t_c_qty. These globals outlast the popup and decide the price of the next product pick.
    EXPECT_EQ(PricePolicy, 2);
    EXPECT_DOUBLE_EQ(ProjectChangeRate, 98);
    EXPECT_DOUBLE_EQ(ProjectQtyBase, 120.5);
    EXPECT_DOUBLE_EQ(ProjectTripsBase, 12);
    EXPECT_EQ(h.plan->text(), "500");
    EXPECT_EQ(h.total->text(), "120.5");
    EXPECT_EQ(h.trips->text(), "12");
    EXPECT_EQ(h.contract->text(), "HT-01");
    EXPECT_EQ(h.distance->text(), "15公里");

    // Rule 2: price3 of the product.
    h.openGoods();
    // Only 902 matches C35; 901 has the code C3-01 and drops out at the last character.
    type(h.frame, "C35");
    key(h.frame->Edit1, Qt::Key_Return);
    EXPECT_EQ(h.price->text(), "365");
    EXPECT_EQ(h.detail.value(0, "price").toDouble(), 365);
    EXPECT_EQ(h.detail.value(0, "qty").toDouble(), 1);
    EXPECT_EQ(h.detail.value(0, "costprice").toDouble(), 220);
    EXPECT_EQ(h.detail.value(0, "suserdef1").toString(), "s1");

    // Rule 7 after picking the second project: that project's own price.
    h.openProject(true);
    // One step down reaches project 20, whose rule 7 replaces the rule 2 left by the first pick.
    key(h.frame->Edit1, Qt::Key_Down);
    key(h.frame->Edit1, Qt::Key_Return);
    EXPECT_EQ(PricePolicy, 7);
    h.openGoods();
    type(h.frame, "C35");
    key(h.frame->Edit1, Qt::Key_Return);
    waitIdle(h.frame); // the project's price is read on a worker
    EXPECT_FALSE(h.panel->isVisible());
    EXPECT_EQ(h.price->text(), "288");
    EXPECT_EQ(h.detail.value(0, "price").toDouble(), 288);
    EXPECT_EQ(h.box->text(), "C35细石");
}

TEST_F(Pickers, EmptyProjectPickAndStatisticsWindow)
{
    // A statistics window registers no project edits: the note's values stay.
    PricePolicy = 5;
    ProjectChangeRate = 90;
    {
        // The block destroys this window before the loop below builds its own. Project 10 would
        // have set rule 2 and rate 98, so 5 and 90 afterwards show that nothing was written.
        Host h;
        h.openProject(false);
        EXPECT_EQ(h.panel->popupWidth(), 600);
        key(h.frame->Edit1, Qt::Key_Return);
        EXPECT_EQ(h.projectBox->tag(), 10);
        EXPECT_EQ(PricePolicy, 5);
        EXPECT_DOUBLE_EQ(ProjectChangeRate, 90);
    }
    const struct
    {
        bool autoSave;
        const char *text;
        int policy;
    } cases[] = {{true, "新工地", 0}, {false, "", 5}};
    // Nothing matches the typed name. With automatic saving on, the text stays in the box with key
    // 0, the rule falls back to 0 and the total to 0. With it off, the box is emptied while rule 5
    // and the total of 9 stay.
    for (const auto &c : cases) {
        AutoSaveBillBoxData = c.autoSave;
        PricePolicy = 5;
        Host h;
        h.total->setText("9");
        h.openProject(true);
        type(h.frame, "新工地");
        EXPECT_EQ(h.frame->LB_Total->text(), "第0/0[0]页");
        EXPECT_FALSE(h.frame->LB_Total->isEnabled());
        EXPECT_TRUE(enabledPager(h.frame).isEmpty());
        key(h.frame->Edit1, Qt::Key_Return);
        EXPECT_EQ(h.projectBox->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(h.projectBox->tag(), 0);
        EXPECT_EQ(PricePolicy, c.policy);
        EXPECT_EQ(h.total->text(), c.autoSave ? "0" : "9");
    }
}

TEST_F(Pickers, OperatorListNeverKeepsTypedText)
{
    // Switched on so that an empty box at the end means something: in the project list the same
    // setting keeps the typed text.
    AutoSaveBillBoxData = true;
    Host h;
    QObject::connect(h.box, &ui::PopupEdit::initPopup, h.frame, [&h] {
        ShowTwoQuery(h.frame, 0, nullptr, nullptr, {}, h.panel, h.box, nullptr, nullptr, nullptr, nullptr, "aa_staff",
                     "staffid", "staffid,tablecode,name,namecode,department_name,gly_flag", "staffid",
                     "loginflag=1 and 9=9");
    });
    h.box->showPopup();
    waitIdle(h.frame);
    EXPECT_EQ(shownColumns(h.frame->cxGDBTV_Q), QStringList({"员工编号", "员工姓名", "助记码", "管理员"}));
    // isVisibleTo asks whether the button itself is hidden within the frame; isVisible would also
    // be false merely because the popup is closed.
    EXPECT_FALSE(h.frame->SpBtAdd->isVisibleTo(h.frame));
    type(h.frame, "没有这个人");
    key(h.frame->Edit1, Qt::Key_Return);
    EXPECT_EQ(h.box->text(), "");
    EXPECT_EQ(h.box->tag(), 0);
}

TEST_F(Pickers, MaterialIntoStockInGridRowAtCostPrice)
{
    Host h;
    db::MemTable rows{"FDM_Detail1"};
    lineFields(rows);
    // A stack object with a parent: it must be declared after the Host so that it is destroyed
    // first, otherwise the window would try to delete it. The table likewise comes before the
    // model that points to it.
    QTableView grid(&h.window);
    ui::MemTableModel model(&rows);
    model.setEditable(true);
    grid.setModel(&model);
    grid.setColumnHidden(model.columnOf("goodsid"), true);
    grid.show();
    // Mode 1 writes to a grid row instead of a box, so no box is passed and the load starts from
    // this call rather than from a popup.
    ShowTwoQuery(h.frame, 1, &rows, &grid, "tablecode", h.panel, nullptr, nullptr, nullptr, nullptr, nullptr,
                 "aa_goods", "goodsid", "*", "goodsid", "goodsflag=1");
    waitIdle(h.frame);
    EXPECT_EQ(shownColumns(h.frame->cxGDBTV_Q).last(), "成本价");
    EXPECT_EQ(h.frame->LB_Total->text(), "第1/1[1]页");
    key(h.frame->Edit1, Qt::Key_Return);
    ASSERT_EQ(rows.rowCount(), 1);
    // Browse means the new row was posted, not left half edited.
    EXPECT_EQ(rows.editState(), db::MemTable::EditState::Browse);
    EXPECT_EQ(rows.value(0, "tablecode").toString(), "M01");
    // The material's price is 0, so 12.5 can only be its cost price.
    EXPECT_EQ(rows.value(0, "price").toDouble(), 12.5);
    EXPECT_EQ(rows.value(0, "qty").toDouble(), 1);
    // The editor stands on the column after the product code (the hidden key is skipped).
    EXPECT_EQ(grid.currentIndex().column(), model.columnOf("name"));
    // An item view makes its cell editors children of the viewport, so a line edit found there is
    // an open editor.
    EXPECT_FALSE(grid.viewport()->findChildren<QLineEdit *>().isEmpty()); // its editor is open
}

TEST_F(Pickers, OneColumnDictionary)
{
    app.exec("delete from aa_unit");
    OneQueryHost h("aa_unit", "unitid");
    QWidget &window = h.window;
    ui::PopupHost *panel = h.panel;
    TFrm_AA_OneQuery *frame = h.frame;
    ui::PopupEdit *box = h.box;

    // No rows in use: nothing to page; Enter empties the box (or keeps the typed text).
    box->setText("旧");
    box->setTag(3);
    box->showPopup();
    waitIdle(frame);
    EXPECT_EQ(panel->popupWidth(), 400);
    EXPECT_EQ(frame->LB_Total->text(), "第0/0[0]页");
    EXPECT_FALSE(frame->LB_Total->isEnabled());
    EXPECT_TRUE(enabledPager(frame).isEmpty());
    EXPECT_EQ(frame->EntryCaption, "单位");
    EXPECT_EQ(frame->CategoryCaption, "计量单位");
    type(frame, "立方");
    // The keypad's Enter is a different key code from Return; this test uses both, and each must
    // pick.
    key(frame->Edit1, Qt::Key_Enter);
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(box->tag(), 0);
    AutoSaveBillBoxData = true;
    box->showPopup();
    waitIdle(frame);
    type(frame, "立方");
    key(frame->Edit1, Qt::Key_Enter);
    EXPECT_EQ(box->text(), "立方");
    EXPECT_EQ(box->tag(), 0);

    // A quote in the search text is data.
    app.exec("insert into aa_unit (unitid, name, namecode) values (1,'O''Neil','ON'), (2,'吨','D'), (3,'方','F')");
    app.exec("insert into aa_unit (unitid, name, namecode, useflag) values (4,'停用','TY',1)");
    box->showPopup();
    waitIdle(frame);
    EXPECT_EQ(frame->LB_Total->text(), "第1/1[3]页");
    type(frame, "O'N");
    EXPECT_EQ(frame->LB_Total->text(), "第1/1[1]页");
    key(frame->Edit1, Qt::Key_Return);
    EXPECT_EQ(box->text(), "O'Neil");
    EXPECT_EQ(box->tag(), 1);

    // Mode 1: the unit column of a detail grid; on the last column the grid moves to the next row.
    db::MemTable rows{"FDM_Detail1"};
    rows.setFields({{"tablecode", QMetaType::QString}, {"unit_name", QMetaType::QString}});
    // Each row is posted, so the table is in Browse before the pick and an edit left open by the
    // pick would show.
    for (int i = 0; i < 2; ++i) {
        rows.append();
        rows.setFieldValue("tablecode", QString("P%1").arg(i));
        rows.post();
    }
    // Appending moved the table on to its last row; the pick must fill row 0, where the grid's
    // current cell is put as well.
    rows.setCurrentRow(0);
    QTableView grid(&window);
    ui::MemTableModel model(&rows);
    model.setEditable(true);
    grid.setModel(&model);
    grid.setCurrentIndex(model.index(0, 1));
    ShowOneQuery(frame, 1, &rows, &grid, "unit_name", panel, nullptr, "aa_unit", "unitid", "*", "unitid", {});
    waitIdle(frame);
    key(frame->Edit1, Qt::Key_Down);
    // Here Return goes to the list itself, not the search box, and must pick just the same. Down
    // has moved from unit 1 to unit 2, 吨.
    key(frame->cxGDBTV_Q, Qt::Key_Return);
    EXPECT_EQ(rows.value(0, "unit_name").toString(), "吨");
    EXPECT_EQ(rows.editState(), db::MemTable::EditState::Browse);
    EXPECT_EQ(grid.currentIndex().row(), 1);
}

TEST_F(Pickers, NewEntryNeedsTheRightAndAppendsTheSavedRecord)
{
    QStringList shown;
    ui::setMessageBoxHandler([&shown](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    QString asked;
    // Stands in for the entry window of this table: it notes the name it was offered and hands
    // back a saved record. The field nothere is not among the list's columns, and appending must
    // cope with it.
    RegisterPickerEntryEditor("aa_goods", [&asked](const PickerEntryRequest &r) {
        asked = r.initialName;
        AppendSavedRecord(*r.list, {{"goodsid", 999}, {"tablecode", "N1"}, {"name", r.initialName}, {"nothere", 1}});
    });
    Host h;
    h.openGoods();
    type(h.frame, "新品");
    EXPECT_EQ(h.frame->cxGDBTV_Q->model()->rowCount(), 0);

    // The fixture's administrator role would pass regardless of rights, so another role is set to
    // make CurRights count. The two rights given here don't cover adding a product; 0100903 below
    // does.
    CurUserRole = QStringLiteral("其他权限");
    CurRights = QStringLiteral("0100103-0100603");
    h.frame->SpBtAdd->click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->产品目录中添加【新增】权限！");
    EXPECT_TRUE(asked.isEmpty());

    CurRights = QStringLiteral("0100903");
    h.frame->SpBtAdd->click();
    EXPECT_EQ(asked, "新品");
    ASSERT_EQ(h.frame->cxGDBTV_Q->model()->rowCount(), 1); // no reload: the new record stands in the list
    key(h.frame->Edit1, Qt::Key_Return);
    EXPECT_EQ(h.box->text(), "新品");
    EXPECT_EQ(h.box->tag(), 999);
    // The registration outlives the test while its handler refers to the local variable asked, and
    // the next test needs this table to have no editor.
    RegisterPickerEntryEditor("aa_goods", {});
}

TEST_F(Pickers, NewEntryWithoutItsWindowSaysSo)
{
    QStringList shown;
    ui::setMessageBoxHandler([&shown](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    Host h;
    h.openGoods();
    // The administrator role from SetUp passes the check of rights, so the message must come from
    // the missing editor.
    h.frame->SpBtAdd->click();
    EXPECT_EQ(shown, QStringList{"该功能尚未开放！"});

    QWidget window;
    auto *panel = new ui::PopupHost(&window);
    auto *one = new TFrm_AA_OneQuery;
    panel->setContent(one);
    auto *box = new ui::PopupEdit(&window);
    box->setPopupHost(panel);
    window.show();
    ShowOneQuery(one, 0, nullptr, nullptr, {}, panel, box, "aa_place", "placeid", "*", "placeid", {});
    waitIdle(one);
    one->SpBtAdd->click();
    EXPECT_EQ(shown.size(), 2);
    // Unlike operator[], value() gives an empty string when the index is out of range, so a
    // missing second message fails the check without a crash.
    EXPECT_EQ(shown.value(1), "该功能尚未开放！");
}

TEST_F(Pickers, DropDownIsWideEnoughForItsColumns)
{
    Host h;
    h.projectBox->resize(220, 24); // the note's project box is narrower than the seven columns
    h.openProject(true);
    PickerListView *v = h.frame->cxGDBTV_Q;
    EXPECT_EQ(shownColumns(v).size(), 7);
    EXPECT_GT(h.panel->width(), h.projectBox->width());
    const QFontMetrics fm(v->horizontalHeader()->font());
    QHeaderView *hh = v->horizontalHeader();
    for (int li = 0; li < hh->count(); ++li) {
        if (hh->isSectionHidden(li))
            continue;
        const QString caption = v->model()->headerData(li, Qt::Horizontal).toString();
        // Each visible column must fit its caption plus 8 pixels; hidden ones are skipped because
        // their size is 0.
        EXPECT_GE(hh->sectionSize(li), fm.horizontalAdvance(caption) + 8) << caption.toStdString();
    }
    const int nameCol = v->listModel()->columnOf("name");
    // The name column must also fit its contents, not just its caption.
    EXPECT_GE(hh->sectionSize(nameCol), fm.horizontalAdvance("滨江花园") + 8);
    // Whole columns, however narrow the box, as far as the screen allows.
    const int natural = qMin(v->naturalWidth(), h.projectBox->screen()->availableGeometry().width());
    // The popup need not be wider than the screen, so the list's natural width is capped at the
    // available width before the comparison.
    EXPECT_GE(h.panel->width(), natural);
}
