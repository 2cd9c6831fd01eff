// The pickers' 新增: the editor of the record kind opens over the window while the drop-down
// stands aside, and the saved record comes back into the open list, current, picked by Enter.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "core/data_module.h"
#include "core/families/RecordEditDialog.h"
#include "core/families/family_hooks.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/pickers/picker_hooks.h"
#include "core/pickers/picker_list_view.h"
#include "delivery/SS_SaleInfo1.h"
#include "parties/parties_registration.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "products/products_registration.h"
#include "test_env.h"
#include "window_test.h"

namespace {

// Sends Enter straight to the widget, so it need not have the keyboard focus, and the key has been
// handled when the function returns.
void enter(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(w, &press);
}

// Answers the editor from its own modal loop: once it shows the searched text as the name,
// the name becomes `name` and 保存退出 is pressed.
class SaveTheEditor
{
public:
    // Has to be made before the click that opens the editor, because that click does not return
    // until the editor closes. The timer keeps firing inside the editor's own loop and looks every
    // 10 ms whether the dialog is there and filled.
    SaveTheEditor(const QString &searched, const QString &name)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, searched, name] {
            auto *d = qobject_cast<RecordEditDialog *>(QApplication::activeModalWidget());
            auto *edit = d ? d->findChild<QLineEdit *>(QStringLiteral("Edit1")) : nullptr;
            if (!edit || edit->text() != searched)
                return; // not shown or not filled yet
            // Stopped before the save, so that a slow save or a message box does not bring a
            // second press.
            timer_.stop();
            edit->setText(name);
            // Both facts are noted while the editor is still open; after the click the dialog may
            // be gone.
            editor = d->metaObject()->className();
            popupShownMeanwhile = QApplication::activePopupWidget() != nullptr;
            d->BitBtn2->click();
        });
        timer_.start(10);
    }
    QString editor;
    // Starts as true, so if the editor never appears the check for no open popup fails instead of
    // passing by accident.
    bool popupShownMeanwhile = true;

private:
    QTimer timer_;
};

// Adds records through the pickers with the real editors registered. Most of the work is in
// addThroughPicker, which the tests call with a box, its picker and the expected editor class.
class PickerEntryTest : public ::testing::Test
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole;

    // The editors are registered under the name of the record's table, and 新增 looks them up there.
    // The rows inserted by hand and the stored highest keys must agree, or a new record could get
    // a key already in use.
    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        savedRole = CurUserRole;
        CurUserRole = "管理员权限";
        CurUserName = "管理员";
        RegisterParties();
        RegisterProducts();
        app.exec("insert into aa_company(companyid,tablecode,name) values(1,'GC0001','滨江花园三期')");
        app.exec("insert into aa_provider(providerid,tablecode,name) values(1,'CS0001','宏达建材')");
        app.exec("insert into aa_carno(carnoid,name,driver) values(1,'浙A12345','张师傅')");
        app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('aa_company',1),('aa_provider',1),"
                 "('aa_carno',1)");
    }
    // The registered editors and dialog hooks are global; they are emptied so that the next test
    // starts without them.
    void TearDown() override
    {
        for (const char *k : {"aa_company", "aa_provider", "aa_carno", "aa_goods"})
            RegisterPickerEntryEditor(QString::fromLatin1(k), {});
        RegisterPickerEntryEditor(kPickerDictionaryEditor, {});
        FieldPatchDialog = nullptr;
        CategoryChooserDialog = nullptr;
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        CurUserRole = savedRole;
    }

    // Opens the box's drop-down, searches, and adds `name` with 新增; the list held `listed` rows.
    void addThroughPicker(ui::PopupEdit *box, PickerFrame *picker, const QString &searched, int listed,
                          const QString &name, const QString &editor)
    {
        box->showPopup();
        ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
        picker->Edit1->setText(searched);
        // A change of the text starts a new search, so the list must be waited for again before
        // its rows are counted.
        ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
        ASSERT_EQ(picker->FDM_Pop.rowCount(), listed);
        // Makes a listed row current first, so the later check shows that the new record took its
        // place. An empty list has no row to choose.
        if (listed > 0)
            picker->cxGDBTV_Q->setCurrentViewRow(0);

        SaveTheEditor save(searched, name);
        picker->SpBtAdd->click(); // returns when the editor has closed
        EXPECT_EQ(save.editor, editor);
        EXPECT_FALSE(save.popupShownMeanwhile); // the drop-down would take the editor's keys
        EXPECT_TRUE(messages.texts.empty()) << messages.last().toStdString();
        EXPECT_TRUE(box->isPopupVisible()); // back with its list
        // The new record is appended, so its row index equals the number of rows listed before:
        // with one row listed it is row 1 of two.
        ASSERT_EQ(picker->FDM_Pop.rowCount(), listed + 1);
        EXPECT_EQ(picker->FDM_Pop.value(listed, "name").toString(), name);
        EXPECT_EQ(picker->cxGDBTV_Q->currentTableRow(), listed);
        // The pager counts the new record as a load would.
        EXPECT_EQ(picker->LB_Total->text(), QString("第1/1[%1]页").arg(listed + 1));
        EXPECT_TRUE(picker->LB_Total->isEnabled());
        // Enter in the search box picks the current row, which must be the new record, and closes
        // the drop-down.
        enter(picker->Edit1);
        EXPECT_EQ(box->text(), name);
        EXPECT_FALSE(box->isPopupVisible());
    }
};

