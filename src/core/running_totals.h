#pragma once
// A delivery note's project figures up to the note: the running volume (by_t_b_g_qty) and count
// of loads (by_t_b_c_qty) of the project's valid notes with keys up to the note's, worked out in
// stages for the rows read instead of one correlated sum over the project's history per row.
#include <QString>

#include "platform/db/connection.h"
#include "platform/db/result_set.h"

extern const QString RunningVolumeField; // "by_t_b_g_qty"
extern const QString RunningLoadsField;  // "by_t_b_c_qty"

// Fills the two fields (whichever `rs` has) of every row from its saleid and companyid, with
// the figures the correlated sums give: a null volume and no loads where no valid note of the
// project comes up to the row (a note without a project among them).
void FillRunningTotals(db::Connection &conn, db::ResultSet &rs);

// The same for rows read in the read transaction still open on `conn` (db::ReadSnapshot) that
// carry billstate and c_g_qty: rows holding nearly every note from their first key on (a
// period late in the file) stand for those notes instead of their being read again.
void FillRunningTotalsOfRead(db::Connection &conn, db::ResultSet &rs);
