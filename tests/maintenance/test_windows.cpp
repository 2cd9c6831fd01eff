// The windows of backup, restore and the logs as an operator uses them: the settings dialog's
// defaults, checks and writing; the log lists' periods, search, pager and delete; the restore
// window's list and questions; the main window's commands.
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <sys/stat.h>

#include "core/Clt_ShowBillInfo.h"
#include "core/list_load_result.h"
#include "core/rights.h"
#include "core/startup.h"
#include "maintenance/Clt_BakCfg.h"
#include "maintenance/Clt_BakLog.h"
#include "maintenance/Clt_OpLog.h"
#include "maintenance/Clt_RestoreFile.h"
#include "maintenance/Clt_SysLog.h"
#include "maintenance/backup_data.h"
#include "maintenance/bak_cfg_edit.h"
#include "maintenance/maintenance_registration.h"
#include "maintenance/manual_backup.h"
#include "maintenance/restore_logic.h"
#include "maintenance_fixture.h"
#include "platform/files/ini_file.h"
#include "platform/files/zip_archive.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/message_box.h"
#include "platform/worker/worker.h"
#include "shell/Main.h"
#include "shell/shell_registration.h"
#include "shell/window_registry.h"
#include "test_servers.h"
#include "wait_for.h"

using namespace mainttest;

namespace {

// Counted from the current day because the lists' periods and the next due time are as well:
// day(-1) is yesterday, written the way the tests store opdate and bakdate.
QString day(int offset) { return QDate::currentDate().addDays(offset).toString("yyyy-MM-dd"); }

// Messages and questions answered without a box; `answer` answers the questions.
struct Messages
{
    // Messages and questions share this one list in the order they appeared, so last() is the
    // latest of either and a test that counts entries must count the questions too.
    QStringList shown;
    // Read at the moment a question comes up, so a test can switch it between two clicks.
    bool answer = true;
    Messages()
    {
        // The handler keeps a pointer to this object, so the object has to stay where it is for as
        // long as the handler is installed.
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            shown << text;
            return answer;
        });
    }
    // An empty handler takes the place of the lambda, which would otherwise go on using a
    // destroyed object in the next test.
    ~Messages() { ui::setMessageBoxHandler({}); }
};

// The application member is declared before the message handler, so it is built first and torn
// down last, and messages raised by a test's windows find the handler in place.
class WindowTest : public ::testing::Test
{
protected:
    AppWithModule m;
    Messages msgs;
    // PageSize is global. The initializer runs before any SetUp, so it catches the value from
    // before the log list tests lower it to 3, and TearDown puts it back.
    int savedPageSize_ = PageSize;
    void SetUp() override { CurUserRole = QStringLiteral("管理员权限"); }
    void TearDown() override { PageSize = savedPageSize_; }
};

// ---- 备份配置 ----

