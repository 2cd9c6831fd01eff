#pragma once
// Starts tests/common/servers/http_server.py on 127.0.0.1 at a free port for one test and
// stops it when the object goes. The test sets replies with setRoutes() and reads the
// requests the server saw, in order, with requests().
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

class HttpTestServer
{
public:
    // `root`: a folder whose files the server also serves by path (empty: none).
    explicit HttpTestServer(const QString &root = QString())
    {
        logPath_ = dir_.filePath("requests.jsonl");
        routesPath_ = dir_.filePath("routes.json");
        // __FILE__ is relative to the build folder when the build names sources that way.
        const QString here = QDir(QStringLiteral(KMX_SHIPPED_DIR "/..")).absoluteFilePath(QStringLiteral(__FILE__));
        const QString script = QFileInfo(here).absolutePath() + "/servers/http_server.py";
        QStringList args{script, "--log", logPath_, "--routes", routesPath_};
        if (!root.isEmpty())
            args << "--root" << root;
        // Debian's own interpreter: the script needs the standard library only.
        process_.start(QStringLiteral("/usr/bin/python3"), args);
        if (!process_.waitForStarted(10000)) {
            ADD_FAILURE() << "cannot start the HTTP test server";
            return;
        }
        while (port_ == 0 && process_.waitForReadyRead(15000)) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith("PORT "))
                    port_ = line.mid(5).toInt();
            }
        }
        if (port_ == 0)
            ADD_FAILURE() << "the HTTP test server gave no port: " << process_.readAllStandardError().toStdString();
    }
    ~HttpTestServer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    int port() const { return port_; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // Replies by "METHOD /path" or "METHOD /path?method=m" (see the script).
    void setRoutes(const QJsonObject &routes) const
    {
        QFile f(routesPath_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(routes).toJson());
    }

    // Every request so far, in arrival order.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> out;
        QFile f(logPath_);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    void clearRequests() const { QFile::remove(logPath_); }

    // The raw log (to check that no secret reaches it is the tests' business, not this).
    QString logPath() const { return logPath_; }

private:
    QTemporaryDir dir_;
    QString logPath_, routesPath_;
    QProcess process_;
    int port_ = 0;
};

// "METHOD path" or "METHOD path?method=m" of a logged request, for comparing sequences.
inline QString requestLine(const QJsonObject &r)
{
    const QString method = r.value("query").toObject().value("method").toString();
    return r.value("method").toString() + " " + r.value("path").toString() + (method.isEmpty() ? "" : "?method=" + method);
}
