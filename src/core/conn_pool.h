#pragma once
// The three connection definitions of the program (main data, grid layouts, upgrade scripts)
// registered on the database files of the program folder.
#include <QString>

QString DataFilePath();      // main data file
QString GridCfgFilePath();   // default grid layouts
QString UpdateCfgFilePath(); // schema-upgrade scripts
// Whether `path` names one of the three database files or its log, index or journal: no
// export, backup or clean-up may write over or remove such a file.
bool IsProgramDatabaseFile(const QString &path);

// (Re)builds the three definitions; never reports (the start-up probe finds a broken file).
void InitConnectionPool();
// Drops every pooled physical connection (before the main file is compacted or replaced).
void CloseConnectionPool();
