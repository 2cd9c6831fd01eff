/*
 * Looks up the column of each named field once, then rounds cell by cell; a name the result lacks
 * is skipped, so one list can serve results with different columns.
 */
#include "stat_figures.h"

#include "core/money.h"
#include "platform/db/result_set.h"

double RoundStatFigure(double value)
{
    const double r = RoundHalfUp(6, value);
    return r == 0.0 ? 0.0 : r; // -0.0 == 0.0: its text would be "-0"
}

void RoundStatFigures(db::ResultSet &rs, const QStringList &fields)
{
    QVector<int> cols;
    for (const QString &f : fields)
        if (const int c = rs.fieldIndex(f); c >= 0)
            cols << c;
    for (db::Row &row : rs.rows)
        for (int c : cols)
            if (!row[c].isNull())
                row[c] = RoundStatFigure(row[c].toDouble());
}
