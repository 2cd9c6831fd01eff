// The lock's 退出 after an entry window's save finished under the lock, an import run met by the
// exit, and the exit's failed backup: the program ends, after the import and naming it, never
// staying without a word, and says what failed in the operator's words.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/conn_pool.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "delivery/AA_ModalAdd1.h"
#include "delivery/SS_SaleInfo1.h"
#include "delivery/delivery_registration.h"
#include "import/AA_InputData1.h"
#include "maintenance/maintenance_registration.h"
#include "platform/db/connection.h"
#include "platform/files/ini_file.h"
#include "platform/ui/mdi_tabs.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/ui/ribbon.h"
#include "platform/worker/running_work.h"
#include "shell/Clt_LoginUser.h"
#include "shell/window_registry.h"
#include "stockin/PP_Purchaseinfo1.h"
#include "stockin/stockin_registration.h"
#include "held_file_child.h"
#include "main_window_test.h"
#include "operator_on_top.h"
#include "ui_script.h"

HELD_FILE_CHILD(HeldByAnotherProgram)

namespace {

const QString kExitQuestion = QStringLiteral("是否确定退出系统？");

void pickInto(ui::PopupEdit *box, PickerFrame *picker)
{
    box->showPopup();
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    picker->ApplyPick();
    // A looked-up price is read on a worker: the pick ends when it comes.
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    QApplication::processEvents();
}

class ExitAfterSaveAndImport : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        DefaultPrint = false;
        InputCompanyName = false;
        app.exec("insert into aa_company(companyid,tablecode,name,sgdw_name) values(1,'GC001','滨江花园三期','宏达建设集团')");
        app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag,unit_name,price,costprice) values"
                 "(1,'C30','C30商品混凝土',0,'方',365.5,280),(7,'M7','水泥',1,'吨',300,300)");
        app.exec("insert into aa_carno(carnoid,name,driver) values(1,'浙A12345','张师傅')");
        app.exec("insert into aa_provider(providerid,tablecode,name) values(3,'GYS003','华通建材')");
        app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_company',1),('aa_goods',7),"
                 "('aa_carno',1),('aa_provider',3)");
        RegisterDelivery();
        RegisterStockIn();
        startMain();
    }
    void TearDown() override
    {
        db::setBusyLimits(0, 0);
        MainWindowTest::TearDown();
        ConfirmUnsavedInputHook = nullptr;
        RegisterMdiWindow(QStringLiteral("送货开单"), {});
        RegisterMdiWindow(QStringLiteral("入库开单"), {});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }
};

struct EntryCase
{
    const char *command, *caption, *table;
    std::function<QPushButton *(BillEntryFrame *)> fill; // answers the frame's 保存
};

} // namespace

