#pragma once
// The database layer's own lines (an internal fault of the program such as a wait on its own
// transaction, a stale file it could not remove) go into the error log as "A_10004".
void InstallDbLogLine();
