#pragma once
#include <QJsonObject>
#include <QString>

// Adds the string member key = value to a save request and returns the request (numbers
// such as "100" are sent as text too).
QJsonObject &AddJsonPair(QJsonObject &request, const QString &key, const QString &value);
// The same for a member named by an ASCII literal (every member of the protocol is).
QJsonObject &AddJsonPair(QJsonObject &request, const char *key, const QString &value);

// Name of a numbered member of a save request ("insertdata" and 12 make "insertdata12"),
// written into `buf`: members are ASCII, so they are looked up and added without a string of
// their own.
QLatin1StringView NumberedMember(char (&buf)[48], const char *name, qint64 n);
