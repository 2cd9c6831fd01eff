// The delivery-note entry frame driven as an operator would: picks through the real pickers,
// typed figures, the save, the reopened note, the copy and the Enter chain.
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "core/data_module.h"
#include "core/rights.h"
#include "core/globals.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "delivery/AA_ModalAdd1.h"
#include "delivery/SS_SaleInfo1.h"
#include "delivery/SS_SaleQuery1.h"
#include "delivery/delivery_registration.h"
#include "delivery/logic/sale_save_request.h"
#include "platform/ui/app_look.h"
#include "platform/ui/message_box.h"
#include "platform/ui/popup_edit.h"
#include "platform/db/connection.h"
#include "platform/report/report_engine.h"
#include "platform/ui/number_edit.h"
#include "platform/ui/popup_host.h"
#include "printing/print_engine.h"
#include "save/save_engine.h"
#include "shell/Main.h"
#include "shell/print_fields.h"
#include "shell/shell_registration.h"
#include "shell/window_registry.h"
#include "bill_query_test.h"
#include "test_env.h"
#include "platform/worker/worker.h"
#include "wait_for.h"

namespace {

// Runs the delivery-note entry frame against a small database and checks both what it shows and
// what it stores. SaleEntryTest seeds one project with a product, its mix ratio and a vehicle,
// records message texts instead of showing them, and puts back the global settings it changes. The
// usual path is open() to load the frame, fillNote() to pick rows through pickInto(), save() to
// press the button, and scalar() to read the stored rows. Loads, looked-up prices and saves end on
// workers, so a wait on isLoading() comes before the frame is examined. Later tests put the frame
// in its real new-note, edit and main windows.
void pickInto(TFrm_SS_SaleInfo1 *frame, ui::PopupEdit *box, PickerFrame *picker)
{
    Q_UNUSED(frame);
    box->showPopup();
    // The pick needs a loaded list. A failed ASSERT here leaves this helper only; the test that
    // called it goes on.
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    picker->ApplyPick();
    // A looked-up price is read on a worker: the pick ends when it comes.
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    QApplication::processEvents();
}

// Runs step on the open edit host once its frame has loaded. It polls from the host's own
// modal loop instead of waiting inside an event handler, where a nested wait would hold up
// the steps the frame's workers hand to the user-interface thread.
void whenEditHostReady(std::function<void(TFrm_AA_ModalEdit1 *, TFrm_SS_SaleInfo1 *)> step)
{
    // Allocated on the heap because it has to outlive this call: callers set it up first and then
    // enter the modal loop that makes it fire.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        // Until the edit host is the active modal window the cast gives null, and the next tick,
        // 10 ms later, looks again.
        auto *d = qobject_cast<TFrm_AA_ModalEdit1 *>(QApplication::activeModalWidget());
        auto *frame = d ? static_cast<TFrm_SS_SaleInfo1 *>(d->Frame.data()) : nullptr;
        if (!frame || frame->isLoading())
            return;
        // Stopped before step runs, because step may close the window or start a save and so let
        // events run; a timer still ticking could then call step a second time.
        timer->stop();
        timer->deleteLater();
        step(d, frame);
    });
    timer->start(10);
}

QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }
// Pads the number to four digits, so todayCode(2) is SH-, the eight digits of today's date, and
// -0002.
QString todayCode(int n) { return "SH-" + QDate::currentDate().toString("yyyyMMdd") + "-" + QString("%1").arg(n, 4, 10, QChar('0')); }

void key(QWidget *w, int k)
{
    // Return carries the text "\r" as a real key press does; other keys carry none. sendEvent
    // delivers straight to w, whichever widget has the focus, and returns after the key has been
    // handled.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Return ? QStringLiteral("\r") : QString());
    QCoreApplication::sendEvent(w, &press);
}

class SaleEntryTest : public ::testing::Test
{
protected:
    TestAppDir app;
    QStringList messages;
    // What the message box handler returns for every question: true stands for yes, false for no.
    // Tests change it between steps.
    bool answer = true;
    std::unique_ptr<QWidget> host;
    // Not owned here: the frame is a child of its host window and dies with it. Tests that destroy
    // the host, or borrow a frame from another window, set this to null afterwards.
    TFrm_SS_SaleInfo1 *f = nullptr;

    // The settings below are process-wide globals, so their values are kept here and restored for
    // the tests that run later.
    QString savedRole, savedName, savedPlace;
    bool savedAmtMinus = false, savedPrint = false, savedInputName = false;
    int savedFact = 0, savedMatchnoId = 0;

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        savedName = CurUserName;
        savedPlace = DefaultPlace;
        savedAmtMinus = AmtMinus;
        savedPrint = DefaultPrint;
        savedInputName = InputCompanyName;
        savedFact = FactQtyType;
        savedMatchnoId = DefaultMatchnoId;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        DefaultPlace = QStringLiteral("基础");
        DefaultMatchnoId = 0;
        AmtMinus = false;
        DefaultPrint = false;
        InputCompanyName = false;
        FactQtyType = 0;
        // The handler refers to this fixture's members, so TearDown has to remove it before the
        // fixture is gone.
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            messages << text;
            return answer;
        });
        // The project starts with 300 m³ and 25 loads although it has no notes. A new note of 8 m³
        // therefore shows 308 and 26. Tests that need totals agreeing with the stored notes set
        // both to 0 first.
        app.exec("insert into aa_company(companyid,tablecode,name,sgdw_name,p_g_qty,t_g_qty,t_c_qty,pactno,"
                 "carno_range,changerate,useprice) values(1,'GC001','滨江花园三期','宏达建设集团',1200,300,25,"
                 "'HT-2026-018','12公里',95,0)");
        app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag,unit_name,price,costprice) values"
                 "(1,'C30','C30商品混凝土',0,'方',365.5,280),(2,'SN01','水泥',1,'吨',400,400),(3,'S01','砂',1,'吨',60,60)");
        app.exec("insert into aa_carno(carnoid,name,driver,changerate) values(1,'浙A12345','张师傅',102.5)");
        app.exec("insert into aa_matchno(matchnoid,name) values(1,'PB-C30-01')");
        // One m³ of this mix costs 0.3 × 400 + 0.8 × 60 = 168, so a note of 8 m³ costs 1344. The
        // expected cost and profit figures in the tests below rest on this.
        app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,goodsid,tablecode,name,unit_name,qty,price)"
                 " values(1,1,2,'SN01','水泥','吨',0.3,400),(2,1,3,'S01','砂','吨',0.8,60)");
        // Records the highest id used above for each table, so that keys handed out later do not
        // collide with the seeded rows.
        app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_company',1),('aa_goods',3),"
                 "('aa_carno',1),('aa_matchno',1),('aa_matchnodetail',2)");
    }
    void TearDown() override
    {
        // The window goes first, while the data module and the message handler it may use still
        // exist.
        host.reset();
        EXPECT_TRUE(waitForWorkers(10000)); // the closed window's workers and steps are over
        ui::setMessageBoxHandler({});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
        CurUserName = savedName;
        DefaultPlace = savedPlace;
        AmtMinus = savedAmtMinus;
        DefaultPrint = savedPrint;
        InputCompanyName = savedInputName;
        FactQtyType = savedFact;
        DefaultMatchnoId = savedMatchnoId;
    }

    // Gives a fresh frame in a fresh host: with no arguments a new note, with open(1, id) the
    // stored note of that id. Assigning host destroys the window of an earlier open(), so a
    // pointer to its frame is dead after this call unless the host was moved away first.
    TFrm_SS_SaleInfo1 *open(int editMode = 0, int billId = 0)
    {
        host = std::make_unique<QWidget>();
        auto *lay = new QVBoxLayout(host.get());
        f = new TFrm_SS_SaleInfo1(host.get());
        // EditMode and BillId are both set before InitSaleBill() starts the load, since they tell
        // a new note from a stored one.
        f->EditMode = editMode;
        lay->addWidget(f);
        f->BillId = billId;
        host->resize(1200, 800);
        host->show();
        f->InitSaleBill();
        idle();
        return f;
    }
    // A timeout or a null frame is reported as a failure, but the test goes on.
    void idle() { EXPECT_TRUE(waitFor([this] { return f && !f->isLoading(); })); }

    void pick(ui::PopupEdit *box, PickerFrame *picker) { pickInto(f, box, picker); }

    // A note of 8 m³ to the project, with product, mix ratio and vehicle picked.
    void fillNote()
    {
        // The picks come before the figures: the project brings its totals, the product its price
        // of 365.5 and the vehicle its driver. The volume set afterwards then gives 8 × 365.5 =
        // 2924.
        pick(f->Box_Company, f->Frm_AA_TwoQuery1);
        pick(f->Box_Goods, f->Frm_AA_TwoQuery1);
        pick(f->Box_Macthno, f->Frm_AA_OneQuery1);
        pick(f->Box_Carno, f->Frm_AA_TwoQuery1);
        f->Edit4->setValue(8);
        f->Edit10->setText("1");
        // The apostrophe is deliberate test data: it has to be doubled in the request text and
        // come back single from the database.
        f->Edit2->setEditText("O'Neil 备注");
    }

    void save()
    {
        // A save that is refused, or has nothing to write, leaves the frame idle, so the wait
        // below ends at once in that case.
        f->BitBtn1->click();
        idle();
    }

    QString scalar(const QString &sql) { return app.scalar(sql); }
};

