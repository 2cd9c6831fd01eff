// Vehicles: the vehicle edit dialog (ratio, names and their duplicates, an update that changes
// nothing, mnemonics) and the vehicle list's columns and its delete with a failing row.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include "core/Clt_ShowBillInfo.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/load_dataset.h"
#include "parties/AA_CarEdit1.h"
#include "parties/AA_CarList.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/number_box.h"
#include "test_env.h"
#include "editor_test.h"
#include "window_test.h"

namespace {

// Each test gets its own database, role and caller table. The application directory is declared
// first and so destroyed last, after the table and the message recorder.
class CarTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole;
    // Plays the list that opened the dialog: the dialog reads the record from a row of it and
    // writes saved values back into it.
    db::MemTable caller{"FDM_Master1"};

    void SetUp() override
    {
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        CurUserRole = "管理员权限";
        app.exec("insert into aa_carno(carnoid,name,namecode,driver,phone,changerate,remark,useflag) values"
                 "(1,'云A12345','YA12345','张师傅','13700001111',95.5,'',0),"
                 "(2,'云B88888','YB88888','李师傅','',100,'外租',1)");
        // Equal to the highest carnoid inserted above; a vehicle added to that statement needs
        // this raised with it.
        app.exec("insert into xt_tablekey(tablename,maxkey) values('aa_carno',2)");
        // Sorted by name, so row 0 is 云A12345 (id 1) and row 1 is 云B88888 (id 2). The tests pass
        // these row numbers to open().
        LoadDataSet(caller, 0, "aa_carno", "*", "name asc", 1, "");
    }
    void TearDown() override
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
    }
    // Mode 0 enters a new vehicle and mode 1 edits the one at the given caller row. The signal is
    // connected before the dialog is shown, so that a load finishing early is not missed.
    std::unique_ptr<TFrm_AA_CarEdit1> open(int mode, int row = -1, const QString &preset = {})
    {
        auto d = std::make_unique<TFrm_AA_CarEdit1>();
        d->EditMode = mode;
        d->CallerTable = &caller;
        d->CallerRow = row;
        d->PresetName = preset;
        bool loaded = false;
        QObject::connect(d.get(), &RecordEditDialog::recordLoaded, [&] { loaded = true; });
        d->show();
        // A fatal assertion can't be used in a function that returns a value, so the dialog is
        // handed back even if loading timed out.
        EXPECT_TRUE(waitFor([&] { return loaded && d->isEnabled(); }));
        return d;
    }
    // Gives an empty string when the record was saved, the message when it was refused, and "no"
    // when there was nothing to save.
    QString save(TFrm_AA_CarEdit1 &d, QPushButton *button)
    {
        return SaveInEditor(d, button);
    }
};

TEST_F(CarTest, NewVehiclesStartAtFullRatioAndNeedAFreeName)
{
    auto d = open(0, -1, "云C00001");
    EXPECT_EQ(d->windowTitle(), "车辆资料");
    EXPECT_EQ(d->Edit1->text(), "云C00001"); // the picker's search text names the first one
    EXPECT_DOUBLE_EQ(d->Edit_Frate->value(), 100);
    EXPECT_FALSE(d->CheckBox1->isChecked());
    // Setting the text from code does not emit this signal, and the mnemonic is filled in response
    // to it, so it is sent by hand.
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit5->text(), "YC00001");
    d->Edit_Frate->setValue(-5); // stored as 0
    // The apostrophe would break an SQL statement that put the text in unescaped.
    d->Edit2->setText("O'Brien");
    EXPECT_EQ(save(*d, d->BitBtn1), "");
    // In SQLite joining with a null gives null, so this also proves that the blank phone was
    // stored as an empty string.
    EXPECT_EQ(app.scalar("select namecode||'/'||driver||'/'||changerate||'/'||useflag||'/'||phone from aa_carno "
                         "where name='云C00001'"),
              "YC00001/O'Brien/0.0/0/");
    // BitBtn1 saves and keeps the dialog open for the next vehicle, while the new record is
    // already added to the caller's table. BitBtn2 saves and closes.
    ASSERT_EQ(caller.rowCount(), 3);
    EXPECT_EQ(caller.value(2, "name").toString(), "云C00001");
    EXPECT_EQ(d->Edit1->text(), ""); // spent once used
    EXPECT_DOUBLE_EQ(d->Edit_Frate->value(), 100);

    d->Edit1->setText("云a12345"); // names compare without case, as the table does
    EXPECT_EQ(save(*d, d->BitBtn1), "车号重复！");
    EXPECT_EQ(messages.last(), "车号重复！");
    d->Edit1->clear();
    d->BitBtn1->click();
    EXPECT_EQ(messages.last(), "车号不能为空，请重新输入！");
    d->Edit1->setText("   "); // blanks are a name
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(app.scalar("select count(*) from aa_carno where name='   '"), "1");
}

TEST_F(CarTest, ANumberRetypedAfterARefusalSavesItsOwnMnemonic)
{
    auto d = open(0);
    d->Edit1->setText("云A12345");
    emit d->Edit1->editingFinished();
    // The refusal comes after a mnemonic was made for the first number; the retyped number must
    // replace it instead of being saved with YA12345.
    EXPECT_EQ(save(*d, d->BitBtn2), "车号重复！");
    d->Edit1->setText("云A67890");
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit5->text(), "YA67890");
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_EQ(app.scalar("select group_concat(name,'|') from aa_carno where namecode like 'YA%'"), "云A12345|云A67890");
}

