// The check of a backup unpacks only what a restore may put in place, within bounds the program
// sets: another member is left packed whatever it states, the templates together are bounded by
// the listing, a member is held to its stated size both ways, and a refusal is told in the
// program's words while the libraries' own text goes to the error log.
#include <QDirIterator>
#include <QFile>
#include <QVector>
#include <QtEndian>
#include <cerrno>

#include "hostile_files.h"
#include "log_reader.h"
#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "streamed_zip.h"
#include "zip_fixtures.h"

using namespace mainttest;

namespace {

const QString kFailed = QStringLiteral("验证备份文件失败！详细信息：");
const QString kDataMember = QStringLiteral("12.1_a_手动备份_1_data.bak");

// Every file in the staging folder, relative to the run's own folder there, with its size.
QMap<QString, qint64> stagedFiles()
{
    QMap<QString, qint64> out;
    QDirIterator it(StagingFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The run's lock file lies beside its folder.
        const QString rel = QDir(StagingFolder()).relativeFilePath(it.filePath());
        if (rel.contains('/'))
            out.insert(rel.mid(rel.indexOf('/') + 1), it.fileInfo().size());
    }
    return out;
}

QByteArray goodDataFile(const QString &dir)
{
    db::ConnectionPool::instance().closeAll();
    EXPECT_NO_THROW(db::copyDatabase(DataFilePath(), dir + "/good.bak"));
    return readFile(dir + "/good.bak");
}

TEST(RestoreCheckBounds, MemberOfAnotherNameIsLeftPackedWhateverItHolds)
{
    AppWithModule m;
    m.app.copyShippedTemplates();
    QTemporaryDir dir;
    const QString archive = dir.path() + "/readme.zip";
    const QByteArray data = goodDataFile(dir.path());
    const QByteArray tpl = readFile(m.app.file("Print/Sample_Sale.rpt"));
    ASSERT_TRUE(ziptest::writeStreamedZip(QFile::encodeName(archive),
                                          {{kDataMember.toUtf8(), ziptest::once(data)},
                                           {"readme.txt", ziptest::repeated({}, QByteArray(1, '\0'), qint64(1) << 30)},
                                           {"Print/Sample_Sale.rpt", ziptest::once(tpl)}}));
    QVector<RestoreEntry> entries;
    const qint64 before = bytesWritten();
    ASSERT_EQ(VerifyBackupFile(archive, entries), QString());
    const qint64 written = bytesWritten() - before;
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, kDataMember);
    EXPECT_EQ(entries[1].name, "Print/Sample_Sale.rpt");
    const QMap<QString, qint64> staged{{kDataMember, data.size()}, {"Print/Sample_Sale.rpt", tpl.size()}};
    EXPECT_EQ(stagedFiles(), staged);
    if (before >= 0) {
        EXPECT_LT(written, data.size() + tpl.size() + (1 << 20));
    }
}

// The templates' stated sizes are summed from the listing: up to the bound they are unpacked and
// read, a byte past it the backup is refused before anything is written.
TEST(RestoreCheckBounds, TemplatesTogetherPastTheirBoundAreRefusedFromTheListing)
{
    AppWithModule m;
    m.app.copyShippedTemplates();
    QTemporaryDir dir;
    const QString archive = dir.path() + "/many.zip";
    const QByteArray tpl = readFile(m.app.file("Print/Sample_Sale.rpt"));
    const qint64 each = qint64(16) << 20; // each at the single template's limit
    QVector<std::pair<QByteArray, ziptest::Runs>> four;
    for (int i = 0; i < 4; ++i)
        four.push_back({QByteArray("Print/s") + QByteArray::number(i) + ".rpt", ziptest::repeated(tpl, " ", each - tpl.size())});
    const struct
    {
        const char *what;
        QVector<std::pair<QByteArray, ziptest::Runs>> members;
        QString refusal;
    } cases[] = {
        {"four at the bound", four, QString()},
        {"a byte past it", four + QVector<std::pair<QByteArray, ziptest::Runs>>{{"Print/t.rpt", ziptest::once("<")}},
         kFailed + "备份文件中的 5 个打印样式解压后共 64.0 MB，超过了 64 MB，不是本软件的备份，已拒绝解压"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ziptest::writeStreamedZip(QFile::encodeName(archive), c.members));
        QVector<RestoreEntry> entries;
        const qint64 before = bytesWritten();
        EXPECT_EQ(VerifyBackupFile(archive, entries), c.refusal);
        const qint64 written = bytesWritten() - before;
        EXPECT_EQ(entries.size(), c.refusal.isEmpty() ? 4 : 0);
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(stagedFiles().isEmpty());
            if (before >= 0) {
                EXPECT_LT(written, 1 << 20);
            }
        }
    }
}

