/*
 * Builds and runs the insert, update and delete statements for records from SQL fragments, which
 * go in as they stand, so callers must have quoted the text values in them. Each of the three
 * writers opens its own connection, checks its conditions inside a transaction and commits last,
 * so an early return or an exception leaves the tables unchanged. Exceptions become an operator
 * message and a log entry, while refusals only return a message. Reloads wait until the writing
 * connection is closed. The look-up helper differs: it uses the caller's connection and opens no
 * transaction.
 */
#include "record_writers.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "bill_code.h"
#include "error_log.h"
#include "globals.h"
#include "load_dataset.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/mem_table.h"
#include "storage_reason.h"
#include "text_routines.h"

const char *const kCustomAbort = "自定义异常处理";

namespace {
// An empty condition counts the whole table, so a caller that wants no duplicate check must pass a
// condition that matches nothing, not an empty one.
int countRows(db::Connection &c, const QString &keyColumn, const QString &table, const QString &cond)
{
    QString sql = "select count(" + keyColumn + ") as iCnt from " + table;
    if (!cond.isEmpty())
        sql += " where " + cond;
    return c.scalar(sql).toInt();
}

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, and 12.50 as 12.5.
QString shortestNumber(double v)
{
    return QString::number(v, 'g', 15);
}
} // namespace

// The key goes in as the last value and a generated code just before it, so with makeCode set,
// fields must end with the code's column and leave out the key column. Fields "name,code" with
// values "'A'", code X and key 7 store 'A','X',7.
QString InsertRecord(int reload, db::MemTable *target, const QString &table, const QString &fields,
                     const QString &values, const QString &duplicateCondition, const QString &displayName,
                     const QString &keyColumn, int makeCode, int ruleNumber, const QString &reloadSource,
                     const QString &reloadFields)
{
    QString result;
    int key = 0;
    try {
        db::Connection conn(DbConnDefName);
        // Checked under the write lock: two writers of the same code cannot both pass.
        db::Transaction tx(conn);
        if (countRows(conn, keyColumn, table, duplicateCondition) >= 1)
            return displayName + "重复！";
        // Key and code are drawn after the duplicate check, so a refused duplicate uses up
        // neither.
        key = NextTableKey(table, conn);
        if (key <= 0)
            throw db::DbError("no key for " + table.toStdString());
        QString vals = values;
        if (makeCode > 0) {
            const QString code = MakeBillCode(ruleNumber, conn);
            // A record must not be stored without its code.
            if (code.isEmpty())
                throw db::DbError("no code from numbering rule " + std::to_string(ruleNumber));
            vals += ",'" + SqlQuote(code) + "'";
        }
        conn.exec("insert into " + table + "(" + fields + "," + keyColumn + ")values(" + vals + ","
                  + QString::number(key) + ")");
        tx.commit();
    } catch (const std::exception &e) {
        result = FailureText(QStringLiteral("保存失败！"), QString::fromUtf8(e.what()));
        WriteErrorLog(0, -1, 0, "A_10001", QString::fromUtf8(e.what()));
    }
    if (key > 0 && reload > 0 && target)
        LoadDataSet(*target, 0, reloadSource, reloadFields, keyColumn + " asc", 1,
                    keyColumn + "=" + QString::number(key));
    return result;
}

