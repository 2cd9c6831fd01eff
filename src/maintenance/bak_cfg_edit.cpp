/*
 * Moves the backup settings between a form of mostly text fields and the ini file, and checks them
 * on the way. ReadBakCfgForm fills the form and hands out the stored next due time;
 * CheckBakCfgForm then normalises the numbers in place and reports the first bad field;
 * WriteBakCfg stores the result with a due time worked out by NextDueTime. WriteBakCfg does not
 * repeat the checks, so the form has to pass through them first. An empty message means a check
 * passed, and an empty string that the save succeeded.
 */
#include "bak_cfg_edit.h"

#include "platform/files/ini_file.h"
#include "platform/format/date_parse.h"

// Used by ReadBakCfgForm as the fallback for E_host, together with port 25.
const QString DefaultMailHost = QStringLiteral("smtp.qq.com");

// Rewrites a number in plain form, so "030" becomes "30". Empty text, letters, a value too large
// for int or one below `minimum` all give `fallback` without any message to the operator.
QString NormalizedNumberText(const QString &text, int minimum, const QString &fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && v >= minimum ? QString::number(v) : fallback;
}

// 0 is accepted as typed, and "-5" or "abc" also end as "0".
QString RetentionText(const QString &text) { return NormalizedNumberText(text, 0, QStringLiteral("0")); }
// The minimum of 2 still lets 1 through, since the fallback is "1" as well: "1", "0" and "" all
// give "1", "3" stays "3". The result is therefore at least one day, which keeps NextDueTime
// moving forward.
QString IntervalText(const QString &text) { return NormalizedNumberText(text, 2, QStringLiteral("1")); }
// Ports 0 and 1 count as unusable and give the protocol's standard port, here 25 for SMTP and
// below 21 for FTP.
QString MailPortText(const QString &text) { return NormalizedNumberText(text, 2, QStringLiteral("25")); }
QString FtpPortText(const QString &text) { return NormalizedNumberText(text, 2, QStringLiteral("21")); }

namespace {

BakCfgCheck refuse(const QString &text, BakCfgField field) { return {text, field}; }

// Tests for emptiness alone and stops at the first empty field, so the operator gets one message
// at a time. The port is not tested because the callers have already normalised it.
BakCfgCheck checkMail(const BakCfgForm &f)
{
    if (f.mailHost.isEmpty())
        return refuse(QStringLiteral("邮件服务器不能为空，请重新输入！"), BakCfgField::MailHost);
    if (f.mailUser.isEmpty())
        return refuse(QStringLiteral("发件邮箱不能为空，请重新输入！"), BakCfgField::MailUser);
    if (f.mailPassword.isEmpty())
        return refuse(QStringLiteral("授权码/密码不能为空，请重新输入！"), BakCfgField::MailPassword);
    if (f.mailTo.isEmpty())
        return refuse(QStringLiteral("收件邮箱不能为空，请重新输入！"), BakCfgField::MailTo);
    return {};
}

BakCfgCheck checkFtp(const BakCfgForm &f)
{
    if (f.ftpHost.isEmpty())
        return refuse(QStringLiteral("ftp服务器不能为空，请重新输入！"), BakCfgField::FtpHost);
    if (f.ftpUser.isEmpty())
        return refuse(QStringLiteral("用户名不能为空，请重新输入！"), BakCfgField::FtpUser);
    if (f.ftpPassword.isEmpty())
        return refuse(QStringLiteral("密码不能为空，请重新输入！"), BakCfgField::FtpPassword);
    if (f.ftpFolder.isEmpty())
        return refuse(QStringLiteral("ftp存放目录不能为空，请重新输入！"), BakCfgField::FtpFolder);
    return {};
}

// The disk has no number field, so the callers have nothing to normalise before this check.
BakCfgCheck checkDisk(const BakCfgForm &f)
{
    if (f.diskCode.isEmpty())
        return refuse(QStringLiteral("授权码不能为空，请重新输入！"), BakCfgField::DiskCode);
    if (f.diskFolder.isEmpty())
        return refuse(QStringLiteral("百度网盘存放目录不能为空，请重新输入！"), BakCfgField::DiskFolder);
    return {};
}

} // namespace

// Changes the form as it goes. A refusal returns at once, so the fields after it are not
// normalised yet: with an empty path and a backup switched on, the interval is already rewritten
// but the retention and the ports are not.
BakCfgCheck CheckBakCfgForm(BakCfgForm &f)
{
    f.interval = IntervalText(f.interval);
    // The path matters to the automatic backups; with all three switches off it may be empty or of
    // any length.
    if (f.exitBackup || f.schedule1 || f.schedule2) {
        if (f.path.isEmpty())
            return refuse(QStringLiteral("本地备份路径不能为空，请重新选择！"), BakCfgField::Path);
        if (f.path.size() > 500)
            return refuse(QStringLiteral("本地备份路径太长，请重新选择！"), BakCfgField::Path);
    }
    f.retention = RetentionText(f.retention);
    // Done even when mail is switched off, because WriteBakCfg stores the port regardless of the
    // switch. The FTP port below is treated the same way.
    f.mailPort = MailPortText(f.mailPort);
    if (f.mail) {
        const BakCfgCheck c = checkMail(f);
        if (!c.message.isEmpty())
            return c;
    }
    f.ftpPort = FtpPortText(f.ftpPort);
    if (f.ftp) {
        const BakCfgCheck c = checkFtp(f);
        if (!c.message.isEmpty())
            return c;
    }
    if (f.disk)
        return checkDisk(f);
    return {};
}

