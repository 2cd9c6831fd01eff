#pragma once
// An FTP session on libcurl, on the calling thread: log in, list, make and change folders,
// upload (a whole file or a byte range of it, stored or appended) and delete. Binary
// transfers, passive mode, TLS when the server offers it; the password is a credential only.
#include <QString>
#include <QStringList>

#include <memory>

#include "transfer_failure.h"

namespace net {

struct FtpAccount
{
    QString host;
    int port = 21;
    QString user;
    QString password;
    int connectTimeoutMs = 30000;
    int responseTimeoutMs = 60000; // longest wait for a reply, or for data to move
};

class FtpClient
{
public:
    explicit FtpClient(const FtpAccount &account);
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    // Connects and logs in. When the server announces UTF8 it is switched on ("OPTS UTF8 ON",
    // and "OPTS UTF-8 NLST" when that is not answered 200). Names go as UTF-8 either way.
    bool connect(QString *error);
    bool isConnected() const;
    bool utf8Announced() const;
    // Ends the session (QUIT) when one is open.
    void disconnect();

    // The current folder, relative to the login folder ("" there; "/x" is absolute).
    QString currentFolder() const;
    // Changes to `folder` (relative to the current one, or absolute with a leading "/"),
    // checking that it exists.
    bool changeFolder(const QString &folder, QString *error);
    // Names in the current folder (NLST).
    bool nameList(QStringList *names, QString *error);
    // Creates `folder` in the current one; a folder that is already there is no error.
    bool makeFolder(const QString &folder, QString *error);
    // Sends `length` bytes of the local file from `offset` (length -1: to its end) into
    // `remoteName` in the current folder: stored anew (STOR) or appended (APPE). Read from
    // disk while sending.
    bool upload(const QString &localPath, const QString &remoteName, bool append, QString *error,
                qint64 offset = 0, qint64 length = -1);
    // Deletes `remoteName` in the current folder.
    bool remove(const QString &remoteName, QString *error);
    // Of the last call that failed; None after a success.
    TransferFailure lastFailure() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace net
