#pragma once
// What shows that a file was not written, read without opening it: a database file that this
// process's connections may hold is never opened beside the engine, since closing any descriptor
// of it would drop their locks.
#include <QFile>
#include <QString>
#include <sys/stat.h>

inline QString fileStamp(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("inode %1:%2, %3 bytes, written %4.%5")
        .arg(st.st_dev)
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec, 9, 10, QLatin1Char('0'));
}
