// The statistics window on the generated notes: each mode opens on this month grouped by
// project with its subtotals, the switch, a failed run, the question before a large load, and
// 收拢 / 展开.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QButtonGroup>
#include <QTemporaryDir>

#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <sqlite3.h>

#include "core/conn_pool.h"
#include "core/grid/grid_export.h"
#include "core/money.h"
#include "core/search_box.h"
#include "exported_rows.h"
#include "log_reader.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/ui/grid/data_grid.h"
#include "printing/Clt_SendActMail.h"
#include "printing/print_engine.h"
#include "printing/RE_SS_Sale1.h"
#include "sale_stat_fixture.h"
#include "shell/print_fields.h"
#include "wait_for.h"

using namespace statfx;

namespace {

class StatWindowTest : public StatTest
{
protected:
    TFrm_RE_SS_Sale1 *w = nullptr;
    int loads = 0;
    QTemporaryDir exportDir_;
    QStringList told; // the texts of the boxes shown, after catchMessages

    void catchMessages()
    {
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            told << text;
            return true;
        });
    }

    void open(int mode)
    {
        SaleReportMode = mode;
        w = new TFrm_RE_SS_Sale1;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        QObject::connect(w, &TFrm_RE_SS_Sale1::statLoaded, [this] { ++loads; });
        w->show();
        ASSERT_TRUE(waitFor([this] { return loads == 1 && w->isEnabled(); }));
    }
    void runAndWait(const std::function<void()> &action)
    {
        const int before = loads;
        action();
        ASSERT_TRUE(waitFor([&] { return loads > before && w->isEnabled(); }));
    }
    void TearDown() override
    {
        delete w;
        TFrm_RE_SS_Sale1::LargeLoadQuestion = {};
        TFrm_RE_SS_Sale1::RowLimit = SaleStatRowLimit;
        StatTest::TearDown();
    }
    // The grid exported in each format: the format's suffix and the file read back as rows.
    QList<QPair<QString, QVector<QStringList>>> exportEveryFormat(const QString &title)
    {
        QList<QPair<QString, QVector<QStringList>>> out;
        const QStringList suffixes{"xlsx", "xls", "txt", "html", "xml"};
        for (int k = 0; k < suffixes.size(); ++k) {
            const QString file = exportDir_.filePath("s." + suffixes[k]);
            EXPECT_EQ(ExportGridToFile(w->cxGrid1, file, ExportKind(k + 1), title), "") << suffixes[k].toStdString();
            out.append({suffixes[k], ExportedRows(file)});
        }
        return out;
    }
    // Where the caption of a field's column stands in an exported file's first row.
    int exportedColumn(const QVector<QStringList> &rows, const char *field) const
    {
        const ui::DataGrid *g = w->cxGrid1;
        const QString caption = g->view()->model()->headerData(g->modelColumn(field), Qt::Horizontal).toString();
        return rows.isEmpty() ? -1 : int(rows[0].indexOf(caption));
    }
    bool thisMonth(const Note &n) const
    {
        return n.billdate.left(7) == QDate::currentDate().toString("yyyy-MM") && n.state == 0;
    }
};

} // namespace

