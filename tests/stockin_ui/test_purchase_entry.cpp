// The stock-in entry frame as an operator drives it: the proposal of a new bill, the lines
// grid laid out by its configuration, and the save.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "core/data_module.h"
#include "core/globals.h"
#include "delivery/AA_ModalAdd1.h"
#include "delivery/bill_frame.h"
#include "platform/db/connection.h"
#include "platform/report/report_engine.h"
#include "printing/print_engine.h"
#include "shell/print_fields.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "stockin/PP_Purchaseinfo1.h"
#include "stockin/logic/payment_text.h"
#include "stockin/stockin_registration.h"
#include "test_env.h"
#include "platform/worker/worker.h"
#include "wait_for.h"

namespace {

// Drives the real stock-in frame against a test database and checks both what the window shows and
// what the tables hold afterwards. A test opens the frame with open() or inside a
// TFrm_AA_ModalAdd1, types lines with addLine(), saves, and reads the result back with SQL through
// app. The helpers work on whichever frame f points at, so a test with two windows or another host
// must set f first. Loading and saving finish later than the call that starts them, so results are
// read after a wait. Message boxes are replaced by a handler that records their text in messages
// and returns answer.
class PurchaseEntry : public ::testing::Test
{
protected:
    TestAppDir app;
    QStringList messages;
    bool answer = true; // to every question
    // Owns the window and, as its parent, the frame inside it. It stays empty while a test works
    // in a TFrm_AA_ModalAdd1.
    std::unique_ptr<QWidget> host;
    // Not owned: it dangles once the window around the frame is destroyed.
    TFrm_PP_Purchaseinfo1 *f = nullptr;
    QString savedRole, savedName;

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        // Role and name are process-wide, so they are kept here and put back in TearDown for the
        // tests that follow.
        savedRole = CurUserRole;
        savedName = CurUserName;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        AmtMinus = false;
        DefaultPrint = false;
        InputCompanyName = false;
        // The handler captures this fixture, so TearDown has to replace it before the fixture
        // goes. It gives the same answer to plain notices as to questions.
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            messages << text;
            return answer;
        });
        // The stock figures below start from here: 10 of goods 7 and 0 of goods 8, so one saved
        // line of 3 of goods 7 must give 13.
        app.exec("insert into aa_goods(goodsid,tablecode,name,unit_name,goodsflag,costprice,curstock,f_curstock) "
                 "values(7,'M7','水泥','吨',1,300,10,10),(8,'M8','中砂','吨',1,80,0,0)");
        // Tests that pick this supplier put its id, 3, into the tag of Box_Company.
        app.exec("insert into aa_provider(providerid,tablecode,name,linkman) values(3,'GYS003','华通建材','赵六')");
    }
    void TearDown() override
    {
        // The window goes first, then its workers are waited for, and only then are the message
        // handler and Clt_DM1 taken away, so nothing still running finds them gone.
        host.reset();
        EXPECT_TRUE(waitForWorkers(10000)); // the closed window's workers and steps are over
        ui::setMessageBoxHandler({});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
        CurUserName = savedName;
    }

    // With the defaults it opens a new bill; open(1, id) opens the stored bill with that id. A
    // load that does not end in time marks the test failed, but f is still returned.
    TFrm_PP_Purchaseinfo1 *open(int editMode = 0, int billId = 0)
    {
        // The assignment destroys the window opened before, with its frame. A test that needs both
        // must move host away first.
        host = std::make_unique<QWidget>();
        auto *lay = new QVBoxLayout(host.get());
        f = new TFrm_PP_Purchaseinfo1(host.get());
        f->EditMode = editMode;
        lay->addWidget(f);
        f->BillId = billId;
        host->resize(1300, 700);
        host->show();
        // EditMode and BillId are set before this call, which starts the load for them.
        f->InitPurchaseBill();
        EXPECT_TRUE(waitFor([this] { return !f->isLoading(); }));
        return f;
    }
    // Leaves amt unset, as well as name and unit. The frame works out the amount, so 3 at 300
    // reads back as 900. The quantity and price are variants so that a test can pass an emptied
    // cell.
    void addLine(qint64 goodsId, const QVariant &qty, const QVariant &price)
    {
        f->FDM_Detail1.append();
        f->FDM_Detail1.setFieldValue("goodsid", goodsId);
        f->FDM_Detail1.setFieldValue("tablecode", "M" + QString::number(goodsId));
        f->FDM_Detail1.setFieldValue("qty", qty);
        f->FDM_Detail1.setFieldValue("price", price);
        f->FDM_Detail1.post();
    }
    // Presses save and returns what saveFinished reports: an empty string for a stored bill, "no"
    // when an opened bill has no changes, otherwise the text of the refusal.
    QString save()
    {
        // An empty string already means success, so a value the tests never expect from the frame
        // marks that no signal has come yet.
        QString result = QStringLiteral("<none>");
        QObject::connect(f, &TFrm_PP_Purchaseinfo1::saveFinished, f, [&result](const QString &r) { result = r; });
        f->BitBtn1Click();
        // Waiting for the load as well matters for a new bill: after its save the frame proposes
        // the next one, and a test typing earlier would collide with that.
        EXPECT_TRUE(waitFor([&] { return result != QLatin1String("<none>") && !f->isLoading(); }));
        return result;
    }
};

