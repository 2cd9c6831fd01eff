// Print images of stored bills written to files (set KMX_PRINT_OUT to keep them for a look).
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

#include "print_fixture.h"
#include "printing/print_image_export.h"

using printfx::PrintTest;

// Exports stored bills to files and checks the file names, the message for the operator, the print
// quantities and the log. The fixture points the global export settings at its own folder and puts
// them back afterwards, since they outlive a test. Two tests call RunPrintImageExport, which hands
// its message back as a string; the last one goes through ExportPrintImages, which shows the
// message and signals its end through a callback. A job pairs list rows with bill ids, and its
// page number and rows show up in the file names.
class PrintImageExport : public PrintTest
{
protected:
    QString dir;
    void SetUp() override
    {
        PrintTest::SetUp();
        saved_ = {ExportStyleId, ExportImageType};
        savedDir_ = ExportImageDir;
        const QString keep = qEnvironmentVariable("KMX_PRINT_OUT");
        dir = (keep.isEmpty() ? app.path() : keep) + "/导出打印图片/";
        ExportImageDir = dir;
        ExportStyleId = 1;
    }
    void TearDown() override
    {
        ExportStyleId = saved_[0];
        ExportImageType = saved_[1];
        ExportImageDir = savedDir_;
        PrintTest::TearDown();
    }
    // Oldest file first: QDir::Time alone puts the newest first, and Reversed turns that round.
    QStringList written() const { return QDir(dir).entryList(QDir::Files, QDir::Time | QDir::Reversed); }

private:
    std::array<int, 2> saved_{};
    QString savedDir_;
};

TEST_F(PrintImageExport, EachFormatWritesOneFilePerBillAndCountsIt)
{
    PrintImageExportJob job;
    job.bills = {{1, 903}}; // second row of page 2
    job.dataSet = &list;
    job.pageNo = 2;
    const QStringList ext = {"jpg", "pdf", "png", "bmp", "gif", "tif", "xls", "xlsx"};
    // The index serves both as ExportImageType and as the place in ext, so ext must keep the order
    // of the type numbers: 1 is pdf, 2 is png.
    for (int type = 0; type < 8; ++type) {
        SCOPED_TRACE(ext[type].toStdString());
        ExportImageType = type;
        // The name starts with the page number and the row counted from 1, so page 2 with row
        // index 1 gives 2_2.
        const QString file = dir + "2_2_SH0003_2024-05-15_城南花园_川A12345." + ext[type];
        // The operator is told where the file went.
        EXPECT_EQ(RunPrintImageExport(job), "导出成功！\r\n打印图片已导出到：\r\n" + QDir::toNativeSeparators(file));
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_GT(QFileInfo(file).size(), 0);
        if (type == 1) {
            const QString text = printfx::pdfText(file);
            EXPECT_TRUE(text.contains("SH0003"));
            EXPECT_TRUE(text.contains("城南花园"));
            EXPECT_TRUE(text.contains("澄枫混凝土有限公司送货单"));
        }
        if (type == 2) {
            EXPECT_FALSE(QImage(file).isNull());
        }
    }
    // Each of the eight runs adds one to the print quantity, in the ss_sale row as well as in the
    // loaded list.
    EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 903), 8);
    EXPECT_EQ(listPrintQty(903), 8);
    EXPECT_EQ(app.scalar("select count(1) from xt_log where billid=903 and opcontent='【导出打印图片】单据【标准送货单】'"), "8");
    EXPECT_TRUE(previews.empty());
    EXPECT_TRUE(prints.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(PrintImageExport, HighestRowFirstOrOneMergedFile)
{
    // A vehicle name with a path sign still gives the bill its file.
    app.exec("update ss_sale set carno_name='川A/12345' where saleid=901");
    PrintImageExportJob job;
    job.bills = {{0, 901}, {3, 902}, {4, 903}};
    job.dataSet = &list;
    job.pageNo = 1;
    ExportImageType = 1;
    EXPECT_EQ(RunPrintImageExport(job),
              "导出成功！\r\n3 个打印图片文件已导出到：\r\n" + QDir::toNativeSeparators(QDir(dir).absolutePath()));
    // The job names rows 0, 3 and 4 in rising order, yet the log must start with 903, the bill of
    // row 4.
    EXPECT_EQ(app.scalar("select group_concat(billid) from (select billid from xt_log order by logid)"), "903,902,901");
    const QStringList files = written();
    EXPECT_TRUE(files.contains("1_5_SH0003_2024-05-15_城南花园_川A12345.pdf"));
    EXPECT_TRUE(files.contains("1_4_SH0002_2024-05-15_城南花园_川A12345.pdf"));
    // The slash in the vehicle name becomes an underscore; left in, it would split the name into a
    // folder and a file.
    EXPECT_TRUE(files.contains("1_1_SH0001_2024-05-14_城南花园_川A_12345.pdf"));

    PrintFixed = true;
    // The separate files must go first, so that the count below sees just the merged one.
    for (const QString &f : files)
        QFile::remove(dir + f);
    const QString said = RunPrintImageExport(job);
    const QStringList merged = written();
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(said, "导出成功！\r\n打印图片已导出到：\r\n" + QDir::toNativeSeparators(dir + merged[0]));
    EXPECT_TRUE(QRegularExpression("^1_1_\\d{14}\\.pdf$").match(merged[0]).hasMatch()) << merged[0].toStdString();
    const QString text = printfx::pdfText(dir + merged[0]);
    // indexOf gives -1 for a missing text, so the check also fails when a bill is absent: without
    // SH0002, b is -1 and a < b is false.
    const qsizetype a = text.indexOf("SH0003"), b = text.indexOf("SH0002"), c = text.indexOf("SH0001");
    EXPECT_TRUE(a >= 0 && a < b && b < c);
    for (int id : {901, 902, 903})
        EXPECT_EQ(dbPrintQty("ss_sale", "saleid", id), 2);
}

TEST_F(PrintImageExport, RunsBehindTheWaitBoxAndReportsAMissingTemplate)
{
    QWidget mainWindow;
    mainWindow.show();
    PrintImageExportJob job;
    job.bills = {{0, 902}};
    job.dataSet = &list;
    ExportImageType = 2;
    bool finished = false;
    ExportPrintImages(&mainWindow, job, [&] { finished = true; });
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(written(), QStringList({"1_1_SH0002_2024-05-15_城南花园_川A12345.png"}));
    EXPECT_EQ(messages, std::vector<QString>{"导出成功！\r\n打印图片已导出到：\r\n"
                                             + QDir::toNativeSeparators(dir + "1_1_SH0002_2024-05-15_城南花园_川A12345.png")});
    messages.clear();

    QFile::remove(app.file("Print/Sample_Sale.rpt"));
    // Without this reset the second wait would end at once on the flag left by the first run.
    finished = false;
    ExportPrintImages(&mainWindow, job, [&] { finished = true; });
    ASSERT_TRUE(waitFor([&] { return finished; }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "打印失败！\r\n原因：打印模板文件不存在：" + app.file("Print/Sample_Sale.rpt"));
    EXPECT_EQ(written().size(), 1);
    // The failed run is not counted, so the quantity stays at the 1 of the successful run.
    EXPECT_EQ(dbPrintQty("ss_sale", "saleid", 902), 1);
}
