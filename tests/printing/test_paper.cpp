// The paper a customer checks, printed through the engine with the shipped samples and read
// back from the PDF: totals that add up, the period asked for, voided notes marked, nothing
// cut. Set KMX_PRINT_OUT to keep the PDFs and PNG pages for a look.
#include <QProcess>
#include <QRegularExpression>

#include "paper_checks.h"
#include "platform/report/report_output.h"
#include "print_fixture.h"

using printfx::PrintTest;

namespace {

enum Style { SaleNote = 1, SaleStatement = 2, OutStatement = 3, InBill = 4, InStatement = 5 };

class Paper : public PrintTest
{
protected:
    // The report the engine left, written to PDF (and PNG pages), read back without spaces in
    // the order it was drawn, so a wrapped text reads as one.
    QString paper(const QString &name)
    {
        const QString keep = qEnvironmentVariable("KMX_PRINT_OUT");
        const QString base = (keep.isEmpty() ? app.path() : keep) + "/" + name;
        const report::PreparedPages &pages = Clt_DM1->frxReport1.pages();
        EXPECT_FALSE(pages.isEmpty()) << name.toStdString();
        EXPECT_EQ(report::exportPdf(pages, base + ".pdf"), "");
        if (!keep.isEmpty())
            for (int i = 0; i < pages.size(); ++i)
                report::renderPage(pages[i], 150).save(base + QString("-%1.png").arg(i + 1));
        QProcess p;
        p.start("pdftotext", {"-raw", base + ".pdf", "-"});
        p.waitForFinished(30000);
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        text.remove(QRegularExpression("\\s"));
        return text;
    }

    // Pairs of texts whose boxes overlap: a text drawn over another.
    static QStringList overlappingTexts(const report::PreparedPages &pages)
    {
        QStringList out;
        for (const report::PreparedPage &pg : pages)
            for (int i = 0; i < pg.items.size(); ++i)
                for (int j = i + 1; j < pg.items.size(); ++j) {
                    const report::Primitive &a = pg.items[i], &b = pg.items[j];
                    if (a.kind != report::Primitive::Text || b.kind != report::Primitive::Text || a.text.isEmpty()
                        || b.text.isEmpty())
                        continue;
                    const QRectF both = a.rect.intersected(b.rect);
                    if (both.width() > 0.01 && both.height() > 0.01)
                        out << a.text + " / " + b.text;
                }
        return out;
    }

    void materialLines()
    {
        app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,goodsmodal,unit_name,qty,price,amt)"
                 "values(1,902,'CL0001','水泥','P.O42.5','吨',3.895,420,1635.9),"
                 "(2,903,'CL0001','水泥','P.O42.5','吨',7.995,420,3357.9)");
    }

    void voidNote(int id)
    {
        app.exec(QString("update ss_sale set billstate=2,zf_name='张会计',zfdate='2024-05-20 09:00:00' where saleid=%1")
                     .arg(id));
    }
};

} // namespace