TEST_F(PurchaseEntry, RegisteredAsTheStockInFrame)
{
    RegisterStockIn();
    ASSERT_TRUE(PurchaseFrameFactory);
    QWidget h;
    BillEntryFrame *frame = PurchaseFrameFactory(&h);
    // The static casts from a host's Frame to TFrm_PP_Purchaseinfo1 in later tests rely on the
    // factory making this type.
    EXPECT_NE(qobject_cast<TFrm_PP_Purchaseinfo1 *>(frame), nullptr);
}

TEST_F(PurchaseEntry, NewBillProposalAndConfiguredLines)
{
    open();
    EXPECT_EQ(host->focusWidget(), f->Box_Company); // the lines loaded, typing starts at the supplier
    EXPECT_FALSE(f->Edit1->text().isEmpty());
    EXPECT_EQ(f->EditOP->text(), "管理员");
    EXPECT_EQ(f->Box_Company->tag(), 0);
    EXPECT_EQ(f->LB_BillTitle->text(), "材料入库单");
    QStringList captions;
    for (const ui::GridColumn &c : f->cxGrid2->columns())
        captions << c.caption;
    EXPECT_EQ(captions, QStringList({"产品编号", "产品名称", "规格型号", "单位", "数量", "单价", "金额", "备注"}));
    EXPECT_EQ(f->cxGrid2->footerText("tablecode"), "合计");
    // The header captions are those the shipped configuration keeps.
    EXPECT_EQ(f->Label1->text(), "厂商名称：");

    // The add button gives a line that starts at quantity 1 and price 0, not an empty one.
    f->SpBtAddClick();
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 1);
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(0, "qty").toDouble(), 1);
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(0, "price").toDouble(), 0);
}

TEST_F(PurchaseEntry, ColumnChangeOnANewBillKeepsTheTypedLines)
{
    open();
    addLine(7, 3, 300);
    addLine(8, 2, 80);
    // The grid layout is read through its own connection definition. Clearing m_showflag hides the
    // column at the next reload.
    db::Connection(GridCfgConnDefName)
        .exec("update xt_gridcfg set m_showflag=0 where gridname='入库查询明细1' and s_truecolname='goodsmodal'");
    // These lines exist only in memory so far, so a reload that fetched them from the database
    // again would lose them.
    f->ReloadPurchaseColumns();
    ASSERT_TRUE(waitFor([this] { return !f->isLoading(); }));
    EXPECT_FALSE(f->cxGrid2->hasColumn("goodsmodal"));
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 2);
    EXPECT_EQ(f->FDM_Detail1.value(1, "goodsid").toInt(), 8);
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(0, "amt").toDouble(), 900);
}

