#pragma once
// Rules that keep the operators able to work, checked before a staff member is saved or
// deleted: someone must always be able to log in as an administrator, the operator at the
// keyboard is never deleted, and two operators who can log in never share a name (the login
// finds operators by name). Each answers "" when allowed, else the message for the operator.
#include <QString>

namespace db { class Connection; }

// The values a save would give the row (staffId 0 for a new staff member).
struct StaffLoginValues
{
    qint64 staffId = 0;
    QString name;
    bool login = false, admin = false, left = false;
};

QString StaffSaveRefusal(db::Connection &conn, const StaffLoginValues &v);
QString StaffDeleteRefusal(db::Connection &conn, qint64 staffId);

// "select ... where" part of the rows that can log in as an administrator.
inline const QString LoginAdminCondition = QStringLiteral("gly_flag=1 and loginflag=1 and useflag=0");
