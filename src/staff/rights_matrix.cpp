/*
 * Turns stored right codes into a grid of ticks and writes the differences back as added and
 * deleted rows. A load starts from a cleared grid and marks the cells its codes name; the setters
 * move only the tick, so tick against original tells what was edited. Applying walks those
 * differences into the given table and then levels the two flags, so a second apply straight after
 * finds nothing to do. Cell access does no range check of its own, so the public cell methods test
 * the position first.
 */
#include "rights_matrix.h"

#include "platform/db/mem_table.h"

const QString RightTick = QStringLiteral("√");

const QStringList &RightModuleNames()
{
    // Position is meaning: index 3 is module row 4, so 员工目录 owns the codes 01004xx. Inserting or
    // moving a caption would shift the stored rights of those after it to other modules.
    static const QStringList names{
        "系统字典",     "车辆目录",     "部门目录",     "员工目录",     "工程分类",     "工程目录",     "导入工程",
        "产品分类",     "产品目录",     "导入产品",     "送货开单",     "导入送货单",   "送货查询",     "送货明细统计",
        "打印配置",     "备份数据",     "恢复数据",     "压缩数据",     "表格列配置",   "权限设置",     "配比模板",
        "厂商分类",     "厂商目录",     "库存提醒",     "入库开单",     "入库查询",     "入库明细统计", "出库明细统计",
        "导入厂商",     "库存汇总统计", "送货汇总统计", "出库汇总统计", "入库汇总统计"};
    return names;
}

const QStringList &RightOperationNames()
{
    static const QStringList names{"浏览", "新增", "修改", "删除", "导出", "打印", "作废", "反作废"};
    return names;
}

bool RightsMatrix::inside(int row, int column)
{
    return row >= 1 && row <= RightModuleCount && column >= RightFirstColumn && column <= RightLastColumn;
}

QString RightCode(int row, int column)
{
    if (row < 1 || row > RightModuleCount || column < RightFirstColumn || column > RightLastColumn)
        return {};
    // The zero padding gives the fixed length that ParseRightCode demands: row 12, column 5
    // becomes 01 + 012 + 05 = "0101205".
    return QStringLiteral("01") + QString::number(row).rightJustified(3, '0') + QString::number(column).rightJustified(2, '0');
}

bool ParseRightCode(const QString &code, int *row, int *column)
{
    if (code.size() != 7)
        return false;
    // Digits are tested first because toInt accepts a sign: "+04" would otherwise pass as module
    // 4.
    for (QChar c : code)
        if (c < '0' || c > '9')
            return false;
    const int page = code.left(2).toInt(), r = code.mid(2, 3).toInt(), c = code.mid(5, 2).toInt();
    if (page != 1 || r < 1 || r > RightModuleCount || c < RightFirstColumn || c > RightLastColumn)
        return false;
    *row = r;
    *column = c;
    return true;
}

void RightsMatrix::clear() { cells_.fill(Cell{}); }

void RightsMatrix::load(const db::MemTable &rights)
{
    // Cleared before the table is tested, so a closed table leaves an empty matrix, not the ticks
    // of the load before.
    clear();
    if (!rights.isActive() || !rights.hasField(QStringLiteral("tablecode")))
        return;
    for (int i = 0; i < rights.rowCount(); ++i) {
        int r = 0, c = 0;
        if (ParseRightCode(rights.value(i, QStringLiteral("tablecode")).toString(), &r, &c))
            at(r, c) = Cell{true, true};
    }
}

bool RightsMatrix::ticked(int row, int column) const { return inside(row, column) && at(row, column).tick; }

bool RightsMatrix::changedCell(int row, int column) const
{
    return inside(row, column) && at(row, column).tick != at(row, column).original;
}

void RightsMatrix::setCell(int row, int column, bool tick)
{
    if (inside(row, column))
        at(row, column).tick = tick;
}

void RightsMatrix::toggle(int row, int column)
{
    if (inside(row, column))
        at(row, column).tick = !at(row, column).tick;
}

void RightsMatrix::setAll(bool tick)
{
    for (Cell &c : cells_)
        c.tick = tick;
}

void RightsMatrix::setRow(int row, bool tick)
{
    for (int c = RightFirstColumn; c <= RightLastColumn; ++c)
        setCell(row, c, tick);
}

void RightsMatrix::setColumn(int column, bool tick)
{
    for (int r = 1; r <= RightModuleCount; ++r)
        setCell(r, column, tick);
}

bool RightsMatrix::changed() const
{
    // Compares states, not clicks: a cell toggled twice is unchanged again.
    for (const Cell &c : cells_)
        if (c.tick != c.original)
            return true;
    return false;
}

void RightsMatrix::apply(db::MemTable &rights)
{
    if (!rights.isActive())
        rights.setFields({});
    if (!rights.hasField(QStringLiteral("tablecode"))) {
        // A new staff member whose load found nothing still needs the table's shape.
        rights.addField(QStringLiteral("authoritydetailid"), QMetaType::LongLong);
        rights.addField(QStringLiteral("staffid"), QMetaType::LongLong);
        rights.addField(QStringLiteral("tablecode"), QMetaType::QString);
    }
    for (int r = 1; r <= RightModuleCount; ++r)
        for (int c = RightFirstColumn; c <= RightLastColumn; ++c) {
            Cell &cell = at(r, c);
            // Untouched cells are left out, so their rows never enter the change log.
            if (cell.tick == cell.original)
                continue;
            const QString code = RightCode(r, c);
            const int found = rights.locate(QStringLiteral("tablecode"), code);
            // The lookup decides as well as the tick: a code already present gets no second row,
            // and a removed tick without a row has nothing to delete.
            if (cell.tick && found < 0) {
                rights.append();
                rights.setFieldValue(QStringLiteral("tablecode"), code);
                rights.post();
            } else if (!cell.tick && found >= 0) {
                rights.setCurrentRow(found);
                rights.deleteCurrent();
            }
            // Levelled even when no row had to change, so the cell no longer counts as edited.
            cell.original = cell.tick;
        }
}

QStringList RightsMatrix::tickedCodes() const
{
    QStringList out;
    for (int r = 1; r <= RightModuleCount; ++r)
        for (int c = RightFirstColumn; c <= RightLastColumn; ++c)
            if (at(r, c).tick)
                out << RightCode(r, c);
    return out;
}