// Column -> value text of an insert's column list and values text (no commas inside values here).
QMap<QString, QString> insertPairs(const QJsonObject &r)
{
    const QStringList cols = r.value("m_fldname").toString().split(',');
    const QStringList vals = r.value("m_content").toString().split(',');
    QMap<QString, QString> m;
    // Stops at the shorter list, so uneven lists do not read past the end; the size check below
    // then reports them, for example when a value contains a comma.
    for (int i = 0; i < cols.size() && i < vals.size(); ++i)
        m.insert(cols[i], vals[i]);
    EXPECT_EQ(cols.size(), vals.size());
    return m;
}

} // namespace

TEST_F(SaleEntryTest, NewNoteProposalAndRunningFigures)
{
    open();
    EXPECT_EQ(f->Edit1->text(), todayCode(1));
    EXPECT_EQ(f->DateTimePicker1->date(), QDate::currentDate());
    EXPECT_EQ(f->EditOP->text(), "管理员");
    EXPECT_EQ(f->Box_Place->text(), "基础");
    EXPECT_EQ(f->Edit_CnAmt->text(), "零元整");
    // A new note proposes its first time, while the second box starts out empty.
    EXPECT_FALSE(DateTimeBoxEmpty(f->Edit_D1));
    EXPECT_TRUE(DateTimeBoxEmpty(f->Edit_D2));
    EXPECT_TRUE(f->CheckBox2->isVisibleTo(host.get()));
    EXPECT_EQ(f->BoxPrintStyle->count() > 0, true);
    EXPECT_FALSE(f->BitBtn2->isEnabled());

    fillNote();
    EXPECT_EQ(f->Edit5->text(), "宏达建设集团");
    EXPECT_DOUBLE_EQ(f->Edit3->value(), 1200);
    // The seeded 300 m³ plus this note's 8; the next box counts the note as one more load, 25 + 1
    // = 26.
    EXPECT_DOUBLE_EQ(f->Edit7->value(), 308);
    EXPECT_DOUBLE_EQ(f->Edit8->value(), 26);
    EXPECT_DOUBLE_EQ(f->Edit_Price->value(), 365.5);
    EXPECT_DOUBLE_EQ(f->Edit_FAmt->value(), 2924);
    EXPECT_EQ(f->Edit_CnAmt->text(), "贰仟玖佰贰拾肆元整");
    EXPECT_EQ(f->Edit9->text(), "张师傅");
    EXPECT_EQ(f->Box_Goods->placeholderText(), "C30");
    // Only the volume part follows: 300 + 10 = 310 and 10 × 365.5 = 3655, while the count stays 26
    // because this is still one load.
    f->Edit4->setValue(10);
    EXPECT_DOUBLE_EQ(f->Edit7->value(), 310);
    EXPECT_DOUBLE_EQ(f->Edit8->value(), 26);
    EXPECT_DOUBLE_EQ(f->Edit_FAmt->value(), 3655);
    f->Edit_Price->setValue(365);
    EXPECT_DOUBLE_EQ(f->Edit7->value(), 310);
    // The separator must not cut the number to 1: the volume is read as 1200, giving 300 + 1200 =
    // 1500 and 1200 × 365 = 438000.
    f->Edit4->setText("1,200"); // typed with a thousands separator
    EXPECT_DOUBLE_EQ(f->Edit7->value(), 1500);
    EXPECT_DOUBLE_EQ(f->Edit_FAmt->value(), 438000);
    // A total typed by hand is accepted as it stands, and the amount in words follows it.
    f->Edit_FAmt->setText("3600");
    EXPECT_EQ(f->Edit_CnAmt->text(), "叁仟陆佰元整");
}

TEST_F(SaleEntryTest, FilledFrameBuildsTheInsertRequest)
{
    open();
    fillNote();
    SaleSaveInput in;
    ASSERT_TRUE(f->PrepareSaleSaveInput(in));
    QJsonObject r;
    ASSERT_TRUE(BuildSaleRequestMaster(in, f->FDM_Master1, f->FDM_Detail1, r));

    // The request is checked for size as well as content: these twelve keys and one mark, so an
    // extra key fails the test too.
    const QStringList keys{"modalflag", "billflag", "updateflag", "m_tbname", "m_fldname", "m_content", "m_pkname",
                           "m_pkid",    "m_billcodde", "m_billid", "d_tbcnt", "m_checkfld"};
    // and the mark that the code is the frame's own proposal
    EXPECT_EQ(r.keys().size(), keys.size() + 1);
    EXPECT_EQ(r.value("m_codeproposed").toString(), "1");
    EXPECT_EQ(r.value("modalflag").toString(), "1");
    EXPECT_EQ(r.value("billflag").toString(), "0");
    EXPECT_EQ(r.value("updateflag").toString(), "1");
    EXPECT_EQ(r.value("m_tbname").toString(), "ss_sale");
    EXPECT_EQ(r.value("m_pkname").toString(), "saleid");
    EXPECT_TRUE(r.value("m_pkid").isDouble());
    EXPECT_EQ(r.value("m_pkid").toInt(), 0);
    EXPECT_EQ(r.value("m_billcodde").toString(), todayCode(1));
    EXPECT_EQ(r.value("m_billid").toString(), "4");
    EXPECT_EQ(r.value("d_tbcnt").toString(), "2");
    EXPECT_EQ(r.value("m_checkfld").toString(), "");

    // Taken from the box itself, because the time was proposed when the frame opened and cannot be
    // known in advance.
    const QString fh = "'" + f->Edit_D1->dateTime().toString("yyyy-MM-dd hh:mm:ss") + "'";
    // Column and value text in the order the builder must send them. The cost is 8 × 168 = 1344
    // and the profit 2924 - 1344 = 1580; texts are quoted and numbers are not.
    const QList<QPair<QString, QString>> expected{
        {"billsource", "0"}, {"billdate", "'" + today() + "'"}, {"op_name", "'管理员'"}, {"billtype", "0"},
        {"companyid", "1"}, {"kh_name", "'滨江花园三期'"}, {"sgdw_name", "'宏达建设集团'"}, {"sgbw_name", "'基础'"},
        {"matchnoid", "1"}, {"matchno_name", "'PB-C30-01'"}, {"p_g_qty", "1200"}, {"c_g_qty", "8"},
        {"f_g_qty", "8"}, {"t_g_qty", "308"}, {"t_c_qty", "26"}, {"pactno", "'HT-2026-018'"},
        {"carno_name", "'浙A12345'"}, {"driver_name", "'张师傅'"}, {"carno_index", "'1'"},
        {"carno_range", "'12公里'"}, {"fh_time", fh}, {"m_remark", "'O''Neil 备注'"}, {"goodsid", "1"},
        {"goodsno", "'C30'"}, {"goodsname", "'C30商品混凝土'"}, {"price", "365.5"}, {"totalqty", "8"},
        {"totalamt", "2924"}, {"totalcostamt", "1344"}, {"totalprofit", "1580"},
        {"cnamt", "'贰仟玖佰贰拾肆元整'"}, {"f_totalqty", "8"}, {"f_totalamt", "2924"},
        {"f_totalcostamt", "1344"}, {"f_totalprofit", "1580"}, {"f_cnamt", "'贰仟玖佰贰拾肆元整'"},
        {"f1", "'0'"}, {"j1", "'0'"}, {"y1", "'4'"}, {"s1", "'2'"}, {"b1", "'9'"}, {"q1", "'2'"}, {"w1", "''"},
        {"sw1", "''"}, {"bw1", "''"}, {"qw1", "''"}, {"yy1", "''"}, {"sy1", "''"}, {"by1", "''"}, {"qy1", "''"}};
    const QMap<QString, QString> got = insertPairs(r);
    QStringList order;
    for (const auto &p : expected) {
        order << p.first;
        // The default text sets a column that was not sent apart from one sent with an empty
        // value.
        EXPECT_EQ(got.value(p.first, "<missing>"), p.second) << p.first.toStdString();
    }
    // Empty inputs send no column; the order is the builder's.
    EXPECT_EQ(r.value("m_fldname").toString(), order.join(','));
}

