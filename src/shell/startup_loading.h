#pragma once
// Values every run reads from the database: the system settings, the company information and
// the defaults of new bills. Each catches its own failures.
namespace db { class MemTable; }

void LoadSystemSettings(db::MemTable &sysSet, db::MemTable &regUser);
void LoadDefaultValues(db::MemTable &defaults);
