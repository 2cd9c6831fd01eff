#pragma once
// What the multi-product picker's 选择 does to the caller's line table: each chosen product
// becomes a line with quantity 1 at its cost price, or one more unit on the line that
// already holds it; a blank current line (no product, code or name) is filled by the first
// new product instead of a line being inserted beside it. The lines are left unsaved: they belong to the caller's bill or template.
#include <QString>
#include <QVector>

namespace db { class MemTable; }

struct GoodsPickResult
{
    QVector<qint64> handled; // keys processed (to be unticked), in the order visited
    QString error;           // "操作失败：" + reason when a line could not be written
};

// goodsIds: the ticked products, visited in the given order (the picker passes them from the
// last ticked to the first). A key missing from `goods` is skipped but counts as handled.
// The first line that cannot be written ends the walk; lines added before it stay.
// target needs goodsid, tablecode, name, goodsmodal, unit_name, qty, price and
// suserdef1..suserdef6 (fields it lacks are left out).
GoodsPickResult AddPickedGoods(const db::MemTable &goods, const QVector<qint64> &goodsIds, db::MemTable &target);