TEST_F(CarTest, EditingWritesOnlyWhatChanged)
{
    // Unchanged: nothing is written, so a vehicle deleted meanwhile is not even noticed.
    auto d = open(1, 0);
    EXPECT_EQ(d->RecordId, 1);
    EXPECT_DOUBLE_EQ(d->Edit_Frate->value(), 95.5); // kept though the setting shows no decimals
    EXPECT_EQ(d->Edit_Frate->text(), "95.5%");
    // Removed behind the dialog's back: a save that did touch the database would have no row to
    // update, so the result "no" shows that it was skipped.
    app.exec("delete from aa_carno where carnoid=1");
    EXPECT_EQ(save(*d, d->BitBtn2), "no");
    EXPECT_FALSE(d->isVisible());
    // Puts the name back in use, as the rename below has to collide with it.
    app.exec("insert into aa_carno(carnoid,name,changerate) values(1,'云A12345',95.5)");

    d = open(1, 1);
    EXPECT_TRUE(d->CheckBox1->isChecked());
    d->Edit1->setText("云A12345");
    EXPECT_EQ(save(*d, d->BitBtn2), "保存失败！该资料已存在！");
    d->Edit1->setText("云B88888"); // back to its own name: no duplicate check
    d->Edit_Frate->setValue(80);
    d->CheckBox1->setChecked(false);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    // The remark was not edited and must survive the update.
    EXPECT_EQ(app.scalar("select changerate||'/'||useflag||'/'||remark from aa_carno where carnoid=2"), "80.0/0/外租");
    EXPECT_DOUBLE_EQ(caller.value(1, "changerate").toDouble(), 80);
    EXPECT_EQ(caller.value(1, "useflag").toInt(), 0);
}

TEST_F(CarTest, ListShowsEveryVehicleByNameAndKeepsRowsWhoseDeleteFailed)
{
    // Sorts first by name, so the list order is ids 3, 1, 2, and rows can't be mistaken for ids.
    app.exec("insert into aa_carno(carnoid,name) values(3,'云A00001')");
    // Makes the delete of one vehicle fail in the database itself while the others go through.
    app.exec("create trigger keep_b before delete on aa_carno when old.carnoid=2 begin select raise(abort,'busy'); end");
    TFrm_AA_CarList w;
    int loads = 0, batches = 0;
    QObject::connect(&w, &SimpleModalList::listLoaded, [&] { ++loads; });
    QObject::connect(&w, &SimpleModalList::batchFinished, [&] { ++batches; });
    w.show();
    ASSERT_TRUE(waitFor([&] { return loads == 1 && w.isEnabled(); }));
    EXPECT_EQ(w.windowTitle(), "车辆目录");
    QStringList captions;
    for (const ui::GridColumn &c : w.cxGrid1->columns())
        captions << c.caption;
    EXPECT_EQ(captions.join(","), "车号,助记码,驾驶员,联系电话,转换比例,停用标志,备注");
    EXPECT_EQ(w.cxGrid1->columns()[4].displayFormat, NumberDisplayFormat(9));
    EXPECT_EQ(w.FDM_Master1.rowCount(), 3); // the stopped one too
    EXPECT_EQ(w.FDM_Master1.value(0, "name").toString(), "云A00001");

    QString failures;
    // Set up before the delete starts, because the failure list is modal: it has to be read and
    // closed from here for the batch to finish.
    ModalCatcher<TFrm_Clt_ShowBillInfo> catcher([&](TFrm_Clt_ShowBillInfo *d) {
        failures = d->Memo1->toPlainText();
        d->close();
    });
    w.cxGrid1->setAllChecked(true);
    w.SpBtDeleteClick();
    ASSERT_TRUE(waitFor([&] { return batches == 1 && w.isEnabled(); }));
    // The number is the row's place in the list counted from 1, not its id: the vehicle that
    // failed has id 2 but stands third.
    EXPECT_EQ(failures, "序号3：删除失败！\n");
    EXPECT_EQ(w.FDM_Master1.rowCount(), 1);
    EXPECT_EQ(w.FDM_Master1.value(0, "name").toString(), "云B88888");
    // The failed row keeps its check mark, so the delete can be tried again without selecting it
    // anew.
    EXPECT_TRUE(w.cxGrid1->isRowChecked(0));
    EXPECT_EQ(app.scalar("select group_concat(carnoid) from aa_carno"), "2");

    // 修改 opens the dialog on the current row.
    int mode = -1;
    // Takes the place of running the dialog, so nothing modal opens and only the mode it was
    // prepared with is recorded.
    w.RunEditor = [&](TFrm_AA_CarEdit1 &d) { mode = d.EditMode; };
    // One row is left after the delete, so the current row has to be set to it explicitly before
    // editing.
    w.cxGrid1->view()->setCurrentIndex(w.cxGrid1->view()->model()->index(0, 1));
    w.SpBtEditClick();
    EXPECT_EQ(mode, 1);
}

} // namespace