// Two 入库开单 windows propose the same code and both save: the second bill takes the next free
// code and the operator is told which. A taken code typed into a window is refused and the bill
// stays on the screen.
TEST_F(PurchaseEntry, TwoWindowsProposingOneCodeSaveTwoCodes)
{
    open();
    // Moving the window out keeps it alive, because the next open() assigns to host. The local
    // then destroys it when the test body ends.
    const std::unique_ptr<QWidget> firstHost = std::move(host);
    TFrm_PP_Purchaseinfo1 *const first = f;
    open();
    TFrm_PP_Purchaseinfo1 *const second = f;
    const QString proposal = first->Edit1->text();
    ASSERT_FALSE(proposal.isEmpty());
    // Nothing has been saved yet, so both windows arrive at the same next code.
    ASSERT_EQ(second->Edit1->text(), proposal);
    auto fill = [this] {
        f->Box_Company->setTag(3);
        f->Box_Company->setText(QStringLiteral("华通建材"));
        addLine(7, 3, 300);
    };
    // The first window saves under the proposal. The second finds it taken and moves on, which is
    // why just one message is expected below.
    for (TFrm_PP_Purchaseinfo1 *w : {first, second}) {
        f = w;
        fill();
        EXPECT_EQ(save(), "");
    }
    // The highest purchaseid belongs to the bill saved last, the one from the second window.
    const QString next = app.scalar("select billcode from pp_purchase order by purchaseid desc limit 1");
    EXPECT_NE(next, proposal);
    EXPECT_EQ(messages, QStringList{"单据编号“" + proposal + "”已被其他单据使用，本单已保存为“" + next + "”！"});
    EXPECT_EQ(app.scalar("select count(distinct billcode) from pp_purchase"), "2");

    messages.clear();
    fill();
    // A code the operator typed is treated differently from a proposed one: the save is refused
    // and no other code is put in its place.
    f->Edit1->setText(proposal);
    EXPECT_EQ(save(), "单据编号“" + proposal + "”已存在！");
    EXPECT_EQ(messages, QStringList{"单据编号“" + proposal + "”已存在！"});
    EXPECT_EQ(app.scalar("select count(*) from pp_purchase"), "2");
    EXPECT_EQ(f->Edit1->text(), proposal);
    f = nullptr;
}

TEST_F(PurchaseEntry, SaveUsesTheInputsAsTheyWereWhenSaveWasPressed)
{
    open();
    f->Box_Company->setTag(3);
    f->Box_Company->setText(QStringLiteral("华通建材"));
    f->Edit5->setText(QStringLiteral("赵六"));
    addLine(7, 3, 300);
    addLine(8, QString(), 80); // quantity emptied: counts as 0
    QString result = QStringLiteral("<none>");
    QObject::connect(f, &TFrm_PP_Purchaseinfo1::saveFinished, f, [&result](const QString &r) { result = r; });
    // save() would wait for the end, so the button is pressed directly here to leave room for
    // typing while the save is still under way.
    f->BitBtn1Click();
    // Typed after 保存 was pressed: belongs to the next bill, never to this one.
    f->Edit5->setText(QStringLiteral("改了"));
    f->Box_Company->setText(QStringLiteral("别的厂商"));
    ASSERT_TRUE(waitFor([&] { return result != QLatin1String("<none>") && !f->isLoading(); }));
    EXPECT_EQ(result, "");
    // The emptied quantity adds nothing: 3 + 0 gives 3.0, and 3 × 300 + 0 × 80 gives 900.0.
    EXPECT_EQ(app.scalar("select cs_name||'/'||linkman||'/'||providerid||'/'||totalqty||'/'||totalamt from pp_purchase"),
              "华通建材/赵六/3/3.0/900.0");
    EXPECT_EQ(app.scalar("select curstock from aa_goods where goodsid=7"), "13");
    // The next bill was proposed: no supplier, no lines.
    EXPECT_EQ(f->Box_Company->tag(), 0);
    EXPECT_TRUE(f->Box_Company->text().isEmpty());
    EXPECT_EQ(f->FDM_Detail1.rowCount(), 0);
}

