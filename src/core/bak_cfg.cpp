/*
 * Fills BakCfgFields from the ini file one section at a time. Only the schedule step in between
 * does more than copy: it works out the next due time against the caller's now and may save it
 * back, so loading can change the file.
 */
#include "bak_cfg.h"

#include "core/error_log.h"
#include "platform/files/ini_file.h"
#include "platform/format/date_parse.h"

// An invalid time gives an empty string.
QString BakTimeText(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

void LoadBakCfgFields(BakCfgFields &c, const QString &iniPath, const QDateTime &now)
{
    IniFile ini(iniPath);
    const QString bak = QStringLiteral("Bak_Cfg");
    // The defaults given to readInteger here and below equal the initial values in BakCfgFields;
    // change the two together.
    c.B_flag0 = ini.readInteger(bak, QStringLiteral("B_flag0"), 1);
    c.B_flag1 = ini.readInteger(bak, QStringLiteral("B_flag1"), 0);
    c.B_flag2 = ini.readInteger(bak, QStringLiteral("B_flag2"), 0);
    c.B_print0 = ini.readInteger(bak, QStringLiteral("B_print0"), 1);
    c.B_intervaldays = ini.readInteger(bak, QStringLiteral("B_intervaldays"), 1);
    c.B_cfgdate = ini.readString(bak, QStringLiteral("B_cfgdate"));
    c.B_path = ini.readString(bak, QStringLiteral("B_path"));
    c.B_retentiondays = ini.readInteger(bak, QStringLiteral("B_retentiondays"), 30);
    c.B_nextdate1 = ini.readString(bak, QStringLiteral("B_nextdate1"));

    // Without a B_cfgdate the schedule is left alone, and BackupTimeOfDay keeps what the caller
    // had in it.
    if (!c.B_cfgdate.isEmpty()) {
        const QDateTime cfg = parseLooseDateTime(c.B_cfgdate);
        if (cfg.isValid()) {
            // Only the time of day counts: "2024-01-05 22:30:00" gives "22:30:00".
            c.BackupTimeOfDay = cfg.time().toString(QStringLiteral("HH:mm:ss"));
            const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
            if (c.B_nextdate1.isEmpty())
                c.B_nextdate1 = today + " " + c.BackupTimeOfDay;
            // Parsed after the empty case was filled in, so a time already past today moves on as
            // well: at 23:00 on 10 March, with 22:30 and one day, the result is 11 March 22:30.
            const QDateTime next = parseLooseDateTime(c.B_nextdate1);
            if (next.isValid() && next < now) {
                // Counted from today and not from the missed date, so a long pause gives one new
                // date: due 1 March, loaded on 10 March with 7 days, it becomes 17 March.
                c.B_nextdate1 = now.date().addDays(c.B_intervaldays).toString(QStringLiteral("yyyy-MM-dd")) + " "
                                + c.BackupTimeOfDay;
                // If the save fails the field still holds the new date for this run, and a later
                // load that finds the old one works it out afresh.
                ini.writeString(bak, QStringLiteral("B_nextdate1"), c.B_nextdate1);
                // The settings read stand; the date that could not be kept is told in the error log.
                if (!ini.save())
                    WriteErrorLog(0, -1, -1, QStringLiteral("S_10000"),
                                  QStringLiteral("未能记下下次备份时间（B_nextdate1）：") + ini.error());
            }
        }
    }

    // From here on the sections are plain copies that do not depend on each other; a missing flag
    // reads as 0.
    const QString mail = QStringLiteral("Email_Cfg");
    c.E_flag = ini.readInteger(mail, QStringLiteral("E_flag"), 0);
    c.E_host = ini.readString(mail, QStringLiteral("E_host"));
    c.E_port = ini.readInteger(mail, QStringLiteral("E_port"), 25);
    c.E_username = ini.readString(mail, QStringLiteral("E_username"));
    c.E_password = ini.readString(mail, QStringLiteral("E_password"));
    c.E_rcvname = ini.readString(mail, QStringLiteral("E_rcvname"));

    const QString disk = QStringLiteral("Baidu_NetDisk_Cfg");
    c.B_N_flag = ini.readInteger(disk, QStringLiteral("B_N_flag"), 0);
    c.B_N_code = ini.readString(disk, QStringLiteral("B_N_code"));
    c.B_N_folder = ini.readString(disk, QStringLiteral("B_N_folder"));
    c.B_N_username = ini.readString(disk, QStringLiteral("B_N_username"));
    c.B_N_password = ini.readString(disk, QStringLiteral("B_N_password"));
    c.B_N_access_token = ini.readString(disk, QStringLiteral("B_N_access_token"));
    c.B_N_refresh_token = ini.readString(disk, QStringLiteral("B_N_refresh_token"));
    c.B_N_expires_in = ini.readInteger(disk, QStringLiteral("B_N_expires_in"), 0);
    c.B_N_date_token = ini.readString(disk, QStringLiteral("B_N_date_token"));

    const QString ftp = QStringLiteral("Ftp_Cfg");
    c.F_flag = ini.readInteger(ftp, QStringLiteral("F_flag"), 0);
    c.F_host = ini.readString(ftp, QStringLiteral("F_host"));
    c.F_port = ini.readInteger(ftp, QStringLiteral("F_port"), 21);
    c.F_username = ini.readString(ftp, QStringLiteral("F_username"));
    c.F_password = ini.readString(ftp, QStringLiteral("F_password"));
    c.F_folder = ini.readString(ftp, QStringLiteral("F_folder"));
}
