#pragma once
// The header inputs of a delivery note as plain values, the proposal of a new note, and the
// copy of an earlier note into a new one: a copy takes the project, product, mix ratio,
// vehicle, staff, times, volumes, prices and remark of its source and keeps the new note's
// date, bill code and operator; state, print count and stored totals are never taken.
#include <QDate>
#include <QDateTime>
#include <QString>

#include "sale_figures.h"

namespace db { class MemTable; }

struct SaleHeaderValues
{
    QDate billDate;
    QString billCode, opName;
    int companyId = 0; // Tag of Box_Company
    QString khName, sgdwName, sgbwName, sgfsName;
    int goodsId = 0;
    QString goodsNo, goodsName, qddjName, tldName;
    int matchnoId = 0;
    QString matchnoName, stoneName, cementName;
    QString pactNo, carnoName, driverName, carnoIndex, carnoRange, zjyName;
    // 发货, 到达, 卸货, 卸完, 回站; an invalid value is an empty box
    QDateTime fhTime, ddTime, xhTime, xwTime, hzTime;
    QString scxName, departmentName, zgName, kjName, skrName, skfsName;
    QString remark;
    SaleFigures figures; // projectId is kept equal to companyId
};

// The delivery note whose header, and whose product lines, a new note copies (0 = none).
struct SaleCopySource
{
    int headerId = 0;
    int linesId = 0;
};

// Takes the pending copy source (CopyFromSaleId, CopyFromSaleDetailId) and clears it at once,
// so a copy happens at most once and never waits for a later note.
SaleCopySource TakeSaleCopySource();

// A fresh note: today, the operator, the dictionary defaults, 发货时间 now, zero figures.
// Resets the process-wide bases to 0, PricePolicy to 0 and both change rates to 100.
SaleHeaderValues NewSaleHeader(const QString &billCode, const QDateTime &now);

// Copies the current row of a table loaded with SaleListFrom/SaleListFields into a proposed
// new note, as the entry frame's change handlers leave it: 累计方量 = this volume + the
// project's delivered volume, 累计车次 = the project's count of loads + 1, the source's total
// amount and capital words. Sets ProjectQtyBase, ProjectTripsBase, PricePolicy and both change
// rates from the source. Times empty in the source keep the new note's.
void ApplyCopiedSaleHeader(SaleHeaderValues &note, const db::MemTable &source);

// The project, product, vehicle, staff and remark boxes of a stored note (the current row),
// shared by opening a note and copying one; dates, codes, times and figures are the callers'.
void ReadSaleHeaderTexts(SaleHeaderValues &h, const db::MemTable &m);

// Appends a copy of every row of source (ss_saledetail rows) to productLines, each column of
// the target taken from the source column of the same name by the target's type, the keys
// saleid and saledetailid left out; the amounts are computed again. Returns false when no
// line was copied; otherwise goodsCode and goodsName are those of the first line, for the
// product box.
bool CopySaleDetailLines(const db::MemTable &source, db::MemTable &productLines, QString &goodsCode,
                         QString &goodsName);
