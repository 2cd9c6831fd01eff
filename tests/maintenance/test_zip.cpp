// Zip archives: what a folder packs into, large files deflated on several threads, and member
// names that would leave the folder they are unpacked into.
#include <random>

#include "maintenance_fixture.h"

using namespace mainttest;

namespace {

QByteArray sample(qint64 size, unsigned seed)
{
    // Half repetitive, half random: the pieces compress differently, as database pages do.
    std::mt19937 rng(seed);
    QByteArray b(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[int(i)] = (i / 4096) % 2 ? char(rng()) : char('a' + (i % 61) % 26);
    return b;
}

TEST(Zip, FolderPacksWithRelativeNamesAndComesBackByteForByte)
{
    QTemporaryDir dir;
    const QString src = dir.path() + "/src";
    // Sizes around the piece size of the threaded deflate, and the tiny and empty cases.
    const QVector<QPair<QString, qint64>> files = {
        {"z_large.bak", (9 << 20) + 12345}, {"exact.bak", 8 << 20}, {"a.txt", 10}, {"empty.bin", 0},
        {"Print/Sample_Sale.rpt", 3000}, {"Print/sub/x.rpt", 1},
    };
    unsigned seed = 7;
    for (const auto &[name, size] : files)
        writeFile(src + "/" + name, sample(size, ++seed));
    const QString archive = dir.path() + "/out.zip";
    writeFile(archive, "an older archive");
    ASSERT_EQ(files::zipFolder(src, archive), QString());
    EXPECT_EQ(memberNames(archive), QStringList({"a.txt", "empty.bin", "exact.bak", "z_large.bak",
                                                 "Print/Sample_Sale.rpt", "Print/sub/x.rpt"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.zip"}));
    // Deflated: the repetitive halves shrink.
    EXPECT_LT(QFileInfo(archive).size(), (17 << 20) * 3 / 4);
    // Unpacked (every member's checksum verified) to the same bytes.
    ASSERT_EQ(files::unzipTo(archive, dir.path() + "/back"), QString());
    seed = 7;
    for (const auto &[name, size] : files)
        EXPECT_EQ(readFile(dir.path() + "/back/" + name), sample(size, ++seed)) << name.toStdString();
}

TEST(Zip, MemberNamesThatStayInTheirFolder)
{
    const struct { const char *name; bool safe; } cases[] = {
        {"12.1_a_手动备份_1_data.bak", true}, {"Print/Sample_Sale.rpt", true}, {"Print/", true},
        {"a..b.bak", true},                   {"../x.bak", false},            {"Print/../../x", false},
        {"/etc/passwd", false},               {"C:/x.bak", false},            {"Print\\..\\x", false},
        {"", false},                          {"a//b", false},                {"./x", false},
        {"a\nb", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::isSafeMemberName(QString::fromUtf8(c.name)), c.safe) << c.name;
}

TEST(Zip, NotAnArchive)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/x.zip", "PK but not really");
    QVector<files::ZipMember> m;
    EXPECT_NE(files::listZip(dir.path() + "/x.zip", &m), QString());
    EXPECT_NE(files::unzipTo(dir.path() + "/x.zip", dir.path() + "/out"), QString());
    EXPECT_NE(files::listZip(dir.path() + "/missing.zip", &m), QString());
}

} // namespace
