#include "SS_SaleQuery1_logic.h"

#include <QStringList>
#include <exception>

#include "core/globals.h"
#include "core/load_dataset.h"

const QString SaleQueryGridName = QStringLiteral("单据查询主项");

void LoadSaleListPage(db::MemTable &target, int pagedMode, int pageNo, const QString &condition, LoadCounts *counts,
                      ListPageCache *pages)
{
    LoadDataSet(target, pagedMode, SaleListFrom, SaleListFields, QStringLiteral("saleid desc"), pageNo, condition,
                counts, pages);
}

void ReadSaleRows(db::MemTable &target, const QVector<qint64> &ids)
{
    QStringList keys;
    for (qint64 id : ids)
        keys << QString::number(id);
    // With no note to read the statement still runs, so the table gets the list's structure.
    const QString cond = keys.isEmpty() ? QStringLiteral("1=0") : "b.saleid in (" + keys.join(',') + ")";
    LoadDataSet(target, 0, SaleListFrom, SaleListFields, QStringLiteral("saleid desc"), 1, cond);
}

SaleBatchOutcome RunSaleStateBatch(int op, const QVector<SelectedBill> &bills, const BillStateChanger &change)
{
    SaleBatchOutcome out;
    for (int i = int(bills.size()) - 1; i >= 0; --i) {
        const SelectedBill &b = bills[i];
        QString r;
        try {
            r = change(0, op, b.billId);
        } catch (const std::exception &e) {
            out.failures += "操作失败：" + QString::fromUtf8(e.what()) + "！\r\n";
            break;
        } catch (...) {
            out.failures += QStringLiteral("操作失败：未知错误！\r\n");
            break;
        }
        if (!r.isEmpty()) {
            out.failures += "序号" + QString::number(b.viewRow + 1) + "：" + r + "\r\n";
            continue;
        }
        if (op == 2)
            out.deleted << b.billId;
        else
            out.changed << b.billId;
    }
    return out;
}

bool RefreshSaleRow(db::MemTable &list, int row, const db::MemTable &fresh)
{
    const int src = fresh.locate(QStringLiteral("saleid"), list.value(row, QStringLiteral("saleid")));
    if (src < 0)
        return false;
    const QVector<db::Field> fields = list.fields();
    for (int c = 0; c < fields.size(); ++c) {
        const int fc = fresh.fieldIndex(fields[c].name);
        if (fc < 0)
            break;
        const QVariant v = fresh.value(src, fc);
        if (list.value(row, c) != v)
            list.setValue(row, c, v);
    }
    return true;
}

void ApplySaleBatch(db::MemTable &list, const SaleBatchOutcome &outcome, const db::MemTable &fresh)
{
    for (qint64 id : outcome.deleted) {
        const int r = list.locate(QStringLiteral("saleid"), id);
        if (r < 0)
            continue;
        list.setCurrentRow(r);
        list.deleteCurrent();
    }
    for (qint64 id : outcome.changed) {
        const int r = list.locate(QStringLiteral("saleid"), id);
        if (r >= 0)
            RefreshSaleRow(list, r, fresh);
    }
    // The page mirrors the database; nothing here is to be saved.
    list.commitChanges();
}
