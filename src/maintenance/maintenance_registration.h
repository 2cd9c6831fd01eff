#pragma once
// Plugs backup, restore, repair and the log lists into the main window: its backup, repair and
// compaction hooks, the dialogs of its ribbon, the system log as an MDI child, and the
// operation log of the query lists.
void RegisterMaintenance();
