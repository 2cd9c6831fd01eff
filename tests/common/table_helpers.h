#pragma once
// What the data tests share: the save's change lists made once (as the program's start makes
// them), and an in-memory table loaded from a query on the default connection.
#include <QString>
#include <QStringList>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"

namespace testutil {

inline void loadTable(db::MemTable &t, const QString &sql)
{
    db::Connection c(DbConnDefName);
    t.load(c.query(sql));
}

} // namespace testutil
