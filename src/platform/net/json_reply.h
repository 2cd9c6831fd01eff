#pragma once
// Members of a server's JSON reply, read as the caller needs them. A reply is input from
// outside: a member of the wrong kind, or a number that is not whole or lies beyond the range
// the caller takes, is refused with the member named (ReplyError), never converted on a guess.
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <stdexcept>

// what(): "回复中的“member”" + reason.
struct ReplyError : std::runtime_error
{
    ReplyError(const QString &member, const QString &reason);
    QString member, reason;
};

// A reply's members, with the text of every number member as the server wrote it: a JSON
// number read as a double is already rounded (9007199254740993 arrives as 9007199254740992), so
// numbers are checked on their text.
struct ReplyObject
{
    QJsonObject members;
    QHash<QString, QString> numberTexts; // member name -> the number's text, for number members
    bool contains(const QString &name) const { return members.contains(name); }
    QJsonValue value(const char *name) const { return members.value(QLatin1StringView(name)); }
};

// The body as one JSON object; false for anything else.
bool ParseReplyObject(const QString &body, ReplyObject *out);

// Whether a text member may arrive as a number (a label may; a token, an id or a digest may not).
enum class ReplyNumbers { Refused, Whole };

// Member `name` as a text: a string as it is; with ReplyNumbers::Whole also a number whose text
// is a whole number of at most 2^53 in magnitude, written in its digits. An absent or null member
// is the empty text.
QString ReplyText(const ReplyObject &o, const char *name, ReplyNumbers numbers);

// Member `name` as a whole number from `min` to `max` (both within ±2^53): a number whose text
// is whole ("12", "1.0", "1e3"), or a string of an optional minus and decimal digits (blanks
// around them allowed). An absent or null member gives `absent`.
qint64 ReplyInteger(const ReplyObject &o, const char *name, qint64 min, qint64 max, qint64 absent);

// A server's text as a message can show it: at most ReplyShownLines lines and ReplyShownChars
// characters, "……" marking what was cut. The caller logs the whole text where it was cut.
constexpr int ReplyShownLines = 10;
constexpr int ReplyShownChars = 500;
QString ShownReplyText(const QString &text);
