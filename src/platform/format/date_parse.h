#pragma once
// The one loose reader of dates typed by users or read from files.
#include <QDateTime>
#include <QString>

// Reads yyyy-M-d, yyyy/M/d or yyyy.M.d, optionally followed (after blanks or "T") by a time
// h:m or h:m:s (seconds may carry a fraction), or an Excel serial day number such as 45432 or
// 45432.5 (days since 1899-12-30, the fraction being the time of day). Surrounding blanks are
// ignored. Returns an invalid QDateTime when the text is none of these or names no real date.
QDateTime parseLooseDateTime(const QString &text);
