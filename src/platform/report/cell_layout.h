#pragma once
// The texts of prepared pages laid out as one grid of cells, the pages one below the other:
// columns and rows from the texts' edges, each text in the cells its box covers. The edges of
// every page are read first (a few numbers a page); the texts are then placed a page at a
// time, so that a print of many pages is never held as cells all at once.
#include <QString>
#include <QVector>
#include <set>

#include "report_engine.h"

namespace report {

// A text in its cells: the range from (row, col) to (lastRow, lastCol).
struct CellText
{
    int row = 0, col = 0, lastRow = 0, lastCol = 0;
    QString text;
    bool bold = false;
    double fontSize = 10;
    Qt::Alignment align;
    bool framed = false;
};

class CellGrid
{
public:
    // Reads the edges of every text of `pages`, which must outlive the grid and its placements.
    explicit CellGrid(const PreparedPages &pages);

    const PreparedPages &pages() const { return pages_; }
    int columnCount() const { return int(std::max<qsizetype>(0, cx_.size() - 1)); }
    qsizetype rowCount() const { return std::max<qsizetype>(0, cy_.size() - 1); }
    double columnWidth(int col) const { return cx_[col + 1] - cx_[col]; } // mm
    double rowHeight(qsizetype row) const { return cy_[row + 1] - cy_[row]; } // mm
    // The rows and columns the cells take: one more than the grid's where a sliver of a text,
    // within a millimetre of the last edge, starts on the last line.
    qsizetype usedRows() const { return rowCount() + (lastRowTaken_ ? 1 : 0); }
    int usedColumns() const { return columnCount() + (lastColumnTaken_ ? 1 : 0); }

private:
    friend class CellPlacer;
    const PreparedPages &pages_;
    QVector<double> cx_, cy_;    // the cell lines, mm from the left and from the first page's top
    QVector<double> offsets_;    // each page's top
    QVector<double> laterTops_;  // the highest text edge of the pages after each
    bool lastRowTaken_ = false, lastColumnTaken_ = false;
};

// Places the texts of a grid's pages, page after page from the first. A text that overlaps
// cells an earlier text took keeps just its first cell, or is left out when that is taken too.
class CellPlacer
{
public:
    explicit CellPlacer(const CellGrid &grid) : grid_(grid) {}

    // The texts of the next page in their cells, in the page's order; empty past the last page.
    QVector<CellText> nextPage();
    bool atEnd() const { return next_ >= grid_.pages().size(); }
    // The rows no later page reaches: every cell of those rows is known once the pages placed
    // so far are. All rows, with one more for a sliver of a text on the last line, at the end.
    qsizetype rowsDone() const;

private:
    const CellGrid &grid_;
    qsizetype next_ = 0;
    std::set<qint64> used_; // row << 20 | col, of the rows later pages may still reach
};

} // namespace report
