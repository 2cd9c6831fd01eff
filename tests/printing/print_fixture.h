/*
 * Gives a print test known data and catches what it would show. SetUp swaps the printing globals,
 * data module, print output and message boxes for its own, then puts the same three notes into the
 * database and into an in-memory list. Reports sent to preview or print end up in the fixture's
 * vectors, each page reduced to its texts so that a test can compare them. The hooks hold a
 * pointer to the fixture, so TearDown has to remove them before the object goes; a derived fixture
 * that overrides SetUp or TearDown must call these as well.
 */
#pragma once
// A program folder with the sample templates in Print/, the data module, stored delivery
// notes and stock-in bills, and the print output replaced by recorders.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "core/data_module.h"
#include "core/globals.h"
#include "core/money.h"
#include "platform/db/mem_table.h"
#include "platform/report/report_engine.h"
#include "platform/ui/message_box.h"
#include "printing/print_engine.h"
#include "shell/print_fields.h"
#include "test_env.h"
#include "wait_for.h"

namespace printfx {

// The texts of one prepared page, joined.
inline QString pageText(const report::PreparedPage &p)
{
    // Primitives of other kinds are skipped. Each text ends with a newline, so neighbouring texts
    // cannot run together and match by accident.
    QString s;
    for (const report::Primitive &i : p.items)
        if (i.kind == report::Primitive::Text)
            s += i.text + "\n";
    return s;
}

inline QString pdfText(const QString &pdf)
{
    // Needs pdftotext on the path; the final "-" sends the text to standard output. If the program
    // cannot start, the result is an empty string rather than an error.
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Digit columns and capital amount as the save writes them.
inline QString digitValues(double amt)
{
    QString s;
    // Every value brings its own leading comma, so the result can follow a value list that already
    // has entries.
    for (int i = 0; i < 14; ++i)
        s += ",'" + AmountDigitAt(i, amt) + "'";
    return s;
}
// Pairs by position with digitValues: place 0 goes to f1, place 13 to qy1. A column added or moved
// here needs the same change in that loop.
inline const char *digitColumns() { return ",f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1"; }

class PrintTest : public ::testing::Test
{
protected:
    TestAppDir app;
    db::MemTable list{"list"};
    struct Shown
    {
        QString title;
        int pages = 0;
        QStringList pageTexts;
    };
    std::vector<Shown> previews, prints;
    report::PreparedPages lastShown; // the pages of the last report previewed or printed
    std::vector<QString> designed, messages;
    QString printerMessage; // what the printer check answers

    void SetUp() override
    {
        // Taken before anything below overwrites the globals; index 0 is PrintPreview and index 1
        // PrintFixed, as TearDown reads them back.
        saved_ = {PrintPreview, PrintFixed};
        savedUser_ = CurUserName;
        savedCompany_ = CompanyName;
        // QFile::copy does not create folders, so Print has to exist before the templates are
        // copied.
        QDir().mkpath(app.file("Print"));
        const QString bak = QStringLiteral(KMX_SHIPPED_DIR "/../app/Print_bak");
        for (const QString &f : QDir(bak).entryList({"*.rpt"}, QDir::Files))
            QFile::copy(bak + "/" + f, app.file("Print/" + f));
        BuildSharedListQueries();
        BuildPrintFieldLists();
        Clt_DM1 = new TClt_DM1;
        CurUserName = QStringLiteral("张会计");
        CompanyName = QStringLiteral("澄枫混凝土有限公司");
        PrintPreview = true;
        PrintFixed = false;
        SetPrintOutput(printOutput());
        // Every box is answered with true, so a question counts as agreed to; its text is kept for
        // the test to check.
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            messages.push_back(text);
            return true;
        });
        insertFixtures();
    }

    void TearDown() override
    {
        ui::setMessageBoxHandler({});
        SetPrintOutput({});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        PrintPreview = saved_[0];
        PrintFixed = saved_[1];
        CurUserName = savedUser_;
        CompanyName = savedCompany_;
    }

