#pragma once
// Generic one-table writers: each runs in one transaction on a connection of its own and
// answers "" on success, otherwise the message for the operator.
#include <QString>

namespace db { class MemTable; class Connection; }

// Text that makes a writer stop without logging, as a duplicate or stock refusal does.
extern const char *const kCustomAbort; // "自定义异常处理"

QString InsertRecord(int reload, db::MemTable *target, const QString &table, const QString &fields,
                     const QString &values, const QString &duplicateCondition, const QString &displayName,
                     const QString &keyColumn, int makeCode, int ruleNumber, const QString &reloadSource,
                     const QString &reloadFields);

QString UpdateRecord(int reload, db::MemTable *target, const QString &table, const QString &setList,
                     const QString &existenceCondition, const QString &duplicateCondition,
                     const QString &updateCondition, const QString &reloadSource, const QString &keyColumn,
                     const QString &reloadFields);

QString DeleteRecord(const QString &table, const QString &condition);

// Mnemonic code (pinyin initials) of a name.
QString MakeNameCode(const QString &name);

// Makes sure a dictionary row named `name` exists, on the caller's connection.
void EnsureLookupRow(db::Connection &conn, const QString &name, const QString &table, const QString &keyColumn);
