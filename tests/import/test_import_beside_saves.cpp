// An import of delivery notes and a save of another window in the same program, each on a
// thread of its own, meeting while an import group holds the data file: both finish, neither
// waits for the other beyond the group's commit, and nothing is reset or logged.
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include "core/globals.h"
#include "core/load_dataset.h"
#include "delivery/logic/sale_copy.h"
#include "delivery/logic/sale_save_request.h"
#include "import_fixture.h"
#include "log_reader.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "products/matchno_template.h"
#include "shell/Clt_SysCfg.h"
#include "stockin/logic/purchase_save.h"
#include "test_env.h"

namespace {

const QStringList kHeader = {"单据编号", "开单日期", "工程名称", "施工单位", "合同编号", "产品名称", "配比编号",
                             "本车方量", "单价",     "总金额",   "发货时间", "实际方量"};

QVector<QStringList> notes(int n)
{
    QVector<QStringList> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({"", "2024-05-15", i % 2 ? "城北工地" : "城南工地", "城建三公司", "HT-01", "C30", "C30配比",
                        "8", "300", "", "", ""});
    return rows;
}

// The windows' saves that build a request with detail tables, each as its window's worker runs
// it: the tables it sends are loaded beforehand, on the test's thread.
struct WindowSave
{
    const char *name;
    std::function<std::function<QString()>()> prepare; // answers the save itself
    const char *stored; // counts 1 once the save is in the file
};

std::function<QString()> deliveryNote()
{
    auto master = std::make_shared<db::MemTable>(), products = std::make_shared<db::MemTable>(),
         materials = std::make_shared<db::MemTable>();
    LoadDataSet(*master, 0, "ss_sale a", "*", "saleid asc", 1, "1=0");
    LoadDataSet(*products, 0, "ss_saledetail a", "*", "saledetailid asc", 1, "saleid=0");
    LoadDataSet(*materials, 0, "ss_goodsdetail a", "*", "goodsdetailid asc", 1, "saleid=0");
    products->append();
    products->setFieldValue("goodsid", 3);
    products->setFieldValue("tablecode", "CP3");
    products->setFieldValue("qty", 6.0);
    products->post();
    materials->append();
    materials->setFieldValue("goodsid", 1);
    materials->setFieldValue("qty", 1.8);
    materials->post();
    SaleSaveInput in;
    in.note = NewSaleHeader("", QDateTime::currentDateTime());
    in.note.khName = "城东工地";
    in.note.goodsId = 3;
    in.note.goodsName = "C30";
    in.note.figures.qty = 6;
    in.note.figures.price = 300;
    in.totals.totalAmt = 1800;
    return [=] { return BuildSaleSaveRequest(in, *master, *products, *materials); };
}

std::function<QString()> stockIn()
{
    auto master = std::make_shared<db::MemTable>(), lines = std::make_shared<db::MemTable>();
    LoadDataSet(*lines, 0, "pp_purchasedetail a", "*", "purchasedetailid asc", 1, "purchaseid=0");
    lines->setBeforePost(PurchaseLineBeforePost);
    lines->append();
    lines->setFieldValue("goodsid", 1);
    lines->setFieldValue("tablecode", "M1");
    lines->setFieldValue("qty", 30.0);
    lines->setFieldValue("price", 400.0);
    lines->post();
    PurchaseSaveInput in;
    in.bill.billDate = QDate(2024, 5, 15);
    in.bill.csName = "华通建材";
    const PurchaseTotals t = PurchaseLineTotals(*lines);
    in.totalQty = t.qty;
    in.totalAmt = t.amt;
    return [=] { return BuildPurchaseSaveRequest(in, *master, *lines); };
}

std::function<QString()> mixRatio()
{
    auto lines = std::make_shared<db::MemTable>();
    LoadDataSet(*lines, 0, "aa_matchnodetail a", "*", "matchnodetailid asc", 1, "matchnoid=6");
    lines->first();
    lines->setFieldValue("qty", 0.35);
    lines->post();
    return [=] { return BuildTemplateSaveRequest(6, "C40配比", *lines); };
}

std::function<QString()> systemSettings()
{
    auto settings = std::make_shared<db::MemTable>(), rules = std::make_shared<db::MemTable>();
    LoadDataSet(*settings, 0, "xt_accountset", "*", "remark asc,cfgkey asc", 1, "typeflag=0");
    LoadDataSet(*rules, 0, "xt_billconfig", "*", "billconfigid asc", 1, QString());
    rules->first(); // the products' numbering: no note of the import takes a code from it
    rules->setFieldValue("separator", "-");
    rules->post();
    return [=] { return SaveSystemSettings(*settings, *rules); };
}

const char *const kNoteStored = "select count(*) from ss_sale where kh_name='城东工地'";

struct Meeting
{
    WindowSave save;
    bool waitBox; // the save's window shows its wait box: its waits for the file are patient
};
void PrintTo(const Meeting &m, std::ostream *os) { *os << m.save.name; }

class ImportBesideSave : public ::testing::TestWithParam<Meeting>
{
protected:
    void SetUp() override
    {
        savedUser_ = CurUserName;
        CurUserName = QStringLiteral("李四");
        EnsureDeltaLists();
        app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag,costprice) values(1,'M1','水泥',1,0),"
                 "(2,'M2','砂',1,0),(3,'CP3','C30',0,210)");
        app.exec("insert into aa_matchno(matchnoid,name) values(5,'C30配比'),(6,'C40配比')");
        app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,goodsid,tablecode,name,unit_name,qty,price) "
                 "values(1,5,1,'M1','水泥','吨',0.3,400),(2,5,2,'M2','砂','吨',0.7,60),(3,6,1,'M1','水泥','吨',0.4,400)");
        app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_goods',10),('aa_matchno',10),"
                 "('aa_matchnodetail',10)");
    }
    void TearDown() override { CurUserName = savedUser_; }
    TestAppDir app;
    QString savedUser_;
};

} // namespace

