/*
 * Compacts the main data file and runs the three repair modes, each returning the operator's
 * message and writing the outcome to the maintenance log. A repair lists the tables, works through
 * them on one connection in one transaction, and keeps a description of the current step for the
 * message if something throws. Compaction comes only after that transaction has been committed and
 * its connection released, because SQLite refuses VACUUM inside a transaction. A mode 2 repair can
 * therefore fail at compaction with its rebuild already saved.
 */
#include "compact_repair.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <stdexcept>

#include "core/bill_code.h"
#include "core/conn_pool.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "core/record_writers.h"
#include "core/storage_reason.h"
#include "core/text_routines.h"
#include "kept_sums_build.h"
#include "maintenance_log.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"
#include "platform/db/file_sharing.h"

std::function<void()> RepairRebuiltHook;

namespace {

// Left out in every repair mode, with names compared without regard to case.
const QStringList kSystemTables = {"MSysAccessObjects", "MSysAccessXML", "MSysACEs",
                                   "MSysObjects",       "MSysQueries",   "MSysRelationships"};

// Doubles inner quotes so that a name stays one SQL identifier: a"b becomes "a""b".
QString quoted(const QString &name) { return '"' + QString(name).replace('"', QStringLiteral("\"\"")) + '"'; }

// The escape makes the underscore literal, since a bare one in LIKE matches any character. The
// whole list is read before any table is touched, so the tmp_ copies of a rebuild never turn up in
// it.
QStringList tableNames(db::Connection &conn)
{
    QStringList names;
    const db::ResultSet rs = conn.query(QStringLiteral(
        "select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\' order by name"));
    for (const db::Row &r : rs.rows)
        names << r.value(0).toString().remove('`');
    return names;
}

// Names come back in lower case, so callers must look them up in lower case too. A table without
// the wanted column simply fails the lookup.
QSet<QString> columnsOf(db::Connection &conn, const QString &table)
{
    QSet<QString> cols;
    const db::ResultSet rs = conn.query("pragma table_info(" + quoted(table) + ")");
    const int nameCol = rs.fieldIndex(QStringLiteral("name"));
    for (const db::Row &r : rs.rows)
        cols.insert(r.value(nameCol).toString().toLower());
    return cols;
}

// The key column of a table by the naming rule: "ss_sale" -> "saleid".
QString keyColumnOf(const QString &table) { return table.mid(3) + QStringLiteral("id"); }

} // namespace

namespace {

// "" when the data file was compacted in place, else why not, in the operator's words with
// the library's text.
QString compactLiveFile()
{
    try {
        db::compactDatabase(DataFilePath());
    } catch (const std::exception &e) {
        const QString detail = QString::fromUtf8(e.what());
        const QString reason = StorageReason(detail);
        // FileWriteReason is asked only when StorageReason has no words for the error; it is given
        // the file's present size.
        return QStringLiteral("压缩数据文件失败：")
               + (reason.isEmpty() ? FileWriteReason(DataFilePath(), detail, QFileInfo(DataFilePath()).size()) : reason);
    }
    return QString();
}

} // namespace

QString CompactDataFile()
{
    const QString why = compactLiveFile();
    if (why.isEmpty()) {
        WriteMaintenanceLog(QStringLiteral("【压缩数据】压缩成功：") + DataFilePath());
        return QStringLiteral("压缩成功！");
    }
    WriteMaintenanceLog(QStringLiteral("【压缩数据】压缩失败：") + DataFilePath() + QStringLiteral("（") + why + QStringLiteral("）"));
    WriteErrorLog(0, -1, -1, QStringLiteral("S_10011"), QStringLiteral("【压缩数据】") + DataFilePath() + QStringLiteral("：") + why);
    return QStringLiteral("压缩失败！\r\n原因：数据文件") + DataFilePath()
           + QStringLiteral("未能压缩，原文件未作更改。\r\n详细信息：") + why;
}