TEST_F(StatWindowTest, DeliveryDetailOpensOnThisMonthGroupedByProjectWithSubtotals)
{
    open(StatSaleDetail);
    EXPECT_EQ(w->windowTitle(), "送货明细统计");
    EXPECT_EQ(w->LB_Msg->text(), "工程项目统计");
    ui::DataGrid *g = w->cxGrid1;
    ASSERT_TRUE(g->isGrouped());
    QMap<QString, double> volume, amount;
    int rows = 0;
    for (const Note &n : notes)
        if (thisMonth(n)) {
            volume[n.project] += n.volume;
            amount[n.project] += n.amount;
            ++rows;
        }
    EXPECT_EQ(w->FDM_Master1.rowCount(), rows);
    ASSERT_EQ(g->groupCount(), volume.size());
    for (int i = 0; i < g->groupCount(); ++i) {
        const QString p = g->groupValue(i).toString();
        EXPECT_NEAR(g->groupSummaryValue(i, "c_g_qty").toDouble(), volume[p], 1e-9) << p.toStdString();
        EXPECT_NEAR(g->groupSummaryValue(i, "totalamt").toDouble(), amount[p], 1e-9) << p.toStdString();
    }
    EXPECT_EQ(g->groupSummaryText(0, "billstate"), "小计");
    EXPECT_EQ(g->footerText("billstate"), "合计");

    // 收拢 closes every group; each run (刷新) opens them all again.
    w->N2->trigger();
    for (int i = 0; i < g->groupCount(); ++i)
        EXPECT_FALSE(g->isGroupExpanded(i));
    runAndWait([&] { w->RunSaleStat(); });
    for (int i = 0; i < g->groupCount(); ++i)
        EXPECT_TRUE(g->isGroupExpanded(i));

    // Another grouping: by vehicle, the group figures follow.
    runAndWait([&] { w->RadioButtons->button(6)->click(); });
    EXPECT_EQ(w->LB_Msg->text(), "车号统计");
    QMap<QString, double> byVehicle;
    for (const Note &n : notes)
        if (thisMonth(n))
            byVehicle[n.vehicle] += n.volume;
    ASSERT_EQ(g->groupCount(), byVehicle.size());
    for (int i = 0; i < g->groupCount(); ++i)
        EXPECT_NEAR(g->groupSummaryValue(i, "c_g_qty").toDouble(), byVehicle[g->groupValue(i).toString()], 1e-9);

    // Without the switch the grid is a plain list with its footer.
    runAndWait([&] { w->CheckBox23->click(); });
    EXPECT_FALSE(g->isGrouped());
    EXPECT_EQ(g->rowCount(), rows);

    // The export writes the group rows and their subtotals.
    runAndWait([&] { w->CheckBox23->click(); });
    QTemporaryDir dir;
    const QString file = dir.filePath("s.txt");
    ASSERT_EQ(ExportGridToFile(g, file, ExportKind::Text, "送货明细统计"), "");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.count("\r\n小计,"), byVehicle.size());
    EXPECT_TRUE(text.contains("车号：云A'10002"));
}

TEST_F(StatWindowTest, SummaryModesGroupByMonthWhenSwitchedAndHideTheMonthOtherwise)
{
    open(StatSaleSummary);
    EXPECT_EQ(w->CheckBox23->text(), "按年月分组小计");
    EXPECT_FALSE(w->SpeedButton1->isVisible());
    EXPECT_EQ(w->LB_Msg->text(), "工程项目统计【按年月分组小计】");
    ui::DataGrid *g = w->cxGrid1;
    ASSERT_TRUE(g->isGrouped());
    EXPECT_EQ(g->groupField(), "by_date");
    EXPECT_EQ(g->groupCount(), 1); // this month only

    // 全清 then 统计: every note of the file, three months, voided ones too.
    runAndWait([&] {
        w->SpeedButton27->click();
        w->SpeedButton3->click();
    });
    EXPECT_EQ(g->groupCount(), 3);
    double total = 0;
    for (const Note &n : notes)
        total += n.volume;
    EXPECT_NEAR(g->footerValue("by_t_g_qty").toDouble(), total, 1e-9);
    double months = 0;
    for (int i = 0; i < g->groupCount(); ++i)
        months += g->groupSummaryValue(i, "by_t_g_qty").toDouble();
    EXPECT_NEAR(months, total, 1e-9);

    runAndWait([&] { w->CheckBox23->click(); });
    EXPECT_FALSE(g->isGrouped());
    const ui::GridColumn *month = g->columnFor("by_date");
    ASSERT_NE(month, nullptr);
    EXPECT_FALSE(month->visible);
    EXPECT_EQ(w->LB_Msg->text(), "工程项目统计");
}

