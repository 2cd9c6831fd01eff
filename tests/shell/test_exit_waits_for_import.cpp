// The lock's 退出 during an import of some thousand delivery notes: the run keeps going under the
// exit's questions whatever the window's thread does, and the program ends as the run ends,
// nobody answering the question about ending anyway.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "core/globals.h"
#include "import/AA_InputData1.h"
#include "platform/worker/running_work.h"
#include "shell/Clt_LoginUser.h"
#include "shell/window_registry.h"
#include "../import/import_fixture.h"
#include "main_window_test.h"
#include "operator_on_top.h"
#include "ui_script.h"

namespace {

const QString kExitQuestion = QStringLiteral("是否确定退出系统？");
constexpr int kNotes = 4000;

// Delivery notes of one project, product and mix-ratio template.
QVector<QStringList> noteSheet(int notes)
{
    QVector<QStringList> rows{{"单据编号", "开单日期", "工程名称", "施工单位", "合同编号", "产品名称", "配比编号",
                               "本车方量", "单价", "总金额", "发货时间", "实际方量"}};
    for (int i = 0; i < notes; ++i)
        rows.push_back({"", "2024-05-15", "城北工地", "城建三公司", "HT-01", "C30", "C30配比", "8", "300", "", "", ""});
    return rows;
}

class ExitWaitsForImport : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        importtest::addC30Template(app);
        ASSERT_TRUE(book.open());
        // The wizard as its ribbon item opens it, on a workbook of one sheet of kNotes notes.
        RegisterModalWindow(QStringLiteral("TFrm_AA_InputData1"), [this](QWidget *owner, const QVariantMap &args) {
            TFrm_AA_InputData1 w(owner);
            w.ImportKind = args.value(QStringLiteral("kind")).toInt();
            w.ListSheets = [](const QString &, QStringList *names, QString *) {
                *names = {"送货单"};
                return QString();
            };
            w.ReadSheet = [](const QString &, int, files::SheetData *sheet, QString *) {
                *sheet = {"送货单", noteSheet(kNotes)};
                return QString();
            };
            wizard = &w;
            w.exec();
            return false;
        });
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        RegisterModalWindow(QStringLiteral("TFrm_AA_InputData1"), {});
    }

    QTemporaryFile book;
    QPointer<TFrm_AA_InputData1> wizard;
};

} // namespace

// Two ways the run meets the exit: it ends while the lock's question is up, with the window's
// thread held all that time (a row that needed that thread, or waited for the question or the
// lock to go, would stand still), and then 是 ends the program at once; or 是 comes while it
// runs, the question about ending anyway comes and nobody answers it: it closes by itself as
// the run ends, and the program ends. Either way every note is in.
TEST_F(ExitWaitsForImport, LocksExitEndsTheProgramAsTheImportEnds)
{
    const QString runName = QStringLiteral("导入送货单资料：") + WaitTextSaving;
    for (const bool runEndsUnderTheQuestion : {true, false}) {
        SCOPED_TRACE(runEndsUnderTheQuestion ? "the run ends under the lock's question" : "是 while the run goes on");
        startMain();
        ui::setMessageBoxHandler({}); // real boxes, answered with clicks
        main->ExitWaitLimitMs = 100;
        const int before = app.scalar("select count(*) from ss_sale").toInt();
        bool runSeen = false, askedToEndAnyway = false, endedBeforeTheRun = false, heldRunStoodStill = false;
        QElapsedTimer sinceTheRunsEnd;
        qint64 endedAfterTheRunMs = -1;
        QTimer watch; // what the operator would see meanwhile
        QObject::connect(&watch, &QTimer::timeout, [&] {
            askedToEndAnyway = askedToEndAnyway || boxOnTop(runName);
            const bool running = RunningWorkNames().contains(runName); // its rows still going in
            runSeen = runSeen || running;
            if (!sinceTheRunsEnd.isValid() && runSeen && !running)
                sinceTheRunsEnd.start();
            if (endedAfterTheRunMs < 0 && sinceTheRunsEnd.isValid() && main->isExiting())
                endedAfterTheRunMs = sinceTheRunsEnd.elapsed();
        });
        watch.start(5);
        Script script([] {}, 60000);
        script
            .when("the wizard", [&] { return wizard && wizard->isVisible(); },
                  [&] {
                      wizard->OpenWorkbook(book.fileName());
                      clickOn(wizard->BitBtn2); // the mapping
                      clickOn(wizard->BitBtn2); // the run
                  })
            .when("the run under way", [&] { return wizard->running() && wizard->ProgressBar1->value() > 0; },
                  [&] { main->dxBarApplicationMenu1->findChild<QAction *>(QStringLiteral("B_S_Lock"))->trigger(); })
            .when("the lock", [] { return lockOnTop() != nullptr; }, [] { clickOn(lockOnTop()->BitBtn2); })
            .when("the lock's question", [] { return boxOnTop(kExitQuestion); },
                  [&] {
                      if (runEndsUnderTheQuestion) {
                          QElapsedTimer held;
                          held.start();
                          while (RunningWorkNames().contains(runName) && held.elapsed() < 60000)
                              QThread::msleep(2);
                          heldRunStoodStill = RunningWorkNames().contains(runName);
                      }
                      clickAnswer(boxOnTop(kExitQuestion), QStringLiteral("是(&Y)"));
                  })
            .when("the end", [&] {
                if (main->isExiting() && RunningWorkNames().contains(runName))
                    endedBeforeTheRun = true;
                return main->isExiting();
            });
        QTimer::singleShot(0, qApp, [&] { main->RunCommand(QStringLiteral("B_Y_Input_Bill")); });
        EXPECT_TRUE(waitFor([&] { return script.over(); }, 70000) && script.done());
        EXPECT_FALSE(heldRunStoodStill);
        EXPECT_EQ(askedToEndAnyway, !runEndsUnderTheQuestion);
        EXPECT_FALSE(endedBeforeTheRun);
        if (!runEndsUnderTheQuestion)
            EXPECT_TRUE(endedAfterTheRunMs >= 0 && endedAfterTheRunMs < 10000)
                << "the program ran on " << endedAfterTheRunMs << " ms after the run's end";
        endMain();
        EXPECT_EQ(app.scalar("select count(*) from ss_sale").toInt() - before, kNotes);
    }
}
