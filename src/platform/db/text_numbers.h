#pragma once
// Numbering of the distinct texts of a read, for results that hold or group by texts that repeat.
#include <QByteArrayView>
#include <QtGlobal>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// Numbers the distinct byte texts it is given (null apart, as one more), 0, 1, 2 ... in the
// order they first come, and keeps their bytes. A slot of its open table holds a part of its
// text's hash beside the number: a probe reads a text only when that part matches.
class TextNumbers
{
public:
    int number(QByteArrayView text); // the text's number, a new one when it is new
    int size() const { return int(entries_.size()); }
    bool isNull(int n) const { return entries_[size_t(n)].null; }
    std::string_view text(int n) const
    {
        const Entry &e = entries_[size_t(n)];
        return std::string_view(bytes_).substr(e.at, e.size);
    }

private:
    struct Slot
    {
        quint32 tag = 0;
        int number = -1;
    };
    struct Entry
    {
        size_t at, size;
        bool null;
    };
    void grow();
    std::vector<Slot> table_;
    std::vector<Entry> entries_;
    std::string bytes_;
    int null_ = -1;
};

} // namespace db
