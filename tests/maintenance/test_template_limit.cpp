// A template member of an archive whose stated size is past the template limit is refused by its
// name from the archive's listing: nothing of the archive is unpacked to find out.
#include <QFile>
#include <QVector>

#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "streamed_zip.h"
#include "zip_fixtures.h"

using namespace mainttest;

namespace {

TEST(TemplateLimit, ATemplateStatedPastItsLimitIsRefusedByNameWithNothingUnpacked)
{
    TestAppDir app;
    const QByteArray head = "<?xml version=\"1.0\"?><Report>";
    struct Case
    {
        const char *name;
        qint64 stated;
        bool honest; // the member inflates to what it states; else only its headers state it
    };
    const Case cases[] = {{"1 GiB stated", qint64(1) << 30, false},
                          {"just past the limit, inflating to it", (qint64(16) << 20) + 1, true}};
    for (const Case &c : cases) {
        const QString archive = app.file("t.zip");
        if (c.honest) {
            ASSERT_TRUE(ziptest::writeStreamedZip(QFile::encodeName(archive),
                                                  {{"Print/Sample_Sale.rpt", ziptest::repeated(head, " ", c.stated - head.size())}}));
        } else {
            makeZip(archive, {{"Print/Sample_Sale.rpt", head + "</Report>"}});
            setStatedSize(archive, quint32(c.stated));
        }
        ASSERT_EQ(memberNames(archive), QStringList{"Print/Sample_Sale.rpt"}) << c.name;
        QVector<RestoreEntry> entries;
        const qint64 before = bytesWritten();
        const QString r = VerifyBackupFile(archive, entries);
        const qint64 written = bytesWritten() - before;
        EXPECT_EQ(r, QString("验证备份文件失败！详细信息：Print/Sample_Sale.rpt：报表模板“Sample_Sale.rpt”解压后有 %1 MB，超过了 16 MB，"
                             "不是报表模板文件")
                         .arg(double(c.stated) / (1 << 20), 0, 'f', 1))
            << c.name;
        EXPECT_TRUE(entries.isEmpty()) << c.name;
        if (before >= 0) {
            EXPECT_LT(written, 1 << 20) << c.name;
        }
        EXPECT_EQ(QDir(StagingFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList()) << c.name;
    }
}

} // namespace