TEST_F(WindowTest, SettingsDialogDefaultsAndAFullSave)
{
    TFrm_Clt_BakCfg dlg;
    dlg.show();
    // CheckBox3, CheckBox4 and CheckBox6 switch on the mail, ftp and cloud disk targets, as the
    // refusal test below shows. They start unticked, so a first save asks for none of their
    // fields.
    EXPECT_TRUE(dlg.CheckBox0->isChecked() && dlg.CheckBox5->isChecked());
    EXPECT_FALSE(dlg.CheckBox3->isChecked() || dlg.CheckBox4->isChecked() || dlg.CheckBox6->isChecked());
    // In order: the interval in days, the retention in days, the mail port and the ftp port.
    EXPECT_EQ(QStringList({dlg.Edit12->text(), dlg.Edit6->text(), dlg.Edit7->text(), dlg.Edit8->text()}),
              QStringList({"1", "30", "25", "21"}));
    EXPECT_EQ(dlg.Edit_OldPath->text(), AppPath + "/自动备份数据/");
    const QLabel *note = dlg.findChild<QLabel *>("LB_RetentionNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains("只清理本地备份路径中的自动备份") && note->text().contains("手动备份请在备份日志中删除")) << note->text().toStdString();
    EXPECT_LT(std::abs(dlg.DateTimePicker1->dateTime().secsTo(QDateTime::currentDateTime())), 5);
    // This says something only after show(): before it, isVisible() is false for each child
    // widget.
    EXPECT_FALSE(dlg.CheckBox1->isVisible() || dlg.CheckBox2->isVisible());

    // A retention that is no number and a mail port of 1 are saved as their defaults.
    dlg.Edit6->setText("abc");
    dlg.Edit7->setText("1");
    // An interval of 0 is replaced as well: 1 day is the least that gets written.
    dlg.Edit12->setText("0");
    dlg.DateTimePicker1->setDateTime(QDateTime::currentDateTime().addSecs(-60));
    dlg.BitBtn1Click();
    // The click may return before the file is written, so CfgSaved is awaited before anything is
    // read back.
    ASSERT_TRUE(waitFor([&] { return dlg.CfgSaved; }));
    EXPECT_EQ(msgs.shown, QStringList({"设置成功！"}));
    const IniFile ini(AppPath + "/config.ini");
    // Comparing lists checks the order of the keys as well as their names, so adding, dropping or
    // moving a key in the writer has to be matched here.
    EXPECT_EQ(ini.keys("Bak_Cfg"), QStringList({"B_flag0", "B_flag1", "B_flag2", "B_print0", "B_intervaldays", "B_cfgdate",
                                                "B_path", "B_retentiondays", "B_nextdate1"}));
    EXPECT_EQ(ini.keys("Email_Cfg").size(), 6);
    EXPECT_EQ(ini.keys("Ftp_Cfg").size(), 6);
    EXPECT_EQ(ini.keys("Baidu_NetDisk_Cfg"), QStringList({"B_N_flag", "B_N_code", "B_N_folder"}));
    // The fallback for an unreadable retention is 0, not the 30 the dialog opens with. "abc"
    // therefore does not bring the opening value back.
    EXPECT_EQ(ini.readString("Bak_Cfg", "B_retentiondays"), "0");
    EXPECT_EQ(ini.readString("Bak_Cfg", "B_intervaldays"), "1");
    EXPECT_EQ(ini.readString("Email_Cfg", "E_port"), "25");
    // No host was typed and mail is not ticked, yet the section is still written with the default
    // host.
    EXPECT_EQ(ini.readString("Email_Cfg", "E_host"), DefaultMailHost);
    // Today at the picked time has just passed: the next due time is tomorrow at it.
    EXPECT_EQ(ini.readString("Bak_Cfg", "B_nextdate1"),
              day(1) + " " + dlg.DateTimePicker1->time().toString("HH:mm:ss"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(AppPath + "/config.ini").constData(), &st), 0);
    // The mask leaves only the permission bits. The file also holds the mail and ftp passwords, so
    // it must be readable and writable by its owner alone: 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A click reports just the first check that fails. Completing one field at a time therefore walks
// through the checks in their order: local path, mail, ftp, cloud disk. Moving a check in the
// dialog changes which message appears here.
TEST_F(WindowTest, SettingsDialogRefusesIncompleteTargetsInOrder)
{
    TFrm_Clt_BakCfg dlg;
    dlg.show();
    // An empty path is refused while a backup kind is ticked, accepted otherwise.
    dlg.Edit_OldPath->clear();
    dlg.BitBtn1Click();
    EXPECT_EQ(msgs.shown.value(0), "本地备份路径不能为空，请重新选择！");
    // The refusal also moves the focus to the field that has to be corrected.
    EXPECT_EQ(dlg.focusWidget(), dlg.Edit_OldPath);
    dlg.Edit_OldPath->setText(QString(501, 'x'));
    dlg.BitBtn1Click();
    EXPECT_EQ(msgs.shown.value(1), "本地备份路径太长，请重新选择！");

    // A usable path lets the following clicks get past the path checks and reach the mail ones.
    dlg.Edit_OldPath->setText(AppPath + "/");
    dlg.CheckBox3->setChecked(true);
    dlg.Edit1->clear();
    // Each entry pairs the field to fill with the complaint about the field after it: once Edit1
    // has a server, the next click asks for the sender's address in Edit2.
    const struct { QLineEdit *fill; const char *next; } mail[] = {
        {dlg.Edit1, "发件邮箱不能为空，请重新输入！"}, {dlg.Edit2, "授权码/密码不能为空，请重新输入！"},
        {dlg.Edit3, "收件邮箱不能为空，请重新输入！"},
    };
    dlg.BitBtn1Click();
    EXPECT_EQ(msgs.shown.last(), "邮件服务器不能为空，请重新输入！");
    for (const auto &s : mail) {
        s.fill->setText("x");
        dlg.BitBtn1Click();
        EXPECT_EQ(msgs.shown.last(), QString::fromUtf8(s.next));
    }
    dlg.Edit4->setText("x@y.z");
    dlg.CheckBox4->setChecked(true);
    // A port of 1 is put back to 21 in the box itself, even though this same click ends in a
    // refusal and saves nothing.
    dlg.Edit8->setText("1");
    dlg.BitBtn1Click();
    EXPECT_EQ(msgs.shown.last(), "ftp服务器不能为空，请重新输入！");
    EXPECT_EQ(dlg.Edit8->text(), "21");
    // The remaining ftp fields are filled together, so the next click passes the ftp checks and
    // stops at the cloud disk's code.
    for (QLineEdit *e : {dlg.Edit5, dlg.Edit9, dlg.Edit10, dlg.Edit11})
        e->setText("f");
    dlg.CheckBox6->setChecked(true);
    dlg.BitBtn1Click();
    EXPECT_EQ(msgs.shown.last(), "授权码不能为空，请重新输入！");
    dlg.Edit13->setText("code");
    dlg.BitBtn1Click();
    EXPECT_EQ(msgs.shown.last(), "百度网盘存放目录不能为空，请重新输入！");
    // None of the refused clicks above wrote even part of the settings.
    EXPECT_FALSE(QFile::exists(AppPath + "/config.ini"));

    // Nothing to back up: an empty path is fine.
    dlg.CheckBox3->setChecked(false);
    dlg.CheckBox4->setChecked(false);
    dlg.CheckBox6->setChecked(false);
    // CheckBox5 stays ticked, so that box alone does not call for a path.
    dlg.CheckBox0->setChecked(false);
    dlg.Edit_OldPath->clear();
    dlg.BitBtn1Click();
    ASSERT_TRUE(waitFor([&] { return dlg.CfgSaved; }));
    EXPECT_EQ(IniFile(AppPath + "/config.ini").readString("Bak_Cfg", "B_path"), "");
}

// TestClick takes 0 for mail, 1 for ftp and 2 for the cloud disk. A test copies the values on
// screen into the data module and talks to a local server with them, while config.ini keeps what
// it held.
TEST_F(WindowTest, SettingsTestPutsTheValuesInMemoryOnly)
{
    SmtpTestServer smtp;
    FtpTestServer ftp;
    // The old host is a marker: it is loaded into memory here, must be replaced there by the mail
    // test, and must still stand in the file after the dialog is closed.
    writeFile(AppPath + "/config.ini", "[Email_Cfg]\r\nE_host=old.example.com\r\n");
    Clt_DM1->LoadBakCfg();
    TFrm_Clt_BakCfg dlg;
    dlg.show();
    // One running count for the whole test: the mail test brings it to 1, the two ftp tests to 2
    // and 3, and the second dialog's disk test to 4.
    int finished = 0;
    QObject::connect(&dlg, &TFrm_Clt_BakCfg::finishedWork, [&] { ++finished; });
    dlg.Edit1->setText("127.0.0.1");
    dlg.TestClick(0); // its own fields first, ticked or not
    EXPECT_EQ(msgs.shown.last(), "发件邮箱不能为空，请重新输入！");
    dlg.Edit2->setText("sender@example.com");
    dlg.Edit3->setText("secret");
    dlg.Edit4->setText("x@example.com");
    dlg.Edit7->setText("x");
    // Answering No ends the test before any work starts, so finished is still 0 and the next wait
    // can expect exactly 1. The port "x" has been turned into 25 by then, because the fields are
    // put right before the question.
    msgs.answer = false;
    dlg.TestClick(0);
    EXPECT_EQ(dlg.Edit7->text(), "25");
    EXPECT_EQ(msgs.shown.last(), "是否确定验证发件邮箱？");
    msgs.answer = true;
    dlg.Edit7->setText(QString::number(smtp.port()));
    dlg.TestClick(0);
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    EXPECT_EQ(msgs.shown.last(), "验证成功！");
    // Success means that a message really arrived at the server, not only that the login was
    // accepted.
    EXPECT_EQ(smtp.messages().size(), 1);
    EXPECT_EQ(Clt_DM1->E_host, "127.0.0.1");
    EXPECT_EQ(Clt_DM1->E_rcvname, "x@example.com");

    // The FTP test shows the failure with its reason; the password never shows.
    dlg.Edit5->setText("127.0.0.1");
    dlg.Edit8->setText(QString::number(ftp.port()));
    dlg.Edit9->setText("ftpuser");
    // A distinctive wrong password, so that finding it in the failure text would show a leak from
    // the server's reply or from the composed message.
    dlg.Edit10->setText("wrong-PW");
    dlg.Edit11->setText("backup");
    dlg.TestClick(1);
    ASSERT_TRUE(waitFor([&] { return finished == 2; }));
    EXPECT_TRUE(msgs.shown.last().startsWith("验证失败！\r\n原因：ftp服务器127.0.0.1:" + QString::number(ftp.port())
                                             + "拒绝登录，请检查用户名和密码！\r\n详细信息："))
        << msgs.shown.last().toStdString();
    EXPECT_FALSE(msgs.shown.last().contains("wrong-PW"));
    dlg.Edit10->setText("ftpsecret");
    dlg.TestClick(1);
    ASSERT_TRUE(waitFor([&] { return finished == 3; }));
    EXPECT_EQ(msgs.shown.last(), "验证成功！");
    // The ftp test proves the folder can be written by uploading a small file, and that file is
    // still on the server afterwards.
    EXPECT_TRUE(QFile::exists(ftp.root() + "/backup/澄枫数据备份_ftp服务器验证文件.txt"));
    // Closing without saving is what shows that the tests themselves left the file alone.
    dlg.reject();
    EXPECT_EQ(IniFile(AppPath + "/config.ini").readString("Email_Cfg", "E_host"), "old.example.com");

    // The cloud disk's test gets a token with the code on screen, uploads its test file, and the
    // token it got becomes the data module's once the test has finished.
    HttpTestServer disk;
    {
        // The three disk addresses lead to the one local server. They are saved before the second
        // dialog is created, so that its test finds them.
        IniFile ini(AppPath + "/config.ini");
        for (const char *key : {"NetdiskTokenHost", "NetdiskFileHost", "NetdiskUploadHost"})
            ini.writeString("Net_Cfg", key, disk.base());
        ini.save();
    }
    TFrm_Clt_BakCfg again;
    again.show();
    again.Edit13->setText("c0de");
    again.Edit14->setText("x");
    QObject::connect(&again, &TFrm_Clt_BakCfg::finishedWork, [&] { ++finished; });
    again.TestClick(2);
    ASSERT_TRUE(waitFor([&] { return finished == 4; }));
    EXPECT_EQ(msgs.shown.last(), "验证成功！");
    ASSERT_FALSE(disk.requests().isEmpty());
    // The code typed into Edit13 goes out in the query of the very first request, the one that
    // fetches the token.
    EXPECT_EQ(disk.requests().first()["query"].toObject()["code"].toString(), "c0de");
    EXPECT_TRUE(waitFor([&] { return !Clt_DM1->B_N_access_token.isEmpty(); }));
}

// NextDueTime takes the saved due time, the time of day, the interval in days and the present
// moment. A saved day still ahead is kept and only its time is replaced; otherwise today at the
// given time is used, moved on by the interval if that has passed.
TEST(BakCfgRules, NextDueTimeKeepsAFutureDayAndMovesAPastOne)
{
    const QDateTime now(QDate(2024, 5, 15), QTime(12, 0, 0));
    const QTime at(2, 30, 0);
    QString err;
    EXPECT_EQ(NextDueTime("", at, 3, now, &err), "2024-05-18 02:30:00");        // today at 02:30 has passed
    // 18:00 is still ahead of 12:00, so the backup falls due today and the interval of 3 days is
    // not added.
    EXPECT_EQ(NextDueTime("", QTime(18, 0), 3, now, &err), "2024-05-15 18:00:00");
    // Only the day of the saved value counts: 09:00 gives way to 02:30 on the same 20 May.
    EXPECT_EQ(NextDueTime("2024-05-20 09:00:00", at, 3, now, &err), "2024-05-20 02:30:00");
    // A saved time equal to the present does not count as ahead. Today at 02:30 has passed, so 3
    // days are added: 15 + 3 = 18 May.
    EXPECT_EQ(NextDueTime("2024-05-15 12:00:00", at, 3, now, &err), "2024-05-18 02:30:00");
    EXPECT_TRUE(err.isEmpty());
    // Text that is no date gives an empty result and a reason in err, which the four calls before
    // it left empty.
    EXPECT_EQ(NextDueTime("tomorrow", at, 3, now, &err), "");
    EXPECT_FALSE(err.isEmpty());
    // The expected columns are retention, interval, mail port and ftp port. The input "1"
    // separates them: it is a valid number of days, but as a port it falls back to 25 or 21, while
    // "2" is taken by all four.
    const struct { const char *in; const char *retention, *interval, *mail, *ftp; } numbers[] = {
        {"-5", "0", "1", "25", "21"}, {"abc", "0", "1", "25", "21"}, {"0", "0", "1", "25", "21"},
        {"1", "1", "1", "25", "21"},  {"2", "2", "2", "2", "2"},     {"465", "465", "465", "465", "465"},
    };
    for (const auto &n : numbers) {
        EXPECT_EQ(RetentionText(n.in), n.retention) << n.in;
        EXPECT_EQ(IntervalText(n.in), n.interval) << n.in;
        EXPECT_EQ(MailPortText(n.in), n.mail) << n.in;
        EXPECT_EQ(FtpPortText(n.in), n.ftp) << n.in;
    }
}

// A typed value holding a line break is refused by its field's name, and nothing is written.
TEST(BakCfgRules, ALineBreakInAValueNamesTheFieldAndKeepsTheFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");
    const QDateTime now(QDate(2024, 5, 15), QTime(12, 0, 0));
    BakCfgForm good;
    good.interval = "1";
    good.retention = "30";
    good.path = "/backups";
    good.cfgDate = now;
    // An empty return means the settings were written. This file is the reference that the refused
    // writes below must leave unchanged.
    ASSERT_EQ(WriteBakCfg(good, "", ini, now), "");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // The cases cover a line feed, a carriage return with line feed, a lone carriage return and a
    // break at the very start. Written as they stand, the first would open a new section line and
    // the second would add an E_flag line of its own.
    const struct
    {
        // A pointer to the member lets one loop spoil a single field while the others keep their
        // good values.
        QString BakCfgForm::*field;
        const char *value, *named;
    } cases[] = {
        {&BakCfgForm::path, "/backups\n[Bak_Cfg]", "本地备份路径（[Bak_Cfg] B_path）"},
        {&BakCfgForm::mailPassword, "pw\r\nE_flag=0", "授权码/密码（[Email_Cfg] E_password）"},
        {&BakCfgForm::ftpFolder, "/db\r", "ftp存放目录（[Ftp_Cfg] F_folder）"},
        {&BakCfgForm::diskFolder, "\napps", "百度网盘存放目录（[Baidu_NetDisk_Cfg] B_N_folder）"},
    };
    for (const auto &c : cases) {
        BakCfgForm form = good;
        form.*c.field = QString::fromUtf8(c.value);
        EXPECT_EQ(WriteBakCfg(form, "", ini, now), QString("设置失败！详细信息：") + QString::fromUtf8(c.named)
                                                       + "含有换行，设置文件的一项只能写在一行内，设置均未保存");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The bytes are compared whole: one bad value holds back the entire form, not just its own
        // line.
        EXPECT_EQ(f.readAll(), before) << c.named;
        f.close();
    }
}

// ---- log lists ----

class LogListTest : public WindowTest
{
protected:
    // Today's rows get logid 1 to 7 at 08:10 to 08:16. Among them 3 is the print entry and 5
    // belongs to O'Neil; the tests refer to these numbers directly, so adding or reordering rows
    // here changes their expectations.
    void SetUp() override
    {
        WindowTest::SetUp();
        // With 3 rows a page, today's 7 rows make pages of 3, 3 and 1. The base class's TearDown
        // restores the size.
        PageSize = 3;
        // Seven of today's rows, two of yesterday's, one of last year (logid order = age).
        int id = 0;
        for (int i = 0; i < 7; ++i) {
            ++id;
            log(id, day(0) + QString(" 08:%1:00").arg(10 + i), i == 2 ? "【打印】单据" : "【新增】单据",
                QString("SH-%1").arg(id), i == 4 ? "O'Neil" : "管理员", 1, 0);
        }
        log(++id, day(-1) + " 09:00:00", "【作废】单据", "SH-8", "王五", 2, 0);
        // Bill id 1 again, like today's rows, but with logflag 1. The operation log test relies on
        // this to show that the id alone does not identify a bill.
        log(++id, day(-1) + " 10:00:00", "【新增】单据", "RK-9", "王五", 1, 1);
        log(++id, QDate::currentDate().addYears(-1).toString("yyyy") + "-06-01 10:00:00", "【修改】系统设置", "", "管理员", 0, 100);
    }
    // Only the operator's name has its quotes doubled; the other texts go into the statement as
    // given and must not contain a single quote.
    void log(int id, const QString &when, const QString &what, const QString &code, const QString &op, int bill, int flag)
    {
        m.app.exec(QString("insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) values(%1,'%2','%3','%4','%5',%6,%7)")
                       .arg(id).arg(QString(op).replace("'", "''"), when, what, code).arg(bill).arg(flag));
    }
    // Values come in the order the grid shows them, so one comparison checks the rows, their
    // number and their sorting.
    static QStringList column(TFrm_LogListBase &w, const char *field)
    {
        QStringList out;
        for (int r = 0; r < w.cxGrid1->rowCount(); ++r)
            out << w.cxGrid1->value(r, field).toString();
        return out;
    }
    // In order: first, previous, next, last, all.
    static QVector<bool> pager(TFrm_LogListBase &w)
    {
        return {w.SpBtFirst->isEnabled(), w.SpBtPrior->isEnabled(), w.SpBtNext->isEnabled(), w.SpBtLast->isEnabled(),
                w.SpBtAll->isEnabled()};
    }
    // Connects before running the action, so a signal sent during the action itself is counted
    // too. Returns false if no load ends within the wait. The connection is cut before returning
    // because its lambda refers to the local counter.
    static bool load(TFrm_LogListBase &w, const std::function<void()> &action)
    {
        int loads = 0;
        auto c = QObject::connect(&w, &TFrm_LogListBase::listLoaded, [&] { ++loads; });
        action();
        const bool ok = waitFor([&] { return loads > 0; });
        QObject::disconnect(c);
        return ok;
    }
};

// The steps build on each other: the search runs inside the period the window opened with, today,
// and choosing another period then starts without the keyword.
TEST_F(LogListTest, SystemLogPeriodsPagerAndSearch)
{
    TFrm_Clt_SysLog w;
    // Showing the window is what starts its first load.
    ASSERT_TRUE(load(w, [&] { w.show(); }));
    // Today's rows, newest first, one page of three.
    EXPECT_EQ(column(w, "logid"), QStringList({"7", "6", "5"}));
    EXPECT_EQ(w.cxGrid1->columns().size(), 4);
    EXPECT_EQ(w.StatusPanels[0]->text(), "总记录：7");
    EXPECT_EQ(w.StatusPanels[1]->text(), "总页数：3");
    EXPECT_EQ(pager(w), QVector<bool>({false, false, true, true, true}));
    // Two full pages take 6 of the 7 rows, which leaves the oldest, logid 1, alone on page 3.
    ASSERT_TRUE(load(w, [&] { w.PagerClick(PageActionLast); }));
    EXPECT_EQ(column(w, "logid"), QStringList({"1"}));
    EXPECT_EQ(w.StatusPanels[2]->text(), "当前页：3");
    EXPECT_EQ(pager(w), QVector<bool>({true, true, false, false, true}));
    ASSERT_TRUE(load(w, [&] { w.PagerClick(PageActionAll); }));
    EXPECT_EQ(column(w, "logid").size(), 7);
    // With everything on one page there is nowhere to go, and the button for all rows is disabled
    // along with the rest.
    EXPECT_EQ(pager(w), QVector<bool>({false, false, false, false, false}));

    // A keyword with a quote is searched literally, inside the period.
    w.Edit1->setText("O'Neil");
    ASSERT_TRUE(load(w, [&] { w.SpeedButton3Click(); }));
    EXPECT_EQ(column(w, "logid"), QStringList({"5"}));
    // As a wildcard a percent sign would match every row. Taken literally it matches none, since
    // no row of the period contains one.
    w.Edit1->setText("%");
    ASSERT_TRUE(load(w, [&] { w.SpeedButton3Click(); }));
    EXPECT_TRUE(column(w, "logid").isEmpty());
    EXPECT_EQ(w.StatusPanels[0]->text(), "总记录：0");
    EXPECT_EQ(w.StatusPanels[1]->text(), "总页数：0");
    // An empty list has 0 pages, yet the current page still reads 1.
    EXPECT_EQ(w.StatusPanels[2]->text(), "当前页：1");
    EXPECT_EQ(pager(w), QVector<bool>({false, false, false, false, false}));
    // A period chosen drops the keyword, though the box keeps it.
    QTreeWidgetItem *yesterday = w.TreeView1->topLevelItem(0)->child(1);
    // Selecting the item loads nothing by itself; the click handler reads the current item and
    // starts the load.
    w.TreeView1->setCurrentItem(yesterday);
    ASSERT_TRUE(load(w, [&] { w.TreeView1Click(); }));
    EXPECT_EQ(column(w, "logid"), QStringList({"9", "8"}));
    EXPECT_EQ(w.Edit1->text(), "%");
    w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(0)->child(7)); // 去年
    ASSERT_TRUE(load(w, [&] { w.TreeView1Click(); }));
    EXPECT_EQ(column(w, "logid"), QStringList({"10"}));
}

// A long event (a restore's log row naming the copy it kept) wraps within a row as tall as its
// lines; a short one keeps the usual height.
TEST_F(LogListTest, ALongEventIsShownWholeInATallerRow)
{
    const QString path = "/mnt/share/某某混凝土有限公司/搅拌站共享文件夹/恢复前数据/TP_datacfg12.1_20261214050000_2.db";
    const QString text = "【恢复数据】备份文件：" + path + "，数据文件：12.1_管理员_手动备份_data.bak，恢复前的数据保存为：" + path;
    // 08:59 is later than any other row of today, so with the newest first this one lands in row
    // 0.
    log(11, day(0) + " 08:59:00", text, "", "管理员", 0, 100);
    TFrm_Clt_SysLog w;
    // The size is set so that the width of the event column, and with it the wrapping, does not
    // depend on the screen.
    w.resize(900, 500);
    ASSERT_TRUE(load(w, [&] { w.show(); }));
    ASSERT_EQ(w.cxGrid1->value(0, "logid").toString(), "11");
    QTableView *v = w.cxGrid1->view();
    const int col = w.cxGrid1->modelColumn("opcontent");
    ASSERT_GE(col, 0);
    QFont font = v->font(); // a selected row is drawn in bold where the grid's styles say so
    font.setBold(w.cxGrid1->gridPalette().selectionBold);
    const QFontMetrics fm(font);
    // The height of 10000 is only room to wrap into; the result is the height the text actually
    // takes at the column's width.
    const int needed = fm.boundingRect(QRect(0, 0, v->columnWidth(col) - 8, 10000), Qt::TextWordWrap, text).height();
    EXPECT_GT(needed, 2 * fm.height()) << "the text takes several lines";
    EXPECT_GE(v->rowHeight(0), needed);
    EXPECT_EQ(v->rowHeight(1), v->verticalHeader()->defaultSectionSize());
}

// listLoaded is sent after a failed load too, which is why the same helper can wait for it. The
// old rows must go, since they would otherwise look like the result of the new search.
TEST_F(LogListTest, AFailedLoadIsToldAndClearsTheRowsShown)
{
    TFrm_Clt_SysLog w;
    ASSERT_TRUE(load(w, [&] { w.show(); }));
    ASSERT_FALSE(column(w, "logid").isEmpty());
    m.app.exec("alter table xt_log rename to xt_log_away"); // the list's statement cannot run
    ASSERT_TRUE(load(w, [&] { w.SpeedButton3Click(); }));
    EXPECT_TRUE(column(w, "logid").isEmpty());
    EXPECT_EQ(msgs.shown, QStringList{ListLoadFailedText});
    EXPECT_EQ(w.cxGrid1->emptyText(), "提示：数据加载失败！");
    m.app.exec("alter table xt_log_away rename to xt_log");
}

// Rows 0 and 2 hold logid 7 and 5. After the delete the page shows only 6: it is not filled up
// from the next page, and the counts are those of the last load.
TEST_F(LogListTest, DeletingTickedRowsRemovesThemWithoutReloading)
{
    TFrm_Clt_SysLog w;
    ASSERT_TRUE(load(w, [&] { w.show(); }));
    w.cxGrid1->setRowChecked(0, true);
    w.cxGrid1->setRowChecked(2, true);
    int deletes = 0;
    QObject::connect(&w, &TFrm_LogListBase::rowsDeleted, [&] { ++deletes; });
    msgs.answer = false;
    w.SpBtDelClick();
    EXPECT_EQ(msgs.shown.last(), "是否确定删除？");
    EXPECT_EQ(m.app.scalar("select count(*) from xt_log"), "10");
    msgs.answer = true;
    w.SpBtDelClick();
    ASSERT_TRUE(waitFor([&] { return deletes == 1; }));
    EXPECT_EQ(column(w, "logid"), QStringList({"6"}));
    EXPECT_EQ(w.StatusPanels[0]->text(), "总记录：7"); // counts stay until the next load
    EXPECT_EQ(m.app.scalar("select group_concat(logid) from xt_log where logid in (5,6,7)"), "6");
    // Nothing ticked: nothing goes.
    w.SpBtDelClick();
    // rowsDeleted comes even when no row was ticked. The table then holds 10 - 2 = 8 rows, as
    // after the first delete.
    ASSERT_TRUE(waitFor([&] { return deletes == 2; }));
    EXPECT_EQ(m.app.scalar("select count(*) from xt_log"), "8");
}

TEST_F(LogListTest, BackupLogDeletesTheArchiveWithItsRow)
{
    const QString dir = AppPath + "/自动备份数据/";
    // A zip archive without members consists of its 22-byte end record alone: a 4-byte signature
    // and 18 zero bytes.
    writeFile(dir + "a.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    writeFile(dir + "keep.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    // Row 2 names an archive that is not on the disk, and row 4 belongs to yesterday, so the list
    // does not show it and the delete must not touch it.
    m.app.exec("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values"
               "(1,'退出备份','" + day(0) + " 18:00:00','" + dir + "a.zip','管理员'),"
               "(2,'手动备份','" + day(0) + " 19:00:00','" + dir + "gone.zip','管理员'),"
               "(3,'手动备份','" + day(0) + " 20:00:00','" + dir + "keep.zip','管理员'),"
               "(4,'退出备份','" + day(-1) + " 18:00:00','" + dir + "b.zip','管理员')");
    TFrm_Clt_BakLog w;
    ASSERT_TRUE(load(w, [&] { w.show(); }));
    EXPECT_EQ(column(w, "baklogid"), QStringList({"3", "2", "1"}));
    EXPECT_GE(w.width(), 835);
    EXPECT_GE(w.height(), 500);
    // Rows 1 and 2 are baklogid 2 and 1: one whose archive is already missing and one whose
    // archive exists. Both rows must go, and the missing file must not raise a message of its own.
    w.cxGrid1->setRowChecked(1, true);
    w.cxGrid1->setRowChecked(2, true);
    int deletes = 0;
    QObject::connect(&w, &TFrm_LogListBase::rowsDeleted, [&] { ++deletes; });
    w.SpBtDelClick();
    ASSERT_TRUE(waitFor([&] { return deletes == 1; }));
    EXPECT_EQ(msgs.shown.last(), "是否确定删除？备份文件将同时被删除，请慎重！");
    EXPECT_EQ(column(w, "baklogid"), QStringList({"3"}));
    EXPECT_FALSE(QFile::exists(dir + "a.zip"));
    EXPECT_TRUE(QFile::exists(dir + "keep.zip"));
    // The inner select sorts the ids so that the joined text comes out in a known order.
    EXPECT_EQ(m.app.scalar("select group_concat(baklogid) from (select baklogid from xt_baklog order by 1)"), "3,4");
}

// The window is given a bill id and a logflag and shows the rows matching both. It is bound
// neither to a page, since all 7 rows appear although PageSize is 3, nor to today, since logid 9
// is from yesterday.
TEST_F(LogListTest, OperationLogOfOneBillOldestFirst)
{
    {
        TFrm_Clt_OpLog w(1, 0);
        ASSERT_TRUE(load(w, [&] { w.show(); }));
        EXPECT_EQ(column(w, "logid"), QStringList({"1", "2", "3", "4", "5", "6", "7"}));
        EXPECT_EQ(w.windowTitle(), "操作日志");
        EXPECT_EQ(w.SpBtAdd->text(), "导出");
        // This window has no period tree and no delete button, and the shared base leaves their
        // pointers null. Code working on the base class has to allow for that.
        EXPECT_EQ(w.TreeView1, nullptr);
        EXPECT_EQ(w.SpBtDel, nullptr);
    }
    TFrm_Clt_OpLog stockIn(1, 1);
    ASSERT_TRUE(load(stockIn, [&] { stockIn.show(); }));
    EXPECT_EQ(column(stockIn, "logid"), QStringList({"9"}));
    TFrm_Clt_OpLog none(42, 0);
    ASSERT_TRUE(load(none, [&] { none.show(); }));
    EXPECT_EQ(none.cxGrid1->rowCount(), 0);
}

// ---- 数据恢复 ----

TEST_F(WindowTest, RestoreWindowListsTicksAndRestores)
{
    // The backup is taken with template v1 and the marker 'new'; both are then changed to v2 and
    // 'old'. Whatever reads v1 or 'new' afterwards can only have come from the archive.
    writeFile(AppPath + "/Print/Sample_Sale.rpt", "<Report v='1'/>");
    m.app.exec("insert into xt_log(logid,op_name) values(999999,'new')");
    const QString archive = AppPath + "/b.zip";
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    m.app.exec("update xt_log set op_name='old' where logid=999999");
    writeFile(AppPath + "/Print/Sample_Sale.rpt", "<Report v='2'/>");

    TFrm_Clt_RestoreFile w;
    w.show();
    w.BitBtn4Click();
    EXPECT_EQ(msgs.shown.last(), "请先选择备份文件！");
    int works = 0;
    QObject::connect(&w, &TFrm_Clt_RestoreFile::finishedWork, [&] { ++works; });
    // Takes the place of the file dialog. The lambda refers to locals of this test, so the hook is
    // cleared again before they go.
    RestoreFileDialog = [&](QWidget *, const QString &) { return archive; };
    w.SpBtAddClick();
    ASSERT_TRUE(waitFor([&] { return works == 1; }));
    ASSERT_EQ(w.ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(w.ListView1->topLevelItem(0)->text(1), "数据文件");
    EXPECT_EQ(w.ListView1->topLevelItem(1)->text(0), "Print/Sample_Sale.rpt");
    EXPECT_EQ(w.ListView1->topLevelItem(1)->checkState(0), Qt::Checked);
    w.N18->trigger(); // 全清
    w.BitBtn4Click();
    EXPECT_EQ(msgs.shown.last(), "请勾选您需要恢复的备份文件！");
    w.N4->trigger(); // 反选: both ticked again
    // Leaves only the data file ticked, so the template on the disk has to stay at v2.
    w.ListView1->topLevelItem(1)->setCheckState(0, Qt::Unchecked);

    // The question answered No restores nothing.
    msgs.answer = false;
    w.BitBtn4Click();
    EXPECT_TRUE(msgs.shown.last().startsWith("只能用于同一个版本的数据恢复"));
    EXPECT_EQ(m.app.scalar("select op_name from xt_log where logid=999999"), "old");
    msgs.answer = true;
    int restarts = 0;
    // Counts the restart instead of carrying it out, which would end the test program.
    RestartProgramHook = [&] { ++restarts; };
    w.BitBtn4Click();
    ASSERT_TRUE(waitFor([&] { return restarts == 1; }));
    RestartProgramHook = nullptr;
    RestoreFileDialog = nullptr;
    EXPECT_EQ(msgs.shown.last(), "恢复成功！系统将重启！");
    EXPECT_EQ(m.app.scalar("select op_name from xt_log where logid=999999"), "new");
    EXPECT_EQ(readFile(AppPath + "/Print/Sample_Sale.rpt"), "<Report v='2'/>"); // unticked
    // The entry is found in the restored data, so it was written after the swap; written earlier,
    // it would have gone with the replaced database.
    EXPECT_TRUE(m.app.scalar("select opcontent from xt_log where logflag=100").startsWith("【恢复数据】备份文件：" + archive + "，"));
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(QDir(StagingFolder()).isEmpty());
}

// A template that stays out after the data file came back is named, and the program restarts
// on the restored data all the same; a failure before the swap restarts nothing.
TEST_F(WindowTest, RestoreWindowSaysWhatCameBackAndRestartsOnlyThen)
{
    writeFile(AppPath + "/Print/Sample_Sale.rpt", "<Report v='1'/>");
    const QString archive = AppPath + "/b.zip";
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), archive), "备份成功！");
    TFrm_Clt_RestoreFile w;
    w.show();
    int works = 0, restarts = 0;
    QObject::connect(&w, &TFrm_Clt_RestoreFile::finishedWork, [&] { ++works; });
    RestartProgramHook = [&] { ++restarts; };
    RestoreFileDialog = [&](QWidget *, const QString &) { return archive; };
    // The print folder's place is taken by a file: nothing is replaced, nothing restarts.
    ASSERT_TRUE(QDir(AppPath + "/Print").removeRecursively());
    writeFile(AppPath + "/Print", "not a folder");
    w.SpBtAddClick();
    ASSERT_TRUE(waitFor([&] { return works == 1; }));
    // The items are ticked when the archive has been read, so a restore can follow without ticking
    // anything.
    w.BitBtn4Click();
    // A failed restore ends with finishedWork as well, so the count goes on from the 1 that
    // reading the archive gave.
    ASSERT_TRUE(waitFor([&] { return works == 2; }));
    EXPECT_TRUE(msgs.shown.last().startsWith("恢复备份文件失败！详细信息：")) << msgs.shown.last().toStdString();
    EXPECT_EQ(restarts, 0);
    // The template's own place is taken by a folder: the data comes back, the template is named.
    ASSERT_TRUE(QFile::remove(AppPath + "/Print"));
    // Creates a folder that bears the template's file name, so the file cannot be put there while
    // the folder around it is usable.
    ASSERT_TRUE(QDir().mkpath(AppPath + "/Print/Sample_Sale.rpt"));
    w.SpBtAddClick();
    ASSERT_TRUE(waitFor([&] { return works == 3; }));
    w.BitBtn4Click();
    ASSERT_TRUE(waitFor([&] { return restarts == 1; }));
    RestartProgramHook = nullptr;
    RestoreFileDialog = nullptr;
    EXPECT_TRUE(msgs.shown.last().startsWith("数据已恢复，但以下打印样式未能恢复：“Sample_Sale.rpt”")) << msgs.shown.last().toStdString();
}

