/*
 * Sets a process up once for many fuzz inputs, and gives the targets their input file and message
 * check. The first init() does the work inside a static's initializer, so later calls,
 * writeInput's included, only return the folder. A missing folder, failed copy or short write
 * aborts.
 */
#include "fuzz_env.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "core/startup.h"

namespace fuzz {

QString init()
{
    static const QString folder = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so both must outlive this lambda.
        static int argc = 1;
        static char name[] = "kmx_fuzz";
        static char *argv[] = {name, nullptr};
        // Lives as long as the process: the targets never return to a main of their own.
        new QGuiApplication(argc, argv);
        InitAppGlobals();
        static QTemporaryDir dir;
        if (!dir.isValid())
            std::abort();
        for (const char *db : {"TP_datacfg12.1.db", "TP_gridcfg12.1.db", "TP_updatecfg12.1.db"}) {
            const QString n = QString::fromUtf8(db);
            if (!QFile::copy(QStringLiteral(KMX_SHIPPED_DIR "/") + n, dir.filePath(n)))
                std::abort();
            // QFile::copy carries the source's permissions over, so a read-only shipped file would
            // otherwise give an unwritable copy.
            QFile::setPermissions(dir.filePath(n), QFile::ReadOwner | QFile::WriteOwner);
        }
        AppPath = dir.path();
        InitConnectionPool();
        return dir.path();
    }();
    return folder;
}

QString writeInput(const uint8_t *data, size_t size, const QString &name)
{
    const QString path = init() + QLatin1Char('/') + name;
    QFile f(path);
    // Truncating keeps a longer earlier input's tail out of this one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes(data, size)) != qint64(size))
        std::abort();
    return path;
}

void checkMessage(const QString &message)
{
    if (message.contains(QLatin1String("std::")) || message.contains(QLatin1String("bad_alloc"))) {
        std::fprintf(stderr, "library text in a message: %s\n", message.toUtf8().constData());
        std::abort();
    }
}

} // namespace fuzz
