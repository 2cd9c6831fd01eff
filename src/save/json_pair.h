#pragma once
#include <QJsonObject>
#include <QString>

// Adds the string member key = value to a save request and returns the request (numbers
// such as "100" are sent as text too).
QJsonObject &AddJsonPair(QJsonObject &request, const QString &key, const QString &value);
