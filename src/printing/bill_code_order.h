#pragma once
// The bill-code order of the statistics' detail results, made in the program: "order by
// b.billcode" makes SQLite walk every bill of the file in code order to keep a period's (a month
// at 1,000,000 notes read 1,000,000 notes instead of 17,000), while the period's rows read by
// date sort here in a few milliseconds.
#include <QString>

#include "platform/db/result_set.h"

// Folds text in place as a NOCASE column compares it: A-Z to a-z, every other byte as it is.
inline void FoldAsNoCase(char *text, qsizetype size)
{
    for (char *c = text, *end = text + size; c != end; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = char(*c + ('a' - 'A'));
}

// Puts `rs` in the order "order by b.billcode" gives through the code's index: codes compared
// as their NOCASE column does (A-Z folded, then bytes; null first), a code's bills by their key
// (`keyField`, null first), a bill's lines as read. `rs` holds the fields billcode and keyField.
void SortByBillCode(db::ResultSet &rs, const QString &keyField);
