/*
 * Gives each distinct text a number through an open-addressed hash table with linear probing. The
 * bytes lie end to end in one string, an entry per number says where, and the slots hold only
 * numbers, so growing the table never changes a number already given out.
 */
#include "text_numbers.h"

#include <cstring>

namespace db {

namespace {

// A quick hash of a few dozen bytes (names, codes): words multiplied in, eight bytes at a time.
quint64 hashOf(std::string_view t)
{
    quint64 h = 0x9E3779B97F4A7C15ull ^ t.size();
    const char *p = t.data();
    size_t n = t.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    quint64 w = 0;
    if (n)
        std::memcpy(&w, p, n);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

} // namespace

int TextNumbers::number(QByteArrayView text)
{
    // Null stays out of the table; an empty text that is not null is numbered like any other.
    if (text.isNull()) {
        if (null_ < 0) {
            null_ = int(entries_.size());
            entries_.push_back({0, 0, true});
        }
        return null_;
    }
    if (table_.empty())
        table_.resize(64);
    const std::string_view wanted(text.data(), size_t(text.size()));
    const quint64 hash = hashOf(wanted);
    const quint32 tag = quint32(hash >> 32);
    const size_t mask = table_.size() - 1;
    size_t at = size_t(hash) & mask;
    for (; table_[at].number >= 0; at = (at + 1) & mask)
        if (table_[at].tag == tag && this->text(table_[at].number) == wanted)
            return table_[at].number;
    const int created = int(entries_.size());
    entries_.push_back({bytes_.size(), wanted.size(), false});
    bytes_.append(wanted);
    table_[at] = {tag, created};
    // Staying at most half full guarantees each probe an empty slot to stop at: 64 slots double at
    // the 33rd entry.
    if (entries_.size() * 2 > table_.size())
        grow();
    return created;
}

void TextNumbers::grow()
{
    std::vector<Slot> old(table_.size() * 2);
    old.swap(table_);
    const size_t mask = table_.size() - 1;
    for (const Slot &o : old) {
        if (o.number < 0)
            continue;
        // A slot keeps only the upper half of the hash, so the whole is computed again.
        size_t to = size_t(hashOf(text(o.number))) & mask;
        while (table_[to].number >= 0)
            to = (to + 1) & mask;
        table_[to] = o;
    }
}

} // namespace db
