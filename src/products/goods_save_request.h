#pragma once
// The save of a product: its master row and its per-project prices go to the save engine as one
// request, so both are stored together or not at all (a duplicate code or a product deleted
// meanwhile stores neither).
#include <QJsonObject>
#include <QString>

namespace db { class MemTable; }

// What the product editor's boxes hold.
struct ProductForm
{
    QString name, namecode, code, goodsmodal, unit, remark;
    int goodsflag = 0;   // 0 成品, 1 材料
    int goodstypeid = 0; // 0 none
    double prices[6] = {0, 0, 0, 0, 0, 0}; // price, price2 .. price6
    double costprice = 0, minstock = 0, maxstock = 0;
    QString userdef[6];
    bool stopped = false;
};

// Negative prices become 0 unless negatives are allowed; negative stock limits always do. The
// cost price stays as typed.
void ClampProductForm(ProductForm &form, bool negativePrices);

// The save request of a product (saveKind 0 or 1 insert, 2 update of recordId against the
// loaded row `stored`), with the price rows changed in `prices` since their load. Builds the
// detail part on the calling thread; the request holds everything the engine needs.
QJsonObject ProductSaveRequest(const ProductForm &form, int saveKind, qint64 recordId, const db::MemTable &stored,
                               const db::MemTable &prices);

// Runs the request: "" when saved, else the message; a new product's key into *newKey.
QString BuildProductSaveRequest(const QJsonObject &request, qint64 *newKey);
