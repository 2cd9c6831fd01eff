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
void ShellOpen(const QString &fileOrUrl);
QString CopyText(const QString &text);
