#pragma once
// Unit price proposed for a product picked onto a delivery note, by the price rule of the
// note's project (PricePolicy, the project's useprice):
//   0 price, 1..5 price2..price6, 6 newest delivery-note line of the product,
//   7 the project's own price of the product (aa_goodsprice, lowest key),
//   8 newest delivery-note line of the product on a note of the project, other rules 0.
// Rules 6 to 8 read the database (PriceNeedsRead): the picker calls them on a worker.
#include <QString>
#include <optional>

namespace db { class MemTable; }

struct ProductPriceInfo
{
    qint64 goodsid = 0;
    QString tablecode;
    double price[6] = {0, 0, 0, 0, 0, 0}; // price, price2 .. price6
};

// The product in the current row of a list holding aa_goods rows.
ProductPriceInfo ProductPriceInfoOf(const db::MemTable &list);

// The rule looks its price up in the database.
bool PriceNeedsRead(int policy);

// The proposed price; no row found proposes 0, a look-up that failed (logged by the loader)
// proposes nothing.
std::optional<double> ProposedPrice(int policy, const ProductPriceInfo &product, qint64 projectKey);
