// Departments: the edit dialog's name rules and duplicates, an unchanged edit, the list, and the
// department's mark in the codes of a department-limited numbering rule.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/bill_code.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "platform/db/connection.h"
#include "platform/ui/grid/data_grid.h"
#include "staff/Clt_DepartmentEdit1.h"
#include "staff/Clt_DepartmentList.h"
#include "test_env.h"
#include "editor_test.h"
#include "window_test.h"

namespace {

// Every test starts with two departments, 生产部 in use with mark A and 销售'部 stopped with mark B. The
// quote in the second name puts quoting to the test wherever a name reaches SQL. Role and
// department are globals shared by the whole test program, so TearDown puts the old values back.
class DepartmentTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole, savedDepartment;
    db::MemTable caller{"FDM_Master1"};

    void SetUp() override
    {
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        savedDepartment = CurDepartment;
        CurUserRole = "管理员权限";
        app.exec("delete from aa_department");
        app.exec("delete from xt_tablekey where tablename='aa_department'");
        app.exec("insert into aa_department(departmentid,name,namecode,controller,billmark,remark,useflag) values"
                 "(1,'生产部','SCB','王工','A','',0),(2,'销售''部','XSB','','B','',1)");
        // maxkey has to match the highest departmentid inserted above; with a lower one a new
        // department could be given an id that is already taken.
        app.exec("insert into xt_tablekey(tablename,maxkey) values('aa_department',2)");
        // Loaded after the inserts and sorted by name, so row 0 is 生产部 and row 1 is 销售'部. The
        // tests pass these positions to open().
        LoadDataSet(caller, 0, "aa_department", "*", "name asc", 1, "");
    }
    void TearDown() override
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
        CurDepartment = savedDepartment;
    }
    // Mode 0 opens an empty record, optionally with a proposed name; mode 1 edits the given row of
    // `caller`. The properties are set and the signal connected before show(), so that loading
    // sees the former and the latter cannot be missed. Returns once the record is loaded and the
    // dialog accepts input.
    std::unique_ptr<TFrm_Clt_DepartmentEdit1> open(int mode, int row = -1, const QString &preset = {})
    {
        auto d = std::make_unique<TFrm_Clt_DepartmentEdit1>();
        d->EditMode = mode;
        d->CallerTable = &caller;
        d->CallerRow = row;
        d->PresetName = preset;
        bool loaded = false;
        QObject::connect(d.get(), &RecordEditDialog::recordLoaded, [&] { loaded = true; });
        d->show();
        EXPECT_TRUE(waitFor([&] { return loaded && d->isEnabled(); }));
        return d;
    }
    // Returns "" after a successful save, the message after a refusal, and "no" when there was
    // nothing to write.
    QString save(TFrm_Clt_DepartmentEdit1 &d, QPushButton *button)
    {
        return SaveInEditor(d, button);
    }
};

TEST_F(DepartmentTest, NewDepartmentsNeedANameOfTheirOwn)
{
    auto d = open(0, -1, "质检部");
    EXPECT_EQ(d->windowTitle(), "部门资料");
    EXPECT_EQ(d->Edit1->text(), "质检部");
    EXPECT_EQ(d->Edit4->maxLength(), 10);
    // Setting text from code does not emit editingFinished, so the test emits it to have the name
    // code derived: 质检部 gives ZJB.
    emit d->Edit1->editingFinished();
    EXPECT_EQ(d->Edit5->text(), "ZJB");
    d->Edit4->setText("Q'");
    EXPECT_EQ(save(*d, d->BitBtn1), "");
    EXPECT_EQ(app.scalar("select namecode||'/'||billmark||'/'||useflag from aa_department where name='质检部'"),
              "ZJB/Q'/0");
    // The saved department has also been added to the caller's table, beside the two rows loaded
    // in SetUp.
    ASSERT_EQ(caller.rowCount(), 3);
    EXPECT_EQ(d->Edit1->text(), ""); // the preset is spent

    d->BitBtn1->click();
    EXPECT_EQ(messages.last(), "名称不能为空，请重新输入！");
    // The name belongs to a stopped department, so stopped ones count as duplicates too.
    d->Edit1->setText("销售'部");
    EXPECT_EQ(save(*d, d->BitBtn1), "名称重复！");
    d->Edit1->setText("  "); // blanks are a name
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_EQ(app.scalar("select count(*) from aa_department where name='  '"), "1");
}