// A note typed and saved while another program holds the file: the lock comes before the save
// can write, the save ends under the lock, and the lock's 退出 with 是 ends the program without a
// word about typed input (the note is stored), the lock up until the end.
TEST_F(ExitAfterSaveAndImport, LocksExitAfterASaveFinishedUnderTheLockEndsTheProgram)
{
    const EntryCase cases[] = {
        {"B_Y_NewShd", "送货开单", "ss_sale",
         [](BillEntryFrame *frame) {
             auto *f = static_cast<TFrm_SS_SaleInfo1 *>(frame);
             pickInto(f->Box_Company, f->Frm_AA_TwoQuery1);
             pickInto(f->Box_Goods, f->Frm_AA_TwoQuery1);
             pickInto(f->Box_Carno, f->Frm_AA_TwoQuery1);
             f->Edit4->setValue(8);
             return f->BitBtn1;
         }},
        {"B_Y_RKKD", "入库开单", "pp_purchase",
         [](BillEntryFrame *frame) {
             auto *f = static_cast<TFrm_PP_Purchaseinfo1 *>(frame);
             f->Box_Company->setTag(3);
             f->Box_Company->setText(QStringLiteral("华通建材"));
             f->FDM_Detail1.append();
             f->FDM_Detail1.setFieldValue("goodsid", 7);
             f->FDM_Detail1.setFieldValue("tablecode", "M7");
             f->FDM_Detail1.setFieldValue("qty", 3);
             f->FDM_Detail1.setFieldValue("price", 300);
             f->FDM_Detail1.post();
             return f->BitBtn1;
         }},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.caption);
        if (!main)
            startMain();
        ui::setMessageBoxHandler({}); // real boxes, answered with clicks
        main->RunCommand(QLatin1String(c.command));
        auto *add = main->findChild<TFrm_AA_ModalAdd1 *>();
        ASSERT_TRUE(add);
        ASSERT_TRUE(waitFor([add] { return add->Frame && !add->Frame->isLoading(); }));
        BillEntryFrame *frame = add->Frame;
        QPushButton *save = c.fill(frame);
        ASSERT_TRUE(frame->hasUnsavedInput());

        auto held = std::make_unique<heldfile::HeldByChild>(DataFilePath(), heldfile::Hold::Maintenance,
                                                             "HeldByAnotherProgram.DISABLED_HoldsTheFile");
        ASSERT_TRUE(held->held());
        QPointer<QDialog> lock;
        bool liftedEarly = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (lock.isNull() && lockOnTop())
                lock = lockOnTop();
        });
        watch.start(5);
        const QString stored = QStringLiteral("select count(*) from ") + QLatin1String(c.table);
        Script script([&] { held->release(); });
        script.when("the lock over the running save", [] { return lockOnTop() != nullptr; },
                    [&] { held->release(); })
            .when("the save done under the lock",
                  [&] { return RunningWorkNames().isEmpty() && app.scalar(stored) == "1" && lockOnTop(); },
                  [&] {
                      EXPECT_EQ(RunningWorkCount(), 1); // its last step waits for the lock to lift
                      clickOn(lockOnTop()->BitBtn2);
                  })
            .when("the exit question", [] { return boxOnTop(kExitQuestion); },
                  [] { clickAnswer(boxOnTop(kExitQuestion), QStringLiteral("是(&Y)")); })
            .when("the end", [&] {
                if (!lock.isNull() && !lockOnTop() && !main->isExiting() && !boxOnTop(kExitQuestion))
                    liftedEarly = true;
                return main->isExiting();
            });
        clickOn(save);
        ASSERT_TRUE(frame->isSaving());
        QTimer::singleShot(0, qApp, [&] { main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Lock"))->trigger(); });
        EXPECT_TRUE(waitFor([&] { return script.over(); }, 30000) && script.done()) << "the program stayed under the lock";
        EXPECT_FALSE(liftedEarly);
        EXPECT_EQ(app.scalar(stored), "1");
        endMain();
    }
}