QString UpdateRecord(int reload, db::MemTable *target, const QString &table, const QString &setList,
                     const QString &existenceCondition, const QString &duplicateCondition,
                     const QString &updateCondition, const QString &reloadSource, const QString &keyColumn,
                     const QString &reloadFields)
{
    QString result;
    const bool styles = table == QLatin1String("pr_printcfg");
    try {
        db::Connection conn(DbConnDefName);
        // Checked under the write lock: two writers giving two records one name cannot both pass,
        // nor one update a record another deleted.
        db::Transaction tx(conn);
        // Existence is tested first: a record that is gone is reported as missing even when its
        // new name is taken too.
        if (countRows(conn, keyColumn, table, existenceCondition) == 0) {
            // ChangePassword compares the returned text with the second of these messages, so its
            // wording must change in both places together.
            result = styles ? QStringLiteral("保存失败！该样式不存在！") : QStringLiteral("保存失败！该资料不存在！");
        } else if (countRows(conn, keyColumn, table, duplicateCondition) >= 1) {
            result = styles ? QStringLiteral("保存失败！样式名称重复！") : QStringLiteral("保存失败！该资料已存在！");
        } else {
            QString sql = "update " + table + " set " + setList;
            if (!updateCondition.isEmpty())
                sql += " where " + updateCondition;
            conn.exec(sql);
            tx.commit();
        }
    } catch (const std::exception &e) {
        result = FailureText(QStringLiteral("保存失败！"), QString::fromUtf8(e.what()));
        WriteErrorLog(0, -1, 0, "A_10002", QString::fromUtf8(e.what()));
    }
    // The reload searches by updateCondition, so that condition must still match the row after
    // setList has been applied.
    if (result.isEmpty() && reload > 0 && target)
        LoadDataSet(*target, 0, reloadSource, reloadFields, keyColumn + " asc", 1, updateCondition);
    return result;
}

// The same condition is applied to the main table and its dependent table, so for aa_goods and
// aa_matchno it may only use columns that both have. An empty condition covers every row.
QString DeleteRecord(const QString &table, const QString &condition)
{
    QString result;
    try {
        db::Connection conn(DbConnDefName);
        db::Transaction tx(conn);
        const QString where = condition.isEmpty() ? QString() : " where " + condition;
        if (table == QLatin1String("aa_goods")) {
            // Negative stock blocks as well as positive. One such product refuses the whole
            // deletion, and the message shows the first row found.
            const db::ResultSet stock = conn.query(
                "select curstock,unit_name from aa_goods where curstock<>0"
                + (condition.isEmpty() ? QString() : " and " + condition));
            if (!stock.isEmpty()) {
                result = "该产品还有库存[" + shortestNumber(stock.value(0, "curstock").toDouble())
                         + stock.value(0, "unit_name").toString() + "]，不能删除！";
                return result; // the guard rolls back
            }
            // Dependent rows go in the same transaction, so they come back if the main delete
            // fails.
            conn.exec("delete from aa_goodsprice" + where);
        }
        if (table == QLatin1String("aa_matchno"))
            conn.exec("delete from aa_matchnodetail" + where);
        conn.exec("delete from " + table + where);
        tx.commit();
    } catch (const std::exception &e) {
        result = FailureText(QStringLiteral("删除失败！"), QString::fromUtf8(e.what()));
        WriteErrorLog(0, -1, 0, "A_10003", QString::fromUtf8(e.what()));
    }
    return result;
}

// GbkToInitials works on GBK bytes, so the name is encoded before the call and the result decoded
// after it.
QString MakeNameCode(const QString &name)
{
    if (name.isEmpty())
        return QString();
    QStringEncoder enc("GBK");
    const QByteArray gbk = enc.encode(name);
    QStringDecoder dec("GBK");
    return dec.decode(GbkToInitials(gbk));
}

// An existing row is left as it is. Standard exceptions are logged and not passed on, so the
// caller's work continues and cannot take a normal return as proof that the row exists.
void EnsureLookupRow(db::Connection &conn, const QString &name, const QString &table, const QString &keyColumn)
{
    try {
        const db::ResultSet rs = conn.query("select " + keyColumn + " from " + table + " where name=?1", {name});
        if (rs.isEmpty()) {
            const int key = NextTableKey(table, conn);
            conn.exec("insert into " + table + "(" + keyColumn + ",name,namecode" + ")values(" + QString::number(key)
                      + ",'" + SqlQuote(name) + "','" + SqlQuote(MakeNameCode(name)) + "')");
        }
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, "B_10009", QString::fromUtf8(e.what()));
    }
}