// Checks one target whether or not its switch is on, so a target can be tried before it is
// enabled. 0 is mail, 1 is FTP, and any other number falls through to the disk.
BakCfgCheck CheckBakCfgTarget(BakCfgForm &f, int target)
{
    if (target == 0) {
        f.mailPort = MailPortText(f.mailPort);
        return checkMail(f);
    }
    if (target == 1) {
        f.ftpPort = FtpPortText(f.ftpPort);
        return checkFtp(f);
    }
    return checkDisk(f);
}

QString NextDueTime(const QString &shownNext, const QTime &time, int intervalDays, const QDateTime &now, QString *error)
{
    // Cuts the time to whole seconds; the comparison below parses this text again, so it judges
    // the same moment that gets written.
    const QString t = time.toString(QStringLiteral("HH:mm:ss"));
    const QDate today = now.date();
    // Counted from today, not from the shown date, so a due time missed long ago does not leave a
    // run of past dates to catch up on.
    const QString later = today.addDays(intervalDays).toString(QStringLiteral("yyyy-MM-dd")) + " " + t;
    // Nothing stored yet: today if the time is still ahead, else a full interval on. With now the
    // 10th at 14:00 and an interval of 3, 18:00 gives the 10th and 09:00 the 13th; a time equal to
    // now counts as passed.
    if (shownNext.isEmpty())
        return QDateTime(today, QTime::fromString(t, QStringLiteral("HH:mm:ss"))) <= now
                   ? later
                   : today.toString(QStringLiteral("yyyy-MM-dd")) + " " + t;
    const QDateTime shown = QDateTime::fromString(shownNext, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The empty result alone does not say why, so a caller has to look at `error`, which may be
    // null.
    if (!shown.isValid()) {
        if (error)
            *error = "'" + shownNext + "' is not a valid date and time";
        return QString();
    }
    // A stored moment still ahead keeps its date and takes the new time: the 12th at 09:00 with a
    // new time of 10:30 becomes the 12th at 10:30. One that has passed moves to `later`.
    return shown <= now ? later : shown.date().toString(QStringLiteral("yyyy-MM-dd")) + " " + t;
}

QString WriteBakCfg(const BakCfgForm &f, const QString &shownNext, const QString &iniPath, const QDateTime &now)
{
    IniFile ini(iniPath);
    const QString bak = QStringLiteral("Bak_Cfg");
    // The keys go to the file together, in one replacement of it: a failure leaves the file
    // as it was instead of half of the new settings. A value the file refuses (a line break
    // would add lines of its own to it) is named with its field, not left to fail the save as
    // a file that cannot be written.
    QString refused;
    // Keeps the first refusal and lets the remaining calls run; the test before save() then gives
    // up the whole set. Without a caption the message names the key itself.
    auto put = [&](const QString &section, const QString &key, const QString &value, const char *caption = nullptr) {
        if (!ini.writeString(section, key, value) && refused.isEmpty())
            refused = (caption ? QString::fromUtf8(caption) : key) + "（[" + section + "] " + key
                      + QStringLiteral("）含有换行，设置文件的一项只能写在一行内，设置均未保存");
    };
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    try {
        put(bak, QStringLiteral("B_flag0"), flag(f.exitBackup));
        put(bak, QStringLiteral("B_flag1"), flag(f.schedule1));
        put(bak, QStringLiteral("B_flag2"), flag(f.schedule2));
        put(bak, QStringLiteral("B_print0"), flag(f.withTemplates));
        put(bak, QStringLiteral("B_intervaldays"), f.interval);
        put(bak, QStringLiteral("B_cfgdate"), BakTimeText(f.cfgDate));
        put(bak, QStringLiteral("B_path"), f.path, "本地备份路径");
        put(bak, QStringLiteral("B_retentiondays"), f.retention);
        QString error;
        // Needs the interval as normalised by CheckBakCfgForm: text that is no number would turn
        // into 0 here, and the next run would fall on today even when its time has passed.
        const QString next = NextDueTime(shownNext, f.cfgDate.time(), f.interval.toInt(), now, &error);
        // Returns ahead of save(), so an unreadable stored due time leaves none of the new
        // settings in the file.
        if (!error.isEmpty())
            return QStringLiteral("设置失败！详细信息：") + error;
        put(bak, QStringLiteral("B_nextdate1"), next);
        const QString mail = QStringLiteral("Email_Cfg");
        put(mail, QStringLiteral("E_flag"), flag(f.mail));
        put(mail, QStringLiteral("E_host"), f.mailHost, "邮件服务器");
        put(mail, QStringLiteral("E_port"), f.mailPort);
        put(mail, QStringLiteral("E_username"), f.mailUser, "发件邮箱");
        put(mail, QStringLiteral("E_password"), f.mailPassword, "授权码/密码");
        put(mail, QStringLiteral("E_rcvname"), f.mailTo, "收件邮箱");
        const QString ftp = QStringLiteral("Ftp_Cfg");
        put(ftp, QStringLiteral("F_flag"), flag(f.ftp));
        put(ftp, QStringLiteral("F_host"), f.ftpHost, "ftp服务器");
        put(ftp, QStringLiteral("F_port"), f.ftpPort);
        put(ftp, QStringLiteral("F_username"), f.ftpUser, "用户名");
        put(ftp, QStringLiteral("F_password"), f.ftpPassword, "密码");
        put(ftp, QStringLiteral("F_folder"), f.ftpFolder, "ftp存放目录");
        const QString disk = QStringLiteral("Baidu_NetDisk_Cfg");
        put(disk, QStringLiteral("B_N_flag"), flag(f.disk));
        put(disk, QStringLiteral("B_N_code"), f.diskCode, "授权码");
        put(disk, QStringLiteral("B_N_folder"), f.diskFolder, "百度网盘存放目录");
        // Has to come before save(), which would otherwise write the set without the refused
        // value.
        if (!refused.isEmpty())
            return QStringLiteral("设置失败！详细信息：") + refused;
        if (!ini.save())
            return QStringLiteral("设置失败！详细信息：cannot write ") + iniPath;
    } catch (const std::exception &e) {
        return QStringLiteral("设置失败！详细信息：") + QString::fromUtf8(e.what());
    }
    return QString();
}

BakCfgForm ReadBakCfgForm(const QString &iniPath, const QDateTime &now, QString *shownNext)
{
    const IniFile ini(iniPath);
    BakCfgForm f;
    const QString bak = QStringLiteral("Bak_Cfg");
    // The last argument is the value for an absent key: a new ini file starts with the exit backup
    // and the templates on, and with both schedules and all three targets off. Any non-zero number
    // counts as on.
    f.exitBackup = ini.readInteger(bak, QStringLiteral("B_flag0"), 1) != 0;
    f.schedule1 = ini.readInteger(bak, QStringLiteral("B_flag1"), 0) != 0;
    f.schedule2 = ini.readInteger(bak, QStringLiteral("B_flag2"), 0) != 0;
    f.withTemplates = ini.readInteger(bak, QStringLiteral("B_print0"), 1) != 0;
    f.interval = QString::number(ini.readInteger(bak, QStringLiteral("B_intervaldays"), 1));
    const QDateTime cfg = parseLooseDateTime(ini.readString(bak, QStringLiteral("B_cfgdate")));
    // A missing or unreadable date becomes `now`, so the form holds a valid time for NextDueTime.
    f.cfgDate = cfg.isValid() ? cfg : now;
    f.path = ini.readString(bak, QStringLiteral("B_path"));
    // An absent key means 30 days, unlike unusable text typed into the form, which RetentionText
    // turns into 0.
    f.retention = QString::number(ini.readInteger(bak, QStringLiteral("B_retentiondays"), 30));
    // Handed out as raw text and not checked here; NextDueTime parses it on saving and refuses it
    // if it is malformed. Callers that do not need it pass null.
    if (shownNext)
        *shownNext = ini.readString(bak, QStringLiteral("B_nextdate1"));
    const QString mail = QStringLiteral("Email_Cfg");
    f.mail = ini.readInteger(mail, QStringLiteral("E_flag"), 0) != 0;
    f.mailHost = ini.readString(mail, QStringLiteral("E_host"), DefaultMailHost);
    f.mailPort = QString::number(ini.readInteger(mail, QStringLiteral("E_port"), 25));
    f.mailUser = ini.readString(mail, QStringLiteral("E_username"));
    f.mailPassword = ini.readString(mail, QStringLiteral("E_password"));
    f.mailTo = ini.readString(mail, QStringLiteral("E_rcvname"));
    const QString ftp = QStringLiteral("Ftp_Cfg");
    f.ftp = ini.readInteger(ftp, QStringLiteral("F_flag"), 0) != 0;
    f.ftpHost = ini.readString(ftp, QStringLiteral("F_host"));
    f.ftpPort = QString::number(ini.readInteger(ftp, QStringLiteral("F_port"), 21));
    f.ftpUser = ini.readString(ftp, QStringLiteral("F_username"));
    f.ftpPassword = ini.readString(ftp, QStringLiteral("F_password"));
    f.ftpFolder = ini.readString(ftp, QStringLiteral("F_folder"));
    const QString disk = QStringLiteral("Baidu_NetDisk_Cfg");
    f.disk = ini.readInteger(disk, QStringLiteral("B_N_flag"), 0) != 0;
    f.diskCode = ini.readString(disk, QStringLiteral("B_N_code"));
    f.diskFolder = ini.readString(disk, QStringLiteral("B_N_folder"));
    return f;
}
