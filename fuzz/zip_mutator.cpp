/*
 * Rebuilds a zip around one changed member. unpack reads the input into Member records by way of
 * the central directory, mutateZipMember picks one by a generator started from the seed and hands
 * its plain bytes to LLVMFuzzerMutate, and pack writes a fresh archive from the records. An input
 * that unpack refuses goes to LLVMFuzzerMutate whole, so each call ends in a mutation of one kind
 * or the other.
 */
#include "zip_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

// Members larger than this unpacked are left to the whole-input mutation.
constexpr size_t kMemberLimit = 16u << 20;

// What pack needs to write a member again. Sizes, CRC and offset are not kept, as pack works them
// out from the data; extra fields and comments are dropped.
struct Member
{
    std::string name;
    Bytes data;
    bool deflated = false;
    uint16_t flags = 0, madeBy = 20, time = 0, date = 0x21;
    uint32_t externalAttributes = 0;
};

// Zip numbers are little-endian: the bytes 34 12 read as 0x1234. The caller has to know that the
// two or four bytes lie inside the buffer.
uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Writes the low 16 bits, low byte first, and drops the rest; put32 builds on it, so 0x12345678
// goes out as 78 56 34 12.
void put16(Bytes &out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(Bytes &out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

bool inflateRaw(const uint8_t *in, size_t inSize, size_t outSize, Bytes &out)
{
    out.assign(outSize + 1, 0); // one more: a stream longer than stated is found out
    z_stream z{};
    // Negative window bits mean a bare deflate stream without the zlib header and trailer, which
    // is how a zip member holds it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef *>(in);
    z.avail_in = uInt(inSize);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int r = inflate(&z, Z_FINISH);
    // Both tests are needed: a stream of 11 bytes stated as 10 ends properly thanks to the spare
    // byte, and only total_out gives it away. The spare byte also keeps next_out from being null
    // for an empty member.
    const bool whole = r == Z_STREAM_END && z.total_out == outSize;
    inflateEnd(&z);
    out.resize(outSize);
    return whole;
}

bool deflateRaw(const Bytes &in, Bytes &out)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound gives the largest size a single Z_FINISH call can need, so one call is enough;
    // the buffer is cut to the real length afterwards.
    out.resize(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<Bytef *>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return r == Z_STREAM_END;
}

// The members by the central directory; false for anything else (no archive, zip64, an
// encrypted member, a method other than stored and deflated, a CRC that does not hold).
bool unpack(const uint8_t *data, size_t size, std::vector<Member> &members)
{
    if (size < 22)
        return false;
    // The end record is 22 bytes plus a comment of up to 65535, so it is looked for backwards from
    // the last place it can start. For 70000 bytes that is from 69978 down to 4443, the lowest
    // place being tested too.
    size_t end = size - 22;
    const size_t lowest = size > 22 + 0xFFFF ? size - 22 - 0xFFFF : 0;
    while (le32(data + end) != 0x06054b50) {
        if (end == lowest)
            return false;
        --end;
    }
    const uint16_t count = le16(data + end + 10);
    const uint32_t cdSize = le32(data + end + 12), cdOffset = le32(data + end + 16);
    // Compared by subtraction, after cdOffset is known not to pass end, so that large values
    // cannot wrap around.
    if (cdOffset > end || cdSize > end - cdOffset)
        return false;
    size_t at = cdOffset;
    for (int i = 0; i < count; ++i) {
        // at never passes end, because a whole entry was checked before each step forward; the
        // difference therefore cannot wrap, and the 46 fixed bytes can be read.
        if (end - at < 46 || le32(data + at) != 0x02014b50)
            return false;
        const uint8_t *h = data + at;
        const uint16_t method = le16(h + 10), nameLen = le16(h + 28);
        const uint32_t crc = le32(h + 16), packed = le32(h + 20), unpacked = le32(h + 24), local = le32(h + 42);
        const size_t entry = size_t(46) + nameLen + le16(h + 30) + le16(h + 32);
        // The size limit is tested before inflateRaw allocates a buffer of the stated size.
        if (end - at < entry || (le16(h + 8) & 1) || (method != 0 && method != 8) || unpacked > kMemberLimit)
            return false;
        Member m;
        m.name.assign(reinterpret_cast<const char *>(h + 46), nameLen);
        m.deflated = method == 8;
        m.flags = le16(h + 8) & 0x0800; // UTF-8 names; sizes come before the data when packed again
        m.madeBy = le16(h + 4);
        m.time = le16(h + 12);
        m.date = le16(h + 14);
        m.externalAttributes = le32(h + 38);
        if (local > size || size - local < 30 || le32(data + local) != 0x04034b50)
            return false;
        // Name and extra lengths are taken from the local header, since its extra field may differ
        // in length from the central one.
        const size_t start = size_t(local) + 30 + le16(data + local + 26) + le16(data + local + 28);
        if (start > size || size - start < packed)
            return false;
        if (m.deflated) {
            if (!inflateRaw(data + start, packed, unpacked, m.data))
                return false;
        } else {
            if (packed != unpacked)
                return false;
            m.data.assign(data + start, data + start + packed);
        }
        // Without this check pack would give damaged data a matching CRC and the damage would be
        // lost from the input.
        if (crc32(0, m.data.data(), uInt(m.data.size())) != crc)
            return false;
        members.push_back(std::move(m));
        at += entry;
    }
    return true;
}

// Local headers and bodies go straight to out while the central headers gather in directory, which
// is appended once the offsets of the bodies are settled.
Bytes pack(const std::vector<Member> &members)
{
    Bytes out, directory;
    for (const Member &m : members) {
        Bytes packed;
        // Should deflating fail, the plain bytes are written, and the method and packed size below
        // follow what was really done.
        const bool deflated = m.deflated && deflateRaw(m.data, packed);
        const Bytes &body = deflated ? packed : m.data;
        const uint32_t crc = uint32_t(crc32(0, m.data.data(), uInt(m.data.size())));
        const uint32_t offset = uint32_t(out.size());
        // Both headers share most of their fields in the same order, so one pass writes each; the
        // central one adds its own where it differs.
        for (Bytes *b : {&out, &directory}) {
            const bool central = b == &directory;
            put32(*b, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(*b, m.madeBy);
            put16(*b, 20);
            put16(*b, m.flags);
            put16(*b, deflated ? 8 : 0);
            put16(*b, m.time);
            put16(*b, m.date);
            put32(*b, crc);
            put32(*b, uint32_t(body.size()));
            put32(*b, uint32_t(m.data.size()));
            put16(*b, uint32_t(m.name.size()));
            put16(*b, 0); // extra
            if (central) {
                put16(*b, 0); // comment
                put16(*b, 0); // disk
                put16(*b, 0); // internal attributes
                put32(*b, m.externalAttributes);
                put32(*b, offset);
            }
            b->insert(b->end(), m.name.begin(), m.name.end());
        }
        out.insert(out.end(), body.begin(), body.end());
    }
    const uint32_t cdOffset = uint32_t(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count fits 16 bits: the caller admits at most 65534 members and adds no more than one.
    put16(out, uint32_t(members.size()));
    put16(out, uint32_t(members.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, cdOffset);
    put16(out, 0);
    return out;
}

} // namespace

size_t mutateZipMember(uint8_t *data, size_t size, size_t maxSize, unsigned seed)
{
    std::minstd_rand rng(seed);
    std::vector<Member> members;
    // One in sixteen mutations is of the archive's own bytes: the zip layer stays fuzzed too.
    if (rng() % 16 == 0 || !unpack(data, size, members) || members.empty() || members.size() >= 0xFFFF)
        return LLVMFuzzerMutate(data, size, maxSize);
    Member &m = members[rng() % members.size()];
    // An empty member gets one byte, so that there is something to mutate.
    if (m.data.empty())
        m.data.push_back(0);
    const size_t before = m.data.size();
    // Room to grow: 100 bytes get 4196, 10000 get 20000, and nothing gets more than kMemberLimit.
    // As unpack holds members to the same limit, the resize never cuts data.
    const size_t room = std::min(kMemberLimit, std::max(before * 2, before + 4096));
    m.data.resize(room);
    m.data.resize(LLVMFuzzerMutate(m.data.data(), before, room));
    // Now and then the member goes in by the other method, one is left out or given twice, or
    // the member's file type changes.
    switch (rng() % 16) {
    case 0:
        m.deflated = !m.deflated;
        break;
    case 1:
        // The last member is never removed. This case and the next may move the elements of the
        // vector, so m must not be used after them.
        if (members.size() > 1)
            members.erase(members.begin() + long(rng() % members.size()));
        break;
    case 2:
        members.push_back(members[rng() % members.size()]);
        break;
    case 3: // stored by a Unix tool as a symbolic link, or as a plain file
        // The high byte of madeBy names Unix as the maker, which makes the upper half of the
        // external attributes a Unix file mode.
        m.madeBy = 3 << 8 | 20;
        m.externalAttributes = (rng() % 2 ? 0120777u : 0100644u) << 16;
        break;
    default:
        break;
    }
    const Bytes out = pack(members);
    // data has not been written to up to here, so the fallback still mutates the original input.
    if (out.size() > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

} // namespace fuzz