TEST_P(ImportBesideSave, BothFinishWithoutWaitingForEachOther)
{
    const Meeting &m = GetParam();
    const std::function<QString()> save = m.save.prepare();
    constexpr int kNotes = 300, kMeetAt = 30;
    std::optional<QString> saved;
    qint64 saveMs = -1;
    std::thread saver;
    std::atomic<bool> saverStarted{false};

    imp::ImportOutcome out;
    std::thread importer([&] {
        const db::PatientWaits underWaitBox;
        // Groups end by their row count only, so the save meets a group that holds the file.
        out = imp::ImportRows(importtest::autoMapping(imp::Notes, kHeader), notes(kNotes),
                              [&](int done) {
                                  if (done != kMeetAt)
                                      return;
                                  saverStarted = true;
                                  saver = std::thread([&] {
                                      std::optional<db::PatientWaits> patient;
                                      if (m.waitBox)
                                          patient.emplace();
                                      QElapsedTimer t;
                                      t.start();
                                      saved = save();
                                      saveMs = t.elapsed();
                                  });
                                  // The save builds its request and reaches the file while the
                                  // group still holds it.
                                  std::this_thread::sleep_for(std::chrono::milliseconds(150));
                              },
                              imp::ImportGroups{100, 600000});
    });
    importer.join();
    ASSERT_TRUE(saverStarted);
    saver.join();

    EXPECT_EQ(out.failed.size(), 0) << out.failed.join('\n').toStdString();
    EXPECT_EQ(out.succeeded.size(), kNotes);
    EXPECT_EQ(app.scalar("select count(*) from ss_sale where kh_name in ('城北工地','城南工地')"), QString::number(kNotes));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, "") << m.save.name;
    EXPECT_EQ(app.scalar(m.save.stored), "1") << m.save.name;
    // It waited at most for the rest of one group and its commit, nowhere near a give-up.
    EXPECT_LT(saveMs, 5000) << m.save.name;
    EXPECT_EQ(readTodayErrorLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Saves, ImportBesideSave,
                         ::testing::Values(Meeting{{"deliveryNote", deliveryNote, kNoteStored}, true},
                                           Meeting{{"deliveryNoteNoWaitBox", deliveryNote, kNoteStored}, false},
                                           Meeting{{"stockIn", stockIn, "select count(*) from pp_purchase where cs_name='华通建材'"}, true},
                                           Meeting{{"mixRatio", mixRatio, "select count(*) from aa_matchnodetail where matchnoid=6 and qty=0.35"}, true},
                                           Meeting{{"systemSettings", systemSettings, "select count(*) from xt_log where logflag=100"}, true}),
                         [](const ::testing::TestParamInfo<Meeting> &i) { return std::string(i.param.save.name); });

// A save that waits while an import runs gets the file at the end of a group: the import does not
// take it back group after group until its last row.
TEST(ImportBesideSaveTurn, AWaitingSaveGoesInBetweenGroups)
{
    TestAppDir app;
    const QString savedUser = CurUserName;
    CurUserName = QStringLiteral("李四");
    EnsureDeltaLists();
    app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag,costprice) values(1,'M1','水泥',1,0),"
             "(2,'M2','砂',1,0),(3,'CP3','C30',0,210)");
    app.exec("insert into aa_matchno(matchnoid,name) values(5,'C30配比')");
    app.exec("insert into aa_matchnodetail(matchnodetailid,matchnoid,goodsid,tablecode,name,unit_name,qty,price) "
             "values(1,5,1,'M1','水泥','吨',0.3,400),(2,5,2,'M2','砂','吨',0.7,60)");
    const std::function<QString()> save = deliveryNote();
    constexpr int kNotes = 300, kGroup = 25;
    std::optional<QString> saved;
    std::thread saver;
    std::thread importer([&] {
        const db::PatientWaits underWaitBox;
        imp::ImportRows(importtest::autoMapping(imp::Notes, kHeader), notes(kNotes),
                        [&](int done) {
                            if (done == 5)
                                saver = std::thread([&] {
                                    const db::PatientWaits patient;
                                    saved = save();
                                });
                        },
                        imp::ImportGroups{kGroup, 600000});
    });
    importer.join();
    saver.join();
    CurUserName = savedUser;
    ASSERT_EQ(saved, QString(""));
    // Keys are taken in the order of the commits: the notes keyed below the saved one came
    // before it. The save waits from the first group on and goes in at its end, or at the next
    // one's on a busy machine; never after the import's last group.
    const int before = app.scalar("select count(*) from ss_sale where kh_name<>'城东工地' and saleid<"
                                  "(select saleid from ss_sale where kh_name='城东工地')").toInt();
    EXPECT_EQ(before % kGroup, 0) << before;
    EXPECT_LE(before, 2 * kGroup);
}
