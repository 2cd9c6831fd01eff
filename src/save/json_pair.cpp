#include "json_pair.h"

QJsonObject &AddJsonPair(QJsonObject &request, const QString &key, const QString &value)
{
    request.insert(key, value);
    return request;
}
