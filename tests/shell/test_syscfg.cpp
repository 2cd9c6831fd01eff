/*
 * Checks the rules for system settings and bill numbering, first as plain functions and then
 * through a save. The first test feeds values to NormaliseSettingValue and BillCodeExample. The
 * second loads both tables from a test database, corrects a bad numbering row, saves, and reads
 * the columns back with SQL, so it sees what reached the file and not just the tables in memory.
 */
#include <gtest/gtest.h>

#include "core/load_dataset.h"
#include "platform/db/mem_table.h"
#include "shell/Clt_SysCfg.h"
#include "test_env.h"

TEST(SysCfg, SwitchValuesAndCodeExamples)
{
    const QString sw = QString::fromUtf8(kSwitchRemark);
    // Under the switch remark only "0" stays 0; "2" and "是" both become 1.
    for (const auto &[typed, kept] : {std::pair{"0", "0"}, {"1", "1"}, {"2", "1"}, {"是", "1"}, {"", "1"}})
        EXPECT_EQ(NormaliseSettingValue(sw, QString::fromUtf8(typed)), QString::fromUtf8(kept)) << typed;
    // Another remark marks no switch, so the text stays as typed.
    EXPECT_EQ(NormaliseSettingValue(QStringLiteral("每页行数"), QStringLiteral("abc")), QStringLiteral("abc"));

    const QDate day(2024, 5, 15);
    // The separator joins mark, date and start number; dateSep also puts it between the date's
    // parts, giving 2024-05-15 instead of 20240515. The type sets the order of the parts, and 自定义
    // adds no date: CP0001.
    const struct
    {
        const char *mark, *sep, *type, *start;
        bool dateSep;
        const char *example;
    } cases[] = {
        {"XS", "-", "年月日", "0001", true, "XS-2024-05-15-0001"}, {"XS", "-", "年月日", "0001", false, "XS-20240515-0001"},
        {"SH", "", "年月", "001", true, "SH202405001"},             {"RK", ".", "月年", "01", true, "RK.05.2024.01"},
        {"A", "-", "月日年", "01", true, "A-05-15-2024-01"},        {"CP", "", "自定义", "0001", true, "CP0001"},
        {"Y", "-", "年", "01", false, "Y-2024-01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BillCodeExample(c.mark, c.sep, QString::fromUtf8(c.type), c.start, c.dateSep, day), c.example)
            << c.example;
}

TEST(SysCfg, RowChecksAndSave)
{
    TestAppDir app;
    db::MemTable settings, rules;
    LoadDataSet(settings, 0, "xt_accountset", "*", "remark asc,cfgkey asc", 1, "typeflag=0");
    LoadDataSet(rules, 0, "xt_billconfig", "*", "billconfigid asc", 1, "");
    ASSERT_EQ(rules.rowCount(), 6);
    // An out-of-range type and start number come back into range; the example follows.
    rules.setValue(3, "codetype", QStringLiteral("季度"));
    // Both bad values fall back to defaults, not to the nearest valid ones: "5" becomes 0001, and
    // 季度 becomes 自定义, so the example loses its date.
    rules.setValue(3, "startno", QStringLiteral("5"));
    NormaliseBillConfigRow(rules, 3, QDate(2024, 5, 15));
    EXPECT_EQ(rules.value(3, "codetype").toString(), QStringLiteral("自定义"));
    EXPECT_EQ(rules.value(3, "startno").toString(), QStringLiteral("0001"));
    EXPECT_EQ(rules.value(3, "example").toString(), QStringLiteral("SH-0001"));

    const int pageRow = settings.locate("cfgkey", QStringLiteral("pagesize"));
    ASSERT_GE(pageRow, 0);
    settings.setValue(pageRow, "cfgvalues", QStringLiteral("50"));
    EXPECT_EQ(SaveSystemSettings(settings, rules), QString());
    EXPECT_EQ(app.scalar("select cfgvalues from xt_accountset where cfgkey='pagesize'"), "50");
    // Rows are sorted by billconfigid and counted from 0, so row 3 is the bill with key 4.
    EXPECT_EQ(app.scalar("select codetype||'|'||startno||'|'||example from xt_billconfig where billconfigid=4"),
              QStringLiteral("自定义|0001|SH-0001"));

    // Saving without changes still succeeds.
    db::MemTable s2, r2;
    // Freshly loaded tables carry no edits of their own.
    LoadDataSet(s2, 0, "xt_accountset", "*", "accountsetid asc", 1, "typeflag=0");
    LoadDataSet(r2, 0, "xt_billconfig", "*", "billconfigid asc", 1, "");
    EXPECT_EQ(SaveSystemSettings(s2, r2), QString());
}