TEST_F(StatWindowTest, AFailedRunIsToldWithItsReasonLoggedAndClearsTheGridAndItsHeading)
{
    catchMessages();
    // A detail run fails in its load, a summary run in its read.
    for (int mode : {int(StatSaleDetail), int(StatSaleSummary)}) {
        SCOPED_TRACE(mode);
        loads = 0;
        open(mode);
        told.clear();
        ASSERT_GT(w->FDM_Master1.rowCount(), 0);
        w->StatWhere = "b.no_such_column=1";
        runAndWait([&] { w->RunSaleStat(); });
        EXPECT_EQ(w->FDM_Master1.rowCount(), 0);
        EXPECT_EQ(w->LB_Msg->text(), "");
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith("数据加载失败！")) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains("no such column")) << told[0].toStdString();
        // With the statement that failed.
        EXPECT_TRUE(readTodayErrorLog().contains(mode == StatSaleDetail ? "b.carno_name=d.name) where b.no_such_column=1"
                                                                        : "from ss_sale b where b.no_such_column=1"))
            << readTodayErrorLog().toStdString();
        // The empty grid does not read as "no data"; a good run brings the usual text back.
        EXPECT_EQ(w->cxGrid1->emptyText(), "提示：数据加载失败！");
        w->StatWhere = "1=0";
        runAndWait([&] { w->RunSaleStat(); });
        EXPECT_EQ(w->cxGrid1->emptyText(), NoDataText);
        delete w;
        w = nullptr;
        QFile::remove(AppPath + "/ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    }
}

TEST_F(StatWindowTest, ATextConditionHoldingPercentDigitsListsItsNotes)
{
    addLiteralNotes();
    open(StatSaleDetail);
    catchMessages();
    struct Case
    {
        SaleStatItem item;
        QString text;
        QSet<qint64> notes;
    };
    const Case cases[] = {{StatPlace, "1#楼", {1001, 1002}}, {StatBillCode, "1E5", {1001, 1002}}, {StatRemark, "%1", {1001}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        w->SpeedButton27->click(); // 全清
        w->Ticks[c.item]->setChecked(true);
        w->Edit2->setText(c.item == StatBillCode ? c.text : QString());
        w->Box_Place->setText(c.item == StatPlace ? c.text : QString());
        w->Edit1->setText(c.item == StatRemark ? c.text : QString());
        runAndWait([&] { w->SpeedButton3->click(); });
        QSet<qint64> found;
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            found.insert(w->FDM_Master1.value(r, "saleid").toLongLong());
        EXPECT_EQ(found, c.notes);
    }
    EXPECT_TRUE(told.isEmpty()) << told.join("|").toStdString();
}

TEST_F(StatWindowTest, AnOverlongConditionIsCutAtItsLengthAndSaysSo)
{
    open(StatSaleDetail);
    catchMessages();
    w->Edit1->insert(QString(100000, QChar(u'楼'))); // as a paste does
    EXPECT_EQ(w->Edit1->text().size(), 100);
    EXPECT_EQ(told, QStringList{SearchTooLongText(100)});
}

TEST_F(StatWindowTest, ClearedConditionsAskAboveTheLimitInsideOneRunAndLoadOnlyTheGridsColumns)
{
    open(StatOutDetail);
    TFrm_RE_SS_Sale1::RowLimit = 50;
    bool disabledWhenAsked = false, columnsReady = false;
    int asked = 0;
    bool answer = false;
    TFrm_RE_SS_Sale1::LargeLoadQuestion = [&](QWidget *, int) {
        ++asked;
        // The grid is rebuilt and the load not started: the operator cannot get in between.
        disabledWhenAsked = !w->isEnabled();
        columnsReady = !w->cxGrid1->columns().isEmpty() && w->FDM_Master1.rowCount() == 0;
        return answer;
    };
    runAndWait([&] {
        w->SpeedButton27->click();
        w->SpeedButton3->click();
    });
    EXPECT_EQ(w->StatWhere, "1=1");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(disabledWhenAsked);
    EXPECT_TRUE(columnsReady);
    EXPECT_EQ(w->FDM_Master1.rowCount(), 0);

    answer = true;
    runAndWait([&] { w->RunSaleStat(); });
    int lines = 0;
    for (const Note &n : notes)
        lines += int(n.lines.size());
    EXPECT_EQ(w->FDM_Master1.rowCount(), lines);
    // The grid's fields, not every column of the notes.
    EXPECT_LE(w->FDM_Master1.fieldCount(), w->cxGrid1->columns().size() + 3);
    EXPECT_FALSE(w->FDM_Master1.hasField("m_remark"));
}

// Another program's save of one note while the question above the limit stands, with a save's
// usual short wait for the lock: the rc of its commit.
static int saveElsewhereWhileAsked(int addedVolume)
{
    sqlite3 *h = nullptr;
    int rc = sqlite3_open_v2(DataFilePath().toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(h, 2000);
        const QByteArray sql = QString("begin immediate;"
                                       "update ss_sale set c_g_qty=c_g_qty+%1 where saleid=(select min(saleid) from ss_sale "
                                       "where billstate<>2);"
                                       "commit;")
                                   .arg(addedVolume)
                                   .toUtf8();
        rc = sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
    }
    sqlite3_close(h);
    return rc;
}

// The question is asked with nothing open on the data file: a save elsewhere commits while it
// stands. A no loads nothing; a yes loads every row, read again with that save in it.
TEST_F(StatWindowTest, ASaveElsewhereCommitsWhileTheLargeLoadQuestionStands)
{
    open(StatSaleDetail);
    ui::DataGrid *g = w->cxGrid1;
    double total = 0;
    for (const Note &n : notes)
        total += n.state == 2 ? 0.0 : n.volume;
    TFrm_RE_SS_Sale1::RowLimit = 50;
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        int asked = 0, saved = -1;
        TFrm_RE_SS_Sale1::LargeLoadQuestion = [&](QWidget *, int rows) {
            ++asked;
            EXPECT_EQ(rows, 51);
            saved = saveElsewhereWhileAsked(100);
            return yes;
        };
        runAndWait([&] {
            w->SpeedButton27->click();
            w->SpeedButton3->click();
        });
        total += 100;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(saved, SQLITE_OK);
        if (!yes) {
            EXPECT_EQ(w->FDM_Master1.rowCount(), 0);
            continue;
        }
        EXPECT_EQ(w->FDM_Master1.rowCount(), int(notes.size()));
        EXPECT_TRUE(w->FDM_Master1.hasField("by_t_b_g_qty")); // read in a snapshot of its own
        EXPECT_NEAR(g->footerValue("c_g_qty").toDouble(), total, 1e-6);
    }
}

