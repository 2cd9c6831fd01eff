#pragma once
// Brings the main data file up to the program's schema version with the statements stored in
// the upgrade file. Runs on the calling (worker) thread, never throws, reports only to the
// error log.
void UpgradeSchema();

namespace db { class Connection; }

// The same upgrade of another file of ours (a backup about to be restored), on `conn`: the
// pending statements, the version mark and the kept sums; throws at the first failure.
void UpgradeDataFile(db::Connection &conn);
