#pragma once
// Brings the main data file up to the program's schema version with the statements stored in
// the upgrade file. Runs on the calling (worker) thread, never throws, reports only to the
// error log.
void UpgradeSchema();