TEST_F(SaleEntryTest, SaveThenReopenShowsTheSameNote)
{
    // A project whose totals agree with its (no) notes, as the save engine keeps them.
    app.exec("update aa_company set t_g_qty=0,t_c_qty=0");
    open();
    fillNote();
    save();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(scalar("select billcode from ss_sale where saleid=1"), todayCode(1));
    // One row for each of the two materials of the mix ratio, cement and sand.
    EXPECT_EQ(scalar("select count(*) from ss_goodsdetail where saleid=1"), "2");
    EXPECT_EQ(scalar("select costprice from ss_saledetail where saleid=1"), "168");
    EXPECT_EQ(scalar("select m_remark from ss_sale where saleid=1"), "O'Neil 备注");
    // the frame proposes the next note
    EXPECT_EQ(f->Edit1->text(), todayCode(2));
    EXPECT_EQ(f->LastSavedBillId, 1);
    EXPECT_TRUE(f->BitBtn2->isEnabled());

    // Opens the stored note in a new host; the project box is then locked and the buttons and tick
    // box meant for new notes are hidden or disabled.
    open(1, 1);
    EXPECT_EQ(f->Edit1->text(), todayCode(1));
    EXPECT_EQ(f->Box_Company->text(), "滨江花园三期");
    EXPECT_EQ(f->Box_Company->tag(), 1);
    EXPECT_FALSE(f->Box_Company->isEnabled());
    EXPECT_EQ(f->Box_Goods->text(), "C30商品混凝土");
    EXPECT_EQ(f->Box_Goods->placeholderText(), "C30");
    EXPECT_EQ(f->Box_Macthno->text(), "PB-C30-01");
    EXPECT_EQ(f->Box_Carno->text(), "浙A12345");
    EXPECT_DOUBLE_EQ(f->Edit4->value(), 8);
    EXPECT_DOUBLE_EQ(f->Edit3->value(), 1200);
    EXPECT_DOUBLE_EQ(f->Edit7->value(), 8); // the project's stored totals
    EXPECT_DOUBLE_EQ(f->Edit8->value(), 1);
    EXPECT_DOUBLE_EQ(f->Edit_Price->value(), 365.5);
    EXPECT_DOUBLE_EQ(f->Edit_FAmt->value(), 2924);
    EXPECT_EQ(f->Edit_CnAmt->text(), "贰仟玖佰贰拾肆元整");
    EXPECT_EQ(f->Edit2->currentText(), "O'Neil 备注");
    EXPECT_EQ(f->Edit10->text(), "1");
    EXPECT_TRUE(DateTimeBoxEmpty(f->Edit_D2));
    EXPECT_FALSE(f->BitBtn4->isVisibleTo(host.get()));
    EXPECT_FALSE(f->CheckBox1->isVisibleTo(host.get()));
    EXPECT_FALSE(f->BitBtn2->isEnabled());
    EXPECT_EQ(f->FDM_Detail1.rowCount(), 1);
    EXPECT_EQ(f->FDM_Detail2.rowCount(), 2);

    // unchanged: nothing written, the host closes as after a save
    const QString logs = scalar("select count(*) from xt_log");
    save();
    // An unchanged note counts as saved for the caller, although no row is touched.
    EXPECT_EQ(f->BillChanged, 1);
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(scalar("select count(*) from xt_log"), logs);

    // a change is written as an update of that column
    open(1, 1);
    f->Edit10->setText("2");
    save();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(f->BillChanged, 1);
    EXPECT_EQ(scalar("select carno_index from ss_sale where saleid=1"), "2");
    EXPECT_EQ(scalar("select count(*) from ss_sale"), "1");
    EXPECT_EQ(scalar("select count(*) from ss_goodsdetail"), "2");
}

// Two 送货开单 windows propose the same code and both save: the second note takes the next free
// code and the operator is told which. A taken code typed into a window is refused and the note
// stays on the screen.
TEST_F(SaleEntryTest, TwoWindowsProposingOneCodeSaveTwoCodes)
{
    open();
    // Moving the host out keeps the first window alive; the second open() would otherwise destroy
    // it together with its frame. Both are opened before either saves, so both propose number 1.
    const std::unique_ptr<QWidget> firstHost = std::move(host);
    TFrm_SS_SaleInfo1 *const first = f;
    open();
    TFrm_SS_SaleInfo1 *const second = f;
    ASSERT_EQ(first->Edit1->text(), todayCode(1));
    ASSERT_EQ(second->Edit1->text(), todayCode(1));
    for (TFrm_SS_SaleInfo1 *w : {first, second}) {
        // fillNote() and save() work on f, so it is pointed at each window in turn.
        f = w;
        fillNote();
        save();
    }
    EXPECT_EQ(messages, QStringList{"单据编号“" + todayCode(1) + "”已被其他单据使用，本单已保存为“" + todayCode(2) + "”！"});
    EXPECT_EQ(scalar("select group_concat(billcode,'|') from (select billcode from ss_sale order by saleid)"),
              todayCode(1) + "|" + todayCode(2));
    // The second note took number 2 instead of its proposed 1, so the next proposal must be 3.
    EXPECT_EQ(second->Edit1->text(), todayCode(3));

    messages.clear();
    fillNote();
    // A code typed by hand is not the frame's own proposal, so a clash is refused instead of being
    // moved to the next free number.
    f->Edit1->setText(todayCode(1));
    save();
    EXPECT_EQ(messages, QStringList{"单据编号“" + todayCode(1) + "”已存在！"});
    EXPECT_EQ(scalar("select count(*) from ss_sale"), "2");
    EXPECT_EQ(f->Edit1->text(), todayCode(1));
    f = nullptr;
}

TEST_F(SaleEntryTest, BoundLinesStoreWhatTheirTextsStore)
{
    open();
    fillNote();
    SaleSaveInput in;
    ASSERT_TRUE(f->PrepareSaleSaveInput(in));
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 1);
    ASSERT_EQ(f->FDM_Detail2.rowCount(), 2);
    // Values a bound row and a literal text could store apart: quotes, two-, three- and
    // four-byte characters, long fractions, a huge number, emptied cells.
    f->FDM_Detail1.setValue(0, "d_remark", QStringLiteral("O'Neil 'C30' 𠮷"));
    f->FDM_Detail1.setValue(0, "suserdef1", QStringLiteral("m³ é"));
    f->FDM_Detail1.setValue(0, "price", 365.123456789012);
    f->FDM_Detail2.setValue(0, "name", QStringLiteral("水泥 P.O'42.5 𠮷"));
    f->FDM_Detail2.setValue(0, "qty", 123.456789012345);
    // Larger than a 64-bit integer can hold, so both ways have to store it as a floating-point
    // value.
    f->FDM_Detail2.setValue(0, "price", 1e20);
    // Three kinds of emptiness are set on this row: a null string, an empty string and an invalid
    // variant. Both ways of saving must store each of them alike.
    f->FDM_Detail2.setValue(1, "d_remark", QString());
    f->FDM_Detail2.setValue(1, "suserdef2", QString(""));
    f->FDM_Detail2.setValue(1, "goodsmodal", QVariant());
    int id = 0;
    QJsonObject sent;
    // Saves the note with its lines, puts its id into id and hands back the request in sent, which
    // is replayed below under another code.
    ASSERT_EQ(BuildSaleSaveRequest(in, f->FDM_Master1, f->FDM_Detail1, f->FDM_Detail2, &id, &sent), "");
    EXPECT_EQ(sent.value("insertcnt0").toInt(), 1);
    EXPECT_EQ(sent.value("insertcnt1").toInt(), 2);
    ASSERT_TRUE(sent.value("insertdata2").isArray());

    // The request as shown, run through the engine with its texts, stores the same lines.
    sent.insert("m_billcodde", todayCode(99));
    const QJsonObject reply = ExecuteSaveRequest(sent);
    ASSERT_EQ(reply.value("msg").toString(), "");
    const qint64 replayed = reply.value("m_pkid").toInteger();
    ASSERT_GT(replayed, id);
    int compared = 0;
    for (const QString table : {"ss_saledetail", "ss_goodsdetail"}) {
        const QString key = table == "ss_saledetail" ? "saledetailid" : "goodsdetailid";
        db::Connection c(DbConnDefName);
        // The column names come from the database, so a column added to either table later is
        // compared without a change here.
        for (const db::Row &col : c.query("select name from pragma_table_info('" + table + "')").rows) {
            const QString name = col[0].toString();
            // The line's own key and the note's id necessarily differ between the two saved notes.
            if (name == key || name == "saleid")
                continue;
            // Joins the column over all lines of a note as type and quoted value. A number and the
            // same digits as text therefore differ, and so do null and an empty text, which a
            // plain select would show alike.
            auto stored = [&](qint64 bill) {
                return scalar("select group_concat(typeof(" + name + ")||':'||quote(" + name + "),'|') from (select " + name
                              + " from " + table + " where saleid=" + QString::number(bill) + " order by " + key + ")");
            };
            EXPECT_EQ(stored(id), stored(replayed)) << (table + "." + name).toStdString();
            ++compared;
        }
    }
    // Guards against a comparison that passes because the column query answered few rows or none.
    EXPECT_GT(compared, 40);
    // And the same as the lines held.
    EXPECT_EQ(scalar("select d_remark||'/'||suserdef1||'/'||price from ss_saledetail where saleid=" + QString::number(id)),
              "O'Neil 'C30' 𠮷/m³ é/365.123456789012");
    EXPECT_EQ(scalar("select name||'/'||qty||'/'||price from ss_goodsdetail where saleid=" + QString::number(id)
                     + " order by goodsdetailid limit 1"),
              "水泥 P.O'42.5 𠮷/123.456789012345/1.0e+20");
}

