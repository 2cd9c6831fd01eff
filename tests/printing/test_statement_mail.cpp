// The statement e-mail against the local SMTP responder: the statement exported and mailed
// as the customer receives it, the verification mail, the checks and every failure.
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>

#include "log_reader.h"
#include "platform/files/ini_file.h"
#include "print_fixture.h"
#include "printing/Clt_SendActMail.h"
#include "printing/statement_mail.h"
#include "test_servers.h"

using namespace printfx;

namespace {

// Fixture for the tests that drive the mail dialog. A test opens it through open(), calls a
// button's handler and waits for `finished` to grow before reading messages, server contents or
// files. The counter rises after a failed send as well as a good one, but not when the input
// checks refuse. It is not reset between dialogs, so a test that opens two of them goes on
// counting.
class StatementMailTest : public PrintTest
{
protected:
    // The dialog for project 9001's notes, its styles loaded, the account pointing at `server`.
    std::unique_ptr<TFrm_Clt_SendActMail> open(const SmtpTestServer &server, const QString &to = "site@example.com")
    {
        // RcvMail goes in before show() and is expected in Edit4 afterwards. The other account
        // boxes are typed over after show(), because the dialog fills them from config.ini while
        // opening and would otherwise show a kept account instead of this server.
        auto dlg = std::make_unique<TFrm_Clt_SendActMail>();
        dlg->ActType = 0;
        dlg->ActWhere = "b.companyid=9001";
        dlg->RcvMail = to;
        dlg->show();
        // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and so cannot
        // stand in a function that returns the dialog.
        EXPECT_TRUE(waitFor([&] { return dlg->stylesLoaded(); }));
        dlg->Edit1->setText("127.0.0.1");
        dlg->Edit7->setText(QString::number(server.port()));
        dlg->Edit2->setText("sender@example.com");
        dlg->Edit3->setText("secret");
        // The lambda writes to the fixture, so the dialog must not outlive it. The tests keep the
        // returned pointer in a local variable, which ends before the fixture does.
        QObject::connect(dlg.get(), &TFrm_Clt_SendActMail::finishedWork, [this] { ++finished; });
        return dlg;
    }
    // The list is also empty when the folder does not exist, so an empty result means no exported
    // file is left, not that the folder was created.
    QStringList actFiles() const { return QDir(app.file("T_Act")).entryList(QDir::Files); }
    int finished = 0;
};

} // namespace

