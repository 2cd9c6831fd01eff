// The pickers' 新增 for staff and departments: the staff box of a delivery note opens the staff
// editor, the department box of the staff editor opens the department editor, and the saved
// record is picked at once.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/data_module.h"
#include "core/families/RecordEditDialog.h"
#include "core/globals.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/pickers/picker_hooks.h"
#include "core/pickers/picker_list_view.h"
#include "delivery/SS_SaleInfo1.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "shell/window_registry.h"
#include "staff/AA_StaffEdit1.h"
#include "staff/staff_registration.h"
#include "test_env.h"
#include "window_test.h"

namespace {

// Answers the editor from its own modal loop once it shows `searched` as the name.
class SaveTheEditor
{
public:
    // Must be created before the click that opens the editor, because that click does not return
    // until the editor has closed. The timer keeps firing inside the editor's own event loop,
    // every 10 ms, and answers it from there.
    SaveTheEditor(const QString &searched, const QString &name)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, searched, name] {
            auto *d = qobject_cast<RecordEditDialog *>(QApplication::activeModalWidget());
            auto *edit = d ? d->findChild<QLineEdit *>(QStringLiteral("Edit1")) : nullptr;
            // Until the editor is open, enabled and showing the searched text, the tick does
            // nothing and the next one looks again.
            if (!edit || edit->text() != searched || !d->isEnabled())
                return;
            // Stopped before the save, so that a tick arriving while it runs cannot answer the
            // editor a second time.
            timer_.stop();
            edit->setText(name);
            editor = d->metaObject()->className();
            d->BitBtn2->click();
        });
        timer_.start(10);
    }
    // Class name of the editor that was answered; stays empty if none was.
    QString editor;

private:
    QTimer timer_;
};

// The fixture registers the staff and department editors with the pickers, as the tests add
// records through a picker's own button.
class StaffPickerTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole;

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        CurUserRole = "管理员权限";
        RegisterStaff();
    }
    void TearDown() override
    {
        // The registered editors outlive the fixture, so an empty one is put in the place of each.
        for (const char *k : {"aa_staff", "aa_department"})
            RegisterPickerEntryEditor(QString::fromLatin1(k), {});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
    }
    // Searches for a text, adds a record through the picker and checks that Return then puts it
    // into the box. A failed ASSERT leaves only this helper; the calling test runs on to its own
    // checks.
    void add(ui::PopupEdit *box, PickerFrame *picker, const QString &searched, const QString &name,
             const QString &editor)
    {
        box->showPopup();
        ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
        picker->Edit1->setText(searched);
        // Typing starts another load, so the rows are counted only after this second wait.
        ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
        const int listed = picker->FDM_Pop.rowCount();
        SaveTheEditor save(searched, name);
        picker->SpBtAdd->click(); // returns when the editor has closed
        EXPECT_EQ(save.editor, editor);
        EXPECT_TRUE(messages.texts.empty()) << messages.last().toStdString();
        ASSERT_EQ(picker->FDM_Pop.rowCount(), listed + 1);
        // The new record is appended and made current. Rows count from 0, so its index equals the
        // former row count: with 2 rows listed before, it is row 2.
        EXPECT_EQ(picker->cxGDBTV_Q->currentTableRow(), listed);
        // Return goes to the search field, where the user's cursor would be, and takes the current
        // row.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(picker->Edit1, &press);
        EXPECT_EQ(box->text(), name);
    }
};

TEST_F(StaffPickerTest, RibbonWindowsAndPickerEditorsAreRegistered)
{
    EXPECT_TRUE(FindMdiWindow("员工目录"));
    EXPECT_TRUE(FindModalWindow("TFrm_Clt_DepartmentList"));
    EXPECT_TRUE(PickerEntryEditorFor("aa_staff"));
    EXPECT_TRUE(PickerEntryEditorFor("aa_department"));
}

TEST_F(StaffPickerTest, PayeeAddedInTheNotesPickerIsPickedAtOnce)
{
    QWidget host;
    auto *lay = new QVBoxLayout(&host);
    auto *f = new TFrm_SS_SaleInfo1(&host);
    lay->addWidget(f);
    host.resize(1200, 800);
    host.show();
    f->InitSaleBill();
    ASSERT_TRUE(waitFor([f] { return !f->isLoading(); }));
    add(f->Box_SKR, f->Frm_AA_TwoQuery1, "赵", "赵六", "TFrm_AA_StaffEdit1");
    // The new staff member may receive payments and log in, one digit each, and has no department,
    // which adds nothing to the 11.
    EXPECT_EQ(app.scalar("select sk_flag||loginflag||ifnull(department_name,'') from aa_staff where name='赵六'"), "11");
}

TEST_F(StaffPickerTest, DepartmentAddedInTheStaffEditorIsPickedAtOnce)
{
    TFrm_AA_StaffEdit1 d;
    bool loaded = false;
    QObject::connect(&d, &RecordEditDialog::recordLoaded, [&] { loaded = true; });
    d.show();
    ASSERT_TRUE(waitFor([&] { return loaded && d.isEnabled(); }));
    // The staff editor's own name field is still empty, so SaveTheEditor, which waits for 安,
    // cannot mistake it for the department editor.
    add(d.Box_Department, d.Frm_AA_OneQuery1, "安", "安全部", "TFrm_Clt_DepartmentEdit1");
    // The added department is stored as one in use, and only once.
    EXPECT_EQ(app.scalar("select count(*) from aa_department where name='安全部' and useflag=0"), "1");
}

} // namespace
