// A sheet is as wide as what it holds: a lone cell far to the right, in the last column of its
// format or past it, neither widens the rows of a .xls nor gives the import's mapping thousands
// of unnamed columns to choose from.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "import/import_fields.h"
#include "platform/files/sheet_reader.h"
#include "sheet_fixtures.h"

namespace {

using sheetfix::Cell;

Cell text(int row, int col, const QString &t) { return {row, col, Cell::Text, 0, t, {}}; }
Cell number(int row, int col, double v) { return {row, col, Cell::Number, v, {}, {}}; }

} // namespace

TEST(SheetWidth, AFarCellMakesNoColumnsTheMappingOffers)
{
    const QVector<Cell> notes = {text(0, 0, "工程名称"), text(0, 1, "本车方量"), text(0, 2, "单价"),
                                 text(1, 0, "城北工地"), number(1, 1, 8),       number(1, 2, 300)};
    struct Case
    {
        const char *name;
        bool xlsx;
        Cell far;
        int rowWidth; // of the rows the reader gives
        int columns;  // the mapping's columns
    } cases[] = {
        // A .xls record's column reaches 65,535; the format's sheet ends at IV.
        {"xls data past IV", false, number(1, 65529, 1), 3, 3},
        {"xls header past IV", false, text(0, 65529, "远处"), 3, 3},
        {"xls data in IV", false, number(1, 255, 1), 256, 3},
        {"xls header in IV", false, text(0, 255, "备注"), 256, imp::MaxSheetColumns},
        {"xlsx data in XFD", true, number(1, 16383, 1), 16384, 3},
        {"xlsx header in XFD", true, text(0, 16383, "备注"), 16384, 3}, // past the mapping's limit
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QVector<sheetfix::Sheet> book = {{"送货单", notes + QVector<Cell>{c.far}}};
        const QString path = dir.filePath(QString::fromLatin1(c.name) + (c.xlsx ? ".xlsx" : ".xls"));
        if (c.xlsx) {
            ASSERT_TRUE(sheetfix::writeXlsx(path, book)) << c.name;
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(sheetfix::xlsBytes(book));
        }
        QVector<files::SheetData> sheets;
        ASSERT_EQ(files::readWorkbook(path, &sheets), QString()) << c.name;
        ASSERT_EQ(sheets.size(), 1);
        const QVector<QStringList> &rows = sheets[0].rows;
        ASSERT_EQ(rows.size(), 2) << c.name;
        EXPECT_EQ(rows[1].size(), c.rowWidth) << c.name;
        EXPECT_EQ(rows[1].mid(0, 3), QStringList({"城北工地", "8", "300"})) << c.name;

        // The wizard's fields list: the header's names, then unnamed columns only up to the last
        // header cell within the limit.
        const QStringList columns = imp::SheetColumnNames(rows[0]);
        ASSERT_EQ(columns.size(), c.columns) << c.name;
        EXPECT_EQ(columns.mid(0, 3), QStringList({"工程名称", "本车方量", "单价"})) << c.name;
        if (c.columns == imp::MaxSheetColumns) {
            EXPECT_EQ(columns.mid(254), QStringList({"F255", "备注"})) << c.name;
        }
        const QStringList captions = imp::ImportCaptions(imp::Notes);
        EXPECT_EQ(imp::AutoMatchColumn(captions[imp::NProject], columns), 0) << c.name;
        EXPECT_EQ(imp::AutoMatchColumn(captions[imp::NPrice], columns), 2) << c.name;
    }
}

// Names are cut after the last header cell that holds one, blanks counting as empty.
TEST(SheetWidth, TheColumnsEndWithTheLastNamedHeaderCell)
{
    EXPECT_EQ(imp::SheetColumnNames({"名称", "", "单价", " ", ""}), QStringList({"名称", "F2", "单价"}));
    EXPECT_EQ(imp::SheetColumnNames({"", ""}), QStringList());
}
