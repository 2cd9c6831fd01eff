/*
 * Delivers backup archives by mail and FTP, and runs the trial send for either. Both senders read
 * the same flat list, three strings per archive, and pick what they need by index; mode 0 ignores
 * the list and sends test content instead. An FTP session follows a fixed order of connect,
 * enterFolder and uploads, because sendFtpFile gives the remote file a bare name and relies on the
 * session's current folder. Results travel back as text, so callers test for an empty string
 * rather than a flag.
 */
#include "backup_sendout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/bak_cfg.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "core/text_routines.h"
#include "core/transfer_reason.h"
#include "platform/files/folder_access.h"
#include "platform/files/held_temp.h"
#include "platform/net/ftp_client.h"
#include "platform/net/smtp_client.h"

namespace {

const QString Rule = QString(140, QLatin1Char('-'));

// The number is a list position, not a count of files: UploadToFtp passes the index of the
// triple's first entry plus one, so the second archive reads 序号4.
QString itemText(int itemNo) { return QStringLiteral("序号") + QString::number(itemNo); }

net::FtpAccount ftpAccount(const BakCfgFields &cfg)
{
    net::FtpAccount a;
    a.host = cfg.F_host;
    a.port = cfg.F_port;
    a.user = cfg.F_username;
    a.password = cfg.F_password;
    // Milliseconds: 30 s to connect and 60 s for an answer, against 5 s each for mail in
    // SendBakMail.
    a.connectTimeoutMs = 30000;
    a.responseTimeoutMs = 60000;
    return a;
}

// Changes into `folder` level by level, making each level that the listing does not show.
bool enterFolder(net::FtpClient &ftp, const QString &folder, QString *error)
{
    // A leading slash starts the walk at the server's root; without one the levels count from the
    // folder the login lands in. An empty folder has no levels, so the session stays where it is
    // and the result is true.
    if (folder.startsWith(QLatin1Char('/')) && !ftp.changeFolder(QStringLiteral("/"), error))
        return false;
    // Both kinds of slash separate levels and empty parts drop out: "/a//b\c/" is walked as a, b,
    // c.
    for (const QString &level : folder.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
        // A non-empty answer means either an unlisted name or a failed listing, so after a failed
        // listing the level is created unseen, and a failure of makeFolder ends the walk.
        if (!FtpFileExists(ftp, false, level, 0).isEmpty() && !ftp.makeFolder(level, error))
            return false;
        if (!ftp.changeFolder(level, error))
            return false;
    }
    return true;
}

// Why the test mail was not sent, with the server or address concerned.
QString mailTestReason(const BakCfgFields &cfg, net::TransferFailure failure)
{
    return MailFailureReason(cfg.E_host, cfg.E_port, cfg.E_rcvname, failure, QStringLiteral("验证邮件"));
}

} // namespace

QString FtpTestFileName() { return QStringLiteral("澄枫数据备份_ftp服务器验证文件.txt"); }

