/*
 * Runs the print field lists as real queries, so a column the schema lacks fails here and not at
 * printing. BuildPrintFieldLists() has to come first, since it fills the global lists that are
 * joined with their from clauses. The column count is checked twice, in the text through aliases()
 * and in the result that comes back. A last query checks computed values on three notes.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "shell/print_fields.h"
#include "test_env.h"

namespace {

// Returns the name after the last " as " of each entry, so every entry needs one. In "a as
// x,(select f(b,c) from t) as y" the inner comma is met at depth 2 and passed over, giving x and
// y.
QStringList aliases(const QString &list)
{
    // Split at the top-level commas only: the sub-selects hold commas of their own.
    QStringList out;
    int depth = 0, start = 0;
    // Goes one past the end to take the last entry, which no comma follows. The size test stands
    // first to keep list[i] in range.
    for (int i = 0; i <= list.size(); ++i) {
        if (i == list.size() || (list[i] == ',' && depth == 0)) {
            const QString part = list.mid(start, i - start);
            out << part.mid(part.lastIndexOf(" as ") + 4);
            start = i + 1;
        } else if (list[i] == '(') {
            ++depth;
        } else if (list[i] == ')') {
            --depth;
        }
    }
    return out;
}

} // namespace

TEST(PrintFields, EveryListRunsOnTheShippedSchema)
{
    TestAppDir app;
    BuildPrintFieldLists();
    // One note, a voided one and a later one of the same project.
    app.exec("insert into ss_sale (saleid,companyid,billstate,c_g_qty,billdate) values "
             "(1,7,0,10,'2024-05-15'),(2,7,2,4,'2024-05-15'),(3,7,0,6,'2024-05-14')");
    app.exec("insert into ss_goodsdetail (goodsdetailid,saleid) values (1,1)");
    app.exec("insert into pp_purchase (purchaseid,billdate) values (1,'2024-05-15')");
    app.exec("insert into pp_purchasedetail (purchasedetailid,purchaseid) values (1,1)");
    const struct
    {
        QString fields, from;
        // Written as sums of the joined lists: the full sale list with its details has 59 + 14 +
        // 30 = 103.
        int columns;
    } lists[] = {
        {SalePrintFields + "," + SaleDigitPrintFields, SaleListFrom, 59 + 14},
        {SaleFullPrintFields + "," + SaleDetailPrintFields, SaleDetailListFrom, 59 + 14 + 30},
        {PurchasePrintFields, PurchaseListFrom, 38},
        {PurchaseDetailPrintFieldsPlain, QStringLiteral("pp_purchasedetail"), 28},
        {PurchasePrintFieldsCopy + "," + PurchaseDetailPrintFields, PurchaseDetailListFrom, 38 + 28},
    };
    for (const auto &l : lists) {
        const QStringList names = aliases(l.fields);
        EXPECT_EQ(names.size(), l.columns) << l.fields.left(40).toStdString();
        // Values are looked up by name, so two columns sharing an alias could not be told apart.
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "duplicate alias";
        try {
            db::Connection c(DbConnDefName);
            const db::ResultSet rs = c.query("select " + l.fields + " from " + l.from + " limit 1");
            EXPECT_EQ(rs.fields.size(), l.columns);
        } catch (const std::exception &e) {
            // Reports the error and goes on, so one broken list does not keep the others from
            // being tried.
            ADD_FAILURE() << e.what() << " in list from " << l.from.toStdString();
        }
    }
    db::Connection c(DbConnDefName);
    // Ordering by saleid makes row 0 the normal note and row 1 the voided one.
    const db::ResultSet rs = c.query("select b.saleid," + SalePrintFields + " from " + SaleListFrom + " order by b.saleid");
    ASSERT_EQ(rs.rows.size(), 3);
    // The running totals are the lists' own, filled in by the print engine after the read.
    EXPECT_GE(rs.fieldIndex(QStringLiteral("本单累计方量")), 0);
    EXPECT_GE(rs.fieldIndex(QStringLiteral("本单累计车次")), 0);
    EXPECT_EQ(rs.value(0, QStringLiteral("作废标记")).toString(), "");
    EXPECT_EQ(rs.value(1, QStringLiteral("作废标记")).toString(), "作废");
    EXPECT_EQ(rs.value(0, QStringLiteral("年")).toString(), "2024");
    // The month keeps its leading zero, so it is compared as text.
    EXPECT_EQ(rs.value(0, QStringLiteral("月")).toString(), "05");
}
