#include "cell_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace report {

namespace {

bool shown(const Primitive &it)
{
    return it.kind == Primitive::Text
           && std::any_of(it.text.cbegin(), it.text.cend(), [](QChar c) { return !c.isSpace(); });
}

// Edges closer than a millimetre are one edge, so neighbouring boxes share a cell line.
// `v` sorted, each value once.
QVector<double> cellLines(const QVector<double> &v)
{
    QVector<double> out;
    for (double e : v)
        if (out.isEmpty() || e - out.last() > 1.0)
            out.append(e);
    return out;
}

// The nearest line (the first of two as near): a merged print has a line or two per text line
// of every page, so it is searched for, not walked to.
int lineAt(const QVector<double> &e, double v)
{
    const int i = int(std::lower_bound(e.cbegin(), e.cend(), v) - e.cbegin());
    if (i == 0)
        return 0;
    if (i == e.size() || std::abs(e[i - 1] - v) <= std::abs(e[i] - v))
        return i - 1;
    return i;
}

void sortOnce(QVector<double> &v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

} // namespace

CellGrid::CellGrid(const PreparedPages &pages) : pages_(pages)
{
    // Each page's edges once, then all of them: the pages repeat their columns, and their rows
    // follow one another.
    QVector<double> xs, ys, pageXs, merged;
    QVector<double> tops; // the highest text edge of each page
    double offset = 0, lowest = -std::numeric_limits<double>::infinity(), rightmost = lowest;
    for (const PreparedPage &pg : pages) {
        offsets_.append(offset);
        pageXs.clear();
        const qsizetype firstY = ys.size();
        double top = std::numeric_limits<double>::infinity();
        for (const Primitive &it : pg.items) {
            if (!shown(it))
                continue;
            const QRectF r = it.rect.translated(0, offset);
            pageXs << r.left() << r.right();
            ys << r.top() << r.bottom();
            top = std::min(top, r.top());
            lowest = std::max(lowest, r.top());
            rightmost = std::max(rightmost, r.left());
        }
        tops.append(top);
        sortOnce(pageXs);
        merged.clear();
        std::set_union(xs.cbegin(), xs.cend(), pageXs.cbegin(), pageXs.cend(), std::back_inserter(merged));
        xs.swap(merged);
        std::sort(ys.begin() + firstY, ys.end());
        ys.erase(std::unique(ys.begin() + firstY, ys.end()), ys.end());
        offset += pg.height;
    }
    sortOnce(ys);
    cx_ = cellLines(xs);
    cy_ = cellLines(ys);
    // A text's first cell is at the line nearest its edge, and the nearest line never goes back
    // as the edge goes on: the lowest and the rightmost text tell whether the last lines are taken.
    lastRowTaken_ = !cy_.isEmpty() && lineAt(cy_, lowest) == cy_.size() - 1;
    lastColumnTaken_ = !cx_.isEmpty() && lineAt(cx_, rightmost) == cx_.size() - 1;
    laterTops_.resize(pages.size());
    double later = std::numeric_limits<double>::infinity();
    for (qsizetype p = pages.size() - 1; p >= 0; --p) {
        laterTops_[p] = later;
        later = std::min(later, tops[p]);
    }
}

QVector<CellText> CellPlacer::nextPage()
{
    QVector<CellText> cells;
    if (atEnd())
        return cells;
    const qsizetype page = next_++;
    const QVector<double> &cx = grid_.cx_, &cy = grid_.cy_;
    const double offset = grid_.offsets_[page];
    for (const Primitive &it : grid_.pages()[page].items) {
        if (!shown(it))
            continue;
        const QRectF r = it.rect.translated(0, offset);
        CellText c;
        c.col = lineAt(cx, r.left());
        c.row = lineAt(cy, r.top());
        c.lastCol = std::max(c.col, lineAt(cx, r.right()) - 1);
        c.lastRow = std::max(c.row, lineAt(cy, r.bottom()) - 1);
        auto key = [](int row, int col) { return qint64(row) << 20 | col; };
        bool clash = false;
        for (int rr = c.row; rr <= c.lastRow && !clash; ++rr) {
            // The taken cells of this row within the range, found rather than tried one by one.
            const auto hit = used_.lower_bound(key(rr, c.col));
            clash = hit != used_.end() && *hit <= key(rr, c.lastCol);
        }
        if (clash) {
            if (used_.count(key(c.row, c.col)))
                continue;
            c.lastRow = c.row;
            c.lastCol = c.col;
        }
        for (int rr = c.row; rr <= c.lastRow; ++rr)
            for (int k = c.col; k <= c.lastCol; ++k)
                used_.insert(key(rr, k));
        c.text = it.text;
        c.bold = it.bold;
        c.fontSize = it.fontSize;
        c.align = it.align;
        c.framed = it.frame.any();
        cells.append(c);
    }
    // The rows no later page reaches are done with.
    used_.erase(used_.begin(), used_.lower_bound(qint64(rowsDone()) << 20));
    return cells;
}

qsizetype CellPlacer::rowsDone() const
{
    if (next_ == 0)
        return 0;
    if (atEnd())
        return grid_.cy_.size();
    return lineAt(grid_.cy_, grid_.laterTops_[next_ - 1]);
}

} // namespace report
