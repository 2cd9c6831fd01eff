#pragma once
// One sheet row made into one new delivery note through the save engine: the header, its one
// product line and the material lines of its mix-ratio template, with stock, the project's
// running totals and the log row, all in the note's own transaction (a unit of its import's
// group). A project or product the row names that does not exist yet is created by the engine
// inside that same transaction, so a note that fails leaves nothing behind.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "import_cells.h"
#include "platform/db/mem_table.h"
#include "save/save_request.h"

namespace imp {

class NoteImporter
{
public:
    // Reads the structure of the two line tables once (throws on a database failure).
    NoteImporter();

    // "" when the note was saved; otherwise the reason it was not (nothing was written then).
    // Reads FactQtyType, AmtMinus, Lower2Upper and CurUserName; changes no process-wide value.
    QString importRow(const ImportMapping &mapping, const QStringList &row);

private:
    db::MemTable productShape_{QStringLiteral("ss_saledetail")};
    db::MemTable materialShape_{QStringLiteral("ss_goodsdetail")};
    std::optional<DetailRowCollector> materialRows_; // of materialShape_
    // Mix-ratio templates by name and their lines by key, read once a run: an import creates none.
    QHash<QString, int> matchnoIds_;
    QHash<int, db::ResultSet> templateLines_;
    // Stored products by name, read once a run (an import changes none it found). A product found
    // in a group that was not kept may not exist: the run makes a new importer after such a group.
    struct Product
    {
        qint64 goodsId = 0;
        QString code;
        double costPrice = 0;
    };
    QHash<QString, Product> products_;
};

} // namespace imp
