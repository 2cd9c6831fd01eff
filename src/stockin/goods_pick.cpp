#include "goods_pick.h"

#include <QSet>
#include <stdexcept>

#include "core/pickers/picker_frame.h"
#include "core/rows_by_key.h"
#include "platform/db/mem_table.h"

namespace {

// A line the operator added but has not filled yet: no product, no code, no name.
bool isBlankLine(const db::MemTable &t, int row)
{
    if (row < 0 || row >= t.rowCount())
        return false;
    for (const char *f : {"goodsid", "tablecode", "name"}) {
        const QString field = QString::fromLatin1(f);
        if (!t.hasField(field))
            continue;
        const QString v = t.value(row, field).toString().trimmed();
        if (!v.isEmpty() && !(field == QLatin1String("goodsid") && v == QLatin1String("0")))
            return false;
    }
    return true;
}

} // namespace

GoodsPickResult AddPickedGoods(const db::MemTable &goods, const QVector<qint64> &goodsIds, db::MemTable &target)
{
    GoodsPickResult out;
    try {
        // Found by key in one pass each, not by a scan per product: a pick may be hundreds of
        // products out of thousands. Only a product already on a line is looked for there.
        const QVector<int> rows = RowsOfKeys(goods, QStringLiteral("goodsid"), goodsIds);
        QSet<qint64> onLines;
        if (const int c = target.fieldIndex(QStringLiteral("goodsid")); c >= 0)
            for (int r = 0; r < target.rowCount(); ++r)
                if (const QVariant v = target.value(r, c); !v.isNull())
                    onLines << v.toLongLong();
        // The line being edited, posted before the first product goes in.
        if (target.editState() != db::MemTable::EditState::Browse && target.hasField(QStringLiteral("goodsid")))
            if (const QVariant v = target.fieldValue(QStringLiteral("goodsid")); !v.isNull())
                onLines << v.toLongLong();
        for (int k = 0; k < goodsIds.size(); ++k) {
            const qint64 id = goodsIds[k];
            const QString key = QString::number(id);
            const int src = rows[k];
            if (src >= 0) {
                if (target.editState() != db::MemTable::EditState::Browse && !target.post())
                    throw std::runtime_error("正在编辑的明细行未能保存！");
                const int line = onLines.contains(id) ? target.locate(QStringLiteral("goodsid"), key) : -1;
                if (line >= 0) {
                    target.setCurrentRow(line);
                    target.edit();
                    PutPickField(target, QStringLiteral("qty"), target.fieldValue(QStringLiteral("qty")).toDouble() + 1);
                } else {
                    // A blank current line takes the product instead of staying behind empty.
                    if (isBlankLine(target, target.currentRow()))
                        target.edit();
                    else
                        target.insert();
                    for (const char *f : {"goodsid", "tablecode", "name", "goodsmodal", "unit_name"})
                        PutPickField(target, QString::fromLatin1(f), goods.value(src, QString::fromLatin1(f)).toString());
                    PutPickField(target, QStringLiteral("qty"), 1);
                    PutPickField(target, QStringLiteral("price"), goods.value(src, QStringLiteral("costprice")).toDouble());
                    for (int i = 1; i <= 6; ++i) {
                        const QString f = "suserdef" + QString::number(i);
                        PutPickField(target, f, goods.value(src, f).toString());
                    }
                }
                if (!target.post()) {
                    target.cancel();
                    throw std::runtime_error("明细行未能写入！");
                }
            }
            if (src >= 0)
                onLines << id;
            out.handled << id;
        }
    } catch (const std::exception &e) {
        out.error = QStringLiteral("操作失败：") + QString::fromUtf8(e.what());
    }
    return out;
}