TEST_F(PurchaseEntry, RefusedBillKeepsItsInput)
{
    open();
    EXPECT_EQ(save(), "厂商名称不能为空，请重新选择！");
    // A typed name without a picked supplier, tag still 0, passes the supplier check, so the save
    // gets as far as the missing lines.
    f->Box_Company->setText(QStringLiteral("新厂商"));
    EXPECT_EQ(save(), "产品明细不能为空，请添加！");
    EXPECT_EQ(app.scalar("select count(*) from pp_purchase"), "0");
    EXPECT_EQ(f->Box_Company->text(), "新厂商");
}

TEST_F(PurchaseEntry, OpenedBillSavesOnlyItsChangesAndClosesItsHost)
{
    open();
    f->Box_Company->setTag(3);
    f->Box_Company->setText(QStringLiteral("华通建材"));
    addLine(7, 3, 300);
    addLine(8, 2, 80);
    ASSERT_EQ(save(), "");
    const int id = app.scalar("select purchaseid from pp_purchase").toInt();

    open(1, id);
    EXPECT_TRUE(f->cxGrid2->isEditable()); // a normal bill's lines can be changed
    EXPECT_TRUE(f->SpBtAdd->isEnabled());
    EXPECT_TRUE(f->BoxPrintStyle->isHidden());
    EXPECT_TRUE(f->BitBtn4->isHidden());
    // A valid bill's lines stay open, also when its header lands while the lines' wait box
    // keeps the frame disabled.
    f->setEnabled(false);
    f->FillPurchaseBill();
    f->setEnabled(true);
    EXPECT_TRUE(f->SpBtAdd->isEnabled());
    EXPECT_TRUE(f->N11->isEnabled());
    EXPECT_TRUE(f->cxGrid2->isEditable());
    EXPECT_EQ(f->Box_Company->text(), "华通建材");
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 2);
    // Nothing was changed since the load, so there is nothing to write and the result is "no".
    // BillChanged is 1 all the same.
    EXPECT_EQ(save(), "no");
    EXPECT_EQ(f->BillChanged, 1);

    // The second line deleted: its stock leaves with it.
    open(1, id);
    // Rows count from 0, so this is the line with 2 of goods 8.
    f->FDM_Detail1.setCurrentRow(1);
    f->FDM_Detail1.deleteCurrent();
    ASSERT_EQ(save(), "");
    // Stock of goods 8 went from 0 to 2 with the first save, and deleting the line takes the 2
    // back. The totals fall from 5 and 1060 to 3 and 900.
    EXPECT_EQ(app.scalar("select curstock from aa_goods where goodsid=8"), "0");
    EXPECT_EQ(app.scalar("select totalqty||'/'||totalamt from pp_purchase"), "3.0/900.0");
}

TEST_F(PurchaseEntry, TypedBillIsNeverThrownAwayWithoutAsking)
{
    RegisterStockIn();
    const QString question = "当前单据尚未保存，是否确定关闭？";
    NewBillKind = 1;
    // The pointer turns null when the window is deleted, which is how the test tells a closed
    // window from one that stayed.
    QPointer<TFrm_AA_ModalAdd1> add = new TFrm_AA_ModalAdd1;
    add->show();
    // QApplication::focusWidget() gives the focus widget of the active window, so without this
    // esc() might have no receiver.
    QApplication::setActiveWindow(add);
    ASSERT_TRUE(waitFor([&add] { return add->Frame && !static_cast<TFrm_PP_Purchaseinfo1 *>(add->Frame.data())->isLoading(); }));
    f = static_cast<TFrm_PP_Purchaseinfo1 *>(add->Frame.data());
    auto esc = [] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
        QApplication::processEvents();
    };

    addLine(7, 3, 300);
    // From here the question is answered with no, so Esc and the exit button must both leave the
    // window open.
    answer = false;
    f->Edit5->setFocus();
    esc();
    EXPECT_EQ(messages, QStringList{question});
    ASSERT_TRUE(add);
    f->BitBtn3->click(); // 退出
    EXPECT_EQ(messages.size(), 2);
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isVisible());

    // The line deleted again: nothing left to lose, Esc closes without a question.
    f->FDM_Detail1.setCurrentRow(0);
    f->FDM_Detail1.deleteCurrent();
    f->Edit5->setFocus();
    esc();
    EXPECT_EQ(messages.size(), 2);
    EXPECT_FALSE(add);
}

