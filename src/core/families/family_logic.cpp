/*
 * Holds the window-free half of the list and edit windows: SQL condition text, the batch walk, the
 * record copy and the rights check. The condition functions return text for a caller to put in a
 * query. RunBatchRows changes no table itself; it hands back a BatchOutcome whose keys the caller
 * applies afterwards, while CopyRecordInto writes straight into its target.
 */
#include "family_logic.h"

#include "core/bill_code.h"
#include "core/info_box.h"
#include "core/pickers/picker_frame.h"
#include "core/rights.h"
#include "core/sql_like.h"
#include "core/text_routines.h"
#include "platform/db/mem_table.h"

QString LikeAny(const QStringList &columns, const QString &text)
{
    QStringList terms;
    for (const QString &c : columns)
        terms << SqlLikeContains(c, text);
    if (terms.size() == 1)
        return terms.first();
    // The brackets hold the or terms together when more is added behind with and, as
    // CategoryListCondition does.
    return "(" + terms.join(QStringLiteral(" or ")) + ")";
}

QString CategoryListCondition(const QString &searchCondition, int state, const QString &levelcode,
                              const QString &categoryTable, const QString &categoryKey)
{
    // 1=1 gives the later parts something to follow with " and ": an empty search with
    // ListStateNormal becomes "1=1 and a.useflag=0". A search condition joined by or must arrive
    // in brackets.
    QString cond = searchCondition.trimmed().isEmpty() ? QStringLiteral("1=1") : searchCondition;
    if (state == ListStateNormal)
        cond += QStringLiteral(" and a.useflag=0");
    else if (state == ListStateStopped)
        cond += QStringLiteral(" and a.useflag=1");
    // The root "全部" carries the level code "-1"; no node and the root filter nothing.
    if (!levelcode.isEmpty() && levelcode != QLatin1String("-1"))
        cond += " and a." + categoryKey + " in (select " + categoryKey + " from " + categoryTable
                + " where levelcode like '" + SqlQuote(levelcode) + "%')";
    return cond;
}

BatchOutcome RunBatchRows(const QVector<BatchRow> &rows, const std::function<QString(qint64)> &op,
                          const BatchTexts &texts)
{
    BatchOutcome out;
    // Ticked view rows 0, 2 and 5 are worked as 5, 2, 0, so their failures are numbered 6, 3, 1.
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        const BatchRow &r = rows[i];
        try {
            const QString result = op(r.key);
            if (result.isEmpty())
                out.done << r.key;
            else
                out.failures += texts.failurePrefix + QString::number(r.viewRow + 1) + "：" + result + "\r\n";
        } catch (const std::exception &e) {
            out.failures += texts.exceptionPrefix + QString::fromUtf8(e.what()) + "！\r\n";
            // Keys already in done stay there, so the caller can still apply the rows that
            // succeeded before the exception.
            break;
        } catch (...) {
            out.failures += texts.exceptionPrefix + "未知错误！\r\n";
            break;
        }
    }
    return out;
}

int CopyRecordInto(const db::MemTable &from, int fromRow, db::MemTable &to, int toRow)
{
    if (fromRow < 0 || fromRow >= from.rowCount())
        return -1;
    if (!to.isActive())
        to.setFields(from.fields());
    // A row past the end is appended instead: with 3 rows, toRow 3 becomes -1.
    if (toRow >= to.rowCount())
        toRow = -1;
    if (toRow < 0) {
        to.append();
    } else {
        to.setCurrentRow(toRow);
        to.edit();
    }
    // Field by field by name: a field the saved record lacks is skipped, never the end.
    for (const db::Field &f : to.fields())
        if (from.hasField(f.name))
            PutPickField(to, f.name, from.value(fromRow, f.name));
    to.post();
    const int written = to.currentRow();
    to.commitChanges();
    return written;
}

QString InsertCodeDuplicateCondition(const QString &codeColumn, const QString &typedCode, int numberingRule)
{
    const QString code = typedCode.isEmpty() ? NewBillCode(numberingRule) : typedCode;
    return codeColumn + "='" + SqlQuote(code) + "'";
}

bool CheckRightOrRefuse(const QString &code, const QString &moduleWord, const QString &operationWord,
                        const QString &menuPath)
{
    if (HasRight(code))
        return true;
    ShowInfo(RightRefusalText(menuPath, moduleWord, operationWord));
    return false;
}