// Uses the real sales form, where the search finds an existing project as well. Besides the name,
// the box must hold the new record's key in its tag, because the name alone does not tell which
// record was picked.
TEST_F(PickerEntryTest, ProjectAddedInTheNotesPickerIsPickedAtOnce)
{
    QWidget host;
    auto *lay = new QVBoxLayout(&host);
    auto *f = new TFrm_SS_SaleInfo1(&host);
    lay->addWidget(f);
    host.resize(1200, 800);
    host.show();
    f->InitSaleBill();
    ASSERT_TRUE(waitFor([f] { return !f->isLoading(); }));

    // The search lists a project: the new one, not the listed one, becomes current.
    addThroughPicker(f->Box_Company, f->Frm_AA_TwoQuery1, "滨江", 1, "滨江花园四期", "TFrm_AA_CompanyEdit1");
    const QString id = app.scalar("select companyid from aa_company where name='滨江花园四期'");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(f->Box_Company->tag(), id.toLongLong());
    EXPECT_EQ(app.scalar("select count(*) from aa_company"), "2");
}

// Runs the same steps for several kinds of record with a bare box and picker per case. The
// searched name is not in the table yet, so the list is empty and the editor opens with that text
// as its name.
TEST_F(PickerEntryTest, EachKindOpensItsEditor)
{
    const struct
    {
        bool oneColumn;
        const char *table, *key, *name, *editor;
        // The two aa_goods cases differ only in this condition. The new product must be saved with
        // the flag of the list it was added from, or it would be missing there at the next load.
        const char *extra = ""; // the picker's own condition
    } cases[] = {
        {false, "aa_provider", "providerid", "远大建材", "TFrm_AA_ProviderEdit1"},
        {false, "aa_carno", "carnoid", "浙B99999", "TFrm_AA_CarEdit1"},
        {false, "aa_goods", "goodsid", "C40混凝土", "TFrm_AA_GoodsEdit1", "goodsflag=0"},
        {false, "aa_goods", "goodsid", "水泥P.O42.5", "TFrm_AA_GoodsEdit1", "goodsflag=1"}, // stock-in materials
        {true, "aa_grade", "gradeid", "C65", "TFrm_AA_BaseEdit1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString extra = QString::fromLatin1(c.extra);
        QWidget window;
        auto *panel = new ui::PopupHost(&window);
        auto *box = new ui::PopupEdit(&window);
        box->setPopupHost(panel);
        PickerFrame *picker = nullptr;
        const QString table = QString::fromLatin1(c.table), key = QString::fromLatin1(c.key);
        if (c.oneColumn) {
            auto *one = new TFrm_AA_OneQuery;
            picker = one;
            // The picker is set up each time the drop-down opens. The lambda copies its values, as
            // the signal comes later, from within addThroughPicker.
            QObject::connect(box, &ui::PopupEdit::initPopup, one, [=] {
                ShowOneQuery(one, 0, nullptr, nullptr, {}, panel, box, table, key, "*", key, {});
            });
        } else {
            auto *two = new TFrm_AA_TwoQuery;
            picker = two;
            QObject::connect(box, &ui::PopupEdit::initPopup, two, [=] {
                ShowTwoQuery(two, 0, nullptr, nullptr, {}, panel, box, nullptr, nullptr, nullptr, nullptr, table, key,
                             "*", key, extra);
            });
        }
        panel->setContent(picker);
        window.resize(700, 200);
        window.show();
        const QString name = QString::fromUtf8(c.name);
        addThroughPicker(box, picker, name, 0, name, QString::fromLatin1(c.editor));
        EXPECT_EQ(app.scalar("select count(*) from " + table + " where name='" + QString::fromUtf8(c.name) + "'"), "1");
        // A product added from a list of materials is a material: it stays in the list it was picked from.
        if (!extra.isEmpty()) {
            // The last character of the condition is the expected flag: goodsflag=1 gives 1.
            EXPECT_EQ(app.scalar("select goodsflag from aa_goods where name='" + name + "'"), extra.right(1));
        }
    }
}

// No editor is registered for staff, so 新增 shows one message and the drop-down stays open with its
// list.
TEST_F(PickerEntryTest, StaffHaveNoEditorYet)
{
    QWidget host;
    auto *lay = new QVBoxLayout(&host);
    auto *f = new TFrm_SS_SaleInfo1(&host);
    lay->addWidget(f);
    host.resize(1200, 800);
    host.show();
    f->InitSaleBill();
    ASSERT_TRUE(waitFor([f] { return !f->isLoading(); }));
    for (ui::PopupEdit *box : {f->Box_ZJY}) {
        // Emptied so that the comparison below covers just the message from this click.
        messages.texts.clear();
        box->showPopup();
        // The form's boxes share this picker: it served the project box above and is loaded with
        // staff when this box opens.
        ASSERT_TRUE(waitFor([f] { return !f->Frm_AA_TwoQuery1->isLoading(); }));
        f->Frm_AA_TwoQuery1->SpBtAdd->click();
        EXPECT_EQ(messages.texts, std::vector<QString>{"该功能尚未开放！"});
        EXPECT_TRUE(box->isPopupVisible());
        box->closePopup();
    }
}

} // namespace