TEST_F(StatWindowTest, StatementMailOpensOnlyFromDeliveryDetailWithTheLastCondition)
{
    open(StatSaleSummary);
    EXPECT_FALSE(w->N8->isVisible());
    delete w;
    w = nullptr;
    loads = 0;
    open(StatSaleDetail);
    EXPECT_TRUE(w->N8->isVisible());
    ASSERT_GT(w->FDM_Master1.rowCount(), 0);
    QString where, mail;
    int type = -1;
    StatementPeriod period;
    TFrm_RE_SS_Sale1::StatementMailShown = [&](TFrm_Clt_SendActMail &dlg) {
        where = dlg.ActWhere;
        period = dlg.ActPeriod;
        mail = dlg.RcvMail;
        type = dlg.ActType;
    };
    w->ProjectMail = "site@example.com";
    w->N8->trigger();
    EXPECT_EQ(where, w->StatWhere);
    // The statement states the dates the window was asked for: this month so far.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(period.from, QDate(today.year(), today.month(), 1));
    EXPECT_EQ(period.to, today);
    EXPECT_EQ(mail, "site@example.com");
    EXPECT_EQ(type, 0);
    // Nothing listed: told, no dialog.
    QStringList shown;
    ui::setMessageBoxHandler([&](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    w->FDM_Master1.setFields(w->FDM_Master1.fields());
    type = -1;
    w->N8->trigger();
    EXPECT_EQ(type, -1);
    EXPECT_EQ(shown, QStringList{"当前没有对账明细！"});
    TFrm_RE_SS_Sale1::StatementMailShown = {};
}

TEST_F(StatWindowTest, AStatementOfAnEmptyResultIsAnsweredNotPreviewedBlank)
{
    app.copyShippedTemplates();
    BuildPrintFieldLists();
    int previews = 0;
    PrintOutput out;
    out.preview = [&](report::Report &, const QString &) { ++previews; };
    SetPrintOutput(out);
    catchMessages();
    // Delivery statement (style 2) and material-out statement (style 3).
    for (const auto &[mode, style] : {std::pair{StatSaleDetail, 2}, {StatOutDetail, 3}}) {
        SCOPED_TRACE(mode);
        loads = 0;
        open(mode);
        // The result of a month without notes.
        w->StatWhere = "b.billdate>='2099-01-01' and b.billdate<='2099-01-31'";
        w->StatPeriod = {QDate(2099, 1, 1), QDate(2099, 1, 31)};
        w->FDM_Master1.setFields(w->FDM_Master1.fields());
        told.clear();
        w->PrintSaleStatement(style);
        EXPECT_EQ(told, QStringList{"当前没有对账明细！"});
        EXPECT_EQ(previews, 0);
        delete w;
        w = nullptr;
    }
    SetPrintOutput({});
}

TEST_F(StatWindowTest, VoidedNotesListedUnderEveryStateAreLeftOutOfTheTotals)
{
    open(StatSaleDetail);
    ui::DataGrid *g = w->cxGrid1;
    // 全清 then 统计: every note of the file, voided ones listed too.
    runAndWait([&] {
        w->SpeedButton27->click();
        w->SpeedButton3->click();
    });
    QMap<QString, double> volume;
    double total = 0;
    int voided = 0;
    for (const Note &n : notes) {
        if (n.state == 2) {
            ++voided;
            continue;
        }
        volume[n.project] += n.volume;
        total += n.volume;
    }
    ASSERT_GT(voided, 0);
    EXPECT_EQ(w->FDM_Master1.rowCount(), int(notes.size()));
    EXPECT_NEAR(g->footerValue("c_g_qty").toDouble(), total, 1e-9);
    ASSERT_TRUE(g->isGrouped());
    ASSERT_EQ(g->groupCount(), volume.size());
    for (int i = 0; i < g->groupCount(); ++i) {
        const QString p = g->groupValue(i).toString();
        EXPECT_NEAR(g->groupSummaryValue(i, "c_g_qty").toDouble(), volume[p], 1e-9) << p.toStdString();
    }
}

TEST_F(StatWindowTest, ExportedSubtotalsUnderEveryStateAreTheScreensAndAddUpToTheTotal)
{
    open(StatSaleDetail);
    ui::DataGrid *g = w->cxGrid1;
    runAndWait([&] {
        w->SpeedButton27->click();
        w->SpeedButton3->click();
    });
    ASSERT_TRUE(g->isGrouped());
    ASSERT_LT(g->footerValue("c_g_qty").toDouble(), [&] {
        double all = 0;
        for (const Note &n : notes)
            all += n.volume;
        return all;
    }()); // voided notes are listed and left out
    for (const auto &[suffix, rows] : exportEveryFormat("送货明细统计")) {
        SCOPED_TRACE(suffix.toStdString());
        ASSERT_FALSE(rows.isEmpty());
        for (const char *field : {"c_g_qty", "totalamt"}) {
            const int col = exportedColumn(rows, field);
            ASSERT_GE(col, 0) << field;
            QVector<double> subtotals;
            double total = -1;
            for (const QStringList &r : rows) {
                if (r.contains("小计"))
                    subtotals << ExportedNumber(r.value(col));
                else if (r.contains("合计"))
                    total = ExportedNumber(r.value(col));
            }
            ASSERT_EQ(subtotals.size(), g->groupCount()) << field;
            double sum = 0;
            for (int i = 0; i < g->groupCount(); ++i) {
                EXPECT_NEAR(subtotals[i], g->groupSummaryValue(i, field).toDouble(), 1e-6) << field << " " << i;
                sum += subtotals[i];
            }
            EXPECT_NEAR(total, g->footerValue(field).toDouble(), 1e-6) << field;
            EXPECT_NEAR(sum, total, 1e-6) << field;
        }
    }
}

// 出库明细统计 shows a subtotal as the exact total rounded once, and so does every export:
// sixteen quantities adding to 301.475 (added as doubles 301.47499999999997) and three lines
// of 4.335.
TEST_F(StatWindowTest, OutboundSubtotalsRoundAsTheStoredRuleOnScreenAndInEveryExport)
{
    const auto restore = qScopeGuard([point = PointAmt, comma = CommaAmt] {
        PointAmt = point;
        CommaAmt = comma;
    });
    PointAmt = 2; // the 用量 column's "#.####" layout shows amounts' decimals: "0.00"
    CommaAmt = 0;
    struct Group
    {
        QString project;
        std::vector<double> quantities;
        double half; // their decimal sum
        QString shown;
    };
    const std::vector<Group> groups{
        {"精度工地",
         {21.179, 23.173, 14.961, 13.688, 21.528, 21.358, 22.467, 15.078, 18.101, 13.596, 20.974, 23.667, 13.028,
          21.246, 12.976, 24.455},
         301.475, "301.48"},
        {"三车工地", {4.335, 4.335, 4.335}, 13.005, "13.01"},
    };
    {
        db::Connection c(DbConnDefName);
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        int line = 20000;
        for (int n = 0; n < int(groups.size()); ++n) {
            c.exec("insert into aa_company(companyid,name) values(?1,?2)", {11 + n, groups[n].project});
            c.exec("insert into ss_sale(saleid,billcode,billdate,billstate,companyid,kh_name,c_g_qty) "
                   "values(?1,?2,?3,0,?4,?5,1)",
                   {2001 + n, QString("JD%1").arg(n), today, 11 + n, groups[n].project});
            for (double q : groups[n].quantities)
                c.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,qty) values(?1,?2,'M0','水泥',?3)",
                       {line++, 2001 + n, q});
        }
    }
    open(StatOutDetail);
    ui::DataGrid *g = w->cxGrid1;
    ASSERT_TRUE(g->isGrouped());
    for (const Group &e : groups) {
        SCOPED_TRACE(e.project.toStdString());
        int i = 0;
        while (i < g->groupCount() && g->groupValue(i).toString() != e.project)
            ++i;
        ASSERT_LT(i, g->groupCount());
        // The exact total rounded once: the value and the text agree.
        EXPECT_EQ(g->groupSummaryValue(i, "qty").toDouble(), e.shown.toDouble());
        EXPECT_EQ(g->groupSummaryText(i, "qty"), e.shown);
    }

    for (const auto &[suffix, rows] : exportEveryFormat("出库明细统计")) {
        SCOPED_TRACE(suffix.toStdString());
        const int col = exportedColumn(rows, "qty");
        ASSERT_GE(col, 0);
        // A group's subtotal row follows its caption and its lines.
        QMap<QString, QString> subtotal;
        QString current;
        for (const QStringList &r : rows) {
            for (const Group &e : groups)
                if (r.join('|').contains(e.project))
                    current = e.project;
            if (r.contains("小计") && !current.isEmpty() && !subtotal.contains(current))
                subtotal[current] = r.value(col);
        }
        const bool number = suffix != "txt" && suffix != "html"; // a number cell (in a workbook, and its format)
        for (const Group &e : groups) {
            ASSERT_TRUE(subtotal.contains(e.project)) << e.project.toStdString();
            const QString cell = subtotal[e.project];
            if (number) // the figure shown itself, not one a reader has to round
                EXPECT_EQ(ExportedNumber(cell), e.shown.toDouble()) << cell.toStdString();
            else
                EXPECT_EQ(cell, e.shown);
        }
    }
}