TEST_F(PurchaseEntry, CopyAsksBeforeItReplacesATypedBill)
{
    RegisterStockIn();
    open();
    f->Box_Company->setTag(3);
    f->Box_Company->setText(QStringLiteral("华通建材"));
    addLine(7, 3, 300);
    ASSERT_EQ(save(), "");
    const int id = app.scalar("select purchaseid from pp_purchase").toInt();
    host.reset();
    f = nullptr;

    NewBillKind = 1;
    QPointer<TFrm_AA_ModalAdd1> add = new TFrm_AA_ModalAdd1;
    // A failed ASSERT returns at once, and the guard still destroys the window then.
    const auto closeHost = qScopeGuard([&add] { delete add; });
    add->show();
    ASSERT_TRUE(waitFor([&add] { return add->Frame && !add->Frame->isLoading(); }));
    f = static_cast<TFrm_PP_Purchaseinfo1 *>(add->Frame.data());
    const QString question = "当前单据尚未保存，是否确定放弃当前单据？";
    messages.clear();

    // A typed line: 否 keeps the bill, and the copy is dropped.
    addLine(8, 5, 80);
    answer = false;
    // The two ids are globals through which a copy is handed over. The frame sets them back to 0
    // whether it takes the copy or drops it.
    CopyFromPurchaseId = CopyFromPurchaseDetailId = id;
    add->N1->trigger(); // what the copy opener clicks in an open 入库开单
    EXPECT_EQ(messages, QStringList{question});
    ASSERT_FALSE(f->isLoading());
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 1);
    EXPECT_EQ(f->FDM_Detail1.value(0, "goodsid").toInt(), 8);
    EXPECT_EQ(CopyFromPurchaseId + CopyFromPurchaseDetailId, 0);

    // 是 replaces it with the copy; over the untouched copy the next one asks nothing.
    answer = true;
    // The first round replaces the typed line and asks; the second finds an untouched copy and
    // does not. With the question refused earlier that makes 2 messages.
    for (int round = 0; round < 2; ++round) {
        CopyFromPurchaseId = CopyFromPurchaseDetailId = id;
        add->N1->trigger();
        ASSERT_TRUE(waitFor([this] { return !f->isLoading(); }));
        ASSERT_EQ(f->FDM_Detail1.rowCount(), 1);
        EXPECT_EQ(f->FDM_Detail1.value(0, "goodsid").toInt(), 7);
        EXPECT_EQ(f->Box_Company->tag(), 3);
    }
    EXPECT_EQ(messages.size(), 2) << messages.join('|').toStdString();
    f = nullptr;
}

TEST_F(PurchaseEntry, ChangedStoredBillAsksBeforeItCloses)
{
    const QString question = "当前单据尚未保存，是否确定关闭？";
    open();
    f->Box_Company->setText(QStringLiteral("华通建材"));
    addLine(7, 3, 300);
    // With this answer confirmClose() returns false exactly when it asked, so true below means
    // that no question came up.
    answer = false;
    EXPECT_FALSE(f->confirmClose()); // a new bill with a typed line
    ASSERT_EQ(save(), "");
    EXPECT_TRUE(f->confirmClose()); // the next bill was proposed: nothing typed yet
    const int id = app.scalar("select purchaseid from pp_purchase").toInt();
    messages.clear();

    open(1, id);
    EXPECT_TRUE(f->confirmClose());
    f->FDM_Detail1.setCurrentRow(0);
    f->FDM_Detail1.setFieldValue("qty", 4);
    f->FDM_Detail1.post();
    EXPECT_FALSE(f->confirmClose());
    // Going from 3 to 4 and back to 3 counts as unchanged: what matters is the difference from the
    // stored bill, not that a cell was edited.
    f->FDM_Detail1.setFieldValue("qty", 3); // typed back as it was
    f->FDM_Detail1.post();
    EXPECT_TRUE(f->confirmClose());
    f->Edit3->setText(QStringLiteral("0571-1234"));
    EXPECT_FALSE(f->confirmClose());
    // One question for the changed quantity and one for the changed header field; the two calls
    // that returned true added none.
    EXPECT_EQ(messages, QStringList({question, question}));
}

