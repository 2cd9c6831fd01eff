// A table's structure and rows change only through steps its models hear about, and its rows
// are always as wide as its fields.
#include <QAbstractItemModelTester>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

#include "platform/db/mem_table.h"
#include "platform/ui/mem_table_model.h"

namespace {

// Builds the same two three-field rows in either storage layout, so a test can run against both.
// In the column layout `rs.rows` stays empty and the values live in `rs.columns`.
db::ResultSet threeFields(bool byColumns)
{
    db::ResultSet rs;
    rs.fields = {{"id", QMetaType::LongLong}, {"name", QMetaType::QString}, {"amt", QMetaType::Double}};
    const QVector<db::Row> rows = {{1LL, "城北", 2.5}, {2LL, "城南", 4.0}};
    if (!byColumns) {
        rs.rows = rows;
        return rs;
    }
    rs.byColumns = true;
    // The store's width must match the three fields above, since each row appended below carries
    // three values.
    rs.columns = db::ColumnStore(3);
    for (const db::Row &r : rows)
        rs.columns.appendRow(r);
    return rs;
}

// The model's failures of the item-model rules, collected instead of printed.
QStringList *modelFailures = nullptr;
// Takes what qInstallMessageHandler returns, so that unrelated messages still reach the handler
// that was there before.
QtMessageHandler previousHandler = nullptr;

// Qt takes a plain function pointer here, with no room for a capture, so the target list is
// reached through `modelFailures`.
void collectFailures(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (modelFailures && msg.contains(QLatin1String("FAIL!")))
        modelFailures->append(msg);
    else
        previousHandler(type, ctx, msg);
}

} // namespace

TEST(MemTableShape, ClosedTableGivenNewFieldsReadsBackWhatIsEdited)
{
    for (const bool byColumns : {false, true}) {
        SCOPED_TRACE(byColumns ? "loaded by columns" : "loaded by rows");
        db::MemTable t;
        t.load(threeFields(byColumns));
        ui::MemTableModel model(&t);
        // Closing must drop the loaded layout as well as the fields: the row appended below has
        // two values, while the loaded data was three wide, in rows or in columns.
        t.close();
        EXPECT_EQ(model.columnCount(), 0);
        t.addField("qty", QMetaType::Int);
        t.addField("memo", QMetaType::QString);
        t.append();
        t.setFieldValue("qty", 1);
        ASSERT_TRUE(t.post());
        EXPECT_EQ(t.row(0).size(), 2);

        t.setFieldValue("qty", 7); // an edit of the stored row
        EXPECT_EQ(t.fieldValue("qty").toInt(), 7);
        EXPECT_EQ(t.value(0, "qty").toInt(), 7);
        ASSERT_EQ(model.columnCount(), 2);
        EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 7);
        ASSERT_TRUE(t.post());
        EXPECT_EQ(t.value(0, "qty").toInt(), 7);
        // `memo` was never set, so it reads as an invalid QVariant, even after the second post.
        EXPECT_EQ(t.value(0, "memo"), QVariant());
    }
}

TEST(MemTableShape, ModelsHearEveryChangeOfStructureAndRows)
{
    db::MemTable t;
    db::MemTable other;
    other.load(threeFields(true));
    ui::MemTableModel model(&t);
    QStringList failures;
    modelFailures = &failures;
    previousHandler = qInstallMessageHandler(collectFailures);
    {
        // Warning mode reports a broken rule as a log message instead of aborting, which lets the
        // handler collect it and the remaining steps run. The inner scope ends the tester before
        // the handler is restored.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        // The steps share one table and each starts from what the previous one left, so their
        // order matters. For example, load gives 2 rows, append makes 3, the cancelled insert
        // leaves 3 and deleteCurrent leaves 2, of which the filter shows only the one whose `amt`
        // was edited to 9.5.
        const std::pair<const char *, std::function<void()>> steps[] = {
            {"load", [&] { t.load(threeFields(false)); }},
            {"addField", [&] { t.addField("memo", QMetaType::QString); }},
            {"append", [&] { t.append(); t.setFieldValue("name", "城东"); t.post(); }},
            {"insert", [&] { t.setCurrentRow(0); t.insert(); t.setFieldValue(1, "城西"); }},
            {"cancel insert", [&] { t.cancel(); }},
            {"edit", [&] { t.setCurrentRow(1); t.setFieldValue("amt", 9.5); t.post(); }},
            {"setValue", [&] { t.setValue(2, "memo", "备注"); }},
            {"deleteCurrent", [&] { t.setCurrentRow(0); t.deleteCurrent(); }},
            {"filter", [&] { t.setFilter([](const db::MemTable &m, int r) { return m.value(r, "amt").toDouble() > 5; }); }},
            {"no filter", [&] { t.setFilter({}); }},
            {"copyFrom", [&] { t.copyFrom(other); }},
            {"setFields", [&] { t.setFields({{"only", QMetaType::Int}}); }},
            {"close", [&] { t.close(); }},
            {"addField after close", [&] { t.addField("qty", QMetaType::Int); t.append(); t.setFieldValue(0, 3); t.post(); }},
            {"load by columns", [&] { t.load(threeFields(true)); }},
            {"append twenty", [&] {
                 for (int i = 0; i < 20; ++i) {
                     t.append();
                     t.setFieldValue("id", 10 + i);
                     // Leaves the name null when i is 0, 3, ... 18, seven rows in all, which gives
                     // the name filter in the last step rows to hide.
                     t.setFieldValue("name", i % 3 ? QVariant("城中") : QVariant());
                     t.post();
                 }
             }},
            {"deleteRows block", [&] { t.deleteRows({3, 4, 5}); }},
            {"deleteRows scattered", [&] { t.deleteRows({15, 0, 2, 6, 8, 10, 12, 30}); }},
            {"filtered deleteRows", [&] {
                 // With null names hidden, row numbers in the table and in the model differ while
                 // rows are deleted. Clearing the filter then has to bring back the hidden rows
                 // that remain.
                 t.setFilter([](const db::MemTable &m, int r) { return !m.value(r, "name").isNull(); });
                 t.deleteRows({1, 3, 5, 7, 9});
                 t.setFilter({});
             }},
        };
        for (const auto &[what, step] : steps) {
            SCOPED_TRACE(what);
            step();
            ASSERT_EQ(model.columnCount(), t.fieldCount());
            int shown = 0;
            // Counts the passing rows from the table itself, so the model's row count is checked
            // against an independent figure.
            for (int r = 0; r < t.rowCount(); ++r)
                shown += t.rowPassesFilter(r) ? 1 : 0;
            ASSERT_EQ(model.rowCount(), shown);
            for (int r = 0; r < model.rowCount(); ++r) {
                // `tableRow` translates a model row to its table row; under a filter the two
                // numbers can differ.
                EXPECT_EQ(int(t.row(model.tableRow(r)).size()), t.fieldCount());
                for (int c = 0; c < model.columnCount(); ++c)
                    EXPECT_EQ(model.data(model.index(r, c)), t.value(model.tableRow(r), c)) << r << "," << c;
            }
        }
    }
    qInstallMessageHandler(previousHandler);
    modelFailures = nullptr;
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}
