#include "text_routines.h"

#include <array>
#include <cstddef>

namespace {

// Level-one characters are ordered by pinyin, so a letter covers one range of position codes;
// each entry is the first code of a letter's range.
struct LevelOneRange
{
    int firstCode;
    char letter;
};
constexpr std::array<LevelOneRange, 23> kLevelOne{{
    {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'}, {2433, 'G'},
    {2594, 'H'}, {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'}, {3635, 'N'}, {3722, 'O'},
    {3730, 'P'}, {3858, 'Q'}, {4027, 'R'}, {4086, 'S'}, {4390, 'T'}, {4558, 'W'}, {4684, 'X'},
    {4925, 'Y'}, {5249, 'Z'},
}};
constexpr int kLevelOneLast = 5589;

constexpr int kLevelTwoFirstZone = 56;
constexpr int kLevelTwoLastZone = 87;
constexpr int kPositionsPerZone = 94;

// Level-two characters are ordered by radical, so each has its own entry; "[" marks no letter.
constexpr char kLevelTwo[] =
#include "gbk_level2_table.inc"
    ;
static_assert(sizeof(kLevelTwo) - 1
              == std::size_t(kLevelTwoLastZone - kLevelTwoFirstZone + 1) * kPositionsPerZone);

char levelOneLetter(int code)
{
    char letter = kLevelOne.front().letter;
    for (const LevelOneRange &range : kLevelOne) {
        if (range.firstCode > code)
            break;
        letter = range.letter;
    }
    return letter;
}

} // namespace

QByteArray GbkToInitials(const QByteArray &gbkBytes)
{
    QByteArray out;
    out.reserve(gbkBytes.size());
    const qsizetype n = gbkBytes.size();
    qsizetype i = 0;
    while (i < n) {
        const int lead = static_cast<unsigned char>(gbkBytes[i]);
        const int trail = i + 1 < n ? static_cast<unsigned char>(gbkBytes[i + 1]) : 0;
        if (lead < 0xA1 || trail < 0xA1) {
            out.append(gbkBytes[i]);
            ++i;
            continue;
        }
        const int zone = lead - 160;
        const int position = trail - 160;
        const int code = zone * 100 + position;
        if (code >= kLevelOne.front().firstCode && code <= kLevelOneLast) {
            out.append(levelOneLetter(code));
        } else if (zone >= kLevelTwoFirstZone && zone <= kLevelTwoLastZone && position <= kPositionsPerZone) {
            // A trail byte of 0xFF (position 95) is no character; it would index past the row.
            out.append(kLevelTwo[(zone - kLevelTwoFirstZone) * kPositionsPerZone + (position - 1)]);
        } else {
            out.append(gbkBytes[i]);
            out.append(gbkBytes[i + 1]);
        }
        i += 2;
    }
    return out;
}
