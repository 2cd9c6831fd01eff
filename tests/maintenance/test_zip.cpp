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

TEST(Zip, UnpackStaysWithinTheRoomAPlausibleRatioAndTheStatedSize)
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
    files::UnzipLimits lenient;
    lenient.maxRatio = 5000;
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
        {"bomb", "bomb.zip", {}, {}, R::Ratio, false, {}},
        {"bomb with a lenient ratio", "bomb.zip", lenient, {}, R::None, true, {"data.bak"}},
        {"no room", "bomb.zip", [&] { files::UnzipLimits l = lenient; l.room = 32 << 20; return l; }(), {}, R::NoRoom, false, {}},
        {"small members are not held to the ratio", "small.zip", {}, {}, R::None, true, {"a.rpt", "b.bak"}},
        {"room for all members, not one", "small.zip", roomFor((3 << 20) + 1000), {}, R::NoRoom, false, {}},
        {"runs past its stated size", "overrun.zip", {}, {}, R::Overrun, false, {}},
        {"only wanted members count", "mixed.zip", roomFor(2 << 20), onlyData, R::None, true, {"data.bak"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = d + "out";
        QDir(out).removeRecursively();
        files::UnzipRefusal why;
        why.kind = R::Ratio; // overwritten
        const QString e = files::unzipTo(d + c.archive, out, c.wanted, c.limits, &why);
        EXPECT_EQ(e.isEmpty(), c.ok) << e.toStdString();
        EXPECT_EQ(why.kind, c.kind);
        EXPECT_EQ(QDir(out).entryList(QDir::Files), c.left);
        EXPECT_EQ(why.member.isEmpty(), c.kind == R::None);
    }
    files::UnzipRefusal why;
    files::unzipTo(d + "bomb.zip", d + "out2", {}, {}, &why);
    EXPECT_EQ(why.size, zeros.size());
    EXPECT_LT(why.packed, zeros.size() / 500);
    files::unzipTo(d + "small.zip", d + "out3", {}, roomFor(1 << 20), &why);
    EXPECT_EQ(why.needed, (3 << 20) + (512 << 10));
    EXPECT_EQ(why.room, 1 << 20);
    // A member's name is told as it is, whatever placeholders it holds.
    makeZip(d + "named.zip", {{"%1月%2.bak", zeros}});
    const QString e = files::unzipTo(d + "named.zip", d + "out4", {}, {}, &why);
    EXPECT_TRUE(e.startsWith("compression ratio of %1月%2.bak beyond 200 (")) << e.toStdString();
}

} // namespace