TEST_F(Paper, APrintedTotalIsTheSumOfThePrintedLines)
{
    // Stored 3.895 and 7.995 print as 3.90 and 8.00; their total must read 11.90, not 11.89.
    materialLines();
    app.exec("update ss_sale set c_g_qty=3.895 where saleid=902");
    app.exec("update ss_sale set c_g_qty=7.995 where saleid=903");
    app.exec("update pp_purchasedetail set qty=3.895 where purchasedetailid=8011");
    app.exec("update pp_purchasedetail set qty=7.995 where purchasedetailid=8012");
    const struct
    {
        int style;
        QString condition;
    } statements[] = {
        {SaleStatement, "b.billdate>='2024-05-15'"},
        {OutStatement, "b.billdate>='2024-05-15'"},
        {InStatement, "b.purchaseid=801"},
    };
    for (const auto &s : statements) {
        SCOPED_TRACE(s.style);
        ASSERT_EQ(PrintBill(0, 0, s.condition, nullptr, 0, s.style, false), "");
        const QString text = paper(QString("total%1").arg(s.style));
        EXPECT_TRUE(text.contains("3.90") && text.contains("8.00")) << text.toStdString();
        EXPECT_TRUE(text.contains("合计11.90")) << text.toStdString();
        EXPECT_FALSE(text.contains("11.89")) << text.toStdString();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(Paper, EveryStatementStatesThePeriodItWasAskedFor)
{
    materialLines();
    app.exec("update pp_purchase set billdate='2024-05-11' where purchaseid=801");
    const StatementPeriod asked{QDate(2024, 5, 1), QDate(2024, 5, 31)};
    for (int style : {SaleStatement, OutStatement, InStatement}) {
        SCOPED_TRACE(style);
        ASSERT_EQ(PrintBill(0, 0, "b.billdate>='2024-05-01' and b.billdate<='2024-05-31'", nullptr, 0, style, false,
                            asked),
                  "");
        const QString text = paper(QString("period%1").arg(style));
        EXPECT_TRUE(text.contains("对账期间：2024-05-01至2024-05-31")) << text.toStdString();
        if (style == InStatement) {
            EXPECT_TRUE(text.contains("以上2024-05-01至2024-05-31的入库明细")) << text.toStdString();
        }
    }
    // Only a start asked: the statement runs to its last bill.
    ASSERT_EQ(PrintBill(0, 0, "b.billdate>='2024-05-01'", nullptr, 0, SaleStatement, false, {QDate(2024, 5, 1), {}}),
              "");
    EXPECT_TRUE(paper("from-only").contains("对账期间：2024-05-01至2024-05-15"));
    // No dates asked: the first and last bill of the statement.
    ASSERT_EQ(PrintBill(0, 0, "b.companyid=9001", nullptr, 0, SaleStatement, false), "");
    EXPECT_TRUE(paper("no-period").contains("对账期间：2024-05-14至2024-05-15"));
    // The designer's empty print data carries the fields too.
    ASSERT_EQ(PrintBill(1, 0, "b.saleid=0", nullptr, 0, OutStatement, false), "");
    EXPECT_TRUE(Clt_DM1->FDM_PrintData1.hasField("对账起始日期"));
    EXPECT_TRUE(Clt_DM1->FDM_PrintData2.hasField("对账截止日期"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(Paper, AVoidedNoteSaysSoAndCountsItsOwnLoad)
{
    voidNote(902);
    // Running totals of the project: the valid notes before it and its own load.
    const struct
    {
        int note;
        QString volume, trips;
        bool voided;
    } notes[] = {
        {901, "累计方量12.00方", "累计车次1车", false},
        {902, "累计方量22.00方", "累计车次2车", true},
        {903, "累计方量23.50方", "累计车次2车", false},
    };
    for (const auto &n : notes) {
        SCOPED_TRACE(n.note);
        ASSERT_EQ(PrintBill(0, n.note, "", nullptr, 0, SaleNote, false), "");
        const QString text = paper(QString("note%1").arg(n.note));
        EXPECT_TRUE(text.contains(n.volume)) << text.toStdString();
        EXPECT_TRUE(text.contains(n.trips)) << text.toStdString();
        EXPECT_EQ(text.contains("作废"), n.voided) << text.toStdString();
    }
    // A statement over every note marks the voided one on its line.
    ASSERT_EQ(PrintBill(0, 0, "b.companyid=9001", nullptr, 0, SaleStatement, false), "");
    const QString statement = paper("statement-with-void");
    EXPECT_TRUE(statement.contains("SH0002作废")) << statement.toStdString();
    EXPECT_EQ(statement.count("作废"), 1);

    // A voided stock-in bill says so too.
    app.exec("update pp_purchase set billstate=2 where purchaseid=801");
    ASSERT_EQ(PrintBill(0, 801, "", nullptr, 0, InBill, false), "");
    EXPECT_TRUE(paper("inbill-void").contains("作废"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(Paper, LongNamesAndLargeAmountsAreFittedNotCut)
{
    const QString builder = "中国建筑第八工程局有限公司第三建设分公司城南花园三期项目经理部";
    const QString project = "城南花园三期商住楼及地下车库工程（二标段）配套道路及景观绿化工程";
    const QString place = "3#楼地下室底板及外墙后浇带（东区）";
    app.exec(QString("update ss_sale set sgdw_name='%1',kh_name='%2',sgbw_name='%3',totalamt=98765432.1,"
                     "cnamt='%4' where saleid in (901,902,903)")
                 .arg(builder, project, place, AmtToCN(98765432.1)));
    const QString supplier = "安徽海螺水泥股份有限公司芜湖分公司华东区域销售部";
    app.exec(QString("update pp_purchase set cs_name='%1',adr='浙江省杭州市余杭区良渚街道杭行路666号海螺大厦十八层',"
                     "totalamt=98765432.1 where purchaseid=801")
                 .arg(supplier));
    materialLines();
    const QString capital = AmtToCN(98765432.1);
    // A long company name over a voided bill: the title shrinks beside the 作废 mark.
    CompanyName = "澄枫混凝土集团华东区域城南商品混凝土搅拌站有限责任公司";
    voidNote(901);
    app.exec("update pp_purchase set billstate=2 where purchaseid=801");
    const struct
    {
        int style, bill;
        QString condition;
        QStringList mustRead;
    } papers[] = {
        {SaleNote, 901, "", {builder, project, place, "人民币" + capital}},
        {InBill, 801, "", {supplier, "人民币" + capital}},
        {SaleStatement, 0, "b.companyid=9001", {project, builder, place}},
        {OutStatement, 0, "b.companyid=9001", {project, builder}},
        {InStatement, 0, "b.purchaseid=801", {supplier}},
    };
    for (const auto &p : papers) {
        SCOPED_TRACE(p.style);
        ASSERT_EQ(PrintBill(0, p.bill, p.condition, nullptr, 0, p.style, false), "");
        const QString text = paper(QString("long%1").arg(p.style));
        for (const QString &t : p.mustRead)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
        const QStringList cut = paper::overflowingTexts(Clt_DM1->frxReport1.pages());
        EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
        const QStringList over = overlappingTexts(Clt_DM1->frxReport1.pages());
        EXPECT_TRUE(over.isEmpty()) << over.join("\n").toStdString();
    }
    EXPECT_TRUE(messages.empty());
}
