// Every edit dialog that makes a mnemonic from the name: the stored mnemonic follows the name
// saved (after a retyped name, a save by shortcut, a rename), and one the operator typed stays.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

#include "core/load_dataset.h"
#include "parties/AA_CarEdit1.h"
#include "parties/AA_CompanyEdit1.h"
#include "parties/AA_ProviderEdit1.h"
#include "products/AA_BaseEdit1.h"
#include "products/AA_GoodsEdit1.h"
#include "staff/AA_StaffEdit1.h"
#include "staff/Clt_DepartmentEdit1.h"
#include "editor_test.h"
#include "party_session.h"
#include "test_env.h"
#include "window_test.h"

namespace {

// Runs the same three mnemonic tests over seven kinds of edit dialog, each described by one table
// entry. An entry says how to make the dialog, where its records are stored and which box holds
// the mnemonic. The fixture opens the dialog, finds its boxes by object name, types into them key
// by key and reads the saved mnemonic back from the database. The dialogs are thus handled through
// their common base class, and a further kind needs only another entry.
struct Editor
{
    const char *what;
    std::function<RecordEditDialog *()> make;
    const char *table, *key, *mnemonicBox;
    bool coded; // an update needs the record's code
};
// Lets gtest print the entry's name in a failure instead of the raw bytes of the struct.
void PrintTo(const Editor &e, std::ostream *os) { *os << e.what; }

const Editor kEditors[] = {
    {"vehicle", [] { return new TFrm_AA_CarEdit1; }, "aa_carno", "carnoid", "Edit5", false},
    {"project", [] { return new TFrm_AA_CompanyEdit1; }, "aa_company", "companyid", "Edit2", true},
    {"supplier", [] { return new TFrm_AA_ProviderEdit1; }, "aa_provider", "providerid", "Edit2", true},
    {"product", [] { return new TFrm_AA_GoodsEdit1; }, "aa_goods", "goodsid", "Edit2", true},
    {"staff", [] { return new TFrm_AA_StaffEdit1; }, "aa_staff", "staffid", "Edit2", true},
    {"department", [] { return new TFrm_Clt_DepartmentEdit1; }, "aa_department", "departmentid", "Edit5", false},
    {"dictionary",
     [] {
         // This dialog serves a dictionary table given from outside, so table, key column and
         // caption are set before it is shown.
         auto *d = new TFrm_AA_BaseEdit1;
         d->TableName = "aa_carea";
         d->KeyColumn = "careaid";
         d->ItemCaption = "工程区域";
         return d;
     },
     "aa_carea", "careaid", "Edit2", false},
};

// Keys as the operator types them, into the box that has the focus.
void type(QLineEdit *box, const QString &text)
{
    box->setFocus();
    for (QChar c : text) {
        // Key code 0 is enough, because a line edit inserts the text the event carries. This also
        // allows Chinese characters, which have no key of their own.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box, &press);
    }
}

void retype(QLineEdit *box, const QString &text)
{
    // With everything selected, the first key replaces the old text and the rest are added to it.
    box->selectAll();
    type(box, text);
}

class EditorMnemonics : public ::testing::TestWithParam<Editor>
{
protected:
    TestAppDir app;
    MessageRecorder messages;
    QString savedRole;
    db::MemTable caller{"FDM_Master1"};
    std::unique_ptr<RecordEditDialog> d;
    QLineEdit *name = nullptr, *mnemonic = nullptr;

