#pragma once
// The bill-code order of the statistics' detail results, made in the program: "order by
// b.billcode" makes SQLite walk every bill of the file in code order to keep a period's (a month
// at 1,000,000 notes read 1,000,000 notes instead of 17,000), while the period's rows read by
// date sort here in a few milliseconds.
#include <QByteArrayView>
#include <QString>
#include <string>
#include <vector>

#include "platform/db/result_set.h"

// Folds text in place as a NOCASE column compares it: A-Z to a-z, every other byte as it is.
inline void FoldAsNoCase(char *text, qsizetype size)
{
    for (char *c = text, *end = text + size; c != end; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = char(*c + ('a' - 'A'));
}

// The order "order by b.billcode" gives through the code's index, gathered as the rows are
// read: codes compared as their NOCASE column does (A-Z folded, then bytes; null first), a
// code's bills by their key (null first), a bill's lines as read. A bill's rows follow each
// other: only the first row of each run of one bill gives its code.
class BillCodeOrder
{
public:
    // Rows are added in reading order, each once: a row of the bill of the row before it (the
    // same non-null key) extends that run; any other starts one with its bill's key and code.
    bool continues(bool idNull, qint64 id) const
    {
        return !runs_.empty() && !idNull && !runs_.back().idNull && runs_.back().id == id;
    }
    void extend(int row) { runs_.back().end = row + 1; }
    void start(int row, bool idNull, qint64 id, bool codeNull, QByteArrayView code);
    // Puts the result's rows (the rows added, as read) in the order, held by row or by column.
    void apply(db::ResultSet &rs) const;

private:
    std::vector<int> rowOrder() const; // the rows added in the order, none when they are in it
    struct Run
    {
        size_t codeAt, codeSize;
        bool codeNull, idNull;
        qint64 id;
        int first, end;
    };
    std::vector<Run> runs_;
    std::string codes_; // the runs' folded codes one after another
};

// Puts `rs` in the bill-code order. `rs` holds the fields billcode and keyField.
void SortByBillCode(db::ResultSet &rs, const QString &keyField);