TEST_F(SaleEntryTest, OpenedNoteSendsOnlyWhatChanged)
{
    app.exec("update aa_company set t_g_qty=0,t_c_qty=0");
    open();
    fillNote();
    // A time is stored first so that clearing it later is a real change.
    f->Edit_D2->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0)));
    save();
    const QString logs = scalar("select count(*) from xt_log");

    open(1, 1);
    SaleSaveInput in;
    ASSERT_TRUE(f->PrepareSaleSaveInput(in));
    QJsonObject r;
    EXPECT_FALSE(BuildSaleRequestMaster(in, f->FDM_Master1, f->FDM_Detail1, r)); // nothing changed
    // "no" is the answer for nothing to save, and the log count taken before shows that nothing
    // was written on the way.
    EXPECT_EQ(BuildSaleSaveRequest(in, f->FDM_Master1, f->FDM_Detail1, f->FDM_Detail2), "no");
    EXPECT_EQ(scalar("select count(*) from xt_log"), logs);

    // One text changed and one time cleared: just those two columns, the time as null.
    f->Edit10->setText("2");
    ClearDateTimeBox(f->Edit_D2);
    ASSERT_TRUE(f->PrepareSaleSaveInput(in));
    // Starts from an empty object, so that nothing left by the earlier call can pass for part of
    // this request.
    r = QJsonObject();
    ASSERT_TRUE(BuildSaleRequestMaster(in, f->FDM_Master1, f->FDM_Detail1, r));
    EXPECT_EQ(r.value("updateflag").toString(), "2");
    // An update sends no separate column list; its content holds the assignments themselves.
    EXPECT_EQ(r.value("m_fldname").toString(), "");
    EXPECT_EQ(r.value("m_content").toString(), "carno_index='2',dd_time=null");
    EXPECT_EQ(r.value("m_pkid").toInt(), 1);
    EXPECT_EQ(r.value("m_billcodde").toString(), todayCode(1));
    save();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(scalar("select carno_index||'|'||ifnull(dd_time,'null') from ss_sale where saleid=1"), "2|null");
}

TEST_F(SaleEntryTest, TickedPrintPrintsTheSavedNote)
{
    app.copyShippedTemplates();
    BuildPrintFieldLists();
    // Kept here because this global is not among the settings the fixture restores.
    const bool savedPreview = PrintPreview;
    PrintPreview = true;
    QStringList shown; // the text of each previewed report
    PrintOutput out;
    // Stands in for the preview window: the text of every item on every page is joined into one
    // string per report, so the test can count reports and search them.
    out.preview = [&shown](report::Report &r, const QString &) {
        QString text;
        for (const report::PreparedPage &p : r.pages())
            for (const report::Primitive &i : p.items)
                text += i.text + "\n";
        shown << text;
    };
    SetPrintOutput(out);

    open();
    fillNote();
    f->CheckBox1->setChecked(true);
    save();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(todayCode(1)));
    EXPECT_TRUE(shown[0].contains("滨江花园三期"));
    EXPECT_EQ(scalar("select printqty from ss_sale where saleid=1"), "1");

    // Unticked: saved, not printed.
    fillNote();
    f->CheckBox1->setChecked(false);
    save();
    // The second note is stored, yet the number of reports stays at one and its print count at 0.
    EXPECT_EQ(scalar("select count(*) from ss_sale"), "2");
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(scalar("select printqty from ss_sale where saleid=2"), "0");
    // The preview callback refers to the local list shown, so it is removed before the test
    // returns.
    SetPrintOutput({});
    PrintPreview = savedPreview;
}

TEST_F(SaleEntryTest, RightsRefuseSaveAndPrint)
{
    app.exec("update aa_company set t_g_qty=0,t_c_qty=0");
    open();
    fillNote();
    // Stored while the role is still administrator, which gives the later part a note to try to
    // change.
    save();
    const QString savedRights = CurRights;
    // With another role the rights in CurRights decide; as administrator the fixture's saves go
    // through without them.
    CurUserRole = QStringLiteral("其他权限");
    // Asks for printing by default, so an unticked box below must come from the missing right and
    // not from the setting.
    DefaultPrint = true;

    // Without the print right the box is off and cannot be ticked; saving new notes is refused.
    CurRights = QStringLiteral("0101102-0101104");
    open();
    EXPECT_FALSE(f->CheckBox1->isEnabled());
    EXPECT_FALSE(f->CheckBox1->isChecked());
    fillNote();
    messages.clear();
    save();
    EXPECT_EQ(messages, QStringList{RightRefusalText("员工目录->员工资料", "送货开单", "新增")});
    EXPECT_EQ(scalar("select count(*) from ss_sale"), "1");

    // With it the box follows the operator's default; changing an opened note is refused.
    CurRights = QStringLiteral("0101102-0101103-0101107");
    open();
    EXPECT_TRUE(f->CheckBox1->isEnabled());
    EXPECT_TRUE(f->CheckBox1->isChecked());
    open(1, 1);
    f->Edit10->setText("9");
    messages.clear();
    save();
    EXPECT_EQ(messages, QStringList{RightRefusalText("员工目录->员工资料", "送货开单", "修改")});
    EXPECT_EQ(scalar("select carno_index from ss_sale where saleid=1"), "1");
    // A refused save must not tell the caller that the note was changed.
    EXPECT_EQ(f->BillChanged, 0);
    CurRights = savedRights;
}

TEST_F(SaleEntryTest, NegativeTotalIsRefusedUnlessAllowed)
{
    open();
    f->Edit4->setValue(2);
    // The total is typed directly; no product is picked, so the minus comes from this box alone.
    f->Edit_FAmt->setValue(-100);
    EXPECT_EQ(f->Edit_CnAmt->text(), "负壹佰元整");
    save();
    EXPECT_EQ(messages, QStringList{"总金额不能为负数！"});
    EXPECT_EQ(scalar("select count(*) from ss_sale"), "0");
    EXPECT_EQ(f->Edit1->text(), todayCode(1)); // the note stays on the screen

    messages.clear();
    // The same note, still on the screen, is saved again without retyping; only the setting
    // differs.
    AmtMinus = true;
    save();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(scalar("select totalamt from ss_sale"), "-100");
}