TEST_F(StatementMailTest, StatementArrivesAsTheCustomerReadsItAndTheAccountIsKept)
{
    SmtpTestServer server;
    ASSERT_GT(server.port(), 0);
    auto dlg = open(server);
    EXPECT_EQ(dlg->Edit4->text(), "site@example.com");
    ASSERT_GT(dlg->BoxPrintStyle->count(), 0);
    EXPECT_EQ(dlg->BoxExportStyle->currentText(), "PDF");
    dlg->BitBtn1Click();
    // Nothing below holds until the work has finished, so a timeout ends the test here instead of
    // letting the later checks read results that are not there yet.
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    EXPECT_EQ(messages.back(), "发送成功！");
    EXPECT_EQ(dlg->result(), QDialog::Accepted);

    ASSERT_EQ(server.messages().size(), 1);
    const QJsonObject mail = SmtpTestServer::parse(server.messages()[0]);
    EXPECT_EQ(mail["subject"].toString(), CompanyName + "_对账单_" + QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(mail["from_name"].toString(), CompanyName);
    EXPECT_EQ(mail["to"].toArray(), QJsonArray({"site@example.com"}));
    const QJsonArray att = mail["attachments"].toArray();
    ASSERT_EQ(att.size(), 1);
    const QString name = att[0].toObject()["filename"].toString();
    // The fourteen digits differ from run to run, so the name is matched by pattern and then
    // reused as it stands in the expected body. Attachment and text must therefore name the same
    // file.
    EXPECT_TRUE(QRegularExpression("^对账单_\\d{14}\\.PDF$").match(name).hasMatch()) << name.toStdString();
    // A lower bound, since the exact size is no part of the contract. It only rules out an empty
    // or nearly empty attachment.
    EXPECT_GT(att[0].toObject()["size"].toInt(), 1000);
    // The rule is 140 dashes and appears twice, around the period and file name. The lines are
    // joined by CRLF with none after the last, so an extra line break at the end fails the
    // comparison.
    const QString rule(140, '-');
    EXPECT_EQ(mail["body"].toString(), QStringList({"中建八局第三建设有限公司，您好：", "以下是对账单说明。", rule,
                                                    "对账日期：2024-05-14---2024-05-15", "附件名称：" + name, rule})
                                           .join("\r\n"));
    // Sent: the file is gone and the account is kept, the port as a number.
    EXPECT_TRUE(actFiles().isEmpty());
    const IniFile ini(app.file("config.ini"));
    EXPECT_EQ(ini.readString("Email_Act", "E_host"), "127.0.0.1");
    EXPECT_EQ(ini.readInteger("Email_Act", "E_port"), server.port());
    EXPECT_EQ(ini.readString("Email_Act", "E_username"), "sender@example.com");
    EXPECT_EQ(ini.readString("Email_Act", "E_password"), "secret");
    EXPECT_EQ(ini.readString("Email_Act", "E_rcvname"), "site@example.com");

    // Opened again, the account is there.
    TFrm_Clt_SendActMail again;
    // This second dialog gets no RcvMail and nothing typed, so the texts checked next can only
    // come from the saved account. They are read straight after show(), before the styles have
    // loaded.
    again.show();
    EXPECT_EQ(again.Edit1->text(), "127.0.0.1");
    EXPECT_EQ(again.Edit2->text(), "sender@example.com");
    EXPECT_TRUE(waitFor([&] { return again.stylesLoaded(); }));
}

TEST_F(StatementMailTest, VerificationMailAndXlsxStatement)
{
    SmtpTestServer server;
    // The recipient differs from the default of open(), so the saved E_rcvname and the address on
    // the mail can be told from leftovers.
    auto dlg = open(server, "boss@example.com");
    dlg->BitBtn3Click();
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    EXPECT_EQ(messages.back(), "验证成功！");
    // A successful verification leaves the dialog open for the real sending, whereas a sent
    // statement closes it as Accepted.
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(server.messages().size(), 1);
    const QJsonObject test = SmtpTestServer::parse(server.messages()[0]);
    EXPECT_EQ(test["subject"].toString(), CompanyName + "_对账单_验证邮件");
    EXPECT_EQ(test["to"].toArray(), QJsonArray({"boss@example.com"})); // the recipient box, not the sender
    EXPECT_TRUE(test["attachments"].toArray().isEmpty());
    EXPECT_TRUE(test["body"].toString().startsWith(CompanyName + "，您好：\r\n这是一封来自" + CompanyName + "对账单测试"));
    EXPECT_EQ(IniFile(app.file("config.ini")).readString("Email_Act", "E_rcvname"), "boss@example.com");

    // The format is picked by its position in the list, so reordering the export formats changes
    // what this line selects. The dialog is the same one, hence finish number 2 and the second
    // message on the server.
    dlg->BoxExportStyle->setCurrentIndex(7);
    dlg->BitBtn1Click();
    ASSERT_TRUE(waitFor([&] { return finished == 2; }));
    ASSERT_EQ(server.messages().size(), 2);
    const QJsonArray att = SmtpTestServer::parse(server.messages()[1])["attachments"].toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_TRUE(att[0].toObject()["filename"].toString().endsWith(".XLSX"));
}

TEST_F(StatementMailTest, PreviewShowsTheStatementWithoutAsking)
{
    SmtpTestServer server;
    auto dlg = open(server);
    dlg->Edit1->clear(); // no check before a preview
    dlg->BitBtn4Click();
    // No wait is needed: the preview has been recorded by the time the click handler returns.
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0].pageTexts.join("").contains("SH0001"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(StatementMailTest, AStatementOfNothingIsNeitherPreviewedNorMailed)
{
    SmtpTestServer server;
    auto dlg = open(server);
    // The notes of project 9001 run from 2024-05-14 to 2024-05-15, as the first test's mail body
    // shows, so a June range matches none. ActPeriod is set to the same bounds to keep filter and
    // printed period in step.
    dlg->ActWhere = "b.companyid=9001 and b.billdate>='2024-06-01' and b.billdate<='2024-06-30'";
    dlg->ActPeriod = {QDate(2024, 6, 1), QDate(2024, 6, 30)};
    dlg->BitBtn4Click();
    EXPECT_TRUE(previews.empty());
    // The whole list is compared, so a second message would fail too.
    EXPECT_EQ(messages, std::vector<QString>{"当前没有对账明细！"});
    // Sending answers the same: no blank attachment goes out, the dialog stays open.
    messages.clear();
    dlg->BitBtn1Click();
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    EXPECT_EQ(messages.back(), "当前没有对账明细！");
    // Not even a greeting reached the server: the empty statement is found before a connection is
    // made.
    EXPECT_TRUE(server.commands().isEmpty());
    EXPECT_TRUE(actFiles().isEmpty());
    EXPECT_TRUE(dlg->isVisible());
    // The account is written only after a mail has gone out, so this run must not create the
    // section.
    EXPECT_FALSE(IniFile(app.file("config.ini")).sectionExists("Email_Act"));
}

TEST_F(StatementMailTest, ChecksComeInOrderAndThePortFollowsItsRule)
{
    SmtpTestServer server;
    auto dlg = open(server);
    // The check rewrites the port in place. Text that is no number, and 0, 1 and -5, become 25. An
    // accepted port is stored as its number, so "0587" loses the leading zero and becomes "587".
    for (const auto &[typed, shown] : {std::pair{"0", "25"}, {"1", "25"}, {"-5", "25"}, {"abc", "25"}, {"0587", "587"}}) {
        ActMailAccount a{"h", typed, "u", "p"};
        CheckActMailInput(a, "r");
        EXPECT_EQ(a.port, shown) << typed;
    }
    // Host and sender are both empty, so the message shows which check comes first. Each later
    // step repairs the field just named and leaves or makes a later one empty, which walks through
    // host, sender, password and recipient in turn.
    dlg->Edit1->clear();
    dlg->Edit2->clear();
    dlg->Edit7->setText("0");
    dlg->BitBtn3Click();
    EXPECT_EQ(messages.back(), "邮件服务器不能为空，请重新输入！");
    // The port is put right in the box even though the host check refuses the input.
    EXPECT_EQ(dlg->Edit7->text(), "25");
    dlg->Edit1->setText("127.0.0.1");
    dlg->BitBtn1Click();
    EXPECT_EQ(messages.back(), "发件邮箱不能为空，请重新输入！");
    dlg->Edit2->setText("sender@example.com");
    dlg->Edit3->clear();
    dlg->BitBtn1Click();
    EXPECT_EQ(messages.back(), "授权码/密码不能为空，请重新输入！");
    dlg->Edit3->setText("secret");
    dlg->Edit4->clear();
    dlg->BitBtn3Click(); // the verification mail needs the recipient too
    EXPECT_EQ(messages.back(), "收件邮箱不能为空，请重新输入！");
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(server.commands().isEmpty());
}

TEST_F(StatementMailTest, FailuresAreToldAndNothingIsSaidSent)
{
    // The server refuses the recipient: the reason is shown, the file stays, nothing is kept.
    SmtpTestServer server(QStringLiteral("refuse"));
    auto dlg = open(server, "refused@example.com");
    dlg->BitBtn1Click();
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    const QString at = "发件服务器127.0.0.1:" + QString::number(server.port());
    EXPECT_TRUE(messages.back().startsWith("验证失败！\r\n原因：" + at
                                           + "拒绝了收件邮箱refused@example.com，请检查收件邮箱！\r\n详细信息："))
        << messages.back().toStdString();
    // Only the text after the marker is searched, so a port number that happens to contain 550 in
    // the reason cannot satisfy the check.
    EXPECT_TRUE(messages.back().section("详细信息：", 1).contains("550")) << messages.back().toStdString();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(actFiles().size(), 1);
    EXPECT_FALSE(IniFile(app.file("config.ini")).sectionExists("Email_Act"));
    const QString log = readTodayErrorLog();
    // The log must carry the error code but not the password typed into the dialog.
    EXPECT_TRUE(log.contains("E_10000"));
    EXPECT_FALSE(log.contains("secret"));

    // A server that offers no login while a password is set: no mail goes out unauthenticated.
    SmtpTestServer open2(QStringLiteral("nologin"));
    dlg->Edit7->setText(QString::number(open2.port()));
    dlg->Edit4->setText("site@example.com");
    dlg->BitBtn3Click();
    ASSERT_TRUE(waitFor([&] { return finished == 2; }));
    EXPECT_TRUE(messages.back().startsWith("验证失败！\r\n原因：发件服务器127.0.0.1:" + QString::number(open2.port())
                                           + "不提供登录，验证邮件没有发送！\r\n详细信息："))
        << messages.back().toStdString();
    // Here messages() is checked and not commands(), because the server has to be contacted before
    // it can be known to offer no login.
    EXPECT_TRUE(open2.messages().isEmpty());

    // No statement style of the type: nothing to attach is a failure, not a mail sent.
    SmtpTestServer fine;
    // The styles are deleted before the dialog opens, since it loads its style list while opening.
    app.exec("delete from pr_printcfg where flag=1");
    auto none = open(fine);
    EXPECT_EQ(none->BoxPrintStyle->count(), 0);
    none->BitBtn1Click();
    ASSERT_TRUE(waitFor([&] { return finished == 3; }));
    EXPECT_TRUE(messages.back().startsWith("对账单导出失败！")) << messages.back().toStdString();
    // The export comes before the connection, so a failed export sends the server nothing.
    EXPECT_TRUE(fine.commands().isEmpty());
    EXPECT_TRUE(none->isVisible());
}

TEST_F(StatementMailTest, EachMailFailureNamesWhatFailedAndWhere)
{
    SmtpTestServer badPass(QStringLiteral("badpass")), refuse(QStringLiteral("refuse"));
    const int closed = ClosedLocalPort();
    auto at = [](int port) { return "发件服务器127.0.0.1:" + QString::number(port); };
    // One row per stage of the conversation: the login, the recipient, the connection. The detail
    // "onnect" leaves out the first letter so that it matches "Connect" and "connect" alike.
    const struct
    {
        int port;
        QString reason;
        QString detail; // a part of the library's text
    } cases[] = {
        {badPass.port(), at(badPass.port()) + "拒绝登录，请检查发件邮箱和密码！", "535"},
        {refuse.port(), at(refuse.port()) + "拒绝了收件邮箱refused@example.com，请检查收件邮箱！", "550"},
        {closed, "无法连接" + at(closed) + "，请检查服务器地址和端口号！", "onnect"},
    };
    for (const auto &c : cases) {
        // SendStatementMail is called directly and its returned text is read at once, without a
        // dialog. Every case uses the same account and recipient, so only the port decides which
        // failure is met; the bad login answers before the recipient is looked at.
        StatementMail mail;
        mail.account = {"127.0.0.1", QString::number(c.port), "sender@example.com", "secret"};
        mail.recipient = "refused@example.com";
        mail.companyName = "澄枫建材";
        const QString r = SendStatementMail(mail);
        SCOPED_TRACE(r.toStdString());
        EXPECT_TRUE(r.startsWith("验证失败！\r\n原因：" + c.reason + "\r\n详细信息："));
        EXPECT_TRUE(r.section("详细信息：", 1).contains(c.detail));
        EXPECT_FALSE(r.contains("secret"));
    }
    // Exactly one log entry for each of the three failures.
    EXPECT_EQ(readTodayErrorLog().count("E_10000"), 3);
}
