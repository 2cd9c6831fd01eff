/*
 * Brings a data file up to DbSchemaVersion by running SQL text that is itself stored as rows in a
 * second database. Rows flagged 1 run first for all pending versions, then rows flagged 0, and the
 * version mark is written in the same transaction as that second pass. UpgradeSchema commits the
 * two passes separately and turns failures into error-log rows, while UpgradeDataFile does
 * everything in one transaction and lets exceptions reach its caller. Both end by building the
 * kept sums a file lacks.
 */
#include "schema_upgrade.h"

#include <exception>

#include "core/error_log.h"
#include "kept_sums_build.h"
#include "maintenance_log.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"

namespace {

// Runs every statement of one pass for the versions from+1 .. to on main, in recid order.
// recid tells the error log which statement failed.
void runPass(db::Connection &main, db::Connection &scripts, int from, int to, bool firstPass, int &recid)
{
    // The file's own version is excluded and the target included: a file at 5 with a target of 7
    // runs 6, then 7.
    for (int v = from + 1; v <= to; ++v) {
        recid = 0;
        const db::ResultSet rs = scripts.query(
            QStringLiteral("select recid,content from detaildb where flag=?1 and versionno=?2 order by recid asc"),
            {firstPass ? 1 : 0, v});
        for (const db::Row &row : rs.rows) {
            // Set before the statement runs, because recid is the caller's variable and still
            // holds the failing row's id when exec throws.
            recid = row.value(0).toInt();
            const QString sql = row.value(1).toString();
            if (sql.trimmed().isEmpty())
                continue;
            main.exec(sql);
        }
    }
}

QString messageOf(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

namespace {

// Runs the pending upgrade statements of the file on `main`; false when the file carries no
// version mark (not one of ours).
bool upgradeVersion(db::Connection &main)
{
    const db::ResultSet mark =
        main.query(QStringLiteral("select accountsetid,cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'"));
    if (mark.isEmpty())
        return false;
    bool ok = false;
    const int markId = mark.rows[0].value(0).toInt();
    const int current = mark.rows[0].value(1).toString().trimmed().toInt(&ok);
    // Surrounding blanks are tolerated, so " 12 " reads as 12, but "12a" throws and UpgradeSchema
    // logs it as U_10002.
    if (!ok)
        throw db::DbError((QStringLiteral("版本标记不是整数：") + mark.rows[0].value(1).toString()).toStdString());
    // A file at or above this version still answers true, so the caller goes on to the kept sums.
    if (current >= DbSchemaVersion)
        return true;
    db::Connection scripts(UpdateCfgConnDefName);

    int recid = 0;
    try {
        db::Transaction tx(main);
        runPass(main, scripts, current, DbSchemaVersion, true, recid);
        tx.commit();
    } catch (const std::exception &e) {
        WriteErrorLog(0, recid, -1, QStringLiteral("U_10000"), messageOf(e));
        // The second pass and the mark are skipped, so the file keeps its old version number; true
        // still lets the caller build the sums.
        return true;
    }
    recid = 0;
    try {
        db::Transaction tx(main);
        runPass(main, scripts, current, DbSchemaVersion, false, recid);
        // Every statement has run by now; zero keeps a failing mark update from being logged under
        // the last statement's recid.
        recid = 0;
        main.exec(QStringLiteral("update xt_accountset set cfgvalues=?1 where accountsetid=?2"),
                  {QString::number(DbSchemaVersion), markId});
        tx.commit();
    } catch (const std::exception &e) {
        WriteErrorLog(0, recid, -1, QStringLiteral("U_10001"), messageOf(e));
    }
    return true;
}

} // namespace

void UpgradeSchema()
{
    try {
        db::Connection main(DbConnDefName);
        if (!upgradeVersion(main))
            return;
        // Every file of ours has one shape: the sums kept beside the bills are built, whole or
        // not at all, into a file that lacks them.
        try {
            db::Transaction tx(main);
            const QStringList built = BuildMissingKeptSums(main);
            tx.commit();
            // Logged only after the commit, so the row names sums that really are in the file.
            if (!built.isEmpty())
                WriteMaintenanceLog(QStringLiteral("【升级数据】补建累计数据：") + built.join(QStringLiteral("、")));
        } catch (const std::exception &e) {
            WriteErrorLog(0, 0, -1, QStringLiteral("U_10003"), messageOf(e));
        }
    } catch (const std::exception &e) {
        WriteErrorLog(0, 0, -1, QStringLiteral("U_10002"), messageOf(e));
    } catch (...) {
        WriteErrorLog(0, 0, -1, QStringLiteral("U_10002"), QStringLiteral("未知错误"));
    }
}

void UpgradeDataFile(db::Connection &conn)
{
    const db::ResultSet mark =
        conn.query(QStringLiteral("select accountsetid,cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'"));
    if (mark.isEmpty())
        throw db::DbError("no version mark");
    bool ok = false;
    const int current = mark.rows[0].value(1).toString().trimmed().toInt(&ok);
    if (!ok)
        throw db::DbError((QStringLiteral("版本标记不是整数：") + mark.rows[0].value(1).toString()).toStdString());
    // Statements, mark and sums share this transaction, and a throw anywhere leaves before the
    // commit.
    db::Transaction tx(conn);
    if (current < DbSchemaVersion) {
        db::Connection scripts(UpdateCfgConnDefName);
        // Only satisfies runPass here; errors go to the caller without the statement's id.
        int recid = 0;
        runPass(conn, scripts, current, DbSchemaVersion, true, recid);
        runPass(conn, scripts, current, DbSchemaVersion, false, recid);
        conn.exec(QStringLiteral("update xt_accountset set cfgvalues=?1 where accountsetid=?2"),
                  {QString::number(DbSchemaVersion), mark.rows[0].value(0).toInt()});
    }
    BuildMissingKeptSums(conn);
    tx.commit();
}
