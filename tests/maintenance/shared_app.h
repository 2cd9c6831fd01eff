#pragma once
// A program folder used by the programs of several users (a share mapping each PC to a user of
// its own, all in one group), for the tests of a restore one user's program leaves to another's.
#include <QDateTime>
#include <QDir>
#include <QMap>

#include "../platform/other_user.h"
#include "maintenance/backup_data.h"
#include "maintenance_fixture.h"

namespace mainttest {

// A program folder with the shipped templates and a backup of its data ("new") and templates,
// then its data marked "old" and every template changed; shared with the other user's group.
struct SharedApp
{
    TestAppDir app;
    QString archive = app.file("b.zip");
    QMap<QString, QByteArray> backedUp; // template -> its bytes in the backup
    SharedApp()
    {
        CurUserName = QStringLiteral("管理员");
        app.copyShippedTemplates();
        writeFile(app.file("config.ini"), "[Bak_Cfg]\r\nB_print0=1\r\n");
        app.exec("insert or replace into xt_log(logid,op_name) values(999999,'new')");
        EXPECT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
        for (const QString &t : QDir(app.file("Print")).entryList({"*.rpt"}, QDir::Files)) {
            backedUp.insert(t, readFile(app.file("Print/" + t)));
            writeFile(app.file("Print/" + t), backedUp[t] + "<!-- old -->\n");
        }
        app.exec("update xt_log set op_name='old' where logid=999999");
        db::ConnectionPool::instance().closeAll();
        otheruser::shareWithGroup(app.path());
    }
};

} // namespace mainttest
