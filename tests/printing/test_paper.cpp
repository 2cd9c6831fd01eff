// The paper a customer checks, printed through the engine with the shipped samples and read
// back from the PDF: totals that add up, the period asked for, voided notes marked, nothing
// cut. Set KMX_PRINT_OUT to keep the PDFs and PNG pages for a look.
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <array>

#include "paper_checks.h"
#include "printing/purchase_stat.h"
#include "printing/sale_stat.h"
#include "platform/report/report_output.h"
#include "print_fixture.h"

using printfx::PrintTest;
using printfx::digitColumns;
using printfx::digitValues;

namespace {

enum Style { SaleNote = 1, SaleStatement = 2, OutStatement = 3, InBill = 4, InStatement = 5 };

class Paper : public PrintTest
{
protected:
    // The report last shown, written to PDF (and PNG pages), read back without spaces in
    // the order it was drawn, so a wrapped text reads as one.
    QString paper(const QString &name)
    {
        const QString keep = qEnvironmentVariable("KMX_PRINT_OUT");
        const QString base = (keep.isEmpty() ? app.path() : keep) + "/" + name;
        const report::PreparedPages &pages = lastShown;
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

    // The text of one page of the last PDF written, without spaces.
    QString pdfPage(const QString &name, int page)
    {
        const QString keep = qEnvironmentVariable("KMX_PRINT_OUT");
        const QString pdf = (keep.isEmpty() ? app.path() : keep) + "/" + name + ".pdf";
        QProcess p;
        p.start("pdftotext", {"-raw", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
        p.waitForFinished(30000);
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        text.remove(QRegularExpression("\\s"));
        return text;
    }

    // Every printed line whose quantity, price and amount stand under the column captions
    // given: the lines checked, and those whose quantity × price is not their amount to the
    // cent.
    struct Recalculation
    {
        int lines = 0;
        QStringList wrong;
    };
    static Recalculation recalculate(const report::PreparedPages &pages, const QString &qtyCaption,
                                     const QString &priceCaption, const QString &amtCaption)
    {
        Recalculation out;
        auto number = [](const QString &t, bool *ok) {
            QString n = t;
            n.remove(',');
            return n.trimmed().toDouble(ok);
        };
        for (const report::PreparedPage &pg : pages) {
            QRectF q, p, a;
            for (const report::Primitive &it : pg.items) {
                if (it.kind != report::Primitive::Text)
                    continue;
                if (it.text == qtyCaption)
                    q = it.rect;
                else if (it.text == priceCaption)
                    p = it.rect;
                else if (it.text == amtCaption)
                    a = it.rect;
            }
            if (q.isNull() || p.isNull() || a.isNull())
                continue;
            // The figures of each line by its top edge.
            QMap<int, std::array<QString, 3>> rows;
            for (const report::Primitive &it : pg.items) {
                if (it.kind != report::Primitive::Text || it.rect.top() <= q.top() + 0.1)
                    continue;
                const int top = qRound(it.rect.top() * 10);
                for (int col = 0; col < 3; ++col) {
                    const QRectF &c = col == 0 ? q : col == 1 ? p : a;
                    if (qAbs(it.rect.left() - c.left()) < 0.1 && qAbs(it.rect.width() - c.width()) < 0.1)
                        rows[top][col] = it.text;
                }
            }
            for (const auto &r : rows) {
                bool okQ = false, okP = false, okA = false;
                const double qty = number(r[0], &okQ), price = number(r[1], &okP), amt = number(r[2], &okA);
                if (!okQ || !okP || !okA)
                    continue; // a total or a heading
                ++out.lines;
                if (qAbs(qty * price - amt) >= 0.005)
                    out.wrong << QString("%1 × %2 ≠ %3").arg(r[0], r[1], r[2]);
            }
        }
        return out;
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
    // Stored 3.895 and 7.995 print as kept, beside the plant's two decimals; their total reads
    // 11.89, the sum of what is printed.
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
        EXPECT_TRUE(text.contains("3.895") && text.contains("7.995")) << text.toStdString();
        EXPECT_TRUE(text.contains("合计11.89")) << text.toStdString();
        EXPECT_FALSE(text.contains("3.90") || text.contains("8.00")) << text.toStdString();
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
    PrintRun designed;
    ASSERT_EQ(PrintBill(1, 0, "b.saleid=0", nullptr, 0, OutStatement, false, {}, &designed), "");
    EXPECT_TRUE(designed.FDM_PrintData1.hasField("对账起始日期"));
    EXPECT_TRUE(designed.FDM_PrintData2.hasField("对账截止日期"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(Paper, AVoidedNoteSaysSoAndShowsTheRunningTotalsOfTheLists)
{
    voidNote(902);
    // Running totals of the project as the lists show them: the valid notes up to the note, a
    // voided one counting neither itself nor in the others'; a voided first note carries none.
    const struct
    {
        int note;
        QString volume, trips;
        bool voided;
    } notes[] = {
        {901, "累计方量12.00方", "累计车次1车", false},
        {902, "累计方量12.00方", "累计车次1车", true},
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
    voidNote(901);
    ASSERT_EQ(PrintBill(0, 901, "", nullptr, 0, SaleNote, false), "");
    const QString first = paper("note901-void");
    EXPECT_TRUE(first.contains("累计方量0.00方") && first.contains("累计车次0车")) << first.toStdString();
    ASSERT_EQ(PrintBill(0, 903, "", nullptr, 0, SaleNote, false), "");
    EXPECT_TRUE(paper("note903-alone").contains("累计方量11.50方"));
    app.exec("update ss_sale set billstate=0 where saleid=901");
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
        const QStringList cut = paper::overflowingTexts(lastShown);
        EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
        const QStringList over = overlappingTexts(lastShown);
        EXPECT_TRUE(over.isEmpty()) << over.join("\n").toStdString();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(Paper, AStatementSumsOnlyTheValidBills)
{
    // The bill state left at 全部: the voided note, its material line and the voided stock-in
    // bill print marked, but neither 合计 nor the capital amount counts them.
    materialLines();
    voidNote(902);
    app.exec(QString("insert into pp_purchase(purchaseid,billcode,billdate,op_name,providerid,cs_name,totalqty,totalamt,"
                     "cnamt,billstate%1)values(802,'RK0002','2024-05-17','王开单',0,'海螺水泥有限公司',10,5000,'%2',2%3)")
                 .arg(digitColumns(), AmtToCN(5000), digitValues(5000)));
    app.exec(QString("insert into pp_purchasedetail(purchasedetailid,purchaseid,tablecode,name,goodsmodal,unit_name,"
                     "qty,price,amt%1)values(8021,802,'CL0001','水泥','P.O42.5','吨',10,500,5000%2)")
                 .arg(digitColumns(), digitValues(5000)));
    // The statistics windows' conditions for May with the bill state left unticked, or ticked
    // at 全部.
    auto saleWhere = [](int mode, bool stateTicked) {
        SaleStatInput in;
        in.ticked[StatBillDate] = true;
        in.billFrom = QDate(2024, 5, 1);
        in.billTo = QDate(2024, 5, 31);
        in.ticked[StatBillState] = stateTicked;
        in.text[StatBillState] = "全部";
        return SaleStatWhere(mode, in);
    };
    PurchaseStatInput pin;
    pin.ticked[PStatBillDate] = true;
    pin.billFrom = QDate(2024, 5, 1);
    pin.billTo = QDate(2024, 5, 31);
    pin.ticked[PStatBillState] = true;
    pin.text[PStatBillState] = "全部";
    const struct
    {
        int style;
        QString condition, voidedCode;
        QStringList totals;  // of the valid bills
        QStringList withVoid; // what the totals would read with the voided bill
    } statements[] = {
        {SaleStatement, saleWhere(StatSaleDetail, false), "SH0002", {"合计23.509,752.50", "人民币" + AmtToCN(9752.5)},
         {"33.50", "13,902.50"}},
        {OutStatement, saleWhere(StatOutDetail, true), "SH0002", {"合计7.9953,357.90", "人民币" + AmtToCN(3357.9)},
         {"11.89", "4,993.80"}},
        {InStatement, PurchaseStatWhere(pin), "RK0002", {"合计65.0021,050.00", "人民币" + AmtToCN(21050)},
         {"75.00", "26,050.00"}},
    };
    for (const auto &st : statements) {
        SCOPED_TRACE(st.style);
        ASSERT_EQ(PrintBill(0, 0, st.condition, nullptr, 0, st.style, false), "");
        const QString text = paper(QString("valid%1").arg(st.style));
        EXPECT_TRUE(text.contains(st.voidedCode + "作废")) << text.toStdString();
        if (st.style != InStatement) { // bills of one day in the order they were entered
            EXPECT_LT(text.indexOf("SH0002"), text.indexOf("SH0003")) << text.toStdString();
        }
        for (const QString &t : st.totals)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
        for (const QString &t : st.withVoid)
            EXPECT_FALSE(text.contains("合计" + t)) << t.toStdString() << "\n" << text.toStdString();
        // The file a statement is mailed or exported as is the same report.
        PrintRun exporting;
        ASSERT_EQ(PrintBill(0, 0, st.condition, nullptr, 0, st.style, true, {}, &exporting), "");
        exporting.frxReport1.prepare();
        lastShown = exporting.frxReport1.pages();
        const QString exported = paper(QString("valid-export%1").arg(st.style));
        for (const QString &t : st.totals)
            EXPECT_TRUE(exported.contains(t)) << t.toStdString() << "\n" << exported.toStdString();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(Paper, APrintedLineReCalculatesWithThePlantsDecimals)
{
    // Price decimals 3: 8.50 × 3.895 is 33.11, where 3.895 printed 3.90 would make it 33.15.
    const int savedPrice = PointPrice, savedQty = PointQty;
    PointPrice = 3;
    PointQty = 2;
    app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,goodsmodal,unit_name,qty,price,amt)values"
             "(1,901,'CL0001','水泥','P.O42.5','吨',8.5,3.895,33.11),(2,902,'CL0002','碎石','5-25mm','吨',12.25,7.333,"
             "89.83),(3,903,'CL0003','砂','中砂','吨',0.125,1234.5,154.31)");
    app.exec("update ss_sale set price=3.895,c_g_qty=8.5,totalamt=33.11 where saleid in (902,903)");
    // A price kept with more decimals than the plant now sets prints them all.
    app.exec("update ss_sale set price=7901234.568,c_g_qty=12.5,totalamt=98765432.1 where saleid=901");
    app.exec("update pp_purchasedetail set qty=8.5,price=3.895,amt=33.11 where purchasedetailid=8011");
    app.exec("update pp_purchasedetail set qty=12.25,price=7.333,amt=89.83 where purchasedetailid=8012");
    const struct
    {
        int style, bill;
        QString condition, qty;
        int lines;
    } papers[] = {
        {SaleStatement, 0, "b.companyid=9001", "方量(方)", 3},
        {OutStatement, 0, "b.companyid=9001", "数量", 3},
        {InBill, 801, "", "数量", 2},
        {InStatement, 0, "b.purchaseid=801", "数量", 2},
    };
    for (const auto &p : papers) {
        SCOPED_TRACE(p.style);
        ASSERT_EQ(PrintBill(0, p.bill, p.condition, nullptr, 0, p.style, false), "");
        const QString text = paper(QString("decimals%1").arg(p.style));
        const Recalculation r = recalculate(lastShown, p.qty, "单价(元)", "金额(元)");
        EXPECT_EQ(r.lines, p.lines);
        EXPECT_TRUE(r.wrong.isEmpty()) << r.wrong.join("\n").toStdString();
        EXPECT_FALSE(text.contains("3.90")) << text.toStdString();
        const QStringList cut = paper::overflowingTexts(lastShown);
        EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
    }
    // The note: 12.50 方 at 7,901,234.568 元/方 is 98,765,432.10 元.
    ASSERT_EQ(PrintBill(0, 901, "", nullptr, 0, SaleNote, false), "");
    const QString note = paper("decimals-note");
    EXPECT_TRUE(note.contains("12.50方")) << note.toStdString();
    EXPECT_TRUE(note.contains("7,901,234.568元/方")) << note.toStdString();
    EXPECT_TRUE(note.contains("98,765,432.10元")) << note.toStdString();
    ASSERT_EQ(PrintBill(0, 902, "", nullptr, 0, SaleNote, false), "");
    EXPECT_TRUE(paper("decimals-note2").contains("3.895元/方"));
    PointPrice = savedPrice;
    PointQty = savedQty;
    EXPECT_TRUE(messages.empty());
}

TEST_F(Paper, EveryPageSaysWhoseItIs)
{
    // A stock-in bill of 12 lines runs to two A5 pages: each names the bill, its supplier and
    // date, and says which page of how many it is.
    app.exec("delete from pp_purchasedetail");
    for (int i = 1; i <= 12; ++i)
        app.exec(QString("insert into pp_purchasedetail(purchasedetailid,purchaseid,tablecode,name,goodsmodal,unit_name,"
                         "qty,price,amt)values(%1,801,'CL%1','材料%1','规格%1','吨',%2,10,%3)")
                     .arg(8100 + i)
                     .arg(i)
                     .arg(i * 10));
    ASSERT_EQ(PrintBill(0, 801, "", nullptr, 0, InBill, false), "");
    const int billPages = int(lastShown.size());
    ASSERT_GE(billPages, 2);
    paper("long-bill");
    for (int page = 1; page <= billPages; ++page) {
        SCOPED_TRACE(page);
        const QString text = pdfPage("long-bill", page);
        for (const QString &t : {QString("单据编号：RK0001"), QString("海螺水泥有限公司"), QString("2024年05月16日"),
                                 QString("第%1页共%2页").arg(page).arg(billPages)})
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
    }
    // A statement of many notes: each page names the statement, the project and the period.
    for (int i = 0; i < 60; ++i)
        insertNote(910 + i, QString("SH1%1").arg(i, 3, 10, QChar('0')), "2024-05-20", "川A12345", 8, 415);
    app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,tablecode,name,goodsmodal,unit_name,qty,price,amt) "
             "select saleid,saleid,'CL0001','水泥','P.O42.5','吨',3,420,1260 from ss_sale");
    app.exec("update pp_purchase set billdate='2024-05-20'");
    app.exec("insert into pp_purchasedetail(purchasedetailid,purchaseid,tablecode,name,goodsmodal,unit_name,qty,price,amt)"
             " select purchasedetailid+100,801,tablecode,name,goodsmodal,unit_name,qty,price,amt from pp_purchasedetail");
    app.exec("insert into pp_purchasedetail(purchasedetailid,purchaseid,tablecode,name,goodsmodal,unit_name,qty,price,amt)"
             " select purchasedetailid+1000,801,tablecode,name,goodsmodal,unit_name,qty,price,amt from pp_purchasedetail");
    const StatementPeriod may{QDate(2024, 5, 1), QDate(2024, 5, 31)};
    const struct
    {
        int style;
        QString condition, title, whose;
    } statements[] = {
        {SaleStatement, "b.companyid=9001", "送货对账单", "工程名称：城南花园"},
        {OutStatement, "b.companyid=9001", "出库对账单", "工程名称：城南花园"},
        {InStatement, "b.purchaseid=801", "入库对账单", "厂商名称：海螺水泥有限公司"},
    };
    for (const auto &st : statements) {
        SCOPED_TRACE(st.style);
        ASSERT_EQ(PrintBill(0, 0, st.condition, nullptr, 0, st.style, false, may), "");
        const int pages = int(lastShown.size());
        EXPECT_GE(pages, 2);
        const QString name = QString("long-statement%1").arg(st.style);
        paper(name);
        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE(page);
            const QString text = pdfPage(name, page);
            for (const QString &t : {st.title, st.whose, QString("对账期间：2024-05-01至2024-05-31"),
                                     QString("第%1页共%2页").arg(page).arg(pages)})
                EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
        }
    }
    EXPECT_TRUE(messages.empty());
}