// The import run is a running work: the exit waits for it, names it once the limit passes, and
// ends only after the run has written its last row.
TEST_F(ExitAfterSaveAndImport, ExitWaitsForAnImportRunAndNamesIt)
{
    ui::setMessageBoxHandler({});
    main->ExitWaitLimitMs = 300;
    TFrm_AA_InputData1 wizard(main.get());
    wizard.ImportKind = 0;
    wizard.ListSheets = [](const QString &, QStringList *names, QString *) {
        *names = {"产品表"};
        return QString();
    };
    wizard.ReadSheet = [](const QString &, int, files::SheetData *sheet, QString *) {
        *sheet = {"产品表", {{"编号(产品编号)", "产品名称", "单价1", "单位"}, {"A1", "石子", "90", "吨"}, {"A2", "砂", "60", "吨"}}};
        return QString();
    };
    QTemporaryFile book;
    ASSERT_TRUE(book.open());
    wizard.show();
    wizard.OpenWorkbook(book.fileName());
    wizard.BitBtn2Click();
    ASSERT_EQ(wizard.currentPage(), 1);

    heldfile::HeldByChild held(DataFilePath(), heldfile::Hold::Maintenance, "HeldByAnotherProgram.DISABLED_HoldsTheFile");
    ASSERT_TRUE(held.held());
    wizard.BitBtn2Click(); // the run starts and waits for the file
    ASSERT_TRUE(wizard.running());
    const QString name = QStringLiteral("导入产品资料：") + WaitTextSaving;
    EXPECT_EQ(RunningWorkNames(), QStringList{name});

    bool endedBeforeTheRun = false;
    Script script([&] { held.release(); });
    script.when("the exit question", [] { return boxOnTop(kExitQuestion); },
                [] { clickAnswer(boxOnTop(kExitQuestion), QStringLiteral("是(&Y)")); })
        .when("the question naming the run", [&] { return boxOnTop(name); },
              [&] {
                  EXPECT_EQ(boxOnTop(name)->text(), EndAnywayQuestion({name}, 0));
                  EXPECT_FALSE(main->isExiting());
                  clickAnswer(boxOnTop(name), QStringLiteral("否(&N)"));
                  held.release();
              })
        .when("the end", [&] {
            if (main->isExiting() && wizard.running())
                endedBeforeTheRun = true;
            return main->isExiting();
        });
    QTimer::singleShot(0, qApp, [&] { main->dxRibbon1->button(QStringLiteral("B_B_Close1"))->click(); });
    EXPECT_TRUE(waitFor([&] { return script.over(); }) && script.done());
    EXPECT_FALSE(endedBeforeTheRun);
    EXPECT_FALSE(wizard.running());
    EXPECT_EQ(wizard.ListView3->count(), 2);
    EXPECT_EQ(app.scalar("select count(*) from aa_goods where tablecode in ('A1','A2')"), "2");
}

// What the exit says of a failed backup: the reason in the operator's words, never the engine's
// English, a file's path, or another program that may not exist.
TEST(ExitBackupFailureText, ToldInTheOperatorsWords)
{
    const QString log = QStringLiteral("\r\n详情已写入错误日志。");
    const struct
    {
        const char *failure, *shown;
    } cases[] = {
        {"复制数据文件到“/srv/kmx/Tmp/.backup_run_1/x_data.bak”失败：数据文件正被其他程序占用（database is locked）",
         "备份失败！\r\n原因：数据文件正被占用，未能复制"},
        {"复制数据文件到“/srv/kmx/Tmp/x_data.bak”失败：磁盘空间已满，数据无法写入（database or disk is full）",
         "备份失败！\r\n原因：磁盘空间已满"},
        {"创建备份文件夹“/srv/kmx/自动备份数据”失败：该位置已有同名文件或无法创建",
         "备份失败！\r\n原因：该位置已有同名文件或无法创建"},
        {"复制打印样式失败：请清理打印样式文件夹“/srv/kmx/Print/”", "备份失败！"},
        {"备份失败！", "备份失败！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure);
        EXPECT_EQ(ExitBackupFailureText(QString::fromUtf8(c.failure)), QString::fromUtf8(c.shown) + log);
    }
}

// The exit backup of a file another program holds fails after its wait and says so in those
// words; the program still ends.
TEST_F(ExitAfterSaveAndImport, ExitBackupOfAHeldFileFailsInTheOperatorsWords)
{
    RegisterMaintenance();
    {
        IniFile ini(AppPath + "/config.ini");
        ini.writeString(QStringLiteral("Bak_Cfg"), QStringLiteral("B_flag0"), QStringLiteral("1"));
        ini.save();
    }
    db::setBusyLimits(200, 200);
    heldfile::HeldByChild held(DataFilePath(), heldfile::Hold::MaintenanceExclusive,
                               "HeldByAnotherProgram.DISABLED_HoldsTheFile");
    ASSERT_TRUE(held.held());
    main->RunExitSequence();
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    const QString told = shown.last();
    EXPECT_TRUE(told.startsWith(QStringLiteral("备份失败！\r\n原因："))) << told.toStdString();
    for (const QString &never : {QStringLiteral("database"), QStringLiteral("其他程序"), AppPath})
        EXPECT_FALSE(told.contains(never)) << told.toStdString();
    EXPECT_TRUE(main->isExiting());
}