bool WriteSendOutTestFile(const QString &path, const QString &target, QString *error)
{
    QFile f(path);
    // Must be asked before open(), which creates the file; afterwards exists() would be true
    // either way and a new file could not be told from an old one.
    const bool isNew = !f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = f.errorString();
        return false;
    }
    // Every user of the program folder writes the test file again: it is theirs as the folder is.
    if (isNew)
        (void)files::grantFolderAccess(f.handle(), path, 0666);
    const QString text = CompanyName + QStringLiteral("，您好：\r\n")
                         + QStringLiteral("这是一份来自澄枫软件数据备份测试，备份数据将上传到您的") + target + QStringLiteral("上。\r\n")
                         + QStringLiteral("请注意当数据备份文件过大时可能会发送不成功，请手动上传到您的") + target + QStringLiteral("上！\r\n")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("\r\n");
    // write() may do no more than fill QFile's buffer; flush() brings out an error such as a full
    // disk while the reason can still be returned.
    if (f.write(text.toUtf8()) < 0 || !f.flush()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

QString SendBakMail(const BakCfgFields &cfg, const QStringList &attachments, int mode)
{
    net::MailMessage m;
    m.fromAddress = cfg.E_username;
    m.fromName = CompanyName;
    m.recipients = cfg.E_rcvname;
    QStringList body{CompanyName + QStringLiteral("，您好：")};
    if (mode == 1) {
        m.subject = QStringLiteral("澄枫数据备份_") + VersionText(SoftVersion) + QStringLiteral("_")
                    + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        body << QStringLiteral("以下是备份文件说明。") << Rule;
        // The bound asks for a whole triple, so one or two leftover entries are skipped: 7 entries
        // give two attachments, from i = 0 and i = 3. The label at index i is not used.
        for (qsizetype i = 0; i + 2 < attachments.size(); i += 3) {
            const QFileInfo fi(attachments[i + 1]);
            body << QStringLiteral("备份路径：") + QDir::toNativeSeparators(fi.absolutePath())
                 << QStringLiteral("备份名称：") + fi.fileName() << QStringLiteral("附件名称：") + attachments[i + 2] << Rule;
            m.attachments.append({attachments[i + 1], attachments[i + 2]});
        }
    } else {
        m.subject = QStringLiteral("澄枫数据备份_验证邮件");
        body << QStringLiteral("这是一封来自澄枫软件数据备份测试，备份数据将以附件的方式发送给您。")
             << QStringLiteral("请注意由于邮件服务商一般会对邮件附件大小进行限制，因此当数据备份文件过大时可能会发送不成功，请手动发送超大附件邮件！");
    }
    m.body = body.join(QStringLiteral("\r\n"));

    net::SmtpAccount account;
    account.host = cfg.E_host;
    account.port = cfg.E_port;
    account.user = cfg.E_username;
    account.password = cfg.E_password;
    account.connectTimeoutMs = 5000;
    account.responseTimeoutMs = 5000;
    QString error;
    // Carries the kind of failure beside the library's text; mode 0 needs it to word the reason,
    // mode 1 returns the text alone.
    net::TransferFailure failure = net::TransferFailure::None;
    if (net::sendMail(account, m, &error, &failure))
        return QString();
    WriteErrorLog(0, -1, -1, QStringLiteral("S_10001"), error);
    if (mode != 0)
        return QStringLiteral("验证失败！详细信息：") + error;
    return QStringLiteral("验证失败！\r\n原因：") + mailTestReason(cfg, failure) + QStringLiteral("\r\n详细信息：") + error;
}

QString FtpFileExists(net::FtpClient &ftp, bool stripPath, const QString &name, int itemNo)
{
    // With stripPath a caller can pass a full local path; enterFolder passes a bare level name and
    // leaves it off.
    const QString wanted = stripPath ? QFileInfo(name).fileName() : name;
    QStringList names;
    QString error;
    // The listing is of the session's current folder, so an answer no longer holds after
    // changeFolder.
    if (!ftp.nameList(&names, &error)) {
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10007"), error);
        return itemText(itemNo) + QStringLiteral("：ftp服务器上图文不存在！详细信息：") + error;
    }
    for (const QString &n : std::as_const(names))
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return QString();
    // An ordinary outcome, so it is not logged and carries no item number; enterFolder takes it as
    // the cue to create the level.
    return QStringLiteral("ftp服务器上图文不存在！");
}

namespace {

// The empty STOR creates the remote file or empties an old one; the parts then follow.
bool sendFtpFile(net::FtpClient &ftp, const QString &path, QString *error)
{
    // The local folder is dropped, so two files of the same name from different folders land on
    // one remote file, the later emptying the earlier.
    const QString remote = QFileInfo(path).fileName();
    // Read once and used as the bound for all parts. An empty file gives 0, so the loop below does
    // not run and the empty STOR is the whole upload.
    const qint64 size = QFileInfo(path).size();
    bool ok = ftp.upload(path, remote, false, error, 0, 0);
    // A file of 2621440 bytes goes out as parts of 1048576, 1048576 and 524288, the last cut by
    // min(). The first failed part stops the loop; a later upload of the same name starts by
    // emptying what was left on the server.
    for (qint64 offset = 0; ok && offset < size; offset += FtpPartSize)
        ok = ftp.upload(path, remote, true, error, offset, std::min(FtpPartSize, size - offset));
    if (!ok)
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10009"), *error);
    return ok;
}

// A failed FTP test: what failed in the operator's words (the server's own failure, else the
// step's), with the server or folder it concerns, then the library's own text.
QString ftpTestFailure(const BakCfgFields &cfg, net::TransferFailure failure, const QString &stepReason,
                       const QString &error)
{
    // An empty answer means the failure is not put down to the server itself, and the text of the
    // step that failed takes its place.
    QString reason = ServerFailureReason(QStringLiteral("ftp服务器"), cfg.F_host, cfg.F_port, failure,
                                         QStringLiteral("用户名和密码"));
    if (reason.isEmpty())
        reason = stepReason;
    return QStringLiteral("验证失败！\r\n原因：") + reason + QStringLiteral("\r\n详细信息：") + error;
}

// Mode 0 of UploadToFtp: logs in, goes into the folder (made when missing) and sends the test file.
QString testFtpServer(const BakCfgFields &cfg)
{
    net::FtpClient ftp(ftpAccount(cfg));
    const QString server = cfg.F_host + QLatin1Char(':') + QString::number(cfg.F_port);
    const QString folder = QStringLiteral("ftp服务器") + server + QStringLiteral("的存放目录“") + cfg.F_folder
                           + QStringLiteral("”");
    QString error;
    // Reads `error` by reference when called, so each step has to store its text there before the
    // failure is reported.
    auto failed = [&](const QString &reason, net::TransferFailure failure) {
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10008"), error);
        return ftpTestFailure(cfg, failure, reason, error);
    };
    if (!ftp.connect(&error))
        return failed(QStringLiteral("不能登录ftp服务器") + server + QStringLiteral("！"), ftp.lastFailure());
    if (!enterFolder(ftp, cfg.F_folder, &error))
        return failed(QStringLiteral("不能打开或创建") + folder + QStringLiteral("！"), ftp.lastFailure());
    // The file is written in a folder of this test's own in the program folder, under the name
    // the server gets, and goes with that folder: it is left neither here nor to another PC's
    // test of the same moment, and one a killed test left goes with the next test's clean-up.
    const files::HeldTempFolder own(AppPath, QStringLiteral(".ftptest_"));
    const QString file = own.path() + QLatin1Char('/') + FtpTestFileName();
    // The folder's own error goes in first: when the folder could not be made, the || below skips
    // the write and that text is what gets reported.
    error = own.error();
    if (!error.isEmpty() || !WriteSendOutTestFile(file, QStringLiteral("ftp服务器"), &error))
        return failed(QStringLiteral("不能写入验证文件") + QDir::toNativeSeparators(file) + QStringLiteral("！"),
                      net::TransferFailure::LocalFile);
    // Goes straight to ftpTestFailure, since `failed` would add an S_10008 entry to the S_10009
    // one already written.
    if (!sendFtpFile(ftp, file, &error)) // logged there
        return ftpTestFailure(cfg, ftp.lastFailure(),
                              QStringLiteral("不能把验证文件上传到") + folder + QStringLiteral("！"), error);
    return QString();
}

} // namespace

QString UploadFtpFile(net::FtpClient &ftp, const QString &path, int itemNo)
{
    QString error;
    if (sendFtpFile(ftp, path, &error))
        return QString();
    return itemText(itemNo) + QStringLiteral("：上传失败！详细信息：") + error;
}

QString UploadToFtp(const BakCfgFields &cfg, const QStringList &attachments, int mode)
{
    if (mode == 0)
        return testFtpServer(cfg);
    net::FtpClient ftp(ftpAccount(cfg));
    const QStringList &list = attachments;
    QString result;
    // Stays 0 until the loop starts, so a failed login or folder change is reported as 序号0,
    // belonging to no file.
    int itemNo = 0;
    QString error;
    // && stops at the first step that fails, which leaves that step's text in `error`.
    const bool ok = ftp.connect(&error) && enterFolder(ftp, cfg.F_folder, &error);
    if (ok) {
        // Only the path at i + 1 is needed here, so a final entry without an attachment name is
        // still uploaded, while SendBakMail skips it.
        for (qsizetype i = 0; i + 1 < list.size(); i += 3) {
            itemNo = int(i) + 1;
            const QString path = list[i + 1];
            // A missing file or a failed upload adds its text and the loop goes on, so one bad
            // entry does not hold back the rest.
            if (QFileInfo(path).isFile())
                result += UploadFtpFile(ftp, path, itemNo);
            else
                result += itemText(itemNo) + QStringLiteral("：上传图文失败！原始图文不存在！");
        }
    } else {
        WriteErrorLog(0, -1, -1, QStringLiteral("S_10008"), error);
        result = itemText(itemNo) + QStringLiteral("：上传图文失败！详细信息：") + error;
    }
    // Reached on both branches, so the session is also closed after a failed login or folder
    // change.
    ftp.disconnect();
    return result;
}
