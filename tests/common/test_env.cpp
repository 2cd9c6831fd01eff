/*
 * Gives a test its own program folder by pointing the global AppPath at a temporary copy of the
 * databases, so one instance should end before the next begins. SQL helpers open a connection per
 * call and turn exceptions into non-fatal failures, so the test runs on.
 */
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "platform/db/connection.h"

TestAppDir::TestAppDir() : dir_(std::make_unique<QTemporaryDir>())
{
    savedAppPath_ = AppPath;
    const QString src = QStringLiteral(KMX_SHIPPED_DIR);
    for (const char *name : {"TP_datacfg12.1.db", "TP_gridcfg12.1.db", "TP_updatecfg12.1.db"}) {
        const QString n = QString::fromUtf8(name);
        if (!QFile::copy(src + "/" + n, dir_->path() + "/" + n))
            ADD_FAILURE() << "cannot copy " << name << " from " << src.toStdString();
        // QFile::copy carries the source's permissions over, so a copy of a read-only file could
        // not be written without this.
        QFile::setPermissions(dir_->path() + "/" + n, QFile::ReadOwner | QFile::WriteOwner);
    }
    AppPath = dir_->path();
    InitConnectionPool();
}

TestAppDir::~TestAppDir()
{
    // Connections close while the folder still exists: dir_ deletes it only after this body.
    db::ConnectionPool::instance().closeAll();
    AppPath = savedAppPath_;
}

void TestAppDir::exec(const QString &sql) const
{
    try {
        db::Connection c(DbConnDefName);
        c.exec(sql);
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what() << " in " << sql.toStdString();
    }
}

QString TestAppDir::scalar(const QString &sql) const
{
    try {
        db::Connection c(DbConnDefName);
        return c.scalar(sql).toString();
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what() << " in " << sql.toStdString();
        // After a failure the caller gets an empty string.
        return {};
    }
}

void TestAppDir::copyShippedTemplates() const
{
    QDir().mkpath(file("Print"));
    const QString shipped = QStringLiteral(KMX_SHIPPED_DIR "/../app/Print_bak");
    // QFile::copy does not overwrite, so a template already in Print/ stays.
    for (const QString &t : QDir(shipped).entryList({"*.rpt"}, QDir::Files))
        QFile::copy(shipped + "/" + t, file("Print/" + t));
}
