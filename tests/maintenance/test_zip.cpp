// Zip archives: what a folder packs into, large files deflated on several threads, and member
// names that would leave the folder they are unpacked into.
#include <random>

#include "maintenance_fixture.h"
#include "zip_fixtures.h"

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

TEST(Zip, UnpackStaysWithinTheRoomTheMemberCountAndTheStatedSize)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    const QByteArray zeros(64 << 20, '\0'); // deflates about a thousandfold
    makeZip(d + "bomb.zip", {{"data.bak", zeros}});
    makeZip(d + "small.zip", {{"a.rpt", QByteArray(512 << 10, '\0')}, {"b.bak", sample(3 << 20, 1)}});
    makeZip(d + "overrun.zip", {{"data.bak", sample(3 << 20, 2)}});
    setStatedSize(d + "overrun.zip", 1 << 20);
    makeZip(d + "mixed.zip", {{"data.bak", sample(1 << 20, 3)}, {"huge.bin", zeros}});

    using R = files::UnzipRefusal;
    auto roomFor = [](qint64 bytes) { files::UnzipLimits l; l.room = bytes; return l; };
    auto membersAtMost = [](int n) { files::UnzipLimits l; l.maxMembers = n; return l; };
    // A member is judged by its first bytes: here one of zeros is refused.
    QVector<QPair<QString, qsizetype>> judged; // member, bytes shown to the check
    auto noZeros = [&judged] {
        files::UnzipLimits l;
        l.headCheck = [&judged](const files::ZipMember &m, const QByteArray &head) {
            judged.push_back({m.name, head.size()});
            return head.count('\0') == head.size() ? QStringLiteral("zeros") : QString();
        };
        return l;
    };
    const std::function<bool(const files::ZipMember &)> onlyData = [](const files::ZipMember &m) { return m.name == "data.bak"; };
    const struct Case
    {
        const char *name, *archive;
        files::UnzipLimits limits;
        std::function<bool(const files::ZipMember &)> wanted;
        R::Kind kind;
        bool ok;
        QStringList left; // what the folder holds afterwards
    } cases[] = {
        {"a thousandfold member that fits comes out whole", "bomb.zip", {}, {}, R::None, true, {"data.bak"}},
        {"no room", "bomb.zip", roomFor(32 << 20), {}, R::NoRoom, false, {}},
        {"room for all members, not one", "small.zip", roomFor((3 << 20) + 1000), {}, R::NoRoom, false, {}},
        {"too many members", "small.zip", membersAtMost(1), {}, R::TooMany, false, {}},
        {"as many members as allowed", "small.zip", membersAtMost(2), {}, R::None, true, {"a.rpt", "b.bak"}},
        {"runs past its stated size", "overrun.zip", {}, {}, R::Overrun, false, {}},
        {"a member its head check refuses", "bomb.zip", noZeros(), {}, R::Rejected, false, {}},
        {"members their head check takes", "overrun.zip", noZeros(), {}, R::Overrun, false, {}},
        {"only wanted members count", "mixed.zip", roomFor(2 << 20), onlyData, R::None, true, {"data.bak"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = d + "out";
        QDir(out).removeRecursively();
        files::UnzipRefusal why;
        why.kind = R::Overrun; // overwritten
        const QString e = files::unzipTo(d + c.archive, out, c.wanted, c.limits, &why);
        EXPECT_EQ(e.isEmpty(), c.ok) << e.toStdString();
        EXPECT_EQ(why.kind, c.kind);
        EXPECT_EQ(QDir(out).entryList(QDir::Files), c.left);
        EXPECT_EQ(why.member.isEmpty(), c.kind == R::None || c.kind == R::TooMany);
    }
    EXPECT_EQ(readFile(d + "out/data.bak").size(), (1 << 20));
    // Each judged by its first megabyte, before a byte of it is written.
    EXPECT_EQ(judged, (QVector<QPair<QString, qsizetype>>{{"data.bak", 1 << 20}, {"data.bak", 1 << 20}}));
    files::UnzipRefusal refused;
    files::unzipTo(d + "bomb.zip", d + "out5", {}, noZeros(), &refused);
    EXPECT_EQ(refused.reason, "zeros");
    EXPECT_EQ(refused.inflated, files::kZipHeadBytes);
    judged.clear();
    makeZip(d + "tiny.zip", {{"t.bak", "tiny"}});
    ASSERT_EQ(files::unzipTo(d + "tiny.zip", d + "out5", {}, noZeros(), &refused), QString());
    EXPECT_EQ(judged, (QVector<QPair<QString, qsizetype>>{{"t.bak", 4}}));
    EXPECT_EQ(readFile(d + "out5/t.bak"), "tiny");
    files::UnzipRefusal why;
    files::unzipTo(d + "bomb.zip", d + "out2", {}, roomFor(1 << 20), &why);
    EXPECT_EQ(why.size, zeros.size());
    EXPECT_LT(why.packed, zeros.size() / 500);
    files::unzipTo(d + "small.zip", d + "out3", {}, roomFor(1 << 20), &why);
    EXPECT_EQ(why.needed, (3 << 20) + (512 << 10));
    EXPECT_EQ(why.room, 1 << 20);
    files::unzipTo(d + "small.zip", d + "out3", {}, membersAtMost(1), &why);
    EXPECT_EQ(why.needed, 2);
    EXPECT_EQ(why.room, 1);
    // A member's name is told as it is, whatever placeholders it holds.
    makeZip(d + "named.zip", {{"%1月%2.bak", zeros}});
    const QString e = files::unzipTo(d + "named.zip", d + "out4", {}, roomFor(1 << 20), &why);
    EXPECT_TRUE(e.startsWith("not enough room for %1月%2.bak (")) << e.toStdString();
}

// What the backup packs is read back before it counts: a member missing, damaged or stated
// at another size than its file is found.
TEST(Zip, ReadBackFindsAnArchiveThatDiffersFromItsFolder)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    writeFile(d + "src/a.bak", sample(2 << 20, 4));
    writeFile(d + "src/Print/s.rpt", "<report/>");
    ASSERT_EQ(files::zipFolder(d + "src", d + "good.zip"), QString());
    EXPECT_EQ(files::verifyZipOfFolder(d + "good.zip", d + "src"), QString());
    // A byte of the packed data changed: the checksum at the member's end tells.
    QByteArray bytes = readFile(d + "good.zip");
    bytes[bytes.size() / 3] = char(bytes[bytes.size() / 3] ^ 0x5a);
    writeFile(d + "damaged.zip", bytes);
    EXPECT_NE(files::verifyZipOfFolder(d + "damaged.zip", d + "src"), QString());
    // A file the archive lacks, and a member stated at another size.
    writeFile(d + "src/Print/t.rpt", "<report/>");
    EXPECT_NE(files::verifyZipOfFolder(d + "good.zip", d + "src"), QString());
    QFile::remove(d + "src/Print/t.rpt");
    makeZip(d + "other.zip", {{"a.bak", sample(2 << 20, 4)}, {"Print/s.rpt", "<report v='2'/>"}});
    EXPECT_NE(files::verifyZipOfFolder(d + "other.zip", d + "src"), QString());
}

} // namespace
