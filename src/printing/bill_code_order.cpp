#include "bill_code_order.h"

#include <algorithm>
#include <vector>

void SortByBillCode(db::ResultSet &rs, const QString &keyField)
{
    const int codeCol = rs.fieldIndex(QStringLiteral("billcode")), idCol = rs.fieldIndex(keyField);
    // A bill's lines follow each other: runs of rows of one bill are sorted, each by its first
    // row, and keep their rows in reading order.
    struct Run
    {
        QByteArray code;
        bool codeNull, idNull;
        qint64 id;
        int first, end;
    };
    std::vector<Run> runs;
    const QVector<db::Row> &read = rs.rows;
    for (int i = 0; i < read.size(); ++i) {
        const QVariant &id = read[i][idCol];
        if (!runs.empty() && !id.isNull() && !runs.back().idNull && runs.back().id == id.toLongLong()) {
            runs.back().end = i + 1;
            continue;
        }
        const QVariant &code = read[i][codeCol];
        QByteArray folded = code.toString().toUtf8();
        FoldAsNoCase(folded.data(), folded.size());
        runs.push_back({std::move(folded), code.isNull(), id.isNull(), id.toLongLong(), i, i + 1});
    }
    std::vector<int> order(runs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&runs](int xi, int yi) {
        const Run &x = runs[size_t(xi)], &y = runs[size_t(yi)];
        if (x.codeNull != y.codeNull)
            return x.codeNull;
        if (const int c = x.code.compare(y.code); c != 0)
            return c < 0;
        if (x.idNull != y.idNull)
            return x.idNull;
        if (x.id != y.id)
            return x.id < y.id;
        return x.first < y.first;
    });
    QVector<db::Row> rows;
    rows.reserve(rs.rows.size());
    for (int at : order)
        for (int i = runs[size_t(at)].first; i < runs[size_t(at)].end; ++i)
            rows.push_back(std::move(rs.rows[i]));
    rs.rows = std::move(rows);
}