    void insertNote(int id, const QString &code, const QString &date, const QString &car, double qty, double price)
    {
        const double amt = qty * price;
        // The numbered places are filled in stages, lowest first: %1 the digit columns, %2 the id,
        // %3 to %10 the eight strings in one call, %11 the digit values. A new place must keep
        // that order. With id 901, sellno becomes CH901 and carno_index 1.
        app.exec(QString("insert into ss_sale(saleid,billcode,billdate,op_name,companyid,kh_name,sgdw_name,sgbw_name,"
                         "sgfs_name,goodsname,qddj_name,tld_name,matchno_name,stone_name,cement_name,c_g_qty,f_g_qty,"
                         "carno_name,driver_name,carno_index,carno_range,zjy_name,fh_time,price,totalqty,totalamt,cnamt,"
                         "f_totalqty,f_totalamt,f_cnamt,pactno,sellno,m_remark%1)values(%2,'%3','%4','王开单',9001,"
                         "'城南花园','中建八局第三建设有限公司','3#楼二层顶板','泵送','商品混凝土','C30','180±20',"
                         "'PB-C30-01','5-25mm','P.O42.5',%5,%5,'%6','李师傅','%7','18公里','赵质检','%4 08:30:00',%8,%5,%9,"
                         "'%10',%5,%9,'%10','HT-2024-018','CH%2','请注意养护'%11)")
                     .arg(digitColumns())
                     .arg(id)
                     .arg(code, date, QString::number(qty), car, QString::number(id % 10), QString::number(price),
                          QString::number(amt), AmtToCN(amt))
                     .arg(digitValues(amt)));
    }

    void insertFixtures()
    {
        app.exec("insert into aa_company(companyid,name,p_g_qty,t_g_qty,t_c_qty,changerate)values"
                 "(9001,'城南花园',2000,1385.5,118,100)");
        app.exec("insert into aa_carno(carnoid,name,driver,changerate)values(9001,'川A12345','李师傅',100)");
        // The amounts come to 4980, 4150 and 4772.5. All three notes share one car, and the last
        // two share a date, together 21.5 in quantity.
        insertNote(901, "SH0001", "2024-05-14", "川A12345", 12, 415);
        insertNote(902, "SH0002", "2024-05-15", "川A12345", 10, 415);
        insertNote(903, "SH0003", "2024-05-15", "川A12345", 11.5, 415);
        app.exec(QString("insert into pp_purchase(purchaseid,billcode,billdate,op_name,providerid,cs_name,linkman,phone,"
                         "totalqty,totalamt,cnamt%1)values(801,'RK0001','2024-05-16','王开单',0,'海螺水泥有限公司',"
                         "'周经理','0571-88886666',65,21050,'%2'%3)")
                     .arg(digitColumns(), AmtToCN(21050), digitValues(21050)));
        // The two lines add up to the bill's totals: 30 + 35 = 65 and 2850 + 18200 = 21050. The
        // higher detail id is inserted first.
        app.exec(QString("insert into pp_purchasedetail(purchasedetailid,purchaseid,tablecode,name,goodsmodal,unit_name,"
                         "qty,price,amt%1)values(8012,801,'CL0002','碎石','5-25mm','吨',30,95,2850%2),"
                         "(8011,801,'CL0001','水泥','P.O42.5','吨',35,520,18200%3)")
                     .arg(digitColumns(), digitValues(2850), digitValues(18200)));
        list.close();
        list.addField("saleid", QMetaType::Int);
        list.addField("billcode", QMetaType::QString);
        list.addField("printqty", QMetaType::Int);
        for (int id : {901, 902, 903}) {
            list.append();
            list.setFieldValue("saleid", id);
            // Matches the stored notes: id 901 gives SH0001. Change the codes in both places
            // together.
            list.setFieldValue("billcode", QString("SH000%1").arg(id - 900));
            list.setFieldValue("printqty", 0);
            list.post();
        }
    }

    // The recorders of previews, prints, designs and the printer check.
    PrintOutput printOutput()
    {
        // Shared by preview and print; the target vector is a parameter, while lastShown is
        // overwritten by whichever ran last.
        auto record = [this](std::vector<Shown> &to, report::Report &r, const QString &title) {
            lastShown = r.pages();
            Shown s{title, int(r.pages().size()), {}};
            for (const report::PreparedPage &p : r.pages())
                s.pageTexts << pageText(p);
            to.push_back(s);
        };
        PrintOutput out;
        out.preview = [this, record](report::Report &r, const QString &title) { record(previews, r, title); };
        out.print = [this, record](report::Report &r) {
            record(prints, r, QString());
            return QString();
        };
        // Read through the fixture at each call, so a test can change printerMessage after SetUp.
        out.printerCheck = [this] { return printerMessage; };
        out.design = [this](report::Report &, const QString &path) { designed.push_back(path); };
        return out;
    }

    int dbPrintQty(const QString &table, const QString &key, int id) const
    {
        // Reads the count stored in the database; listPrintQty reads the in-memory list's own
        // copy, so a test can check the two separately.
        return app.scalar(QString("select printqty from %1 where %2=%3").arg(table, key).arg(id)).toInt();
    }
    int listPrintQty(int id) const { return list.value(list.locate("saleid", id), "printqty").toInt(); }
    int logCount() const { return app.scalar("select count(1) from xt_log").toInt(); }

private:
    std::array<bool, 2> saved_{};
    QString savedUser_, savedCompany_;
};

} // namespace printfx
