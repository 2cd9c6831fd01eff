#pragma once
#include <QDate>
#include <QFile>
#include <QString>

#include "core/globals.h"

// Today's error log of the current program folder, decoded (empty when there is none).
inline QString readTodayErrorLog()
{
    QFile f(AppPath + "/ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray b = f.readAll();
    if (!b.startsWith("\xFF\xFE"))
        return QStringLiteral("<no byte-order mark>");
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData() + 2), (b.size() - 2) / 2);
}
