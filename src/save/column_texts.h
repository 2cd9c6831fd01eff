#pragma once
// The texts a save request carries for a bill header: the column list and values of an insert,
// and the SET list of an update holding only the columns whose input differs from the row as
// loaded. The engine pastes these texts into its statements, so every text value is quoted here.
#include <QDateTime>
#include <QString>

#include "platform/db/literal_insert.h"

namespace db { class MemTable; }

// 'text' with each single quote doubled.
QString QuotedSqlText(const QString &s);
// Number text of a value as a request carries it: shortest decimal form, no separators.
QString RequestNumberText(double v);

class InsertColumnTexts
{
public:
    // bound: the values go into `list` as the engine binds them (ExecuteSaveRequest's
    // boundContent) instead of into the text `values`, which then stays empty.
    explicit InsertColumnTexts(bool bound = false) : bound_(bound) {}
    QString fields, values;
    db::LiteralList list;
    void text(const char *col, const QString &t);
    void textIfAny(const char *col, const QString &t)
    {
        if (!t.isEmpty())
            text(col, t);
    }
    void number(const char *col, double v);
    void integer(const char *col, qint64 v);
    void timeIfAny(const char *col, const QDateTime &d);
    // Drops the trailing commas of both lists.
    void finish();

private:
    void field(const char *col);
    void add(const char *col, const QString &value);
    bool bound_;
};

class SetColumnTexts
{
public:
    explicit SetColumnTexts(const db::MemTable &loaded) : m_(loaded) {}
    QString set;

    QString stored(const char *col) const;
    double storedNumber(const char *col) const;
    void text(const char *col, const QString &t);
    void integer(const char *col, qint64 v);
    // True when the column was written (it changed).
    bool number(const char *col, double v);
    // An empty box compares as the empty text, so an unchanged empty time is not rewritten.
    void time(const char *col, const QDateTime &d);
    // date part "yyyy-MM-dd" against the stored text
    void date(const char *col, const QDate &d);
    void append(const char *col, const QString &valueText);
    // Drops the trailing comma.
    void finish();

private:
    const db::MemTable &m_;
};