TEST_F(DepartmentTest, EditsWriteOnlyChangesAndKeepNamesUnique)
{
    auto d = open(1, 0); // 生产部 (rows by name: 生产部, 销售'部)
    ASSERT_EQ(d->Edit1->text(), "生产部");
    // Changes the row behind the open dialog. If an unchanged save wrote the loaded values back,
    // it would put the old empty remark over this one.
    app.exec("update aa_department set remark='外部改' where departmentid=1");
    EXPECT_EQ(save(*d, d->BitBtn2), "no"); // unchanged: nothing written
    EXPECT_EQ(app.scalar("select remark from aa_department where departmentid=1"), "外部改");

    d = open(1, 0);
    d->Edit1->setText("销售'部");
    // An edit reports a taken name with a different text than a new record does in the test above.
    EXPECT_EQ(save(*d, d->BitBtn2), "保存失败！该资料已存在！");
    d->Edit1->setText("生产一部");
    d->CheckBox1->setChecked(true);
    EXPECT_EQ(save(*d, d->BitBtn2), "");
    EXPECT_EQ(app.scalar("select name||'/'||useflag from aa_department where departmentid=1"), "生产一部/1");
    EXPECT_EQ(caller.value(0, "name").toString(), "生产一部");
}

TEST_F(DepartmentTest, ListShowsStoppedDepartmentsToo)
{
    TFrm_Clt_DepartmentList w;
    bool loaded = false;
    QObject::connect(&w, &SimpleModalList::listLoaded, [&] { loaded = true; });
    w.show();
    ASSERT_TRUE(waitFor([&] { return loaded && w.isEnabled(); }));
    EXPECT_EQ(w.windowTitle(), "部门目录");
    ASSERT_EQ(w.FDM_Master1.rowCount(), 2);
    EXPECT_EQ(w.FDM_Master1.value(0, "name").toString(), "生产部");

    // The operator holds only 0100302 of module 3; adding a department would need 0100303, so the
    // click ends in the refusal message.
    CurUserRole = "其他权限";
    CurRights = "0100302";
    w.SpBtAddClick();
    EXPECT_EQ(messages.last(), "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->部门目录中添加【新增】权限！");
    // TearDown does not touch CurRights, so the test clears it itself to keep it from reaching
    // later tests.
    CurRights.clear();
}

TEST_F(DepartmentTest, MarkOfTheOperatorsDepartmentLeadsLimitedCodes)
{
    app.exec("update xt_billconfig set departmentlimit=1 where billconfigid=3");
    const QDate day(2024, 5, 15);
    struct Case
    {
        QString department, dateSeparator, code;
    } cases[] = {
        {"生产部", "0", "AYG-0001"},
        {"生产部", "1", "A-YG-0001"}, // the row's separator follows the mark when its date separator is on
        {"销售'部", "0", "YG-0001"},   // stopped: no mark
        {"", "0", "YG-0001"},
        {"无此部门", "0", "YG-0001"},
    };
    // For 生产部 the mark A comes before YG, then the separator and the number: AYG-0001, or
    // A-YG-0001 with the date separator on. The number stays 0001 through all five calls, so
    // asking for a code does not use it up.
    for (const Case &c : cases) {
        CurDepartment = c.department;
        app.exec("update xt_billconfig set separator='-',dateseparator=" + c.dateSeparator + " where billconfigid=3");
        EXPECT_EQ(NewBillCode(3, day), c.code) << c.department.toStdString();
    }
}

} // namespace
