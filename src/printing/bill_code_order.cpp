/*
 * Sorts runs of consecutive rows instead of single rows. SortByBillCode walks the result once,
 * opening a run with start() or lengthening the last one with extend(), and apply() then moves the
 * rows as rowOrder() lists them. Rows must be added from 0 upward without gaps, since the row
 * numbers in the runs index the result directly.
 */
#include "bill_code_order.h"

#include <algorithm>
#include <string_view>

void BillCodeOrder::start(int row, bool idNull, qint64 id, bool codeNull, QByteArrayView code)
{
    // An offset stays valid when codes_ grows and reallocates; a pointer or view into it would
    // not.
    const size_t at = codes_.size();
    codes_.append(code.data() ? code.data() : "", size_t(code.size()));
    FoldAsNoCase(codes_.data() + at, qsizetype(code.size()));
    runs_.push_back({at, size_t(code.size()), codeNull, idNull, id, row, row + 1});
}

std::vector<int> BillCodeOrder::rowOrder() const
{
    const std::string_view codes(codes_);
    auto before = [&](int xi, int yi) {
        const Run &x = runs_[size_t(xi)], &y = runs_[size_t(yi)];
        // A null code and an empty one both have size 0, so only the flag tells them apart.
        if (x.codeNull != y.codeNull)
            return x.codeNull;
        if (const int c = codes.substr(x.codeAt, x.codeSize).compare(codes.substr(y.codeAt, y.codeSize)); c != 0)
            return c < 0;
        if (x.idNull != y.idNull)
            return x.idNull;
        if (x.id != y.id)
            return x.id < y.id;
        // std::sort is not stable: this tie-break keeps separate runs with equal code and key in
        // reading order.
        return x.first < y.first;
    };
    // A period's bills read by date mostly come in code order already (codes are given as the
    // days go by): the rows then stay where they are.
    bool inOrder = true;
    for (size_t i = 1; i < runs_.size() && inOrder; ++i)
        inOrder = before(int(i - 1), int(i));
    if (inOrder)
        return {};
    std::vector<int> order(runs_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), before);
    std::vector<int> rows;
    rows.reserve(runs_.empty() ? 0 : size_t(runs_.back().end));
    // Runs of rows 0-2 with code b1 and rows 3-4 with code a9 give 3,4,0,1,2.
    for (int at : order)
        for (int i = runs_[size_t(at)].first; i < runs_[size_t(at)].end; ++i)
            rows.push_back(i);
    return rows;
}

void BillCodeOrder::apply(db::ResultSet &rs) const
{
    const std::vector<int> order = rowOrder();
    if (order.empty())
        return;
    if (rs.byColumns) {
        rs.columns.reorder(order);
        return;
    }
    QVector<db::Row> sorted;
    sorted.reserve(rs.rows.size());
    for (int i : order)
        sorted.push_back(std::move(rs.rows[i]));
    rs.rows = std::move(sorted);
}

void SortByBillCode(db::ResultSet &rs, const QString &keyField)
{
    const int codeCol = rs.fieldIndex(QStringLiteral("billcode")), idCol = rs.fieldIndex(keyField);
    BillCodeOrder order;
    for (int i = 0, n = rs.rowCount(); i < n; ++i) {
        const QVariant id = rs.value(i, idCol);
        if (order.continues(id.isNull(), id.toLongLong())) {
            order.extend(i);
            continue;
        }
        const QVariant code = rs.value(i, codeCol);
        const QByteArray utf8 = code.toString().toUtf8();
        order.start(i, id.isNull(), id.toLongLong(), code.isNull(), utf8);
    }
    order.apply(rs);
}
