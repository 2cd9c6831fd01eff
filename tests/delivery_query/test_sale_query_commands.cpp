// Commands of the delivery-note query list's menu: 导出数据 and 操作日志.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeWidget>

#include "bill_query_test.h"
#include "../printing/print_fixture.h"
#include "core/globals.h"
#include "core/grid/grid_export.h"
#include "core/rights.h"
#include "delivery/SS_SaleQuery1.h"
#include "platform/ui/grid/data_grid.h"

namespace {

// Drives the list's export and operation-log commands on a real list window holding three notes,
// under the administrator role. SetUp builds the window and shows all bills; the tests then call
// the menu's click methods directly. What an operator would answer is replaced by global hooks: a
// file-dialog callback and a log-window handler, while message texts are collected in the
// inherited messages list. TearDown destroys the window before it clears those hooks and restores
// the role.
class SaleQueryCommands : public printfx::PrintTest
{
protected:
    std::unique_ptr<TFrm_SS_SaleQuery1> w;
    QString savedRole_;

    void SetUp() override
    {
        printfx::PrintTest::SetUp();
        savedRole_ = CurUserRole;
        CurUserRole = QStringLiteral("管理员权限");
        w = std::make_unique<TFrm_SS_SaleQuery1>();
        ASSERT_TRUE(ShowAllBills(*w));
        ASSERT_EQ(w->FDM_Master1.rowCount(), 3);
    }
    void TearDown() override
    {
        w.reset();
        SetExportFileDialog({});
        ShowOpLogHandler = nullptr;
        CurUserRole = savedRole_;
        printfx::PrintTest::TearDown();
    }
    // Exports to a text file and answers its note codes.
    QStringList exportCodes(const QString &name)
    {
        const QString file = app.file(name);
        SetExportFileDialog([file](QWidget *, const QString &, QString *p, ExportKind *k) {
            *p = file;
            *k = ExportKind::Text;
            return true;
        });
        // Emptied before the click, so a caller can count the messages of this export alone.
        messages.clear();
        w->N12Click();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList codes;
        // Lines without a note code, such as a heading, add nothing, and a line adds its first
        // match only.
        for (const QString &line : QString::fromUtf8(f.readAll()).split("\r\n"))
            if (line.contains(QRegularExpression("SH000\\d")))
                codes << QRegularExpression("SH000\\d").match(line).captured();
        return codes;
    }
};

TEST_F(SaleQueryCommands, ExportWritesTheTickedNotesOrAllShownAndNamesTheFile)
{
    ui::DataGrid *g = w->cxGrid1;
    ASSERT_TRUE(g->checkSelection());
    QStringList all = exportCodes("all.txt");
    // Sorted because the order of the written rows is not what is being checked.
    all.sort();
    EXPECT_EQ(all, QStringList({"SH0001", "SH0002", "SH0003"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "导出成功！已保存到本机电脑上：" + QDir::toNativeSeparators(app.file("all.txt")));

    // locate() answers a row of the data, which viewRow() turns into the grid's row before it is
    // ticked.
    g->setRowChecked(g->viewRow(w->FDM_Master1.locate("saleid", 902)), true);
    EXPECT_EQ(exportCodes("one.txt"), QStringList({"SH0002"}));
}

TEST_F(SaleQueryCommands, OperationLogAnswersNotOpenYetUntilItsWindowRegisters)
{
    w->N9Click();
    EXPECT_EQ(messages, std::vector<QString>({"该功能尚未开放！"}));

    std::vector<std::pair<int, int>> shown;
    ShowOpLogHandler = [&](int id, int kind) { shown.push_back({id, kind}); };
    ui::DataGrid *g = w->cxGrid1;
    g->view()->setCurrentIndex(g->view()->model()->index(g->viewRow(w->FDM_Master1.locate("saleid", 903)), 1));
    w->N9Click();
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{903, 0}}));
    // Still the one message from the first click: with a handler set, the command passes on the
    // note's id and shows no text.
    EXPECT_EQ(messages.size(), 1u);
}

} // namespace
