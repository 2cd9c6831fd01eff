#pragma once
// One sheet row made into one new product, project or supplier: an insert of its own in one
// transaction, through the generic record writer. A row never changes an existing record.
#include <QString>
#include <QStringList>

#include "import_cells.h"

namespace imp {

// "" when the row was inserted; otherwise the reason it was not (nothing was written then).
// Refused before anything is written: an empty name, a number cell holding anything but a
// number, a 产品属性 other than 成品, 材料, 0 or 1. A code that exists fails the row with
// the code caption + "重复！"; an empty code takes the next code of the kind's numbering row.
QString ImportMasterRow(const ImportMapping &mapping, const QStringList &row);

// Latin letters a to z upper-cased, everything else kept.
QString UpperLatin(const QString &s);

// The price policy a project's "使用价格" names (0 for any other text).
int PricePolicyCode(const QString &text);

} // namespace imp