// `mode` must be 0, 1 or 2: another value would enter the rebuild branch but skip the kept sums
// and the compaction that belong to it.
QString RepairData(int mode)
{
    const QString failed = mode == 2 ? QStringLiteral("修复失败！") : QStringLiteral("刷新失败！");
    const QString task = mode == 0   ? QStringLiteral("【刷新主键值】")
                         : mode == 1 ? QStringLiteral("【刷新首拼码】")
                                     : QStringLiteral("【修复数据】");
    // Applies to modes 0 and 1 only; a rebuild does include the three tables added here.
    const QStringList leftAlone = kSystemTables + QStringList{"xt_tablekey", "xt_gridcfg", "aa_stafflvcfg"};
    // What was being done when a step fails, in the operator's words.
    QString step = QStringLiteral("打开数据文件") + DataFilePath() + QStringLiteral("失败");
    // Declared outside the try block because the closing log line names the sums that were built.
    QStringList builtSums;
    try {
        // Other programs' saves wait the repair's transaction out instead of giving up.
        const db::MaintenanceHold hold(DataFilePath());
        db::Connection conn(DbConnDefName);
        // Declared last, so it is destroyed first: an exception ends the transaction while the
        // connection is still open, and the hold goes last.
        db::Transaction tx(conn);
        step = QStringLiteral("读取数据表清单失败");
        for (const QString &t : tableNames(conn)) {
            // Set before the table is touched, so that an exception from any statement below is
            // reported with this table's name.
            step = QStringLiteral("数据表") + t
                   + (mode == 0   ? QStringLiteral("的主键值未能刷新")
                      : mode == 1 ? QStringLiteral("的首拼码未能刷新")
                                  : QStringLiteral("未能重建"));
            if (mode == 0 || mode == 1) {
                if (leftAlone.contains(t, Qt::CaseInsensitive))
                    continue;
            } else if (kSystemTables.contains(t, Qt::CaseInsensitive) || t.contains(QStringLiteral("粘贴错误"))) {
                continue;
            }
            if (mode == 0) {
                // The key name is cut from the fourth character on, so only names with an
                // underscore in third place qualify; the size test keeps t[2] in range.
                if (t.size() < 3 || t[2] != '_')
                    continue;
                const QString key = keyColumnOf(t);
                // Derived tables (the project sums) take no key from the counters.
                if (!columnsOf(conn, t).contains(key.toLower()))
                    continue;
                // The update below creates no row, it only changes one that exists. It also runs
                // last, so the counter ends at the highest key whatever this call leaves there.
                NextTableKey(t, conn);
                // Keys 3, 7 and 12 give 12; an empty table gives NULL, which becomes 0.
                const qint64 maxKey = conn.scalar("select max(" + key + ") as iMaxID from " + quoted(t)).toLongLong();
                conn.exec("update xt_tablekey set maxkey=" + QString::number(maxKey) + " where tablename='" + SqlQuote(t)
                          + "'");
            } else if (mode == 1) {
                if (!t.startsWith(QLatin1String("aa_")))
                    continue;
                const QSet<QString> cols = columnsOf(conn, t);
                const QString key = keyColumnOf(t);
                if (!cols.contains(QStringLiteral("name")) || !cols.contains(QStringLiteral("namecode"))
                    || !cols.contains(key.toLower()))
                    continue;
                // The key is selected first and the name second, while the update binds them the
                // other way round: ?1 is the new code, ?2 the key.
                const db::ResultSet rows = conn.query("select " + key + ",name from " + quoted(t));
                const QString update = "update " + quoted(t) + " set namecode=?1 where " + key + "=?2";
                for (const db::Row &r : rows.rows)
                    conn.exec(update, {MakeNameCode(r.value(1).toString()), r.value(0).toLongLong()});
            } else {
                // The table itself stays, with its indexes and triggers. The rows go and come
                // back unchanged, so the triggers keeping the derived sums would end where they
                // began, at twice a row's cost each way: they are set aside for the copy and put
                // back as they were, inside the same transaction.
                const db::ResultSet triggers = conn.query(
                    QStringLiteral("select name,sql from sqlite_master where type='trigger' and tbl_name=?1 order by rowid"), {t});
                // The result set already holds each trigger's full CREATE text, which
                // sqlite_master loses with the drop.
                for (const db::Row &r : triggers.rows)
                    conn.exec("drop trigger " + quoted(r.value(0).toString()));
                const QString tmp = quoted("tmp_" + t);
                // CREATE TABLE AS copies values but no indexes or constraints, so the copy can't
                // replace the original; the rows must go back into it, matched by column position.
                conn.exec("create table " + tmp + " as select * from " + quoted(t));
                conn.exec("delete from " + quoted(t));
                conn.exec("insert into " + quoted(t) + " select * from " + tmp);
                conn.exec("drop table " + tmp);
                // Only now that the rows are back, or the triggers would fire for each row
                // inserted.
                for (const db::Row &r : triggers.rows)
                    conn.exec(r.value(1).toString());
            }
        }
        if (mode == 2) {
            // A file without the kept sums gets them with the rebuild, in the same transaction.
            step = QStringLiteral("补建累计数据失败");
            // Runs after the loop, when every table has its rows and triggers again.
            builtSums = BuildMissingKeptSums(conn);
        }
        step = QStringLiteral("保存更改失败");
        tx.commit();
    } catch (const std::exception &e) {
        // Rolled back.
        const QString detail = QString::fromUtf8(e.what());
        // chopped(1) drops the closing "！", so "修复失败！" continues as "修复失败：" and the file.
        WriteMaintenanceLog(task + failed.chopped(1) + QStringLiteral("：") + DataFilePath() + QStringLiteral("，") + step
                            + QStringLiteral("（") + detail + QStringLiteral("）"));
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10010"), task + step + QStringLiteral("：") + detail);
        return failed + QStringLiteral("\r\n原因：") + step + QStringLiteral("，数据未作任何更改。\r\n详细信息：") + detail;
    }
    if (mode == 2) {
        // The rebuild is committed; a compaction that fails still fails the repair, and says so.
        if (RepairRebuiltHook)
            RepairRebuiltHook();
        // The try block has closed by now, so this function's own transaction and hold no longer
        // stand in the way of the compaction.
        const QString why = compactLiveFile();
        if (!why.isEmpty()) {
            const QString reason = QStringLiteral("数据表已重建，但压缩数据文件失败（") + why + QStringLiteral("）");
            WriteMaintenanceLog(task + failed.chopped(1) + QStringLiteral("：") + DataFilePath() + QStringLiteral("，") + reason);
            return failed + QStringLiteral("\r\n原因：") + reason;
        }
    }
    const QString done = mode == 2 ? QStringLiteral("修复成功！") : QStringLiteral("刷新成功！");
    WriteMaintenanceLog(task + done.chopped(1) + QStringLiteral("：") + DataFilePath()
                        + (builtSums.isEmpty() ? QString() : QStringLiteral("，补建累计数据：") + builtSums.join(QStringLiteral("、"))));
    return done;
}
