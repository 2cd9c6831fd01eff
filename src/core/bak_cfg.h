#pragma once
// The backup settings of config.ini ([Bak_Cfg], [Email_Cfg], [Ftp_Cfg], [Baidu_NetDisk_Cfg]),
// one field per key with the key's name, as the data module holds them, and their loader.
#include <QDateTime>
#include <QString>

struct BakCfgFields
{
    // [Bak_Cfg]
    int B_flag0 = 1;          // back up on exit
    int B_flag1 = 0;          // scheduled backup by the program (kept, nothing runs it)
    int B_flag2 = 0;          // scheduled backup by the database (kept, nothing runs it)
    int B_print0 = 1;         // archive also holds the print templates
    int B_intervaldays = 1;   // days between scheduled backups
    int B_retentiondays = 30; // archives older than this many days are purged (0: never)
    QString B_cfgdate;        // its time of day is the schedule's time
    QString B_path;           // folder of the archives
    QString B_nextdate1;      // next due time of the schedule
    // [Email_Cfg]
    int E_flag = 0;
    int E_port = 25;
    QString E_host, E_username, E_password, E_rcvname;
    // [Ftp_Cfg]
    int F_flag = 0;
    int F_port = 21;
    QString F_host, F_username, F_password, F_folder;
    // [Baidu_NetDisk_Cfg]
    int B_N_flag = 0;
    int B_N_expires_in = 0;
    QString B_N_code, B_N_folder, B_N_username, B_N_password, B_N_access_token, B_N_refresh_token, B_N_date_token;

    // Time of day ("hh:mm:ss") of B_cfgdate.
    QString BackupTimeOfDay;
    // The manual backup's chosen archive and the moment its dialog opened (stamps the names).
    QString ManualBackupPath;
    QDateTime ManualBackupTime;
};

// Reads every key of the four sections (a missing file or key gives the key's load default),
// then the next-due step: with B_cfgdate set, an empty B_nextdate1 becomes today at its time
// of day (in memory only), and one earlier than `now` moves to today + B_intervaldays days at
// that time and is written back to the file. A time that does not parse ends the step.
void LoadBakCfgFields(BakCfgFields &cfg, const QString &iniPath, const QDateTime &now);

// "yyyy-MM-dd HH:mm:ss", the form of every time these settings and the backup log store.
QString BakTimeText(const QDateTime &t);