TEST_F(SaleEntryTest, CopyOfTheLastNoteFillsTheNextOne)
{
    open();
    fillNote();
    f->Edit_D2->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0)));
    save();
    // This id names the note that the copy button below will read.
    ASSERT_EQ(f->LastSavedBillId, 1);

    answer = false;
    f->BitBtn2->click();
    idle();
    EXPECT_EQ(f->Box_Company->text(), ""); // No leaves the fresh proposal

    answer = true;
    f->BitBtn2->click();
    idle();
    // Both source ids are back at 0 once the copy is loaded, so the next new note does not become
    // a copy as well.
    EXPECT_EQ(CopyFromSaleId, 0);
    EXPECT_EQ(CopyFromSaleDetailId, 0);
    EXPECT_EQ(f->Edit1->text(), todayCode(2));
    EXPECT_EQ(f->DateTimePicker1->date(), QDate::currentDate());
    EXPECT_EQ(f->Box_Company->text(), "滨江花园三期");
    EXPECT_EQ(f->Box_Company->tag(), 1);
    EXPECT_EQ(f->Box_Goods->text(), "C30商品混凝土");
    EXPECT_EQ(f->Box_Goods->placeholderText(), "C30");
    EXPECT_EQ(f->Box_Macthno->tag(), 1);
    EXPECT_DOUBLE_EQ(f->Edit4->value(), 8);
    // The project's total was brought to 8 m³ by the first save, in place of the seeded 300, so
    // the copy shows 8 + 8 = 16 and load number 2.
    EXPECT_DOUBLE_EQ(f->Edit7->value(), 16);
    EXPECT_DOUBLE_EQ(f->Edit8->value(), 2);
    EXPECT_DOUBLE_EQ(f->Edit_FAmt->value(), 2924);
    EXPECT_EQ(f->Edit9->text(), "张师傅");
    EXPECT_EQ(f->Edit_D2->dateTime(), QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0)));
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 1);
    EXPECT_EQ(f->FDM_Detail1.value(0, "goodsid").toInt(), 1);
    // The running volume follows the copy's own volume: 8 + 6 = 14. Saving stores the same 14 and
    // 2 in the project.
    f->Edit4->setValue(6);
    EXPECT_DOUBLE_EQ(f->Edit7->value(), 14);

    save();
    EXPECT_EQ(scalar("select count(*) from ss_sale"), "2");
    EXPECT_EQ(scalar("select t_g_qty||'/'||t_c_qty from aa_company"), "14.0/2");
    EXPECT_EQ(scalar("select count(*) from ss_saledetail"), "2");
}

TEST_F(SaleEntryTest, CopyAfterEarlierNotesOfTheProjectCountsThemAll)
{
    app.exec("update aa_company set t_g_qty=0,t_c_qty=0");
    open();
    fillNote(); // 8 m³
    save();
    fillNote();
    f->Edit4->setValue(5);
    save();
    // Running figures per note: the first has 8 after one load, the second 8 + 5 = 13 after two.
    ASSERT_EQ(scalar("select group_concat(t_g_qty||'/'||t_c_qty,' ') from ss_sale"), "8.0/1 13.0/2");

    // The first note copied as the list does: this load on top of all the project's loads.
    host.reset();
    f = nullptr;
    // Set before the window is made, because its constructor takes the source over.
    CopyFromSaleId = CopyFromSaleDetailId = 1;
    NewBillKind = 0;
    auto *add = new TFrm_AA_ModalAdd1;
    add->show();
    ASSERT_TRUE(waitFor([add] { return add->Frame && !static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data())->isLoading(); }));
    f = static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data());
    EXPECT_EQ(f->Edit1->text(), todayCode(3));
    EXPECT_DOUBLE_EQ(f->Edit4->value(), 8);
    // All the project's notes count, not just the copied one: 13 + 8 = 21 m³, and this is the
    // third load.
    EXPECT_DOUBLE_EQ(f->Edit7->value(), 21);
    EXPECT_DOUBLE_EQ(f->Edit8->value(), 3);
    EXPECT_DOUBLE_EQ(f->Edit_FAmt->value(), 2924);
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 1);
    f->BitBtn1->click();
    ASSERT_TRUE(waitFor([this] { return !f->isLoading(); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(scalar("select t_g_qty||'/'||t_c_qty from ss_sale where saleid=3"), "21.0/3");
    EXPECT_EQ(scalar("select t_g_qty||'/'||t_c_qty from aa_company where companyid=1"), "21.0/3");
    EXPECT_EQ(scalar("select count(*)||'/'||sum(costamt) from ss_saledetail"), "3/3528.0"); // 1344 + 840 + 1344
    // The frame belongs to the window closed next, so the pointer is dropped first.
    f = nullptr;
    add->close();
    EXPECT_TRUE(waitForWorkers(10000)); // the closed window's workers and steps are over
}

TEST_F(SaleEntryTest, EditingAnOlderNoteKeepsItsOwnRunningFigures)
{
    app.exec("update aa_company set t_g_qty=0,t_c_qty=0");
    open();
    fillNote(); // 8 m³
    save();
    fillNote();
    f->Edit4->setValue(5);
    save();
    ASSERT_EQ(scalar("select group_concat(t_g_qty||'/'||t_c_qty,' ') from ss_sale"), "8.0/1 13.0/2");

    // The screen shows the project's totals; the first note keeps its own through a remark edit
    // and moves its running volume only by its own change of volume.
    open(1, 1);
    // These are the project's totals over both notes, not the 8 and 1 stored with the opened one.
    EXPECT_DOUBLE_EQ(f->Edit7->value(), 13);
    EXPECT_DOUBLE_EQ(f->Edit8->value(), 2);
    f->Edit2->setEditText("改了备注");
    save();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(scalar("select m_remark||'|'||t_g_qty||'/'||t_c_qty from ss_sale where saleid=1"), "改了备注|8.0/1");
    open(1, 1);
    f->Edit4->setValue(10);
    // Only the difference moves the total: 13 + (10 - 8) = 15.
    EXPECT_DOUBLE_EQ(f->Edit7->value(), 15);
    save();
    // The edited note's own figure goes from 8 to 10, while the later note keeps 13 and 2; the
    // project's total takes the same 2 m³ more and ends at 15.
    EXPECT_EQ(scalar("select group_concat(t_g_qty||'/'||t_c_qty,' ') from ss_sale"), "10.0/1 13.0/2");
    EXPECT_EQ(scalar("select t_g_qty||'/'||t_c_qty from aa_company"), "15.0/2");
}

TEST_F(SaleEntryTest, CopyFromTheListReinitialisesAnOpenHost)
{
    open();
    fillNote();
    save();
    host.reset();
    f = nullptr;

    NewBillKind = 0;
    auto *add = new TFrm_AA_ModalAdd1;
    add->show();
    ASSERT_TRUE(waitFor([add] { return add->Frame && !static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data())->isLoading(); }));
    auto *frame = static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data());
    EXPECT_EQ(add->windowTitle(), "送货开单");
    EXPECT_EQ(frame->Box_Company->text(), "");
    // Set after the window has loaded, so this copy cannot come from its constructor; the
    // triggered action has to pick it up.
    CopyFromSaleId = CopyFromSaleDetailId = 1;
    add->N1->trigger();
    ASSERT_TRUE(waitFor([frame] { return !frame->isLoading(); }));
    EXPECT_EQ(frame->Box_Company->text(), "滨江花园三期");
    // The stored note's 8 m³ plus the copy's 8.
    EXPECT_DOUBLE_EQ(frame->Edit7->value(), 16);
    add->close();
    EXPECT_TRUE(waitForWorkers(10000)); // the closed window's workers and steps are over
}

