#pragma once
// Helpers of the import tests: a sheet built from a header and rows, the mapping the wizard's
// automatic match makes of it, and a run of the import over it.
#include <QStringList>
#include <QVector>
#include <ostream>

#include "core/globals.h"
#include "import/import_cells.h"
#include "import/import_fields.h"
#include "import/import_run.h"

// Readable failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(" | ").toStdString() << ']'; }

namespace importtest {

inline imp::ImportMapping autoMapping(int kind, const QStringList &header)
{
    imp::ImportMapping m;
    m.kind = kind;
    const QStringList cols = imp::SheetColumnNames(header);
    for (const QString &c : imp::ImportCaptions(kind))
        m.columns << imp::AutoMatchColumn(c, cols);
    return m;
}

inline imp::ImportOutcome run(int kind, const QStringList &header, const QVector<QStringList> &rows)
{
    return imp::ImportRows(autoMapping(kind, header), rows);
}

} // namespace importtest
