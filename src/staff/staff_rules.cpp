/*
 * Decides by counting rows of aa_staff whether a save or a delete may go ahead. Both checks ask
 * whether this person can log in as administrator now and how many others can. The first rule
 * broken supplies the message, and nothing is written here.
 */
#include "staff_rules.h"

#include "core/globals.h"
#include "platform/db/connection.h"

namespace {
bool isLoginAdmin(db::Connection &conn, qint64 staffId)
{
    return conn.scalar("select count(*) from aa_staff where staffid=?1 and " + LoginAdminCondition, {staffId})
               .toLongLong()
           > 0;
}

qint64 otherLoginAdmins(db::Connection &conn, qint64 staffId)
{
    return conn.scalar("select count(*) from aa_staff where staffid<>?1 and " + LoginAdminCondition, {staffId})
        .toLongLong();
}
} // namespace

QString StaffSaveRefusal(db::Connection &conn, const StaffLoginValues &v)
{
    if (v.staffId > 0) {
        if (conn.scalar(QStringLiteral("select count(*) from aa_staff where staffid=?1"), {v.staffId}).toLongLong() == 0)
            return QStringLiteral("保存失败！该资料不存在！");
        // Refused only when all three hold: the new values lose the administrator login, the
        // stored row has it, and nobody else does.
        const bool staysLoginAdmin = v.admin && v.login && !v.left;
        if (!staysLoginAdmin && isLoginAdmin(conn, v.staffId) && otherLoginAdmins(conn, v.staffId) == 0)
            return QStringLiteral("操作被阻止！\r\n原因：该员工是最后一个可以登录的管理员！\r\n"
                                  "建议：请保留其管理员标志和登陆标志且不要设为离职，或先将另一位员工设为可登录的管理员！");
    }
    // Names may repeat among those who cannot log in. The row's own id is left out, so saving it
    // unchanged does not clash with itself.
    if (v.login && !v.left) {
        // The login compares names as the column does (without case).
        const qint64 same = conn.scalar(QStringLiteral("select count(*) from aa_staff where name=?1 and loginflag=1 "
                                                       "and useflag=0 and staffid<>?2"),
                                        {v.name, v.staffId})
                                .toLongLong();
        if (same > 0)
            return QStringLiteral("已有同名的可登录操作员【") + v.name + QStringLiteral("】，请修改员工姓名！");
    }
    return {};
}

QString StaffDeleteRefusal(db::Connection &conn, qint64 staffId)
{
    // An unset CurStaffId (0 or less) matches nobody.
    if (CurStaffId > 0 && staffId == CurStaffId)
        return QStringLiteral("不能删除当前登录的操作员！");
    if (isLoginAdmin(conn, staffId) && otherLoginAdmins(conn, staffId) == 0)
        return QStringLiteral("不能删除最后一个可以登录的管理员！");
    return {};
}
