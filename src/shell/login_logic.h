#pragma once
// What the login dialog decides, apart from its window: the check of operator and password,
// the operator values of a successful login and the remembered login.
#include <QString>

namespace db { class MemTable; }

// "" when the operator may log in with this password (its aa_staff row is then the first row
// of `login`), else the message for the operator.
QString CheckLogin(db::MemTable &login, const QString &operatorName, const QString &password);

// The operator values of a login: read in the login's worker, set on the user-interface thread,
// where the rest of the program reads them.
struct LoginValues
{
    QString name, role, department, rights;
    int staffId = 0, idleMinutes = 0;
    bool printPreview = false, defaultPrint = false;
};
// From the first row of `login`; the right codes of a non-administrator are read into `rights`.
// Failures are swallowed: the login still succeeds with what was read.
LoginValues ReadLoginValues(const db::MemTable &login, db::MemTable &rights);
// Sets the operator values (CurUserName, CurRights...).
void ApplyLoginValues(const LoginValues &v);
// Both in one step, for callers already on the user-interface thread.
void ApplyLoginValues(const db::MemTable &login, db::MemTable &rights);

// Writes (or, unticked, blanks) the remembered login on every row of xt_userloginpwd.
void RememberLogin(db::MemTable &target, bool remember, const QString &operatorName, const QString &password);

// The remembered login: the first row of xt_userloginpwd by name.
struct RememberedLogin
{
    QString name, password;
};
RememberedLogin ReadRememberedLogin(db::MemTable &table);

// "V12.1(Build2024051501)[A14-S1]"
QString VersionLine();
