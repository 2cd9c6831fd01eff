/*
 * Turns a statement already loaded in a PrintRun into a file and mails it with the account kept in
 * the ini file. ExportStatementReport hands file path, attachment name, period and greeting on in
 * a StatementExport, which travels inside StatementMail to FinishStatementMail; that one sends
 * through SendStatementMail and touches the ini file and the exported file only after the mail
 * went out. Failures travel as texts to show, an empty string meaning success. CheckActMailInput
 * belongs before sending or saving, because both turn the port text into a number without checking
 * it.
 */
#include "statement_mail.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/error_log.h"
#include "core/globals.h"
#include "core/transfer_reason.h"
#include "maintenance/bak_cfg_edit.h"
#include "platform/db/mem_table.h"
#include "platform/files/folder_access.h"
#include "platform/files/ini_file.h"
#include "platform/format/date_parse.h"
#include "platform/net/smtp_client.h"
#include "platform/report/report_output.h"
#include "printing/print_engine.h"
#include "printing/print_image_export.h"

namespace {

const QString Section = QStringLiteral("Email_Act");

// Swaps each character Windows refuses in file names, and line breaks and tabs, for one
// underscore: "A/B:C" becomes "A_B_C". Without it a slash in a customer's name would be read as a
// subfolder.
QString fileNamePart(const QString &text)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\r\\n\\t]"));
    QString out = text;
    return out.replace(unsafe, QStringLiteral("_"));
}

// Text that does not parse as a date is passed on as it stands, so the period in the mail may show
// the raw field value.
QString dayText(const QVariant &v)
{
    const QDateTime dt = parseLooseDateTime(v.toString());
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd")) : v.toString();
}

} // namespace

QString ActExportTypeText(int exportType)
{
    // The position in this table is the export type, so the order is fixed; a type outside 0..7
    // gives an empty text.
    static const char *const texts[] = {"JPG", "PDF", "PNG", "BMP", "GIF", "TIF", "XLS", "XLSX"};
    return exportType >= 0 && exportType < 8 ? QString::fromLatin1(texts[exportType]) : QString();
}

// A missing host falls back to DefaultMailHost and a missing port to 25. The recipient is not part
// of the account and is not read here.
ActMailAccount LoadActMailCfg(const QString &iniPath)
{
    const IniFile ini(iniPath);
    ActMailAccount a;
    a.host = ini.readString(Section, QStringLiteral("E_host"), DefaultMailHost);
    a.port = QString::number(ini.readInteger(Section, QStringLiteral("E_port"), 25));
    a.user = ini.readString(Section, QStringLiteral("E_username"));
    a.password = ini.readString(Section, QStringLiteral("E_password"));
    return a;
}

bool SaveActMailCfg(const QString &iniPath, const ActMailAccount &account, const QString &recipient)
{
    IniFile ini(iniPath);
    ini.writeString(Section, QStringLiteral("E_host"), account.host);
    // Text that is no integer would be stored as 0 here; CheckActMailInput has replaced such a
    // port beforehand.
    ini.writeInteger(Section, QStringLiteral("E_port"), account.port.toInt());
    ini.writeString(Section, QStringLiteral("E_username"), account.user);
    ini.writeString(Section, QStringLiteral("E_password"), account.password);
    ini.writeString(Section, QStringLiteral("E_rcvname"), recipient);
    return ini.save();
}

// The first failing check decides the answer. The port is rewritten in the caller's account even
// when a later check fails. Trimming serves the tests only: the values keep their blanks, and a
// password made of blanks counts as entered.
ActMailCheck CheckActMailInput(ActMailAccount &account, const QString &recipient)
{
    account.port = MailPortText(account.port);
    if (account.host.trimmed().isEmpty())
        return {QStringLiteral("邮件服务器不能为空，请重新输入！"), 0};
    if (account.user.trimmed().isEmpty())
        return {QStringLiteral("发件邮箱不能为空，请重新输入！"), 1};
    if (account.password.isEmpty())
        return {QStringLiteral("授权码/密码不能为空，请重新输入！"), 2};
    if (recipient.trimmed().isEmpty())
        return {QStringLiteral("收件邮箱不能为空，请重新输入！"), 3};
    return {};
}

