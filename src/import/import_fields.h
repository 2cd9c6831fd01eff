#pragma once
// What an import kind is made of: the mapping rows the wizard offers (captions, "*" marking a
// required one), the column each fills, the template file, and the automatic match of the
// mapping rows to a sheet's column names.
#include <QString>
#include <QStringList>
#include <QVector>

namespace imp {

enum Kind { Products = 0, Projects = 1, Suppliers = 2, Notes = 3 };

// How a master-data cell becomes a column value.
enum class Conv { Code, Name, Text, Number, Category, PricePolicy, GoodsFlag };

// Whether a number cell may be below 0, as the editor of its figure keeps it: prices only
// when the settings allow negative amounts, stock limits, volumes and ratios never.
enum class Sign { Any, Price, NotNegative };

struct MasterField
{
    const char *caption;
    const char *column;
    Conv conv;
    Sign sign = Sign::Any;
};

// The rows of one kind of master data (kinds 0 to 2), in mapping order.
const QVector<MasterField> &MasterFields(int kind);

// The rows of the delivery-note kind, in mapping order (NoteFieldCount rows).
enum NoteField {
    NBillCode, NBillDate, NOpName, NProject, NSgdw, NSgbw, NSgfs, NGoods, NQddj, NTld, NMatchno, NStone,
    NCement, NQty, NFactQty, NPactNo, NCarNo, NDriver, NCarIndex, NCarRange, NZjy, NFhTime, NDdTime,
    NXhTime, NXwTime, NHzTime, NScx, NDepartment, NZg, NKj, NSkr, NSkfs, NPrice, NTotalAmt, NRemark,
    NoteFieldCount
};

// Per kind: the item of the kind box, the window caption and the template's file name.
struct KindInfo
{
    QString item, caption, templateFile;
    // kinds 0 to 2
    QString table, keyColumn, codeCaption, categoryTable, categoryKey;
    int numberingRow = 0;
};
const KindInfo &KindOf(int kind);

// The mapping rows of a kind in order, and for kinds 0 to 2 the target column of each row
// (empty for kind 3).
QStringList ImportCaptions(int kind);
QStringList ImportTargetColumns(int kind);

// The columns a mapping offers at most (A to IV): a header wider than this is no import's.
constexpr int MaxSheetColumns = 256;

// Column names of a sheet from its first row: an empty cell is named "F" + its column number
// and a name met before gets the smallest number suffix that makes it unique, as spreadsheet
// drivers name them. The columns end with the last header cell holding a name, and after
// MaxSheetColumns at most: a lone cell far to the right must not make thousands of unnamed
// columns for the operator to choose from. Column i of the result is column i of the sheet.
QStringList SheetColumnNames(const QStringList &headerRow);

// The sheet column a mapping row takes by itself (-1 when none): the leftmost column named
// as the caption, or the caption without "*", or holding the caption (or the caption without
// its first character) in (), （）, [] or 【】.
int AutoMatchColumn(const QString &caption, const QStringList &columns);

// The line of the success or failure list for sheet row n (kinds 0 to 2: the sheet's row
// number; kind 3: the note's number).
QString ResultLine(int kind, bool failed, int n, const QString &reason);

// A failure's text on the one line the result list and its file give a row.
QString OneLine(QString text);

} // namespace imp