TEST_F(PurchaseEntry, EmptiedQuantityOfAStoredLineSavesAsZero)
{
    open();
    f->Box_Company->setText(QStringLiteral("华通建材"));
    addLine(7, 3, 300);
    addLine(8, 2, 80);
    ASSERT_EQ(save(), "");
    const int id = app.scalar("select purchaseid from pp_purchase").toInt();
    EXPECT_EQ(app.scalar("select curstock from aa_goods where goodsid=7"), "13");

    open(1, id);
    f->FDM_Detail1.setValue(0, "qty", QVariant()); // the cell cleared in the grid
    f->FDM_Detail1.setValue(1, "price", QVariant());
    ASSERT_EQ(save(), "");
    // The inner select puts the lines in order of their id before they are joined into one text.
    EXPECT_EQ(app.scalar("select group_concat(qty||'/'||price||'/'||amt,'|') from (select * from pp_purchasedetail "
                         "order by purchasedetailid)"),
              "0.0/300.0/0.0|2.0/0.0/0.0");
    EXPECT_EQ(app.scalar("select totalqty||'/'||totalamt from pp_purchase"), "2.0/0.0");
    // Stock moves by the change in the line, 0 − 3, so 13 goes back to 10.
    EXPECT_EQ(app.scalar("select curstock from aa_goods where goodsid=7"), "10");
}

TEST_F(PurchaseEntry, VoidedBillIsLockedAndEnterStopsAtExit)
{
    // The billstate of 2 is what locks the frame in the checks below.
    app.exec("insert into pp_purchase(purchaseid,billcode,billstate,cs_name) values(5,'RK-1',2,'华通建材')");
    open(1, 5);
    EXPECT_FALSE(f->BitBtn1->isEnabled());
    EXPECT_FALSE(f->SpBtAdd->isEnabled());
    EXPECT_FALSE(f->N11->isEnabled());
    EXPECT_FALSE(f->cxGrid2->isEditable());
    EXPECT_TRUE(f->N7->isEnabled());
    EXPECT_TRUE(f->N8->isEnabled());
    // The save button is disabled, so Enter in Edit2 leads on to the exit button.
    EXPECT_EQ(f->nextInChain(f->Edit2), f->BitBtn3);
    EXPECT_EQ(f->nextInChain(f->Box_SKFS), f->Edit2);
    f->Edit3->setText(QStringLiteral("0571-1234")); // a bill that cannot be saved has nothing to lose
    EXPECT_TRUE(f->confirmClose());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(PurchaseEntry, CopyProposesANewBillWithTheOtherBillsHeaderAndLines)
{
    open();
    f->Box_Company->setTag(3);
    f->Box_Company->setText(QStringLiteral("华通建材"));
    f->Edit5->setText(QStringLiteral("赵六"));
    f->Edit2->setEditText(QStringLiteral("急用"));
    addLine(7, 3, 300);
    addLine(8, 2, 80);
    ASSERT_EQ(save(), "");
    const int id = app.scalar("select purchaseid from pp_purchase").toInt();
    const QString firstCode = app.scalar("select billcode from pp_purchase");

    // Set before open(), because the new frame picks the ids up while it loads and clears them.
    CopyFromPurchaseId = id;
    CopyFromPurchaseDetailId = id;
    open();
    EXPECT_EQ(CopyFromPurchaseId, 0);
    EXPECT_EQ(CopyFromPurchaseDetailId, 0);
    EXPECT_NE(f->Edit1->text(), firstCode);
    EXPECT_EQ(f->Box_Company->tag(), 3);
    EXPECT_EQ(f->Edit5->text(), "赵六");
    EXPECT_EQ(f->Edit2->currentText(), "急用");
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 2);
    // Null keys make these new lines. With the old ids kept, the save could touch the lines of the
    // bill they were copied from.
    EXPECT_TRUE(f->FDM_Detail1.value(0, "purchasedetailid").isNull());
    EXPECT_TRUE(f->FDM_Detail1.value(0, "purchaseid").isNull());
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(1, "amt").toDouble(), 160);
    ASSERT_EQ(save(), "");
    EXPECT_EQ(app.scalar("select count(*) from pp_purchasedetail"), "4");
    // Both bills brought in 3 of goods 7: 10 + 3 + 3 = 16.
    EXPECT_EQ(app.scalar("select curstock from aa_goods where goodsid=7"), "16");
}

