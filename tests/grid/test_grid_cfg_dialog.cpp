// 表格列配置 driven as the operator drives it: the real dialog, its message boxes and its
// buttons, each grid painted after every reload.
#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/grid/Clt_GridCfg.h"
#include "core/grid/grid_cfg.h"
#include "platform/ui/grid/data_grid.h"
#include "test_env.h"

namespace {

// Steps taken in order, each as soon as the screen shows what it waits for, while a modal
// loop runs. A step that never becomes ready closes every modal window, so the test ends.
class Operator
{
public:
    struct Step
    {
        const char *what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Operator(std::vector<Step> steps) : steps_(std::move(steps))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(10);
        started_.start();
    }
    // The step that was not reached, empty when all were taken.
    QString missed() const { return next_ < steps_.size() ? QString::fromUtf8(steps_[next_].what) : QString(); }

private:
    void tick()
    {
        if (next_ >= steps_.size())
            return;
        if (steps_[next_].ready()) {
            started_.restart();
            // Not inside this timer's call: a box the step opens runs a loop of its own, in
            // which this timer must go on firing.
            QTimer::singleShot(0, steps_[next_++].act);
        } else if (started_.elapsed() > 60000) {
            timer_.stop();
            while (QWidget *w = QApplication::activeModalWidget())
                w->close();
        }
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
    QTimer timer_;
    QElapsedTimer started_;
};

TFrm_Clt_GridCfg *dialog() { return qobject_cast<TFrm_Clt_GridCfg *>(QApplication::activeModalWidget()); }

QMessageBox *box(const QString &text)
{
    auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return b && b->text() == text ? b : nullptr;
}

// The dialog after a load of this kind, enabled again (the wait box gone).
bool loaded(const QString &kind)
{
    TFrm_Clt_GridCfg *d = dialog();
    return d && d->isEnabled() && d->windowTitle() == QStringLiteral("表格列配置(当前：") + kind + ")"
           && d->cxGrid1->rowCount() > 0;
}

void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

void clickBoxButton(const QString &text, const QString &button)
{
    for (QAbstractButton *b : box(text)->buttons())
        if (b->text().startsWith(button))
            return click(b);
    ADD_FAILURE() << "no button " << button.toStdString();
}

// Paints the whole dialog as the screen would.
void paint(TFrm_Clt_GridCfg *d)
{
    const QImage shot = d->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

class GridCfgDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CurStaffId = 7;
        CurUserRole = QStringLiteral("管理员权限");
    }
    void TearDown() override
    {
        CurStaffId = 0;
        CurUserRole.clear();
    }
    QString ownRows(const QString &grid) const
    {
        return app.scalar("select count(*) from aa_stafflvcfg where staffid=7 and gridname='" + grid + "'");
    }
    TestAppDir app;
};

} // namespace

// The first save changes the rows' structure (the operator's table has columns of its own),
// so the grid is reloaded with its columns in other places while the dialog shows it.
TEST_F(GridCfgDialog, FirstSaveOfAGridsLayoutReloadsAndPaintsIt)
{
    // 送货查询, 入库查询, 出库明细统计, 送货明细统计
    for (const QString grid : {"单据查询主项", "入库查询主项", "出库统计明细", "单据统计明细"}) {
        SCOPED_TRACE(grid.toStdString());
        int shipped = 0;
        Operator op({
            {"the shipped layout shown", [] { return loaded("默认配置"); },
             [&] {
                 shipped = dialog()->cxGrid1->rowCount();
                 paint(dialog());
                 click(dialog()->BitBtn1); // 保存(S), nothing changed
             }},
            {"保存成功！", [] { return box("保存成功！"); }, [] { clickBoxButton("保存成功！", "确定"); }},
            {"the own layout shown", [] { return loaded("自定义配置"); },
             [&] {
                 EXPECT_EQ(dialog()->cxGrid1->rowCount(), shipped);
                 paint(dialog());
                 click(dialog()->BitBtn3); // 退出(C)
             }},
        });
        EXPECT_TRUE(OpenGridCfg(grid));
        EXPECT_EQ(op.missed(), "");
        EXPECT_GT(shipped, 0);
        EXPECT_EQ(ownRows(grid), QString::number(shipped));
    }
}

// Every button once: a caption typed into the grid and saved, the restore declined and then
// confirmed, and Esc to leave.
TEST_F(GridCfgDialog, OperatorWalksEveryButton)
{
    const QString grid = "入库查询主项";
    const QString ask = "是否确定恢复默认列配置？";
    QString field; // of the row renamed
    auto captionOf = [&] {
        const ui::DataGrid *g = dialog()->cxGrid1;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->value(r, "s_truecolname") == field)
                return g->value(r, "m_colcaption").toString();
        return QString();
    };
    Operator op({
        {"the shipped layout shown", [] { return loaded("默认配置"); },
         [&] {
             TFrm_Clt_GridCfg *d = dialog();
             field = d->cxGrid1->value(0, "s_truecolname").toString();
             QTableView *v = d->cxGrid1->view();
             const QModelIndex cell = v->model()->index(0, d->cxGrid1->modelColumn("m_colcaption"));
             v->setCurrentIndex(cell);
             v->edit(cell);
             auto *editor = v->viewport()->findChild<QLineEdit *>();
             ASSERT_NE(editor, nullptr);
             editor->selectAll();
             QInputMethodEvent typed; // Chinese arrives from the input method
             typed.setCommitString("第一列");
             QApplication::sendEvent(editor, &typed);
             QTest::keyClick(editor, Qt::Key_Return);
         }},
        {"the caption typed", [&] { return captionOf() == "第一列"; },
         [] {
             // Enter went on to the next column.
             const ui::DataGrid *g = dialog()->cxGrid1;
             EXPECT_EQ(g->view()->currentIndex().column(), g->modelColumn("m_colwidth"));
             click(dialog()->BitBtn1);
         }},
        {"保存成功！", [] { return box("保存成功！"); }, [] { clickBoxButton("保存成功！", "确定"); }},
        {"the own layout shown", [] { return loaded("自定义配置"); },
         [&] {
             EXPECT_EQ(captionOf(), "第一列");
             paint(dialog());
             click(dialog()->SpeedButton7); // 恢复默认列配置
         }},
        {"the question", [&] { return box(ask); }, [&] { clickBoxButton(ask, "否"); }},
        {"declined", [] { return loaded("自定义配置"); },
         [&] {
             EXPECT_EQ(ownRows(grid).toInt(), dialog()->cxGrid1->rowCount());
             click(dialog()->SpeedButton7);
         }},
        {"the question again", [&] { return box(ask); }, [&] { clickBoxButton(ask, "是"); }},
        {"the shipped layout back", [] { return loaded("默认配置"); },
         [&] {
             EXPECT_EQ(ownRows(grid), "0");
             EXPECT_NE(captionOf(), "第一列");
             paint(dialog());
             QTest::keyClick(dialog(), Qt::Key_Escape);
         }},
    });
    EXPECT_TRUE(OpenGridCfg(grid)); // the restore counts as a change
    EXPECT_EQ(op.missed(), "");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
