#pragma once
// The operator rights matrix without its window: 33 modules (rows) by 8 operations (columns
// 02 to 09 of the grid, after the fixed number and module-name columns). A ticked cell is the
// right code "01" + module "001".."033" + column "02".."09" ("0100403" is 员工目录 新增).
// The matrix keeps each cell's text, the text last loaded or applied, and whether they
// differ; Apply turns the differences into appended and deleted rows of the staff member's
// xt_authoritydetail table, whose change log the staff save request carries.
#include <QString>
#include <QStringList>
#include <array>

namespace db { class MemTable; }

inline constexpr int RightModuleCount = 33;
inline constexpr int RightFirstColumn = 2;   // grid column of operation 02
inline constexpr int RightLastColumn = 9;    // grid column of operation 09
extern const QString RightTick;              // "√"

const QStringList &RightModuleNames();       // 33 captions, 系统字典 .. 入库汇总统计
const QStringList &RightOperationNames();    // 8 captions, 浏览 .. 反作废

// "0100403" for module row 4, grid column 3; "" outside the matrix.
QString RightCode(int row, int column);
// Row and column of a stored code; false for codes not of seven digits, of another page, or
// outside the matrix (such rows are skipped, never indexed).
bool ParseRightCode(const QString &code, int *row, int *column);

class RightsMatrix
{
public:
    RightsMatrix() { clear(); }

    void clear();                              // every cell empty and unchanged
    // The stored codes (field tablecode of `rights`) become ticked and unchanged.
    void load(const db::MemTable &rights);

    bool ticked(int row, int column) const;
    bool changedCell(int row, int column) const;
    void setCell(int row, int column, bool tick);
    void toggle(int row, int column);          // nothing outside the operation cells
    void setAll(bool tick);
    void setRow(int row, bool tick);           // nothing for row 0
    void setColumn(int column, bool tick);     // nothing for columns 0 and 1

    bool changed() const;                      // some cell differs from its loaded state
    // Changed cells into rows of `rights`: a new tick appends a row with its tablecode (unless
    // one is there), a removed tick deletes its row; the cells then count as loaded.
    void apply(db::MemTable &rights);
    QStringList tickedCodes() const;           // in code order

private:
    struct Cell
    {
        bool tick = false, original = false;
    };
    Cell &at(int row, int column) { return cells_[size_t((row - 1) * 8 + column - RightFirstColumn)]; }
    const Cell &at(int row, int column) const { return cells_[size_t((row - 1) * 8 + column - RightFirstColumn)]; }
    static bool inside(int row, int column);
    std::array<Cell, RightModuleCount * 8> cells_;
};
