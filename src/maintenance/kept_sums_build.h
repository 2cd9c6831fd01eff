#pragma once
// The sums kept by triggers beside the bills (ss_projectstretches, ss_stockmonths) built into a
// data file that lacks them: one made before them, or restored from a backup of such a file.
#include <QStringList>

namespace db { class Connection; }

// Builds each kept-sums table the file on `conn` lacks, with its triggers, summed from the
// bills, inside the caller's transaction; a file that kept one row per project loses that
// table and its triggers to the sums by stretch. Answers the tables built. Exceptions pass on.
QStringList BuildMissingKeptSums(db::Connection &conn);
