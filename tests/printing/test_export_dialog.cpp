// The export dialog: styles of the list's type, the proposed folder and its checks.
#include <QComboBox>
#include <QLineEdit>

#include "print_fixture.h"
#include "printing/Clt_FrxExport1.h"

using printfx::PrintTest;

// Drives the export dialog against the fixture's database and checks what it offers, what it
// refuses and what it hands on. The dialog reports its result through globals (ExportConfirmed,
// ExportStyleId, ExportImageType, ExportImageDir), so the fixture saves the last three before each
// test and puts them back afterwards. Each test opens a dialog through open(), which sets the type
// before showing it and waits for the styles to load, then calls the dialog's own methods
// directly.
class ExportDialog : public PrintTest
{
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        saved_ = {ExportStyleId, ExportImageType};
        savedDir_ = ExportImageDir;
    }
    void TearDown() override
    {
        // The tests install lambdas that capture their locals by reference, so this static hook
        // must be emptied before another test can call it.
        TFrm_Clt_FrxExport1::FolderBrowser = {};
        ExportStyleId = saved_[0];
        ExportImageType = saved_[1];
        ExportImageDir = savedDir_;
        PrintTest::TearDown();
    }
    // Shown and loaded.
    void open(TFrm_Clt_FrxExport1 &d, int styleType)
    {
        d.StyleType = styleType;
        d.show();
        ASSERT_TRUE(waitFor([&] { return d.stylesLoaded(); }));
    }

private:
    std::array<int, 2> saved_{};
    QString savedDir_;
};

TEST_F(ExportDialog, OffersTheTypesStylesAndConfirmsTheChoice)
{
    // Style 60 joins the one style of type 3 already there, giving the count of 2 and placing it
    // at index 1.
    app.exec("insert into pr_printcfg(printcfgid,flag,stylename,PrintFile,curno,defaultstyle)values"
             "(60,3,'简易入库单','pp_inbill2.rpt',2,0)");
    // Set beforehand so that the check after construction proves the constructor resets it.
    ExportConfirmed = true;
    TFrm_Clt_FrxExport1 d;
    EXPECT_FALSE(ExportConfirmed);
    open(d, 3);
    ASSERT_EQ(d.BoxPrintStyle->count(), 2);
    EXPECT_EQ(d.BoxPrintStyle->itemText(0), "标准入库单"); // the default style first
    EXPECT_EQ(d.BoxPrintStyle->currentIndex(), 0);
    EXPECT_EQ(d.BoxExportStyle->currentText(), "JPG");
    EXPECT_EQ(d.Edit_OldPath->text(), AppPath + "/导出打印图片/");
    EXPECT_TRUE(d.isEnabled());

    d.BoxPrintStyle->setCurrentIndex(1);
    d.BoxExportStyle->setCurrentText("XLSX");
    d.Confirm();
    EXPECT_TRUE(ExportConfirmed);
    EXPECT_EQ(ExportStyleId, 60);
    EXPECT_EQ(ExportImageType, 7);
    EXPECT_EQ(ExportImageDir, AppPath + "/导出打印图片/");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ExportDialog, FolderChecksKeepThePreviousFolder)
{
    TFrm_Clt_FrxExport1 d;
    open(d, 0);
    const QString proposed = AppPath + "/导出打印图片/";
    struct Case
    {
        const char *name;
        QString chosen, message, shown;
    };
    // The slash counts: 1 + 499 = 500 characters is the longest accepted choice, 1 + 500 = 501 is
    // refused. The slash appended on display is not counted.
    const QString at500 = "/" + QString(499, 'a'), at501 = "/" + QString(500, 'b');
    // The order matters, as all cases share one dialog: the last expects the folder accepted by
    // the third, not the proposed one.
    const Case cases[] = {
        {"cancelled", "", "导出路径不能为空，请重新选择！", proposed},
        {"501 characters", at501, "导出路径太长，请重新选择！", proposed},
        {"500 characters", at500, "", at500 + "/"},
        {"cancelled after a choice", "", "导出路径不能为空，请重新选择！", at500 + "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        TFrm_Clt_FrxExport1::FolderBrowser = [&](QWidget *) { return c.chosen; };
        d.BrowseFolder();
        EXPECT_EQ(d.Edit_OldPath->text(), c.shown);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message);
        }
    }
    EXPECT_TRUE(d.isVisible());

    // An empty folder is refused and the dialog stays.
    messages.clear();
    // Clearing the field directly bypasses BrowseFolder, so Confirm has to make its own check.
    d.Edit_OldPath->clear();
    d.Confirm();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "导出路径不能为空，请重新选择！");
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(ExportConfirmed);
}

TEST_F(ExportDialog, NoStyleOfTheTypeClosesWithoutConfirming)
{
    app.exec("delete from pr_printcfg where flag=0");
    TFrm_Clt_FrxExport1 d;
    open(d, 0);
    EXPECT_EQ(d.BoxPrintStyle->count(), 0);
    // With no style to choose, Confirm closes the dialog as rejected, whereas an empty folder
    // keeps it open.
    d.Confirm();
    EXPECT_FALSE(ExportConfirmed);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);

    // A new dialog proposes the program's folder again.
    TFrm_Clt_FrxExport1 again;
    open(again, 0);
    EXPECT_EQ(again.Edit_OldPath->text(), AppPath + "/导出打印图片/");
}
