/*
 * Turns the pending changes of in-memory line tables into the insert, edit and delete text
 * fragments of a save request and compares them with exact strings. The collected rows and the
 * running numbers live in globals such as DeltaInserts and DeltaInsertNo, so the order of calls
 * matters: a number goes on from table to table until ResetDetailDelta. The last test stands apart
 * and checks how a double is written into a request.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>

#include "save/column_texts.h"
#include "save_fixture.h"

using namespace savetest;

namespace {

// Line table as an entry frame holds it, without a database: key first, then values.
void makeLines(db::MemTable &t, const QString &key)
{
    // The order here counts: the loaded rows below are filled by position, and the fragments list
    // their columns in this order.
    t.setFields({{key, QMetaType::LongLong}, {"saleid", QMetaType::LongLong}, {"goodsid", QMetaType::LongLong},
                 {"name", QMetaType::QString}, {"qty", QMetaType::Double}, {"by_name", QMetaType::QString},
                 {"picfile", QMetaType::QString}, {"okflag", QMetaType::Bool}, {"fh_time", QMetaType::QDateTime}});
}

// Reloads the table with its present rows plus r. Call it before any edit, because reloading drops
// pending changes.
void addLoaded(db::MemTable &t, const db::Row &r)
{
    db::MemTable src;
    src.setFields(t.fields());
    QVector<db::Row> rows;
    for (int i = 0; i < t.rowCount(); ++i)
        rows << t.row(i);
    rows << r;
    db::ResultSet rs;
    rs.fields = t.fields();
    rs.rows = rows;
    t.load(rs); // loaded rows carry no changes
}

QJsonArray arr(std::initializer_list<QString> l) { return QJsonArray::fromStringList(QStringList(l)); }

class DetailDelta : public ::testing::Test
{
protected:
    // The lists are reached through pointers, so they must exist before the reset and before a
    // test reads them.
    void SetUp() override { EnsureDeltaLists(); ResetDetailDelta(); }
    void TearDown() override { ResetDetailDelta(); }
};

TEST_F(DetailDelta, RowsOfEachKindAsFragments)
{
    db::MemTable t;
    makeLines(t, "saledetailid");
    addLoaded(t, {15, 3, 12, "水泥", 2.0, "x", "a.png", true, QVariant()});
    addLoaded(t, {16, 3, 13, "砂", 1.0, "x", "", false, QVariant()});
    addLoaded(t, {17, 3, 14, "石", 1.0, "x", "", false, QVariant()});
    // edited: a field cleared to null is left out, unchanged ones are written
    t.setCurrentRow(0);
    t.setFieldValue("name", "O'Neil水泥");
    t.setFieldValue("qty", QVariant());
    t.post();
    t.setCurrentRow(1);
    t.deleteCurrent();
    // inserted: goodsid 0 becomes null for product lines of a delivery note
    t.append();
    t.setFieldValue("goodsid", 0);
    t.setFieldValue("qty", 12.5);
    t.setFieldValue("fh_time", QDateTime(QDate(2024, 5, 15), QTime(8, 30, 5)));
    t.post();
    // inserted and deleted again: nothing
    t.append();
    t.setFieldValue("qty", 1.0);
    t.post();
    t.deleteCurrent();

    QJsonObject r;
    AddDetailDelta(t, r, 0, "ss_saledetail", "saledetailid");
    EXPECT_EQ(r.value("detailtbname0").toString(), "ss_saledetail");
    EXPECT_EQ(r.value("insertcnt0").toInt(), 1);
    // One insert is five strings: columns, values, key condition, an empty string, key name.
    // Fields left null are omitted.
    EXPECT_EQ(r.value("insertdata0").toArray(),
              arr({"goodsid,qty,fh_time", "null,12.5,'2024-05-15 08:30:05'", "saledetailid=0", "", "saledetailid"}))
        << QJsonDocument(r.value("insertdata0").toArray()).toJson().toStdString();
    EXPECT_EQ(r.value("editcnt0").toInt(), 1);
    // by_name and picfile stay out although the row holds "x" and "a.png". The null qty is dropped
    // too, but a null fh_time is written as null. Quotes are doubled and true becomes 1.
    EXPECT_EQ(r.value("editdata0").toArray(),
              arr({"saleid=3,goodsid=12,name='O''Neil水泥',okflag=1,fh_time=null", "saledetailid=15", "saledetailid=0",
                   "saledetailid=15"}));
    EXPECT_EQ(r.value("delcnt0").toInt(), 1);
    EXPECT_EQ(r.value("deldata0").toArray(), arr({"saledetailid=16"}));

    // The same 0 in a stock-in line stays 0.
    db::MemTable p;
    makeLines(p, "purchasedetailid");
    p.append();
    p.setFieldValue("goodsid", 0);
    p.post();
    p.append();
    p.post(); // every field after the key null: empty lists
    CollectDetailDelta(p, "purchasedetailid");
    ASSERT_EQ(DeltaInsertCount, 2);
    EXPECT_EQ(DeltaInserts->mid(0, 2), QStringList({"goodsid,fh_time", "0,null"}));
    // The second insert begins at index 5, after the five strings of the first. With nothing set,
    // fh_time is still its one column.
    EXPECT_EQ(DeltaInserts->mid(5, 2), QStringList({"fh_time", "null"}));
}

TEST_F(DetailDelta, NumberingRunsOverTablesUntilReset)
{
    db::MemTable a, b, none;
    makeLines(a, "aid");
    makeLines(b, "bid");
    makeLines(none, "cid");
    for (int i = 0; i < 2; ++i)
        appendLine(a, 1, i);
    for (int i = 0; i < 3; ++i)
        appendLine(b, 2, i);
    QJsonObject r;
    AddDetailDelta(a, r, 0, "ta", "aid");
    AddDetailDelta(none, r, 1, "tn", "cid");
    AddDetailDelta(b, r, 2, "tb", "bid");
    EXPECT_EQ(r.value("insertcnt0").toInt(), 2);
    EXPECT_EQ(r.value("insertcnt1").toInt(), 0);
    EXPECT_EQ(r.value("editcnt1").toInt(), 0);
    EXPECT_EQ(r.value("delcnt1").toInt(), 0);
    EXPECT_EQ(r.value("insertcnt2").toInt(), 3);
    // Counts carry the table's index, but data carries the running number: 0 and 1 come from the
    // first table, 2 to 4 from the third. The empty table uses up none.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(r.value("insertdata" + QString::number(k)).toArray().at(4).toString(), k < 2 ? "aid" : "bid");
    EXPECT_FALSE(r.contains("insertdata5"));
    EXPECT_EQ(DeltaInsertNo, 5);
    ResetDetailDelta();
    EXPECT_EQ(DeltaInsertNo, 0);
    EXPECT_TRUE(DeltaInserts->isEmpty());
}

TEST_F(DetailDelta, CheckEmptyDetailRows)
{
    db::MemTable t;
    makeLines(t, "purchasedetailid");
    appendLine(t, 1, 1);
    appendLine(t, 2, 1);
    t.append();
    t.setFieldValue("qty", 1.0);
    t.post();
    // Rows are counted from 1 in the message, and the third one has a quantity but no goodsid. A
    // filled column or an unknown field gives an empty text.
    EXPECT_EQ(CheckEmptyDetailRows(t, "goodsid", "产品编号"), "产品编号：第(3)行为空，请删除！");
    EXPECT_EQ(CheckEmptyDetailRows(t, "qty", "数量"), "");
    EXPECT_EQ(CheckEmptyDetailRows(t, "nosuch", "x"), "");
}

} // namespace

// A request's number text: at most 15 significant digits, no exponent; whole numbers as their
// digits, the same text the general form gives them.
TEST(RequestNumberTextTest, FifteenDigitsWithoutExponent)
{
    // 0.1 + 0.2 is really 0.30000000000000004, which 15 digits round to 0.3. 1e15 has 16 digits,
    // where the general form would switch to an exponent.
    const struct { double v; const char *text; } cases[] = {
        {8, "8"}, {-320, "-320"}, {2560.5, "2560.5"}, {0.1 + 0.2, "0.3"}, {1e20, "100000000000000000000"},
        {1e-7, "0.0000001"}, {123.456789012345678, "123.456789012346"}, {999999999999999, "999999999999999"},
        {1e15, "1000000000000000"}, {100000, "100000"}};
    for (const auto &c : cases)
        EXPECT_EQ(RequestNumberText(c.v), c.text) << c.v;
    QRandomGenerator rng(11);
    for (int i = 0; i < 100000; ++i) {
        // Dividing by 10^0 to 10^14 spreads the lengths; otherwise nearly all values would have 14
        // or 15 digits. The fixed seed makes a failure repeatable.
        const double whole = std::round(rng.bounded(1e15) / std::pow(10.0, rng.bounded(15))) * (i % 2 ? 1 : -1);
        // Small quotients round to 0, or to negative zero when i is even, so they are passed over.
        if (whole != 0) {
            ASSERT_EQ(RequestNumberText(whole), QString::number(whole, 'g', 15)) << whole;
        }
    }
}
