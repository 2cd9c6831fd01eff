#pragma once
// Print data of each style type, filled by hand with the captions the shipped templates read.
#include <QString>

#include "platform/db/mem_table.h"
#include "platform/report/report_engine.h"

namespace fixture {

QString templateDir(); // the program folder's Print_bak
QString outDir();      // KMX_REPORT_OUT when set (to look at the pages), else a temporary folder

void saleNote(db::MemTable &t, int serial = 1);   // type 0: one delivery note
void saleStatement(db::MemTable &master, db::MemTable &detail);    // type 1
void outStatement(db::MemTable &master, db::MemTable &detail);     // type 2
void inBill(db::MemTable &master, db::MemTable &detail);           // type 3
void inStatement(db::MemTable &master, db::MemTable &detail);      // type 4

// Loads a shipped template and wires the datasets and the report functions as the print
// engine does.
void wire(report::Report &r, const db::MemTable &d1, const db::MemTable &d2);

} // namespace fixture