StatementExport ExportStatementReport(PrintRun &run, int actType, int exportType, const QDateTime &now)
{
    StatementExport out;
    const QString folder = AppPath + QStringLiteral("/T_Act/");
    // Every user of the program folder exports here: the folder is theirs as the program folder is.
    if (!files::makeGrantedPath(folder)) {
        out.error = QStringLiteral("无法创建文件夹：") + folder;
        return out;
    }
    const QString ext = ExportFileExtension(exportType);
    if (ext.isEmpty()) {
        out.error = QStringLiteral("没有可导出的对账单");
        return out;
    }
    const db::MemTable &master = run.FDM_PrintData1;
    const db::MemTable &detail = run.FDM_PrintData2;
    // Both tables are needed: names come from the first master row, the period from the first and
    // last detail rows. FinishStatementMail recognises this case by comparing the text, so it must
    // stay exactly NoStatementRowsText().
    if (master.rowCount() == 0 || detail.rowCount() == 0) {
        out.error = NoStatementRowsText();
        return out;
    }
    const QString stamp = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    auto text = [&](const char *field) { return master.value(0, QString::fromUtf8(field)).toString(); };
    // For type 0, names "A" and "B" at 2024-05-06 07:08:09 give "A_B_20240506070809". The base is
    // still raw here; fileNamePart cleans it where the path is built, leaving the folder's slashes
    // alone.
    const QString base = actType == 0 ? text("工程名称") + "_" + text("施工单位") + "_" + stamp : text("厂商名称") + "_" + stamp;
    out.greeting = actType == 0 ? text("施工单位") : text("厂商名称");
    report::Report &r = run.frxReport1;
    // A statement over several projects comes prepared from the print engine; one project
    // is prepared here.
    if (r.pages().empty())
        r.prepare();
    // A statement of the same name (another export within the same second, maybe another
    // user's) belongs to its run: this one takes a name of its own, made exclusively, which the
    // export then replaces whole.
    QString path;
    // Tries the plain name, then "_2" up to "_100". NewOnly makes the existence test and the
    // creation one step, so two runs cannot both get a name. The file object ends with the if
    // statement, so the handle is closed before the export writes to the path.
    for (int i = 1; i <= 100 && path.isEmpty(); ++i) {
        const QString candidate = folder + fileNamePart(base) + (i > 1 ? "_" + QString::number(i) : QString()) + ext;
        if (QFile f(candidate); f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            path = candidate;
        else if (!QFileInfo::exists(candidate))
            break; // not a name taken: the folder refuses new files
    }
    if (path.isEmpty()) {
        out.error = QStringLiteral("文件未写出：") + folder + fileNamePart(base) + ext;
        return out;
    }
    const QString error = ExportPagesAs(r.pages(), exportType, path);
    // The file already exists empty from the reservation above, so its presence proves nothing;
    // size 0 catches an export that reported no error yet wrote nothing.
    if (!error.isEmpty() || !QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        QFile::remove(path); // this run's own name
        out.error = error.isEmpty() ? QStringLiteral("文件未写出：") + path : error;
        return out;
    }
    // Left behind when the mail fails: another user's clean-up may read and remove it.
    (void)files::grantFolderAccess(path, 0666);
    out.file = path;
    out.fileName = QStringLiteral("对账单_") + stamp + "." + ActExportTypeText(exportType);
    const QString dateField = actType == 0 ? QStringLiteral("送货日期") : QStringLiteral("入库日期");
    // Takes the first and last row as they come, without sorting: the period is right only when
    // the rows are in date order, e.g. "2024-05-01---2024-05-31".
    out.period = dayText(detail.value(0, dateField)) + QStringLiteral("---") + dayText(detail.value(detail.rowCount() - 1, dateField));
    return out;
}

QString SendStatementMail(const StatementMail &mail)
{
    const QString rule(140, QLatin1Char('-'));
    const QString company = mail.companyName;
    net::MailMessage m;
    m.fromAddress = mail.account.user;
    m.fromName = company;
    m.recipients = mail.recipient;
    QStringList body;
    if (mail.statement) {
        m.subject = company + QStringLiteral("_对账单_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        body << mail.exported.greeting + QStringLiteral("，您好：") << QStringLiteral("以下是对账单说明。") << rule
             << QStringLiteral("对账日期：") + mail.exported.period << QStringLiteral("附件名称：") + mail.exported.fileName << rule;
        // The file is read from its path on disk, while the recipient sees the shorter name that
        // the body also quotes.
        m.attachments.append({mail.exported.file, mail.exported.fileName});
    } else {
        m.subject = company + QStringLiteral("_对账单_验证邮件");
        body << company + QStringLiteral("，您好：")
             << QStringLiteral("这是一封来自") + company + QStringLiteral("对账单测试，对账单将以附件的方式发送给您。")
             << QStringLiteral("请注意由于邮件服务商一般会对邮件附件大小进行限制，因此当对账单过大时可能会发送不成功，请手动发送超大附件邮件！");
    }
    m.body = body.join(QStringLiteral("\r\n"));
    net::SmtpAccount account;
    account.host = mail.account.host;
    account.port = mail.account.port.toInt();
    account.user = mail.account.user;
    account.password = mail.account.password;
    account.connectTimeoutMs = 5000;
    account.responseTimeoutMs = 5000;
    QString error;
    net::TransferFailure failure = net::TransferFailure::None;
    if (net::sendMail(account, m, &error, &failure))
        return QString();
    WriteErrorLog(0, -1, -1, QStringLiteral("E_10000"), error);
    // The failure kind and the server or recipient make the operator's reason; the library's own
    // text goes to the log and is appended as detail.
    const QString reason = MailFailureReason(account.host, account.port, mail.recipient, failure,
                                             mail.statement ? QStringLiteral("对账单邮件") : QStringLiteral("验证邮件"));
    return QStringLiteral("验证失败！\r\n原因：") + reason + QStringLiteral("\r\n详细信息：") + error;
}

QString FinishStatementMail(const StatementMail &mail, const QString &iniPath)
{
    if (mail.statement && mail.exported.file.isEmpty()) {
        // An empty statement is no failure: answered as every print of it is, nothing sent.
        if (mail.exported.error == NoStatementRowsText())
            return mail.exported.error;
        // Nothing to attach: said as a failure, never as a mail sent.
        WriteErrorLog(0, -1, -1, QStringLiteral("E_10000"), mail.exported.error);
        return QStringLiteral("对账单导出失败！详细信息：") + mail.exported.error;
    }
    const QString result = SendStatementMail(mail);
    if (!result.isEmpty())
        return result;
    // The mail is already out, so a failed save is only logged; returning a text here would make a
    // sent mail look failed.
    if (!SaveActMailCfg(iniPath, mail.account, mail.recipient))
        WriteErrorLog(0, -1, -1, QStringLiteral("E_10000"), QStringLiteral("cannot write ") + iniPath);
    // Reached only after a successful send; on a failed one the early return leaves the export in
    // T_Act.
    if (mail.statement)
        QFile::remove(mail.exported.file);
    return QString();
}