    void SetUp() override { savedRole = BeginPartySession(); }
    void TearDown() override
    {
        // The dialog goes before the session ends; it may also still point at the caller table.
        d.reset();
        EndPartySession(savedRole);
    }
    void open(int mode, const QString &storedName = {})
    {
        const Editor &e = GetParam();
        d.reset(e.make());
        d->EditMode = mode;
        if (mode != 0) {
            // The record is looked up by its name, which must therefore be unique in the table.
            // The dialog then takes it from row 0.
            LoadDataSet(caller, 0, e.table, "*", QString(e.key) + " asc", 1, "name=" + SqlText(storedName));
            ASSERT_EQ(caller.rowCount(), 1);
            d->CallerTable = &caller;
            d->CallerRow = 0;
        }
        bool loaded = false;
        QObject::connect(d.get(), &RecordEditDialog::recordLoaded, [&] { loaded = true; });
        d->show();
        ASSERT_TRUE(waitFor([&] { return loaded && d->isEnabled(); }));
        name = d->findChild<QLineEdit *>("Edit1");
        // The box is Edit5 in some dialogs and Edit2 in others, hence the lookup by the entry's
        // name.
        mnemonic = d->findChild<QLineEdit *>(e.mnemonicBox);
        ASSERT_TRUE(name && mnemonic);
    }
    QString stored(const QString &n)
    {
        // Records sharing a name would show up joined by a bar, so an accidental second insert
        // fails the comparison. No record at all reads as an empty string.
        return app.scalar(QString("select group_concat(namecode,'|') from ") + GetParam().table + " where name="
                          + SqlText(n));
    }
};

TEST_P(EditorMnemonics, TheStoredMnemonicFollowsTheNameSaved)
{
    open(0);
    // A name retyped after its mnemonic was made takes its own.
    type(name, "皖A12345");
    emit name->editingFinished();
    EXPECT_EQ(mnemonic->text(), "WA12345");
    retype(name, "皖A67890");
    emit name->editingFinished();
    EXPECT_EQ(mnemonic->text(), "WA67890");
    ASSERT_EQ(SaveInEditor(*d, d->BitBtn1), "");
    EXPECT_EQ(stored("皖A67890"), "WA67890");
    // The first name was never saved, so no record may carry it.
    EXPECT_EQ(stored("皖A12345"), "");

    // Saved by the button while the name box still has the focus: the name was never left.
    type(name, "皖C11111");
    // This save adds a record and empties the boxes, so the next name can be typed without
    // selecting anything first. No editingFinished was sent, so the mnemonic must be right without
    // it.
    ASSERT_EQ(SaveInEditor(*d, d->BitBtn1), "");
    EXPECT_EQ(stored("皖C11111"), "WC11111");

    // A mnemonic of the operator's own stays whatever the name becomes.
    type(name, "皖D22222");
    emit name->editingFinished();
    // Replaces the WD22222 made from the name. From here on the box differs from what the name
    // would give, which marks it as the operator's.
    retype(mnemonic, "ZDY");
    emit mnemonic->editingFinished();
    retype(name, "皖E33333");
    emit name->editingFinished();
    EXPECT_EQ(mnemonic->text(), "ZDY");
    ASSERT_EQ(SaveInEditor(*d, d->BitBtn2), "");
    EXPECT_EQ(stored("皖E33333"), "ZDY");
    EXPECT_TRUE(messages.texts.empty()) << messages.last().toStdString();
}

TEST_P(EditorMnemonics, TheMnemonicBoxFollowsTheNameWhileItIsTyped)
{
    open(0);
    type(name, "皖A1");
    // Checked without editingFinished: the box has to follow each key, so WA1 grows to WA123 as
    // the digits are added.
    EXPECT_EQ(mnemonic->text(), "WA1");
    type(name, "23");
    EXPECT_EQ(mnemonic->text(), "WA123");
    retype(name, "浙B9");
    EXPECT_EQ(mnemonic->text(), "ZB9");
    // One of the operator's own stays while the name is typed on.
    retype(mnemonic, "ZDY");
    type(name, "8");
    EXPECT_EQ(mnemonic->text(), "ZDY");
}

TEST_P(EditorMnemonics, ARenamedRecordTakesTheNewNamesMnemonicUnlessItsOwnWasTyped)
{
    const Editor &e = GetParam();
    // Record 901 holds exactly the mnemonic its name gives, so it follows a rename. The 自编 of
    // record 902 does not match its name and counts as typed by the operator.
    app.exec(QString("insert into ") + e.table + "(" + e.key + ",name,namecode) values(901,'皖A12345','WA12345'),"
             "(902,'皖B00001','自编')");
    // Gives each record its own code, M901 and M902, for the dialogs that refuse to save without
    // one.
    if (e.coded)
        app.exec(QString("update ") + e.table + " set tablecode='M'||" + e.key + " where " + e.key + ">900");
    open(1, "皖A12345");
    EXPECT_EQ(mnemonic->text(), "WA12345");
    retype(name, "皖F44444");
    // Saved straight after typing, with the name box never left, so the update too has to store
    // the mnemonic of the new name.
    ASSERT_EQ(SaveInEditor(*d, d->BitBtn2), "");
    EXPECT_EQ(stored("皖F44444"), "WF44444");

    open(1, "皖B00001");
    retype(name, "皖G55555");
    emit name->editingFinished();
    EXPECT_EQ(mnemonic->text(), "自编");
    ASSERT_EQ(SaveInEditor(*d, d->BitBtn2), "");
    EXPECT_EQ(stored("皖G55555"), "自编");
}

// The entry's name becomes part of the test name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Editors, EditorMnemonics, ::testing::ValuesIn(kEditors),
                         [](const ::testing::TestParamInfo<Editor> &i) { return std::string(i.param.what); });

} // namespace