TEST_F(SaleEntryTest, PendingCopyNeverReachesAnOpenedNote)
{
    app.exec("update aa_company set t_g_qty=0,t_c_qty=0");
    open();
    fillNote();
    save();
    host.reset();
    f = nullptr;
    // Remembered so that a copied line slipping into the opened note would show as a higher cost.
    const QString costs = scalar("select totalcostamt from ss_sale where saleid=1");

    // A copy source left from a copy that never happened, then the note opened for a change.
    CopyFromSaleId = CopyFromSaleDetailId = 1;
    // Installed before the dialog is opened, because OpenSaleEditDialog() does not return until
    // the window is closed.
    whenEditHostReady([](TFrm_AA_ModalEdit1 *, TFrm_SS_SaleInfo1 *frame) {
        EXPECT_EQ(frame->FDM_Detail1.rowCount(), 1);
        // A copy applied to this note would show here as an additional line or as unsaved changes
        // in the table.
        EXPECT_FALSE(frame->FDM_Detail1.hasChanges());
        frame->Box_Line->setText("2号线");
        frame->BitBtn1->click();
    });
    EXPECT_TRUE(OpenSaleEditDialog(nullptr, 1));
    EXPECT_EQ(scalar("select count(*) from ss_saledetail where saleid=1"), "1");
    EXPECT_EQ(scalar("select totalcostamt from ss_sale where saleid=1"), costs);

    // A new-bill host takes the source over when it is made, and uses it once.
    CopyFromSaleId = CopyFromSaleDetailId = 1;
    NewBillKind = 0;
    auto *add = new TFrm_AA_ModalAdd1;
    // Both ids are already 0 before show(): the window holds the source itself from its
    // construction, and no other window can take it.
    EXPECT_EQ(CopyFromSaleId + CopyFromSaleDetailId, 0);
    add->show();
    ASSERT_TRUE(waitFor([add] { return add->Frame && !static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data())->isLoading(); }));
    auto *frame = static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data());
    EXPECT_EQ(frame->Box_Company->text(), "滨江花园三期");
    EXPECT_EQ(frame->FDM_Detail1.rowCount(), 1);
    frame->BitBtn4->click(); // 新单: a fresh note, no copy again
    ASSERT_TRUE(waitFor([frame] { return !frame->isLoading(); }));
    EXPECT_EQ(frame->Box_Company->text(), "");
    EXPECT_EQ(frame->FDM_Detail1.rowCount(), 0);
    add->close();
    EXPECT_TRUE(waitForWorkers(10000)); // the closed window's workers and steps are over
}

TEST_F(SaleEntryTest, EnterMovesAlongTheChain)
{
    open();
    struct Step
    {
        QWidget *from, *to;
    };
    // The expected way through the form, one pair for each press of Enter: the box it is pressed
    // in and the box that must have the focus afterwards. It ends at the save button.
    const QVector<Step> steps{
        {f->DateTimePicker1, f->Edit1},  {f->Edit1, f->EditOP},           {f->EditOP, f->Box_Company},
        {f->Box_Company, f->Edit5},      {f->Edit5, f->Box_Place},        {f->Box_Place, f->Box_Style},
        {f->Box_Style, f->Box_Goods},    {f->Box_Goods, f->Box_Grade},    {f->Box_Grade, f->Box_Slumps},
        {f->Box_Slumps, f->Box_Macthno}, {f->Box_Macthno, f->Box_Stone},  {f->Box_Stone, f->Box_Cement},
        {f->Box_Cement, f->Edit3},       {f->Edit3, f->Edit4},            {f->Edit4, f->Edit7},
        {f->Edit7, f->Edit8},            {f->Edit8, f->Edit11},           {f->Edit11, f->Box_Carno},
        {f->Box_Carno, f->Edit9},        {f->Edit9, f->Edit10},           {f->Edit10, f->Edit6},
        {f->Edit6, f->Box_ZJY},          {f->Box_ZJY, f->Edit_D1},        {f->Edit_D1, f->Edit_D2},
        {f->Edit_D2, f->Edit_D3},        {f->Edit_D3, f->Edit_D4},        {f->Edit_D4, f->Edit_D5},
        {f->Edit_D5, f->Box_Line},       {f->Box_Line, f->Box_Department}, {f->Box_Department, f->Box_ZG},
        {f->Box_ZG, f->Box_KJ},          {f->Box_KJ, f->Box_SKR},         {f->Box_SKR, f->Box_SKFS},
        {f->Box_SKFS, f->Edit_Price},    {f->Edit_Price, f->Edit_FAmt},   {f->Edit_FAmt, f->Edit_CnAmt},
        {f->Edit_CnAmt, f->Edit2},       {f->Edit2, f->BitBtn1}};
    // Focusing a box may really focus an editor inside it, so the key goes to that inner widget
    // when it belongs to the box and otherwise to the box itself. The answer is the host's own
    // focus widget, which does not depend on the host being the active window.
    auto enterFrom = [this](QWidget *from) {
        from->setFocus();
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : from;
        if (!from->isAncestorOf(target) && target != from)
            target = from;
        key(target, Qt::Key_Return);
        return host->focusWidget();
    };
    // Walks up from the focused widget, so focus on the inner editor of a box counts as having
    // reached the box.
    auto lands = [](QWidget *focused, QWidget *expected) {
        for (QWidget *w = focused; w; w = w->parentWidget())
            if (w == expected)
                return true;
        return false;
    };
    for (const Step &s : steps) {
        QWidget *got = enterFrom(s.from);
        EXPECT_TRUE(lands(got, s.to)) << s.from->objectName().toStdString() << " -> "
                                      << (got ? got->objectName().toStdString() : "none");
    }

    // The actual volume box joins the chain only when it is shown.
    f->Edit41->show();
    EXPECT_TRUE(lands(enterFrom(f->Edit4), f->Edit41));
    EXPECT_TRUE(lands(enterFrom(f->Edit41), f->Edit7));
    f->Edit41->hide();

    // A locked project box and a disabled 保存 are passed by.
    f->Box_Company->setEnabled(false);
    EXPECT_TRUE(lands(enterFrom(f->EditOP), f->Edit5));
    f->BitBtn1->setEnabled(false);
    EXPECT_TRUE(lands(enterFrom(f->Edit2), f->BitBtn3));

    // Down opens a box's picker.
    f->Box_Place->setFocus();
    key(f->Box_Place, Qt::Key_Down);
    EXPECT_TRUE(f->PL_OneQuery->isVisible());
    // Lets the list load that the key started come to its end before the panel is hidden.
    waitFor([this] { return !f->Frm_AA_OneQuery1->isLoading(); });
    f->PL_OneQuery->hide();
}

TEST_F(SaleEntryTest, TypedProjectOpensNoPicker)
{
    // Set before open(), so that the frame is set up with a project box for typing; Down then has
    // no list to drop.
    InputCompanyName = true;
    open();
    EXPECT_FALSE(f->Box_Company->isReadOnly());
    EXPECT_EQ(f->Box_Company->placeholderText(), "请输入工程名称");
    key(f->Box_Company, Qt::Key_Down);
    EXPECT_FALSE(f->PL_TwoQuery->isVisible());
}

TEST_F(SaleEntryTest, LabelsFollowTheCaptionConfiguration)
{
    // Two captions for the current staff member: the first replaces 工程名称 by 客户名称, the second
    // repeats the standard text. Labels add a colon to the caption they find.
    app.exec("insert into aa_stafflvcfg(staffid,gridname,s_truecolname,d_colcaption,m_colcaption,m_colno,m_showflag)"
             " values(" + QString::number(CurStaffId) + ",'单据查询主项','kh_name','工程名称','客户名称',1,1),("
             + QString::number(CurStaffId) + ",'单据查询主项','billcode','单据编号','单据编号',2,1)");
    open();
    EXPECT_EQ(f->Label1->text(), "客户名称：");
    EXPECT_EQ(f->Label30->text(), "单据编号：");
    EXPECT_EQ(f->Label23->text(), ""); // no loaded row names it
    EXPECT_EQ(f->LB_GoodsItem->text(), "产品名称：");
    EXPECT_EQ(f->LB_BillTitle->text(), "混泥土送货单");
    // Puts back the labels' own texts, both for the one that was renamed and for the one that had
    // been emptied.
    f->RestoreLabelCaptions(f->GridPanel1);
    EXPECT_EQ(f->Label1->text(), "工程名称：");
    EXPECT_EQ(f->Label23->text(), "开单日期：");
}