// The whole path of a backup holding a damaged template: refused when chosen, with the member
// named, nothing listed and nothing replaced; an archive with nothing to restore says so. A good
// one restores, and the message names where the templates it replaced are kept.
TEST_F(WindowTest, RestoreWindowRefusesADamagedTemplateAndNamesTheKeptOnes)
{
    m.app.copyShippedTemplates();
    const QString style = AppPath + "/Print/Sample_Sale.rpt";
    const QByteArray good = readFile(style);
    m.app.exec("insert or replace into xt_log(logid,op_name) values(999999,'new')");
    // The length is given because the bytes contain a zero, at which a plain string would end.
    writeFile(style, QByteArray("garbage\0\x01 not a template", 24));
    const QString damaged = AppPath + "/damaged.zip", fine = AppPath + "/fine.zip";
    // The backup takes the unreadable template as it is and still reports success; the check
    // belongs to choosing the archive for a restore.
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime(), damaged), "备份成功！");
    writeFile(style, good);
    ASSERT_EQ(BackupData(3, QDateTime::currentDateTime().addSecs(1), fine), "备份成功！");
    m.app.exec("update xt_log set op_name='old' where logid=999999");
    // Unlike either archived version, so the copy kept by the restore can be recognized as the one
    // that was in use just before it.
    const QByteArray plants = good + "<!-- the plant's own -->";
    writeFile(style, plants);
    const QString nothing = AppPath + "/nothing.zip";
    {
        QTemporaryDir src;
        writeFile(src.path() + "/readme.txt", "hello");
        // zipFolder returns an empty string on success and otherwise an error text.
        ASSERT_EQ(files::zipFolder(src.path(), nothing), QString());
    }

    TFrm_Clt_RestoreFile w;
    w.show();
    int works = 0, restarts = 0;
    QObject::connect(&w, &TFrm_Clt_RestoreFile::finishedWork, [&] { ++works; });
    RestartProgramHook = [&] { ++restarts; };
    QString chosen;
    RestoreFileDialog = [&](QWidget *, const QString &) { return chosen; };
    const QString failed = "验证备份文件失败！详细信息：";
    const struct { const QString &file; QString message; } refused[] = {
        {damaged, failed + "Print/Sample_Sale.rpt：报表模板“Sample_Sale.rpt”已损坏，无法读取。"},
        {nothing, failed + "备份文件中没有可恢复的数据文件（.bak）或打印样式（.rpt）"},
    };
    for (const auto &c : refused) {
        chosen = c.file;
        const int before = works;
        w.SpBtAddClick();
        ASSERT_TRUE(waitFor([&] { return works == before + 1; }));
        EXPECT_TRUE(msgs.shown.last().startsWith(c.message)) << msgs.shown.last().toStdString();
        EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
        EXPECT_EQ(readFile(style), plants);
        EXPECT_EQ(m.app.scalar("select op_name from xt_log where logid=999999"), "old");
    }
    chosen = fine;
    w.SpBtAddClick();
    // The two refusals each counted once, so the good archive's check is the third piece of work.
    ASSERT_TRUE(waitFor([&] { return works == 3; }));
    // One item for the data file and one for each template: the print folder still has the same
    // file names as when the backup was made.
    ASSERT_EQ(w.ListView1->topLevelItemCount(), 1 + QDir(AppPath + "/Print").entryList({"*.rpt"}, QDir::Files).size());
    w.BitBtn4Click();
    ASSERT_TRUE(waitFor([&] { return restarts == 1; }));
    RestartProgramHook = nullptr;
    RestoreFileDialog = nullptr;
    EXPECT_EQ(readFile(style), good);
    const QStringList kept = QDir(KeptDataFolder()).entryList({KeptTemplatesPrefix() + "*"}, QDir::Dirs);
    ASSERT_EQ(kept.size(), 1);
    // The replaced template is kept unchanged in a folder of its own, the one the closing message
    // points to.
    EXPECT_EQ(readFile(KeptDataFolder() + kept[0] + "/Sample_Sale.rpt"), plants);
    EXPECT_EQ(msgs.shown.last(), "恢复成功！系统将重启！\n\n恢复前的打印样式保存在“" + KeptDataFolder() + kept[0] + "/”。");
    EXPECT_EQ(m.app.scalar("select op_name from xt_log where logid=999999"), "new");
}

