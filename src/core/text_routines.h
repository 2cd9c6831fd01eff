#pragma once
// Small text routines shared by the whole program.
#include <QByteArray>
#include <QString>

QString SqlQuote(const QString &text);                  // every ' doubled
QByteArray GbkToInitials(const QByteArray &gbkBytes);   // Chinese characters -> pinyin initials
QString MakeRunId();
QString SubStr(const QString &text, int start, int count); // 1-based start
QString DropLastChar(const QString &text);
QString IdCardBirthDate(const QString &idNumber);
QString VersionText(double version);
QString MimeWordUtf8(const QString &text);
// Opens a file, folder or link with the desktop's application for it; a failure is told with
// `what` ("使用说明"), the reason and the path or address.
void ShellOpen(const QString &fileOrUrl, const QString &what = QString());
QString CopyText(const QString &text);
