#pragma once
// Sending a backup out by e-mail and to the user's FTP server, and the test of either target
// that the backup settings dialog runs. Every function takes the settings as copied on the
// user-interface thread and runs on a worker; each answers "" on success, else the failure
// text (written to the error log as well).
#include <QString>
#include <QStringList>

struct BakCfgFields;
namespace net { class FtpClient; }

// Mode 1: the backup mail with one attachment per triple (label, path, attachment name) of
// `attachments`. Mode 0: the test mail without attachment. Failure: "验证失败！详细信息：" + why;
// in mode 0 "原因：" with what failed and the server or address comes first.
QString SendBakMail(const BakCfgFields &cfg, const QStringList &attachments, int mode);

// Mode 1: uploads the file of every triple of `attachments` into F_folder (created when
// missing). Mode 0: uploads the FTP test file (written first); a failure reads "验证失败！",
// then "原因：" with the step and the server or folder, then "详细信息：" with the library's text.
// Failures of several files follow one another in list order.
QString UploadToFtp(const BakCfgFields &cfg, const QStringList &attachments, int mode);

// Uploads one file into the session's current folder: an empty STOR, then the file in parts
// of FtpPartSize bytes, each appended (APPE) and read from disk as it goes.
QString UploadFtpFile(net::FtpClient &ftp, const QString &path, int itemNo);
inline constexpr qint64 FtpPartSize = 1048576;

// "" when `name` (only its file-name part with stripPath) is listed in the session's current
// folder, compared without regard to case; else "ftp服务器上图文不存在！" or the failure.
QString FtpFileExists(net::FtpClient &ftp, bool stripPath, const QString &name, int itemNo);

// The name of the file the FTP test uploads, written in a folder of the test's own in the program
// folder and removed with it once sent.
QString FtpTestFileName();

// Writes the test file of a target's test (UTF-8): the greeting to CompanyName, what the
// test is, the warning about large files, the date and time. `target` names where it goes
// ("ftp服务器", "百度网盘"). False with the reason when the file cannot be written.
bool WriteSendOutTestFile(const QString &path, const QString &target, QString *error);