TEST_F(SaleEntryTest, EditHostReportsWhetherTheNoteWasSaved)
{
    app.exec("update aa_company set t_g_qty=0,t_c_qty=0");
    open();
    fillNote();
    save();
    host.reset();
    f = nullptr;

    // Closed with Esc: not saved.
    whenEditHostReady([](TFrm_AA_ModalEdit1 *d, TFrm_SS_SaleInfo1 *) {
        EXPECT_EQ(d->windowTitle(), "修改单据");
        // Sent to the dialog itself; the modal call below can return only after the window has
        // closed.
        key(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(OpenSaleEditDialog(nullptr, 1));

    // Saved after a change: the host closes by itself and reports it.
    whenEditHostReady([](TFrm_AA_ModalEdit1 *, TFrm_SS_SaleInfo1 *frame) {
        frame->Box_Line->setText("2号线");
        frame->BitBtn1->click();
    });
    EXPECT_TRUE(OpenSaleEditDialog(nullptr, 1));
    EXPECT_EQ(scalar("select scx_name from ss_sale where saleid=1"), "2号线");
}

namespace {

// A new-note host window shown as the main window shows it, loaded.
TFrm_SS_SaleInfo1 *openAddHost(QPointer<TFrm_AA_ModalAdd1> &add)
{
    NewBillKind = 0;
    // The caller's QPointer is filled in through the reference, so it turns null there when the
    // window is deleted and shows whether an Esc closed it.
    add = new TFrm_AA_ModalAdd1;
    add->show();
    // Focus lookups through QApplication answer only for the active window, which escAtFocus()
    // depends on.
    QApplication::setActiveWindow(add);
    EXPECT_TRUE(waitFor([&add] { return add->Frame && !static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data())->isLoading(); }));
    return static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data());
}

// Esc where the keyboard sends it: into an open drop-down, else to the focused input.
void escAtFocus()
{
    QWidget *popup = QApplication::activePopupWidget();
    // A popup without a focused child gets the key itself, so an open drop-down receives Esc
    // before the window behind it can.
    QWidget *w = popup ? (popup->focusWidget() ? popup->focusWidget() : popup) : QApplication::focusWidget();
    ASSERT_TRUE(w);
    key(w, Qt::Key_Escape);
    QApplication::processEvents();
}

} // namespace

TEST_F(SaleEntryTest, EscInADropDownClosesOnlyTheDropDown)
{
    QPointer<TFrm_AA_ModalAdd1> add;
    TFrm_SS_SaleInfo1 *frame = openAddHost(add);

    frame->Box_Place->showPopup();
    ASSERT_TRUE(waitFor([frame] { return !frame->Frm_AA_OneQuery1->isLoading(); }));
    ASSERT_TRUE(frame->PL_OneQuery->isVisible());
    escAtFocus();
    EXPECT_FALSE(frame->PL_OneQuery->isVisible());
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isVisible());

    frame->Edit_D2->setFocus();
    // A point 8 pixels in from the right edge and half way down, where the box has its drop-down
    // arrow.
    const QPointF arrow(frame->Edit_D2->width() - 8, frame->Edit_D2->height() / 2);
    QMouseEvent click(QEvent::MouseButtonPress, arrow, frame->Edit_D2->mapToGlobal(arrow), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame->Edit_D2, &click); // the calendar drops down
    ASSERT_TRUE(QApplication::activePopupWidget());
    // The box is empty (it holds the minimum date): the calendar shows the note's month.
    EXPECT_EQ(frame->Edit_D2->calendarWidget()->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(frame->Edit_D2->calendarWidget()->monthShown(), QDate::currentDate().month());
    escAtFocus();
    EXPECT_FALSE(QApplication::activePopupWidget());
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isVisible());

    QApplication::setActiveWindow(add);
    frame->Edit2->setFocus();
    frame->Edit2->showPopup(); // the remark list
    ASSERT_TRUE(QApplication::activePopupWidget());
    escAtFocus();
    EXPECT_FALSE(QApplication::activePopupWidget());
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isVisible());

    // Nothing typed: Esc on the window closes it without a question.
    QApplication::setActiveWindow(add);
    frame->Box_Company->setFocus();
    escAtFocus();
    // With no popup open and nothing typed, Esc closes the window, and closing deletes it, so the
    // pointer is null.
    EXPECT_FALSE(add);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(SaleEntryTest, TypedNoteIsNeverThrownAwayWithoutAsking)
{
    const QString question = "当前单据尚未保存，是否确定关闭？";
    QPointer<TFrm_AA_ModalAdd1> add;
    TFrm_SS_SaleInfo1 *frame = openAddHost(add);
    // A single picked project is enough to make the note count as unsaved input.
    pickInto(frame, frame->Box_Company, frame->Frm_AA_TwoQuery1);

    answer = false;
    frame->Edit5->setFocus();
    escAtFocus();
    EXPECT_EQ(messages, QStringList{question});
    ASSERT_TRUE(add);
    frame->BitBtn3->click(); // 退出
    // The exit button asks the same question again; an earlier no is not remembered.
    EXPECT_EQ(messages.size(), 2);
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isVisible());

    answer = true;
    add->close(); // the window's close box or its tab
    QApplication::processEvents();
    EXPECT_EQ(messages.size(), 3);
    EXPECT_FALSE(add);
}

TEST_F(SaleEntryTest, ExitAsksAboutATypedNoteAndNoKeepsTheProgram)
{
    InitShellResources();
    RegisterDelivery();
    // Registration sets process-wide hooks. The guard takes them back even when an ASSERT leaves
    // the test early.
    const auto unregister = qScopeGuard([] {
        ConfirmUnsavedInputHook = nullptr;
        RegisterMdiWindow(QStringLiteral("送货开单"), {});
    });
    const QString exitQuestion = "是否确定退出系统？", noteQuestion = "当前单据尚未保存，是否确定关闭？";
    // Replaces the fixture's handler because the two questions need different answers here, which
    // the single answer flag cannot give.
    ui::setMessageBoxHandler([&](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        messages << text;
        return text == exitQuestion; // 是 to the exit, 否 to losing the note
    });
    auto main = std::make_unique<TFrm_Main>();
    main->resize(1200, 800);
    main->show();
    main->RunCommand(QStringLiteral("B_Y_NewShd"));
    auto *add = main->findChild<TFrm_AA_ModalAdd1 *>();
    ASSERT_TRUE(add);
    ASSERT_TRUE(waitFor([add] { return add->Frame && !static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data())->isLoading(); }));
    auto *frame = static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data());

    // Nothing typed: nothing to ask.
    EXPECT_TRUE(ConfirmUnsavedInputHook(main.get()));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    frame->Edit9->setText("李师傅");
    main->close();
    // The order counts: first whether to leave the program, then whether to lose the note. No to
    // the second cancels the exit and leaves the text in place.
    EXPECT_EQ(messages, QStringList({exitQuestion, noteQuestion}));
    EXPECT_FALSE(main->isExiting());
    EXPECT_EQ(frame->Edit9->text(), "李师傅");
    main.reset();
}

TEST_F(SaleEntryTest, CopyFromTheListAsksBeforeItReplacesATypedNote)
{
    app.exec("update aa_company set t_g_qty=0,t_c_qty=0");
    open();
    fillNote();
    save();
    host.reset();
    f = nullptr;
    InitShellResources();
    RegisterDelivery();
    const auto unregister = qScopeGuard([] {
        // Runs on each way out of the test, so the hook and the window registration do not reach
        // later tests.
        ConfirmUnsavedInputHook = nullptr;
        RegisterMdiWindow(QStringLiteral("送货开单"), {});
    });
    auto main = std::make_unique<TFrm_Main>();
    main->resize(1200, 800);
    main->show();
    main->RunCommand(QStringLiteral("B_Y_NewShd"));
    auto *add = main->findChild<TFrm_AA_ModalAdd1 *>();
    ASSERT_TRUE(add);
    ASSERT_TRUE(waitFor([add] { return add->Frame && !add->Frame->isLoading(); }));
    auto *frame = static_cast<TFrm_SS_SaleInfo1 *>(add->Frame.data());
    TFrm_SS_SaleQuery1 list;
    // The list supplies the copy source: its one row is the note saved above.
    ASSERT_TRUE(ShowAllBills(list));
    ASSERT_EQ(list.FDM_Master1.rowCount(), 1);
    const QString question = "当前单据尚未保存，是否确定放弃当前单据？";
    messages.clear();

    // A volume typed into the open note: 否 keeps it, and the copy is dropped.
    frame->Edit4->setValue(6);
    answer = false;
    list.N7Click();
    EXPECT_EQ(messages, QStringList{question});
    EXPECT_DOUBLE_EQ(frame->Edit4->value(), 6);
    EXPECT_EQ(frame->Box_Company->text(), "");
    // A refused copy must also give up its source ids; left set, they would turn the next new note
    // into a copy.
    EXPECT_EQ(CopyFromSaleId + CopyFromSaleDetailId, 0);
    // No reload may have been started, since one would wipe the volume of 6 just kept.
    ASSERT_FALSE(frame->isLoading());

    // 是 replaces it with the copy.
    answer = true;
    list.N7Click();
    EXPECT_EQ(messages.size(), 2);
    ASSERT_TRUE(waitFor([frame] { return !frame->isLoading(); }));
    EXPECT_EQ(frame->Box_Company->text(), "滨江花园三期");
    EXPECT_DOUBLE_EQ(frame->Edit4->value(), 8);

    // Nothing typed over the copy: the next copy asks nothing.
    list.N7Click();
    ASSERT_TRUE(waitFor([frame] { return !frame->isLoading(); }));
    EXPECT_EQ(messages.size(), 2) << messages.join('|').toStdString();
    EXPECT_EQ(frame->Box_Company->text(), "滨江花园三期");
    main.reset();
}

