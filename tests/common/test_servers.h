#pragma once
// Real servers for the network tests: the scripts of servers/ run by the system's own Python
// on 127.0.0.1 at a free port, started by the test and stopped with it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The system interpreter: the one Debian's python3-pyftpdlib is installed for.
inline const QString SystemPython = QStringLiteral("/usr/bin/python3");

// A port on 127.0.0.1 that nothing listens on: one the system hands out, then let go.
inline quint16 ClosedLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

inline QString ServerScript(const QString &name)
{
    return QStringLiteral(KMX_TEST_SERVERS_DIR "/") + name;
}

class TestServer
{
public:
    TestServer(const QString &script, const QStringList &args)
    {
        proc_.setProgram(SystemPython);
        proc_.setArguments(QStringList{ServerScript(script)} + args);
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start();
        if (!proc_.waitForStarted(10000)) {
            ADD_FAILURE() << "cannot start " << script.toStdString();
            return;
        }
        QByteArray out;
        // The script prints "PORT n" once it listens.
        while (!out.contains('\n') && proc_.waitForReadyRead(20000))
            out += proc_.readAllStandardOutput();
        if (out.startsWith("PORT "))
            port_ = out.mid(5).trimmed().toInt();
        if (port_ == 0)
            ADD_FAILURE() << script.toStdString() << " gave no port: " << errors().toStdString();
    }
    ~TestServer() { stop(); }
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    int port() const { return port_; }
    QString errors() { return QString::fromUtf8(proc_.readAllStandardError()); }
    void stop()
    {
        if (proc_.state() == QProcess::NotRunning)
            return;
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }

private:
    QProcess proc_;
    int port_ = 0;
};

inline QStringList ReadLogLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// SMTP responder (modes: normal, badpass, refuse, nologin, hang, starttls); the account it
// accepts is sender@example.com with `password`.
class SmtpTestServer
{
public:
    explicit SmtpTestServer(const QString &mode = QStringLiteral("normal"), const QString &password = QStringLiteral("secret"))
        : server_(QStringLiteral("smtp_server.py"), {QStringLiteral("--dir"), dir_.path(), QStringLiteral("--mode"), mode,
                                                     QStringLiteral("--password"), password})
    {
    }
    int port() const { return server_.port(); }
    QStringList commands() const { return ReadLogLines(dir_.path() + QStringLiteral("/commands.log")); }
    // Stored messages in arrival order.
    QStringList messages() const
    {
        QStringList out;
        for (int i = 1; QFile::exists(file(i)); ++i)
            out << file(i);
        return out;
    }
    // A stored message as Python's email package reads it (see servers/parse_mail.py).
    static QJsonObject parse(const QString &path)
    {
        QProcess p;
        p.start(SystemPython, {ServerScript(QStringLiteral("parse_mail.py")), path});
        p.waitForFinished(30000);
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

private:
    QString file(int i) const { return dir_.path() + QStringLiteral("/msg-%1.eml").arg(i); }
    QTemporaryDir dir_;
    TestServer server_;
};

// FTP server (pyftpdlib) serving root() to ftpuser / ftpsecret; mode "noutf8" hides UTF8,
// mode "readonly" refuses to store files.
class FtpTestServer
{
public:
    explicit FtpTestServer(const QString &mode = QStringLiteral("normal"))
        : root_(dir_.path() + QStringLiteral("/root")),
          log_(dir_.path() + QStringLiteral("/commands.log")),
          server_(QStringLiteral("ftp_server.py"),
                  {QStringLiteral("--root"), (QDir().mkpath(root_), root_), QStringLiteral("--log"), log_,
                   QStringLiteral("--mode"), mode})
    {
    }
    int port() const { return server_.port(); }
    QString root() const { return root_; }
    QStringList commands() const { return ReadLogLines(log_); }
    // The commands received, without those a transfer's set-up brings along.
    QStringList steps() const
    {
        static const QStringList setup = {QStringLiteral("PWD"), QStringLiteral("EPSV"), QStringLiteral("PASV"),
                                          QStringLiteral("TYPE"), QStringLiteral("AUTH")};
        QStringList out;
        for (const QString &c : commands())
            if (!setup.contains(c.section(' ', 0, 0).toUpper()))
                out << c;
        return out;
    }
    void clearLog() const { QFile::remove(log_); }
    void stop() { server_.stop(); }

private:
    QTemporaryDir dir_;
    QString root_, log_;
    TestServer server_;
};

// HTTP server (cloud disk and upgrade site endpoints, see servers/http_server.py). The test
// sets replies with setRoutes() and reads the requests the server saw, in order, with requests().
class HttpTestServer
{
public:
    enum Scheme { Http, Https };
    // `root`: a folder whose files the server also serves by path (empty: none). Https serves
    // with the certificate of TestServerCertificate(), which a client must be told to trust.
    explicit HttpTestServer(const QString &root = QString(), Scheme scheme = Http)
        : logPath_(dir_.filePath(QStringLiteral("requests.jsonl"))),
          routesPath_(dir_.filePath(QStringLiteral("routes.json"))),
          scheme_(scheme),
          server_(QStringLiteral("http_server.py"),
                  QStringList{QStringLiteral("--log"), logPath_, QStringLiteral("--routes"), routesPath_}
                      + (root.isEmpty() ? QStringList() : QStringList{QStringLiteral("--root"), root})
                      + (scheme == Https ? QStringList{QStringLiteral("--tls"), ServerScript(QStringLiteral("tls_127.0.0.1.pem"))}
                                         : QStringList()))
    {
    }

    int port() const { return server_.port(); }
    QString base() const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme_ == Https ? "https" : "http").arg(port()); }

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
        for (const QString &line : ReadLogLines(logPath_))
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line.toUtf8()).object();
        return out;
    }
    void clearRequests() const { QFile::remove(logPath_); }

    // The raw log (to check that no secret reaches it is the tests' business, not this).
    QString logPath() const { return logPath_; }

private:
    QTemporaryDir dir_;
    QString logPath_, routesPath_;
    Scheme scheme_;
    TestServer server_;
};

// The self-signed certificate (for 127.0.0.1) of the https test servers.
inline QString TestServerCertificate() { return ServerScript(QStringLiteral("tls_127.0.0.1.crt")); }

// "METHOD path" or "METHOD path?method=m" of a logged request, for comparing sequences.
inline QString requestLine(const QJsonObject &r)
{
    const QString method = r.value("query").toObject().value("method").toString();
    return r.value("method").toString() + " " + r.value("path").toString() + (method.isEmpty() ? "" : "?method=" + method);
}