TEST_F(WindowTest, RestoreWindowDeleteRemovesTickedItemsOnly)
{
    QTemporaryDir dir;
    // A bare copy of the database with the .bak extension is accepted too, not only a zip archive.
    ASSERT_NO_THROW(db::copyDatabase(DataFilePath(), dir.path() + "/x.bak"));
    TFrm_Clt_RestoreFile w;
    w.show();
    int works = 0;
    QObject::connect(&w, &TFrm_Clt_RestoreFile::finishedWork, [&] { ++works; });
    RestoreFileDialog = [&](QWidget *, const QString &) { return dir.path() + "/x.bak"; };
    w.SpBtAddClick();
    // Can be cleared at once: the path is asked for inside SpBtAddClick, and only the checking
    // goes on after it returns.
    RestoreFileDialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return works == 1; }));
    ASSERT_EQ(w.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(w.ListView1->topLevelItem(0)->text(0), "x.bak");
    w.SpeedButton2Click();
    EXPECT_EQ(msgs.shown.last(), "是否确定删除？");
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
    // With its last item deleted, the window asks for a backup file again, just as when newly
    // opened.
    w.BitBtn4Click();
    EXPECT_EQ(msgs.shown.last(), "请先选择备份文件！");
}

// ---- main window ----

TEST_F(WindowTest, MainWindowCommandsReachBackupRepairAndLogs)
{
    // The registration comes before the main window is used, so that RunCommand finds the
    // maintenance commands; the check on NotOpenYetText below depends on it.
    InitShellResources();
    RegisterMaintenance();
    TFrm_Main w;
    ManualBackupFileDialog = [&](QWidget *, const QString &proposed) {
        EXPECT_TRUE(proposed.startsWith(AppPath + "/自动备份数据/12.1_管理员_手动备份_")) << proposed.toStdString();
        return AppPath + "/manual.zip";
    };
    w.RunCommand("B_T_Sdbf");
    ASSERT_TRUE(waitFor([&] { return msgs.shown.contains("备份成功！"); }));
    EXPECT_TRUE(QFile::exists(AppPath + "/manual.zip"));
    // An empty path is how the dialog reports that it was cancelled.
    ManualBackupFileDialog = [](QWidget *, const QString &) { return QString(); }; // cancelled
    w.RunCommand("B_T_Sdbf");
    ManualBackupFileDialog = nullptr;
    for (const char *cmd : {"B_T_Sxzjz", "B_T_Sxspm", "B_T_Yssj", "B_T_Xfsj"}) {
        // The number of messages is noted before each command, since the command may return before
        // its work is done and its message appears.
        const int before = msgs.shown.size();
        w.RunCommand(cmd);
        ASSERT_TRUE(waitFor([&] { return msgs.shown.size() > before; })) << cmd;
    }
    EXPECT_EQ(msgs.shown.mid(msgs.shown.size() - 4), QStringList({"刷新成功！", "刷新成功！", "压缩成功！", "修复成功！"}));
    EXPECT_FALSE(msgs.shown.contains(NotOpenYetText));
    EXPECT_TRUE(FindMdiWindow("系统日志"));
    for (const char *name : {"TFrm_Clt_BakCfg", "TFrm_Clt_BakLog", "TFrm_Clt_RestoreFile"})
        EXPECT_TRUE(FindModalWindow(name)) << name;
    // The last three are hooks rather than windows. They test true once a function has been
    // installed in them.
    EXPECT_TRUE(ShowOpLogHandler);
    EXPECT_TRUE(BackupOnExitHook);
    EXPECT_TRUE(StartupClearLeftovers); // the start-up clears what cut-short tasks left
}

