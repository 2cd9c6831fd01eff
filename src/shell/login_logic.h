#pragma once
// What the login dialog decides, apart from its window: the check of operator and password,
// the operator values of a successful login and the remembered login.
#include <QString>

namespace db { class MemTable; }

// "" when the operator may log in with this password (its aa_staff row is then the first row
// of `login`), else the message for the operator.
QString CheckLogin(db::MemTable &login, const QString &operatorName, const QString &password);

// Sets the operator values from the first row of `login`; the right codes of a non-administrator
// are read into `rights`. Failures are swallowed: the login still succeeds.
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
