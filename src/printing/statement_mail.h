#pragma once
// The statement e-mail apart from its window: the mail account of config.ini [Email_Act],
// the export of a prepared statement into the program's T_Act folder and the mail itself.
#include <QDateTime>
#include <QString>

struct PrintRun;

// Statement kinds: 0 delivery statement (styles of type 1), 1 stock-in statement (type 4).
// Export types 0..7: "JPG", "PDF", "PNG", "BMP", "GIF", "TIF", "XLS", "XLSX".
QString ActExportTypeText(int exportType);

// The account as the dialog's boxes show it.
struct ActMailAccount
{
    QString host, port, user, password;
};
ActMailAccount LoadActMailCfg(const QString &iniPath);
// Writes the five keys (the port as an integer); false when the file cannot be written.
bool SaveActMailCfg(const QString &iniPath, const ActMailAccount &account, const QString &recipient);

// The checks before either mail, in order; the port is rewritten as its rule says ("25" for
// text that is no integer or at most 1). Answers the message to show and the box (0 server,
// 1 sender, 2 password, 3 recipient), or "" and -1.
struct ActMailCheck
{
    QString message;
    int field = -1;
};
ActMailCheck CheckActMailInput(ActMailAccount &account, const QString &recipient);

// What the export of a statement leaves for the mail.
struct StatementExport
{
    QString file;     // AppPath + "/T_Act/" + names + "_" + stamp + extension
    QString fileName; // "对账单_" + stamp + "." + export type text: the attachment's name
    QString period;   // first date "---" last date of the statement's rows
    QString greeting; // the counterpart's name
    QString error;    // why no file was written
};

// Prepares the statement the print engine just loaded into `run` (its FDM_PrintData1/2 and
// report) and exports it.
StatementExport ExportStatementReport(PrintRun &run, int actType, int exportType, const QDateTime &now);

// One mail, everything read before the worker starts.
struct StatementMail
{
    ActMailAccount account;
    QString recipient;
    bool statement = false; // false: the verification mail
    QString companyName;
    StatementExport exported;
};

// Sends the verification or statement mail: "" once the server accepted it, else "验证失败！"
// with "\r\n原因：" what failed in the operator's words (with the server or the recipient) and
// "\r\n详细信息：" the library's text (logged as "E_10000"). Worker thread.
QString SendStatementMail(const StatementMail &mail);

// The statement mail's worker part after the export: sends, and on success writes the
// account to config.ini and deletes the exported file. "" or the text to show.
QString FinishStatementMail(const StatementMail &mail, const QString &iniPath);
