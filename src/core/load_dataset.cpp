#include "load_dataset.h"

#include "error_log.h"
#include "globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/mem_table.h"

void LoadDataSetOn(const QString &definition, db::MemTable &target, int mode, const QString &source,
                   const QString &fields, const QString &order, int page, const QString &condition)
{
    target.close();
    PageCount = 0;
    RecordCount = 0;
    const QString where = condition.isEmpty() ? QStringLiteral("where 1=1") : "where " + condition;
    QString statement;
    if (mode == 0 || mode == 1)
        statement = "select " + fields + " from " + source + " " + where + " order by " + order;
    else if (mode == 2)
        statement = "select " + fields + " from " + source + " " + where;
    try {
        db::Connection conn(definition);
        db::ResultSet rs;
        if (mode == 1) {
            const int size = qMax(1, PageSize);
            const int count = conn.scalar("select count(1) as iCnt from " + source + " " + where).toInt();
            RecordCount = count;
            PageCount = count % size == 0 ? count / size : count / size + 1;
            const qint64 skip = qint64(qMax(1, page) - 1) * size;
            rs = conn.query(statement + " limit " + QString::number(size) + " offset " + QString::number(skip));
        } else {
            if (statement.isEmpty())
                throw db::DbError("unknown load mode " + std::to_string(mode));
            rs = conn.query(statement);
            if (mode == 0) {
                RecordCount = rs.rows.size();
                PageCount = rs.rows.isEmpty() ? 0 : 1;
            }
        }
        target.load(std::move(rs));
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, "A_10000", QString::fromUtf8(e.what()) + "(" + statement + ")");
    }
}

void LoadDataSet(db::MemTable &target, int mode, const QString &source, const QString &fields,
                 const QString &order, int page, const QString &condition)
{
    LoadDataSetOn(DbConnDefName, target, mode, source, fields, order, page, condition);
}