TEST_F(SaleEntryTest, ChangedStoredNoteAsksBeforeItsWindowCloses)
{
    app.exec("update aa_company set t_g_qty=0,t_c_qty=0");
    open();
    fillNote();
    save();
    host.reset();
    f = nullptr;
    messages.clear();

    answer = false;
    whenEditHostReady([](TFrm_AA_ModalEdit1 *d, TFrm_SS_SaleInfo1 *frame) {
        frame->Edit9->setText("李师傅");
        key(d, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible()); // 否: the change stays on the screen
        // The comparison is with the stored values, not with whether a key was pressed, so typing
        // the old name back makes the note unchanged and the second Esc closes it without asking.
        frame->Edit9->setText("张师傅"); // typed back as it was: nothing to lose
        key(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(OpenSaleEditDialog(nullptr, 1));
    // One question for two presses of Esc, and the dialog reports that nothing was saved.
    EXPECT_EQ(messages, QStringList{"当前单据尚未保存，是否确定关闭？"});
}

TEST_F(SaleEntryTest, FiguresStayWithinWhatAnAmountHolds)
{
    const int savedPointQty = PointQty;
    // Two decimals apply while the frame is opened; the setting is put back directly afterwards,
    // and the frame goes on showing 308.00.
    PointQty = 2;
    open();
    PointQty = savedPointQty;
    fillNote(); // 8 m³ at 365.5
    EXPECT_EQ(f->Edit7->text(), "308.00");
    EXPECT_EQ(f->Edit8->text(), "26"); // a count of loads is a whole number
    QStringList refusals;
    for (ui::NumberEdit *e : {f->Edit4, f->Edit_Price, f->Edit_FAmt})
        QObject::connect(e, &ui::NumberEdit::refused, [&refusals](const QString &r) { refusals << r; });
    // Sends one key event per character, so each keystroke passes the box's input check as real
    // typing does. The selection made first lets the first accepted character replace the old
    // text, and a refused one leaves it alone.
    auto typeInto = [this](ui::NumberEdit *e, const QString &text) {
        QApplication::setActiveWindow(host.get());
        e->setFocus();
        e->selectAll();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(e, &press);
        }
    };

    typeInto(f->Edit4, "abc");
    EXPECT_DOUBLE_EQ(f->Edit4->value(), 8); // letters are refused, not read as 0
    EXPECT_DOUBLE_EQ(f->Edit_FAmt->value(), 2924);
    EXPECT_EQ(refusals.value(0), "只能输入数字！");

    // 8 × 1.25e11 reaches 1e12: the last digit of the price is refused.
    refusals.clear();
    typeInto(f->Edit_Price, "125000000000");
    // Eleven digits are accepted, 8 × 12,500,000,000 = 100,000,000,000; one more zero would take
    // the total past the limit and is dropped with a message.
    EXPECT_DOUBLE_EQ(f->Edit_Price->value(), 12500000000);
    EXPECT_DOUBLE_EQ(f->Edit_FAmt->value(), 100000000000);
    EXPECT_EQ(f->Edit_CnAmt->text(), "壹仟亿元整");
    EXPECT_EQ(refusals, QStringList{"总金额不能超过999,999,999,999.99！"});

    refusals.clear();
    // Thirteen digits are typed: the first twelve give 100,000,000,000, and the last zero, which
    // would make 1e12, is refused. That is why the value looks unchanged.
    typeInto(f->Edit_FAmt, "1000000000000");
    EXPECT_DOUBLE_EQ(f->Edit_FAmt->value(), 100000000000);
    EXPECT_EQ(refusals, QStringList{"总金额不能超过999,999,999,999.99！"});
    // Exactly the limit, so it is accepted, and it yields the long text used for the width check
    // below.
    typeInto(f->Edit_FAmt, "999999999999.99");
    EXPECT_EQ(f->Edit_CnAmt->text(), "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分");
    // The longest words still show whole in their box.
    EXPECT_LE(QFontMetrics(f->Edit_CnAmt->font()).horizontalAdvance(f->Edit_CnAmt->text()),
              f->Edit_CnAmt->contentsRect().width());
}

TEST_F(SaleEntryTest, WholeNoteFitsTheClientAreaOfA1366x768Screen)
{
    // The program's font and style sheet decide the heights; put back afterwards.
    auto *app = qApp;
    const QFont font = app->font();
    const QString sheet = app->styleSheet();
    app->setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    app->setStyleSheet(ui::applicationStyleSheet());
    auto restore = qScopeGuard([&] {
        app->setStyleSheet(sheet);
        app->setFont(font);
    });

    auto settle = [] { // the layouts take a few passes
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };

    // What a maximised main window leaves its 送货开单 child there (ribbon, tabs, status bar
    // and the child's title bar taken), with a little to spare.
    open();
    host->layout()->setContentsMargins(0, 0, 0, 0);
    host->resize(1366, 545);
    settle();
    EXPECT_LE(f->sizeHint().height(), 545);
    // Checks two things: that the sheet needs no scroll bar, and that the lowest row, the buttons
    // and the print style box lie completely inside the visible part.
    auto wholeNoteShown = [this] {
        EXPECT_FALSE(f->ScrollBox1->verticalScrollBar()->isVisible());
        EXPECT_FALSE(f->ScrollBox1->horizontalScrollBar()->isVisible());
        const QRect shown = f->ScrollBox1->viewport()->rect();
        for (QWidget *w : std::initializer_list<QWidget *>{f->Edit_CnAmt, f->Edit2, f->BitBtn4, f->BitBtn1,
                                                          f->BitBtn2, f->BitBtn3, f->BoxPrintStyle}) {
            // The widget's rectangle is moved into the viewport's coordinates, since the two are
            // compared directly.
            const QRect r(w->mapTo(f->ScrollBox1->viewport(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(shown.contains(r)) << w->objectName().toStdString();
        }
    };
    wholeNoteShown();

    // On a larger screen the rows open up, and come back when it shrinks again.
    const int compactGap = f->Edit2->mapTo(f, QPoint(0, 0)).y() - f->Edit_FAmt->mapTo(f, QPoint(0, 0)).y();
    host->resize(1600, 690);
    settle();
    wholeNoteShown();
    EXPECT_GT(f->Edit2->mapTo(f, QPoint(0, 0)).y() - f->Edit_FAmt->mapTo(f, QPoint(0, 0)).y(), compactGap);
    host->resize(1366, 545);
    settle();
    wholeNoteShown();
}

TEST(EditHostSize, ShowsTheWholeNoteOnTheScreen)
{
    const QSize frame(980, 540); // what the note needs at its compact rows
    struct Case
    {
        QSize client;
        QRect screen;
        QRect want;
    };
    // The wanted width is three quarters of the client width in whole numbers, 1366 / 4 * 3 =
    // 1023, or the frame's 980 when that is more. The window is centred across, (1366 - 1023) / 2
    // = 171, and stands 16 above the middle, (768 - 540) / 2 - 16 = 98. On the screen 560 high the
    // height is cut to 512, and on the one 800 wide the left edge stays at 0 instead of going
    // negative.
    const Case cases[] = {
        // 1366x768: three quarters of the client area would hide 保存; the frame's need wins.
        {{1366, 560}, {0, 0, 1366, 768}, {171, 98, 1023, 540}},
        // The client area noted before the main window had its final size.
        {{640, 480}, {0, 0, 1366, 768}, {193, 98, 980, 540}},
        // 1600x900: three quarters of the client area is larger than the frame's need.
        {{1600, 690}, {0, 0, 1600, 900}, {200, 164, 1200, 540}},
        // A small screen: never larger than it (the sheet then scrolls)...
        {{1024, 500}, {0, 0, 1024, 560}, {22, 8, 980, 512}},
        // ... nor smaller than the window's minimum, and never off its top left corner.
        {{800, 400}, {0, 0, 800, 600}, {0, 14, 835, 540}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditHostGeometry(c.client, frame, c.screen), c.want) << c.client.width() << "x" << c.client.height();
}
