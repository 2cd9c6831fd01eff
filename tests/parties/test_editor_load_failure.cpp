// Record edit windows whose loads fail: opened on a stored record while another program holds the
// data file (the record, the category tree and the price list all fail), or with only a list they
// read as they open unreadable, they tell it once and close unsaved instead of showing empty
// fields; once the file is free the same window opens filled and says nothing.
#include <QLineEdit>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/families/RecordEditDialog.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "parties/AA_CarEdit1.h"
#include "parties/AA_CompanyEdit1.h"
#include "platform/db/connection.h"
#include "platform/worker/worker.h"
#include "products/AA_GoodsEdit1.h"
#include "staff/AA_StaffEdit1.h"
#include "held_file_child.h"
#include "party_session.h"
#include "test_env.h"
#include "wait_for.h"
#include "window_test.h"

HELD_FILE_CHILD(EditorFileHolder)

namespace {

struct EditorCase
{
    const char *window;
    const char *table, *key, *storedName;
    int id;
    std::function<RecordEditDialog *()> make;
    std::function<QLineEdit *(RecordEditDialog *)> nameBox;
};

const EditorCase kCases[] = {
    {"project", "aa_company", "companyid", "城南花园", 1, [] { return new TFrm_AA_CompanyEdit1; },
     [](RecordEditDialog *d) { return static_cast<TFrm_AA_CompanyEdit1 *>(d)->Edit1; }},
    {"vehicle", "aa_carno", "carnoid", "云A12345", 1, [] { return new TFrm_AA_CarEdit1; },
     [](RecordEditDialog *d) { return static_cast<TFrm_AA_CarEdit1 *>(d)->Edit1; }},
    {"product", "aa_goods", "goodsid", "C30混凝土", 1, [] { return new TFrm_AA_GoodsEdit1; },
     [](RecordEditDialog *d) { return static_cast<TFrm_AA_GoodsEdit1 *>(d)->Edit1; }},
};

class EditorLoadFailure : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole;

    void SetUp() override
    {
        savedRole = BeginPartySession();
        app.exec("insert into aa_companytype(companytypeid,name,parentid,tablecode,levelcode) values"
                 "(1,'住宅',-1,'01','01')");
        app.exec("insert into aa_company(companyid,name,tablecode,companytypeid,useprice,useflag) values"
                 "(1,'城南花园','GC0001',1,7,0)");
        app.exec("insert into aa_carno(carnoid,name,namecode,driver,changerate,useflag) values"
                 "(1,'云A12345','YA12345','张师傅',95.5,0)");
        app.exec("insert into aa_goodstype(goodstypeid,name,parentid,tablecode,levelcode) values"
                 "(1,'混凝土',-1,'01','01')");
        app.exec("insert into aa_goods(goodsid,tablecode,name,namecode,goodsflag,goodstypeid,unit_name,price,useflag) "
                 "values(1,'CP0001','C30混凝土','C30HNT',0,1,'方',420,0)");
        app.exec("insert into aa_goodsprice(goodspriceid,goodsid,companyid,price,remark) values(1,1,1,435,'合同价')");
        app.exec("insert into aa_staff(staffid,tablecode,name,loginflag,useflag,gly_flag) values(2,'YG0002','张三',1,0,0)");
        app.exec("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values(1,2,'0100402')");
    }
    void TearDown() override
    {
        db::setBusyLimits(0, 0);
        EXPECT_TRUE(waitForWorkers(10000));
        EndPartySession(savedRole);
    }

    // The window in edit mode on the stored record, as its list opens it.
    static std::unique_ptr<RecordEditDialog> open(const EditorCase &c, db::MemTable &caller, int &saves)
    {
        LoadDataSet(caller, 0, c.table, "*", QString(c.key) + " asc", 1, QString(c.key) + "=" + QString::number(c.id));
        std::unique_ptr<RecordEditDialog> d(c.make());
        d->EditMode = 1;
        d->CallerTable = &caller;
        d->CallerRow = 0;
        QObject::connect(d.get(), &RecordEditDialog::saveFinished, [&saves] { ++saves; });
        d->show();
        return d;
    }
};

} // namespace

TEST_F(EditorLoadFailure, WindowWhoseLoadsFailSaysSoOnceAndClosesUnsaved)
{
    for (const EditorCase &c : kCases) {
        SCOPED_TRACE(c.window);
        messages.texts.clear();
        db::MemTable caller{"FDM_Master1"};
        int saves = 0;
        {
            // Every read waits a moment for the other program, then fails.
            auto held = std::make_unique<heldfile::HeldByChild>(DataFilePath(), heldfile::Hold::MaintenanceExclusive,
                                                                "EditorFileHolder.DISABLED_HoldsTheFile");
            ASSERT_TRUE(held->held());
            db::setBusyLimits(200, 200);
            auto d = open(c, caller, saves);
            // Bounded: a window left open fails here instead of hanging the run.
            EXPECT_TRUE(waitFor([&] { return !d->isVisible(); }, 30000)) << "the window stayed open";
            // Its other loads end too; none tells the failure again.
            EXPECT_TRUE(waitForWorkers(10000));
            QCoreApplication::processEvents();
            EXPECT_EQ(messages.texts, std::vector<QString>{ListLoadFailedText});
            EXPECT_EQ(d->result(), QDialog::Rejected);
            EXPECT_EQ(saves, 0);
            d.reset();
            db::setBusyLimits(0, 0);
        }
        EXPECT_EQ(app.scalar(QString("select name from %1 where %2=1").arg(c.table, c.key)),
                  QString::fromUtf8(c.storedName));

        // The file free, the same window opens on the record, filled, and says nothing.
        messages.texts.clear();
        bool loaded = false;
        auto d = open(c, caller, saves);
        QObject::connect(d.get(), &RecordEditDialog::recordLoaded, [&loaded] { loaded = true; });
        EXPECT_TRUE(waitFor([&] { return loaded || !d->isVisible(); }, 30000));
        EXPECT_TRUE(waitForWorkers(10000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(messages.texts.empty()) << messages.last().toStdString();
        EXPECT_EQ(c.nameBox(d.get())->text(), QString::fromUtf8(c.storedName));
        d->reject();
    }
}

TEST_F(EditorLoadFailure, WindowWhoseOpeningListCannotBeReadSaysSoAndClosesUnsaved)
{
    // The record reads; the list the window reads beside it (a product's prices, a staff member's
    // rights) cannot.
    const struct
    {
        EditorCase window;
        const char *list;
    } cases[] = {
        {kCases[2], "aa_goodsprice"},
        {{"staff", "aa_staff", "staffid", "张三", 2, [] { return new TFrm_AA_StaffEdit1; },
          [](RecordEditDialog *d) { return static_cast<TFrm_AA_StaffEdit1 *>(d)->Edit1; }},
         "xt_authoritydetail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window.window);
        messages.texts.clear();
        app.exec(QString("alter table %1 rename to zz_unreadable").arg(c.list));
        db::MemTable caller{"FDM_Master1"};
        int saves = 0;
        auto d = open(c.window, caller, saves);
        EXPECT_TRUE(waitFor([&] { return !d->isVisible(); }, 30000)) << "the window stayed open";
        EXPECT_TRUE(waitForWorkers(10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.texts, std::vector<QString>{ListLoadFailedText});
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_EQ(saves, 0);
        d.reset();
        app.exec(QString("alter table zz_unreadable rename to %1").arg(c.list));
    }
}
