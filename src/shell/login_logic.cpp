/*
 * Checks an operator against the staff table, collects that operator's settings and publishes them
 * in the program's globals. CheckLogin fills the table that ReadLoginValues then reads, so it must
 * have succeeded first. Reading only fills a LoginValues and ApplyLoginValues alone sets the
 * globals, which lets the two steps run on different threads. The remembered login is kept
 * separately in its own table.
 */
#include "login_logic.h"

#include <exception>

#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/record_writers.h"
#include "core/text_routines.h"
#include "platform/db/mem_table.h"

QString CheckLogin(db::MemTable &login, const QString &operatorName, const QString &password)
{
    const QString condition = "name='" + SqlQuote(operatorName) + "' and (loginpwd='" + SqlQuote(password)
                              + "' or loginpwd is null) and loginflag=1 and useflag=0";
    LoadDataSet(login, 0, QStringLiteral("aa_staff"), QStringLiteral("*"), QStringLiteral("name asc"), 1, condition);
    // A query that did not run and one without a match give the same message.
    if (!login.isActive() || login.rowCount() == 0)
        return QStringLiteral("操作员或密码有误，请重新输入！");
    return QString();
}

LoginValues ReadLoginValues(const db::MemTable &login, db::MemTable &rights)
{
    LoginValues v;
    // The order matters on failure: values read before an exception are kept and the later ones
    // stay at their defaults. The rights come last, so a failure there still leaves the name, role
    // and settings.
    try {
        v.name = login.value(0, "name").toString();
        const bool admin = login.value(0, "gly_flag").toInt() != 0;
        v.role = admin ? QStringLiteral("管理员权限") : QStringLiteral("其他权限");
        v.staffId = login.value(0, "staffid").toInt();
        v.department = login.value(0, "department_name").toString();
        v.idleMinutes = login.value(0, "idlemin").toInt();
        v.printPreview = login.value(0, "printpreview").toInt() != 0;
        v.defaultPrint = login.value(0, "defaultprint").toInt() != 0;
        // Administrators get no rights query, and their rights text stays empty.
        if (!admin) {
            LoadDataSet(rights, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("tablecode"),
                        QStringLiteral("tablecode asc"), 1, "staffid=" + QString::number(v.staffId));
            QString codes;
            for (int r = 0; r < rights.rowCount(); ++r)
                codes += rights.value(r, "tablecode").toString() + "-";
            // Removes the separator after the last code, so codes A and B give "A-B".
            v.rights = DropLastChar(codes);
        }
    } catch (const std::exception &) {
    }
    return v;
}

// Sets every value, empty ones included, so nothing from a previous operator remains.
void ApplyLoginValues(const LoginValues &v)
{
    CurUserName = v.name;
    CurUserRole = v.role;
    CurStaffId = v.staffId;
    CurDepartment = v.department;
    IdleMinutes = v.idleMinutes;
    PrintPreview = v.printPreview;
    DefaultPrint = v.defaultPrint;
    CurRights = v.rights;
}

void ApplyLoginValues(const db::MemTable &login, db::MemTable &rights) { ApplyLoginValues(ReadLoginValues(login, rights)); }

void RememberLogin(db::MemTable &target, bool remember, const QString &operatorName, const QString &password)
{
    const QString setList = remember ? "name='" + SqlQuote(operatorName) + "',pwd='" + SqlQuote(password) + "'"
                                     : QStringLiteral("name='',pwd=''");
    // No existence condition and a duplicate test that never matches: every row is updated.
    UpdateRecord(0, &target, QStringLiteral("xt_userloginpwd"), setList, QString(), QStringLiteral("userloginpwdid<0"),
                 QString(), QStringLiteral("xt_userloginpwd"), QStringLiteral("userloginpwdid"), QStringLiteral("*"));
}

RememberedLogin ReadRememberedLogin(db::MemTable &table)
{
    RememberedLogin r;
    LoadDataSet(table, 0, QStringLiteral("xt_userloginpwd"), QStringLiteral("*"), QStringLiteral("name asc"), 1, QString());
    // With no active result or no row, both texts stay empty.
    if (table.isActive() && table.rowCount() > 0) {
        r.name = table.value(0, "name").toString();
        r.password = table.value(0, "pwd").toString();
    }
    return r;
}

QString VersionLine()
{
    return "V" + VersionText(SoftVersion) + "(Build" + QString::number(BuildNo) + ")" + "[A"
           + QString::number(DbSchemaVersion) + "-S" + QString::number(VersionSNumber) + "]";
}