// A member that ends before the size its listing states is refused though its checksum is right
// (taken, the next reader would find it whole); one that runs past it is cut off there.
TEST(RestoreCheckBounds, MemberThatEndsShortOfItsStatedSizeIsRefused)
{
    AppWithModule m;
    m.app.copyShippedTemplates();
    QTemporaryDir dir;
    const QByteArray data = goodDataFile(dir.path());
    const QByteArray tpl = readFile(m.app.file("Print/Sample_Sale.rpt"));
    const auto size = [](const QByteArray &b) { return quint64(b.size()); };
    const struct
    {
        const char *what;
        QVector<hostile::Member> members;
        QString reason;
    } cases[] = {
        {"a data file a page short",
         {{kDataMember, data, size(data) + 4096}},
         QString("备份文件中的“%1”解压后只有 %2 字节，不足它记录的 %3 字节").arg(kDataMember).arg(data.size()).arg(data.size() + 4096)},
        {"a template a byte short",
         {{kDataMember, data, size(data)}, {"Print/Sample_Sale.rpt", tpl, size(tpl) + 1}},
         QString("备份文件中的“Print/Sample_Sale.rpt”解压后只有 %1 字节，不足它记录的 %2 字节").arg(tpl.size()).arg(tpl.size() + 1)},
        {"an empty member stating bytes", {{"Print/Sample_Sale.rpt", {}, 10}},
         "备份文件中的“Print/Sample_Sale.rpt”解压后只有 0 字节，不足它记录的 10 字节"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.path() + "/short.zip", hostile::zip64Archive(c.members));
        QVector<RestoreEntry> entries;
        const QString r = VerifyBackupFile(dir.path() + "/short.zip", entries);
        EXPECT_TRUE(r.startsWith(kFailed + c.reason)) << r.toStdString();
        EXPECT_TRUE(entries.isEmpty());
        EXPECT_TRUE(stagedFiles().isEmpty());
    }
}

// The archive library's and the file system's English never reach the operator: the refusal
// says what it means, and the error log keeps the text.
TEST(RestoreCheckBounds, RefusalSpeaksTheProgramsWordsAndTheLibrarysTextIsLogged)
{
    AppWithModule m;
    QTemporaryDir dir;
    const QByteArray data = goodDataFile(dir.path());
    // A checksum that does not match the member's bytes, in both headers.
    QByteArray badCrc = hostile::zip64Archive({{kDataMember, data, quint64(data.size())}});
    const quint32 crc = hostile::crc32(data) ^ 1u;
    qToLittleEndian<quint32>(crc, badCrc.data() + 14);
    qToLittleEndian<quint32>(crc, badCrc.data() + badCrc.indexOf(QByteArray("PK\x01\x02", 4)) + 16);
    const struct
    {
        const char *what;
        QByteArray archive;
        QString reason;     // shown
        QString library;    // logged, never shown
    } cases[] = {
        {"a data file where a folder of that name was unpacked",
         hostile::zip64Archive({{"d.bak/" + kDataMember, data, quint64(data.size())}, {"d.bak", data, quint64(data.size())}}),
         "该位置是一个文件夹", qt_error_string(EISDIR)},
        {"a wrong checksum", badCrc, "备份文件中的“" + kDataMember + "”无法解压（校验不符或压缩数据损坏），备份文件已损坏", "CRC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.path() + "/t.zip", c.archive);
        const qsizetype logged = readTodayErrorLog().size();
        QVector<RestoreEntry> entries;
        const QString r = VerifyBackupFile(dir.path() + "/t.zip", entries);
        EXPECT_TRUE(r.startsWith(kFailed) && r.contains(c.reason)) << r.toStdString();
        EXPECT_FALSE(r.contains(c.library, Qt::CaseInsensitive)) << r.toStdString();
        EXPECT_TRUE(readTodayErrorLog().mid(logged).contains(c.library, Qt::CaseInsensitive));
        EXPECT_TRUE(entries.isEmpty());
        EXPECT_TRUE(stagedFiles().isEmpty());
    }
}

} // namespace
