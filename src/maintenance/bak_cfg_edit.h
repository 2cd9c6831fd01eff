#pragma once
// The rules of the backup settings dialog, apart from its window: number fields, the checks
// before a save, the next due time and the writing of config.ini.
#include <QDateTime>
#include <QString>

#include "core/bak_cfg.h"

// Number fields as the dialog rewrites them on leaving and saving: the integer typed, or the
// fallback when the text is no integer or below `minimum` (retention: 0/0; interval: 2/"1";
// ports: 2/"25" and 2/"21" — a port of 1 becomes the default).
QString NormalizedNumberText(const QString &text, int minimum, const QString &fallback);
QString RetentionText(const QString &text); // Edit6: "0" when not an integer or below 0
QString IntervalText(const QString &text);  // Edit12: "1" when not an integer or at most 1
QString MailPortText(const QString &text);  // Edit7: "25" when not an integer or at most 1
QString FtpPortText(const QString &text);   // Edit8: "21" when not an integer or at most 1

// The fields a save checks, as typed.
struct BakCfgForm
{
    bool exitBackup = true, schedule1 = false, schedule2 = false, withTemplates = true;
    QString interval, path, retention;
    QDateTime cfgDate; // the picker: only its time of day is the schedule's
    bool mail = false;
    QString mailHost, mailPort, mailUser, mailPassword, mailTo;
    bool ftp = false;
    QString ftpHost, ftpPort, ftpUser, ftpPassword, ftpFolder;
    bool disk = false;
    QString diskCode, diskFolder;
};

// Which field a refusal points at.
enum class BakCfgField { None, Path, MailHost, MailUser, MailPassword, MailTo, FtpHost, FtpUser, FtpPassword,
                         FtpFolder, DiskCode, DiskFolder };

struct BakCfgCheck
{
    QString message;                    // empty: the form may be saved
    BakCfgField field = BakCfgField::None;
};

// The checks of a save in their order; the number fields of `form` are rewritten as on saving.
BakCfgCheck CheckBakCfgForm(BakCfgForm &form);
// The checks of one test button (0 mail, 1 FTP, 2 cloud disk), whether or not it is ticked.
BakCfgCheck CheckBakCfgTarget(BakCfgForm &form, int target);

// B_nextdate1 written by a save: with N the interval and T the picker's time, an empty or past
// `shownNext` gives today + N days at T when today at T is not later than now (empty) or when
// `shownNext` is not later than now, else today at T (empty) or the day of `shownNext` at T.
// A `shownNext` that does not parse sets *error.
QString NextDueTime(const QString &shownNext, const QTime &time, int intervalDays, const QDateTime &now,
                    QString *error);

// Writes every key in the dialog's order, all in one replacement of the file; "" or
// "设置失败！详细信息：" + the reason, the file then unchanged.
QString WriteBakCfg(const BakCfgForm &form, const QString &shownNext, const QString &iniPath, const QDateTime &now);

// The form as the dialog shows config.ini (the dialog defaults where a key is missing).
BakCfgForm ReadBakCfgForm(const QString &iniPath, const QDateTime &now, QString *shownNext);

// SMTP host the dialog proposes when none is set.
extern const QString DefaultMailHost;
