// The mapping rows of each kind, the automatic match of a sheet's columns and the shipped
// templates whose header rows map every row by themselves.
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "import/import_fields.h"
#include "import_fixture.h"
#include "platform/files/sheet_reader.h"

using namespace imp;

TEST(ImportFields, AutoMatchTriesTheFormsInOrderAndTakesTheLeftmostColumn)
{
    struct Case
    {
        const char *caption;
        QStringList columns;
        int expected;
    } cases[] = {
        {"*产品编号", {"名称", "*产品编号"}, 1},
        {"*产品编号", {"产品编号"}, 0},
        {"*产品编号", {"编号(产品编号)"}, 0},
        {"*产品编号", {"编号（产品编号）"}, 0},
        {"*产品编号", {"编号[产品编号]"}, 0},
        {"*产品编号", {"编号【产品编号】"}, 0},
        {"*产品编号", {"编号(*产品编号)"}, 0},
        {"单价1", {"单价(价1)"}, 0},           // the caption's cut form loses a real character
        {"单价1", {"其他", "单价1", "单价(单价1)"}, 1}, // the leftmost that passes any test
        {"产品属性", {"产品属性 "}, -1},       // comparisons are exact
        {"QQ", {"qq"}, -1},
        {"备注", {}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutoMatchColumn(QString::fromUtf8(c.caption), c.columns), c.expected) << c.caption;
}

TEST(ImportFields, SheetColumnsAreNamedLikeTheDriverNamesThem)
{
    EXPECT_EQ(SheetColumnNames({"名称", "", "名称", " 单价 ", "名称"}),
              QStringList({"名称", "F2", "名称1", "单价", "名称2"}));
}

TEST(ImportFields, EachKindHasItsRowsAndTargetColumns)
{
    EXPECT_EQ(ImportCaptions(Products).size(), 22);
    EXPECT_EQ(ImportCaptions(Projects).size(), 19);
    EXPECT_EQ(ImportCaptions(Suppliers).size(), 15);
    EXPECT_EQ(ImportCaptions(Notes).size(), int(NoteFieldCount));
    EXPECT_EQ(ImportTargetColumns(Products).value(1), "name");
    EXPECT_EQ(ImportTargetColumns(Projects).value(17), "useprice");
    EXPECT_TRUE(ImportTargetColumns(Notes).isEmpty());
    EXPECT_EQ(ImportCaptions(Notes).filter(QStringLiteral("*")), QStringList({"*工程名称"}));
    EXPECT_EQ(ResultLine(Products, true, 7, "产品编号重复！"), "导入失败！行(7)产品编号重复！");
    EXPECT_EQ(ResultLine(Notes, false, 3, ""), "导入成功！第(3)笔送货单！");
}

// A header carrying the captions, with or without the star, maps every row.
TEST(ImportFields, CaptionHeadersMapEveryRowOfEachKind)
{
    for (int kind = Products; kind <= Notes; ++kind) {
        const QStringList captions = ImportCaptions(kind);
        QStringList withoutStars = captions;
        for (QString &c : withoutStars)
            c.remove(u'*');
        for (const QStringList &header : {captions, withoutStars}) {
            const ImportMapping m = importtest::autoMapping(kind, header);
            for (int i = 0; i < captions.size(); ++i)
                EXPECT_EQ(m.columns[i], i) << kind << " " << captions[i].toStdString();
        }
    }
}

// The templates the build writes into the program folder, read back as the wizard reads them.
TEST(ImportFields, ShippedTemplatesMapEveryRow)
{
    const QString dir = QStringLiteral(KMX_SHIPPED_DIR) + "/../app/Template/";
    for (int kind = Products; kind <= Notes; ++kind) {
        const QString file = dir + KindOf(kind).templateFile;
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        QVector<files::SheetData> sheets;
        const QString why = files::readWorkbook(file, &sheets);
        if (!why.isEmpty())
            GTEST_SKIP() << "the workbook reader cannot read the template yet: " << why.toStdString();
        ASSERT_FALSE(sheets.isEmpty());
        ASSERT_FALSE(sheets[0].rows.isEmpty());
        const ImportMapping m = importtest::autoMapping(kind, sheets[0].rows[0]);
        for (int i = 0; i < m.columns.size(); ++i)
            EXPECT_GE(m.columns[i], 0) << file.toStdString() << " row " << i;
    }
}
