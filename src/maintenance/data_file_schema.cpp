#include "data_file_schema.h"

#include <QSet>
#include <sqlite3.h>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"

namespace {

const char kShippedSchemaText[] =
#include "shipped_schema.inc"
    ;

// Sums kept by triggers beside the bills they are summed from. The program reads the bills
// themselves when a file lacks them, so a file made before they existed is still one of ours.
const QSet<QString> kDerivedTables = {QStringLiteral("ss_projectstretches"), QStringLiteral("ss_stockmonths")};

struct Handle
{
    sqlite3 *h = nullptr;
    ~Handle() { sqlite3_close_v2(h); }
};

void execOrThrow(sqlite3 *h, const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errmsg(h);
        sqlite3_free(err);
        throw db::DbError(msg);
    }
}

// What the check reads of an open file: table -> columns and the triggers' texts, in lower case.
struct FileSchema
{
    QMap<QString, QSet<QString>> tables;
    QStringList triggers;
};

FileSchema schemaOf(sqlite3 *h)
{
    FileSchema out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h,
                           "select lower(m.name),lower(p.name) from sqlite_master m join pragma_table_info(m.name) p "
                           "where m.type='table' union all select null,lower(sql) from sqlite_master where type='trigger'",
                           -1, &st, nullptr)
        != SQLITE_OK)
        throw db::DbError(sqlite3_errmsg(h));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString second = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        if (sqlite3_column_type(st, 0) == SQLITE_NULL)
            out.triggers << second;
        else
            out.tables[QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))].insert(second);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw db::DbError(sqlite3_errmsg(h));
    return out;
}

// The upgrade statements a file of `fromVersion` would run, in the order the upgrade runs them.
QStringList pendingUpgrade(int fromVersion)
{
    QStringList out;
    if (fromVersion >= DbSchemaVersion)
        return out;
    db::Connection scripts(UpdateCfgConnDefName);
    for (int pass : {1, 0})
        for (const db::Row &r : scripts.query(QStringLiteral("select content from detaildb where flag=?1 and versionno>?2 "
                                                             "and versionno<=?3 order by versionno,recid"),
                                              {pass, fromVersion, DbSchemaVersion})
                                    .rows)
            if (!r.value(0).toString().trimmed().isEmpty())
                out << r.value(0).toString();
    return out;
}

QString describeMissing(const FileSchema &file)
{
    const QMap<QString, QSet<QString>> &have = file.tables;
    // A derived table may be absent only with its triggers: left behind, they would fail
    // every save of a bill.
    auto excused = [&](const QString &table) {
        if (!kDerivedTables.contains(table))
            return false;
        for (const QString &t : file.triggers)
            if (t.contains(table))
                return false;
        return true;
    };
    QStringList tables;
    QString column;
    for (auto it = ShippedSchema().cbegin(); it != ShippedSchema().cend(); ++it) {
        const auto found = have.constFind(it.key());
        if (found == have.cend()) {
            if (!excused(it.key()))
                tables << it.key();
            continue;
        }
        if (column.isEmpty())
            for (const QString &c : it.value())
                if (!found->contains(c)) {
                    column = QStringLiteral("数据表“") + it.key() + QStringLiteral("”缺少字段“") + c + QStringLiteral("”");
                    break;
                }
    }
    if (!tables.isEmpty())
        return QStringLiteral("缺少数据表“") + tables.first() + QStringLiteral("”")
               + (tables.size() > 1 ? QStringLiteral("等%1个数据表").arg(tables.size()) : QString());
    return column;
}

} // namespace

const QMap<QString, QStringList> &ShippedSchema()
{
    static const QMap<QString, QStringList> schema = [] {
        QMap<QString, QStringList> out;
        for (const QString &line : QString::fromUtf8(kShippedSchemaText).split('\n', Qt::SkipEmptyParts)) {
            const int bar = line.indexOf('|');
            if (bar > 0)
                out.insert(line.left(bar).toLower(), line.mid(bar + 1).toLower().split(',', Qt::SkipEmptyParts));
        }
        return out;
    }();
    return schema;
}

QString MissingSchemaPart(const QString &file, int fileVersion)
{
    const QStringList upgrade = pendingUpgrade(fileVersion);
    if (upgrade.isEmpty()) {
        Handle h{db::openSqliteFile(file, true)};
        return describeMissing(schemaOf(h.h));
    }
    // What the file would hold after the upgrade, seen inside a transaction that is undone.
    Handle h{db::openSqliteFile(file, false)};
    execOrThrow(h.h, QStringLiteral("begin immediate"));
    FileSchema have;
    try {
        for (const QString &sql : upgrade)
            execOrThrow(h.h, sql);
        have = schemaOf(h.h);
    } catch (const db::DbError &) {
        // An upgrade that fails adds nothing: the file is judged as it is.
        execOrThrow(h.h, QStringLiteral("rollback"));
        return describeMissing(schemaOf(h.h));
    }
    execOrThrow(h.h, QStringLiteral("rollback"));
    return describeMissing(have);
}