TEST_F(PurchaseEntry, PaymentInfoGoesToTheClipboard)
{
    const QString savedCompany = CompanyName;
    const auto restore = qScopeGuard([savedCompany] { CompanyName = savedCompany; });
    CompanyName = QStringLiteral("澄枫混凝土有限公司");
    open();
    f->Box_Company->setText(QStringLiteral("华通建材"));
    f->Edit5->setText(QStringLiteral("赵六"));
    f->Box_SKR->setText(QStringLiteral("李四"));
    addLine(7, 3, 300);
    // addLine() fills in neither name nor unit, and the payment text shows both.
    f->FDM_Detail1.setCurrentRow(0);
    f->FDM_Detail1.setFieldValue("name", QStringLiteral("水泥"));
    f->FDM_Detail1.setFieldValue("unit_name", QStringLiteral("吨"));
    f->FDM_Detail1.post();
    // Emptied first, so that text left from before cannot pass for the export.
    QApplication::clipboard()->clear();
    f->N8->trigger();
    EXPECT_EQ(messages, QStringList{"导出成功！"});
    const QString text = QApplication::clipboard()->text();
    EXPECT_EQ(text, PaymentInfoText(f->headerValues(), f->FDM_Detail1));
    // The comparison above would still hold if PaymentInfoText itself changed, so fixed pieces of
    // the text are checked too.
    EXPECT_TRUE(text.contains("【付款单位】:澄枫混凝土有限公司\r\n【付款人姓名】:李四\r\n"));
    EXPECT_TRUE(text.contains("      #1、水泥  X 3吨 ￥900.00;\r\n}"));
    EXPECT_DOUBLE_EQ(f->TotalAmt, 900);
}

TEST_F(PurchaseEntry, TickedPrintPrintsTheSavedBillWithTheChosenStyle)
{
    app.copyShippedTemplates();
    BuildPrintFieldLists();
    const bool savedPreview = PrintPreview;
    PrintPreview = true;
    QStringList shown;
    PrintOutput out;
    // Stands in for the preview window and gathers the text of all pages of a report into one
    // entry, so the size of shown is the number of reports printed.
    out.preview = [&shown](report::Report &r, const QString &) {
        QString text;
        for (const report::PreparedPage &p : r.pages())
            for (const report::Primitive &i : p.items)
                text += i.text + "\n";
        shown << text;
    };
    SetPrintOutput(out);
    // Declared after shown, so it runs before shown is destroyed and the callback never outlives
    // the list it writes to.
    const auto restore = qScopeGuard([savedPreview] {
        SetPrintOutput({});
        PrintPreview = savedPreview;
    });

    open();
    ASSERT_GT(f->BoxPrintStyle->count(), 0);
    // The same bill is saved with the box ticked and then without. The input is typed again in
    // each round because a save leaves an empty new bill.
    for (int ticked : {1, 0}) {
        f->Box_Company->setText(QStringLiteral("华通建材"));
        addLine(7, 3, 300);
        f->CheckBox1->setChecked(ticked);
        ASSERT_EQ(save(), "");
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("华通建材"));
    // The ticked bill counts one print and the other none, in the order they were saved.
    EXPECT_EQ(app.scalar("select group_concat(printqty) from (select printqty from pp_purchase order by purchaseid)"),
              "1,0");
}

} // namespace
