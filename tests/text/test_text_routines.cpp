/*
 * Checks the text helpers by comparing their results with fixed expected values, most of them
 * worked out by hand. The tests for Chinese initials turn input into raw GBK bytes first, through
 * one helper that encodes readable text and another that takes byte numbers for sequences no text
 * would give. They go from ordinary words to the edges of the code table, then to bytes that must
 * pass through unchanged. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "qt_print.h"

#include <QRegularExpression>
#include <QStringEncoder>

#include "core/text_routines.h"

namespace {

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    EXPECT_TRUE(encoder.isValid());
    return encoder.encode(text);
}

// Takes ints because a value such as 0xB0 in a braced list of char is a narrowing error where char
// is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

TEST(TextRoutines, SqlQuoteDoublesEveryApostropheOnly)
{
    EXPECT_EQ(SqlQuote("O'Neil's"), "O''Neil''s");
    EXPECT_EQ(SqlQuote("''"), "''''");
    EXPECT_EQ(SqlQuote("混凝土 C30 \"x\""), "混凝土 C30 \"x\"");
    EXPECT_EQ(SqlQuote(""), "");
}

TEST(GbkToInitials, ChineseBecomesInitialsOtherTextStays)
{
    EXPECT_EQ(GbkToInitials(gbk("北京abc")), "BJabc");
    EXPECT_EQ(GbkToInitials(gbk("c30混凝土-1号")), "c30HNT-1H");
    EXPECT_EQ(GbkToInitials(QByteArray()), "");
}

TEST(GbkToInitials, LevelOneRangeBoundaries)
{
    // A code is the zone times 100 plus the position, each being its byte minus 160: 0xB0 0xC4 is
    // 176 and 196, so zone 16, position 36, code 1636.
    struct Case { int lead, trail; char letter; };
    const Case cases[] = {
        {0xB0, 0xA1, 'A'}, // 1601, first level-one character
        {0xB0, 0xC4, 'A'}, // 1636, last of A
        {0xB0, 0xC5, 'B'}, // 1637, first of B
        {0xD2, 0xBB, 'Y'}, // 一
        {0xD7, 0xF9, 'Z'}, // 5589, last level-one character
    };
    for (const Case &c : cases)
        EXPECT_EQ(GbkToInitials(bytes({c.lead, c.trail})), QByteArray(1, c.letter)) << c.lead << "," << c.trail;
}

TEST(GbkToInitials, LevelTwoFixedRowsAreReproducedExactly)
{
    // One letter for each of the 94 positions, with [ where there is none. Bytes 0xD8 0xAD are
    // zone 56, position 13, and the 13th entry here is [.
    const QByteArray row56 = "CJWGNSPGCGNE[Y[BTYYZDXYKYGT[JNNJQMBSGZSCYJSYY[PGKBZGY[YWJKGKLJYWKPJQHY[W[DZLSGMRYPYWWCCKZNKYYG";
    const QByteArray row87 = "AQTGYLBXMMYGSZLDYDQMJJRGBJTKGDHGKBLQKBDMBYLXWCXYTTYBKMRTJZXQJBHLMHMJJZMQASLDCYXYQDLQCAFYWYXQHZ";
    QByteArray all56, all87;
    for (int pos = 1; pos <= 94; ++pos) {
        all56 += bytes({56 + 160, pos + 160});
        all87 += bytes({87 + 160, pos + 160});
    }
    EXPECT_EQ(GbkToInitials(all56), row56);
    EXPECT_EQ(GbkToInitials(all87), row87);
    // A character the table leaves without a letter.
    EXPECT_EQ(GbkToInitials(bytes({0xD8, 0xAD})), "[");
}

TEST(GbkToInitials, EveryLevelTwoCharacterGetsOneEntry)
{
    QByteArray all;
    for (int zone = 56; zone <= 87; ++zone)
        for (int pos = 1; pos <= 94; ++pos)
            all += bytes({zone + 160, pos + 160});
    const QByteArray out = GbkToInitials(all);
    // 32 zones of 94 positions give 3008, so a skipped or doubled entry shows in the size.
    ASSERT_EQ(out.size(), 3008);
    EXPECT_TRUE(QRegularExpression("^[A-Z\\[]+$").match(QString::fromLatin1(out)).hasMatch());
    // Rows 57 to 86 hold the initial of the common reading.
    EXPECT_EQ(GbkToInitials(gbk("鑫淼琪黼")), "XMQF");
}

TEST(GbkToInitials, BytesThatAreNoLevelOneOrTwoCharacter)
{
    struct Case { QByteArray in, out; const char *why; };
    const Case cases[] = {
        // GBK extension lead byte below 0xA1: copied, its trail byte pairs with the next byte.
        {bytes({0x81, 0xB1, 0xB1}), bytes({0x81}) + "B", "extension lead"},
        {bytes({0x81, 0x40}), bytes({0x81, 0x40}), "extension pair below 0xA1"},
        {bytes({0xB1, 'a'}), bytes({0xB1, 'a'}), "lead followed by ASCII"},
        {bytes({'x', 0xB1}), bytes({'x', 0xB1}), "lead at the end"},
        {bytes({0xA1, 0xA1}), bytes({0xA1, 0xA1}), "symbol zone"},
        {bytes({0xD7, 0xFA}), bytes({0xD7, 0xFA}), "unused end of zone 55"},
        {bytes({0xF8, 0xA1}), bytes({0xF8, 0xA1}), "zone 88"},
        {bytes({0xF7, 0xFF}), bytes({0xF7, 0xFF}), "trail 0xFF in zone 87 is no position"},
    };
    // Compared as hex so that a failure prints readable bytes.
    for (const Case &c : cases)
        EXPECT_EQ(GbkToInitials(c.in).toHex(), c.out.toHex()) << c.why;
}

TEST(TextRoutines, IdCardBirthDate)
{
    // The 15-digit form has a two-digit year, so 850307 gains the century 19; the 18-digit form
    // holds all eight date digits.
    EXPECT_EQ(IdCardBirthDate("110105850307123"), "1985-03-07");
    EXPECT_EQ(IdCardBirthDate("11010519850307123X"), "1985-03-07");
    EXPECT_EQ(IdCardBirthDate("110105198513071234"), ""); // month 13
    EXPECT_EQ(IdCardBirthDate("110105198502301234"), ""); // 30 February
    EXPECT_EQ(IdCardBirthDate("1101051985030712"), "");   // 16 digits
    EXPECT_EQ(IdCardBirthDate("11010519AB0307123X"), "");
    EXPECT_EQ(IdCardBirthDate(""), "");
}

TEST(TextRoutines, SubStrAndDropLastChar)
{
    // Positions count from 1, and a start below 1 is moved to 1 without shortening the length: -5
    // with length 2 still gives two characters.
    EXPECT_EQ(SubStr("混凝土搅拌站", 0, 3), "混凝土");
    EXPECT_EQ(SubStr("abcdef", -5, 2), "ab");
    EXPECT_EQ(SubStr("abcdef", 5, 10), "ef");
    EXPECT_EQ(SubStr("abcdef", 7, 1), "");
    EXPECT_EQ(SubStr("abcdef", 2, 0), "");
    EXPECT_EQ(DropLastChar("id1,id2,"), "id1,id2");
    EXPECT_EQ(DropLastChar(""), "");
}

TEST(TextRoutines, MakeRunIdShape)
{
    const QString id = MakeRunId();
    EXPECT_EQ(id.size(), 38);
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{9}_[0-9A-F]{19}$").match(id).hasMatch()) << id.toStdString();
    // Index 19 is just past the second underscore (8 + 1 + 9 + 1), so the hexadecimal part alone
    // must differ between two calls.
    EXPECT_NE(MakeRunId().mid(19), id.mid(19));
}

TEST(TextRoutines, MimeWordAndVersionText)
{
    EXPECT_EQ(MimeWordUtf8(""), "=?UTF-8?B?" "?=");
    EXPECT_EQ(MimeWordUtf8("送货单"), "=?UTF-8?B?6YCB6LSn5Y2V?=");
    EXPECT_EQ(VersionText(12.1), "12.1");
    EXPECT_EQ(VersionText(12), "12.0");
}
