/*
 * Composes the SQL conditions of a log load and deletes ticked rows one at a time.
 * LogSearchCondition's text is meant to be passed to LogListCondition, which adds the period.
 */
#include "log_list_logic.h"

#include <QFile>

#include "backup_data.h"
#include "core/date_presets.h"
#include "core/record_writers.h"
#include "core/sql_like.h"
#include "core/text_routines.h"

QString LogSearchCondition(const QString &keyword)
{
    if (keyword.isEmpty())
        return QStringLiteral("1=1");
    QStringList terms;
    for (const char *column : {"billcode", "opdate", "opcontent", "op_name"})
        terms << SqlLikeContains(QString::fromLatin1(column), keyword);
    // The brackets keep the "or" terms together once LogListCondition appends " and ".
    return "(" + terms.join(QStringLiteral(" or ")) + ")";
}

QString LogListCondition(const QString &searchCondition, const QString &datePreset, const QString &dateField)
{
    QString c = searchCondition.isEmpty() ? QStringLiteral("1=1") : searchCondition;
    if (!datePreset.isEmpty() && !dateField.isEmpty())
        c += " and " + DatePresetCondition(datePreset, dateField);
    return c;
}

LogDeleteOutcome DeleteLogRows(const QString &table, const QString &keyField, const QVector<LogDeleteRow> &rows,
                               bool deleteFiles)
{
    LogDeleteOutcome out;
    for (const LogDeleteRow &r : rows) {
        try {
            const QString result = DeleteRecord(table, keyField + "=" + QString::number(r.key));
            if (!result.isEmpty()) {
                out.failures += "序号" + QString::number(r.position + 1) + "：" + result + "\r\n";
                // A row refused with a message is skipped and the walk goes on; an exception ends
                // it, and the keys deleted so far are still answered.
                continue;
            }
            out.deleted << r.key;
            // The archive goes only after its row, so a refused delete leaves the file in place.
            if (deleteFiles && !r.file.isEmpty() && IsDeletableArchive(r.file))
                QFile::remove(r.file);
        } catch (const std::exception &e) {
            out.failures += QStringLiteral("操作失败：") + QString::fromUtf8(e.what()) + QStringLiteral("！\r\n");
            break;
        }
    }
    return out;
}