// The manual backup asks before it replaces an archive and never takes a file of the
// program's own.
TEST_F(WindowTest, ManualBackupAsksBeforeReplacingAndRefusesTheProgramsFiles)
{
    InitShellResources();
    RegisterMaintenance();
    TFrm_Main w;
    QString chosen;
    ManualBackupFileDialog = [&](QWidget *, const QString &) { return chosen; };
    writeFile(AppPath + "/config.ini", "[Other]\nMoreSoft=0\n");
    chosen = AppPath + "/config.ini";
    w.RunCommand("B_T_Sdbf");
    ASSERT_FALSE(msgs.shown.isEmpty());
    EXPECT_EQ(msgs.shown.last(), "“" + chosen + "”是本软件自己的文件，不能作为备份文件，请另选备份文件。");
    // Read back to make sure the refusal came before anything was written to the file.
    EXPECT_EQ(readFile(chosen), "[Other]\nMoreSoft=0\n");

    chosen = AppPath + "/old.zip";
    const QByteArray emptyZip = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    writeFile(chosen, emptyZip);
    msgs.answer = false;
    w.RunCommand("B_T_Sdbf");
    EXPECT_EQ(msgs.shown.last(), "备份文件“" + chosen + "”已存在，是否替换？");
    // Answering No leaves the existing archive exactly as it was.
    EXPECT_EQ(readFile(chosen), emptyZip);
    msgs.answer = true;
    w.RunCommand("B_T_Sdbf");
    ASSERT_TRUE(waitFor([&] { return msgs.shown.contains("备份成功！"); }));
    ManualBackupFileDialog = nullptr;
    // The old archive had no members, so one data file inside shows that it was replaced.
    EXPECT_EQ(memberNames(chosen).filter(".bak").size(), 1);
    // Lets the background work end before the window and the application it uses are destroyed.
    EXPECT_TRUE(waitForWorkers(60000));
}

TEST_F(WindowTest, FailedExitBackupIsToldBeforeTheProgramEnds)
{
    InitShellResources();
    RegisterMaintenance();
    // A plain file in the folder's place keeps the folder from being created, which makes the exit
    // backup fail.
    writeFile(AppPath + "/自动备份数据", "a file where the archives' folder belongs");
    TFrm_Main w;
    w.RunExitSequence();
    ASSERT_TRUE(waitFor([&] { return !msgs.shown.isEmpty(); }));
    EXPECT_TRUE(msgs.shown.last().startsWith("备份失败！\r\n原因：")) << msgs.shown.last().toStdString();
    // A failed backup leaves no row in the backup log, so the log does not list an archive that
    // was never made.
    EXPECT_EQ(m.app.scalar("select count(*) from xt_baklog"), "0");
    EXPECT_TRUE(waitForWorkers(60000));
}

} // namespace
