#pragma once
// What maintenance tasks cut short by the end of the program leave behind, cleared at start-up.
#include <QString>

// Finishes or undoes a restore that was cut short, removes the new contents of config.ini
// that never went into place, what earlier versions' cut compactions and swaps left beside the
// data file the journals of kept copies cut short, the staging folders of runs that ended and the
// packing folders of backups cut short in the backup folders it knows, and ages out the copies
// kept by restores (`retentionDays`, 0 keeps them all).
// Answers what the operator should be told ("" when nothing).
QString ClearMaintenanceLeftovers(int retentionDays);
