// The save request of a stock-in bill, member by member and column by column: a new bill's
// insert, an opened bill's update of only its changed columns, and nothing sent when nothing
// changed.
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "core/money.h"
#include "save/save_engine.h"
#include "purchase_fixture.h"

using namespace purchasetest;

namespace {

// Splits "a,'b,c','d''e'" at the commas outside quotes.
QStringList splitOutsideQuotes(const QString &s)
{
    QStringList out;
    QString cur;
    // A doubled quote inside a text flips this twice, so the state is right again after it. The
    // quotes stay in the pieces: the sample above gives a, then 'b,c', then 'd''e'.
    bool quoted = false;
    for (const QChar c : s) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no comma behind it and must be added here. An empty string therefore
    // gives one empty piece, not an empty list.
    out << cur;
    return out;
}

using Pairs = QList<QPair<QString, QString>>;

// Column = value pairs of an insert (column list beside values) or of a SET list.
Pairs insertPairs(const QJsonObject &r)
{
    const QStringList f = r.value("m_fldname").toString().split(',');
    const QStringList v = splitOutsideQuotes(r.value("m_content").toString());
    // A length mismatch is reported here, and the loop then stops at the shorter list so that it
    // never reads past an end.
    EXPECT_EQ(f.size(), v.size());
    Pairs out;
    for (int i = 0; i < std::min(f.size(), v.size()); ++i)
        out << qMakePair(f[i], v[i]);
    return out;
}

// Each assignment is cut at its first equals sign, so a value that itself holds one stays whole.
Pairs setPairs(const QJsonObject &r)
{
    Pairs out;
    for (const QString &p : splitOutsideQuotes(r.value("m_content").toString())) {
        const qsizetype eq = p.indexOf('=');
        out << qMakePair(p.left(eq), p.mid(eq + 1));
    }
    return out;
}

// The fourteen digit columns 分 … 千亿, from the lowest place up.
Pairs digitPairs(const QStringList &lowestFirst)
{
    Pairs out;
    // Places beyond the given list become '' because value(i) returns an empty string past the
    // end. For 1101.25 the caller passes 5, 2, 1, 0, 1, 1 and the other eight columns are expected
    // as ''.
    for (int i = 0; i < 14; ++i)
        out << qMakePair(QString::fromLatin1(AmountDigitColumns[i]), "'" + lowestFirst.value(i) + "'");
    return out;
}

// Compares position by position, so a column in the wrong place fails just as a wrong value does.
void expectPairs(const Pairs &got, const Pairs &expected)
{
    // Running to the longer list makes a missing or surplus column show up against <missing>
    // instead of going unnoticed.
    for (int i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const auto g = got.value(i, {"<missing>", ""}), e = expected.value(i, {"<missing>", ""});
        EXPECT_EQ(g.first.toStdString() + "=" + g.second.toStdString(),
                  e.first.toStdString() + "=" + e.second.toStdString())
            << "column " << i;
    }
}

// A detail row's column = value pairs (insertdata: list, values; editdata: the SET).
QMap<QString, QString> rowValues(const QJsonArray &a, bool insert)
{
    // A map drops the column order on purpose: detail rows are checked by column name, while
    // header columns go through expectPairs in order.
    QMap<QString, QString> out;
    if (insert) {
        const QStringList f = a.at(0).toString().split(','), v = splitOutsideQuotes(a.at(1).toString());
        for (int i = 0; i < std::min(f.size(), v.size()); ++i)
            out.insert(f[i], v[i]);
    } else {
        // Here too only the first equals sign separates: section('=', 1) returns everything after
        // it.
        for (const QString &p : splitOutsideQuotes(a.at(0).toString()))
            out.insert(p.section('=', 0, 0), p.section('=', 1));
    }
    return out;
}

// Adds a header with nearly all inputs filled to the shared fixture, so that a column dropped from
// or added to the request becomes visible.
class PurchaseRequest : public PurchaseSave
{
protected:
    // Every header input filled; 联系人 left empty.
    PurchaseSaveInput fullBill()
    {
        // The totals are taken from the lines at this moment, so a test must add its lines before
        // calling this.
        PurchaseSaveInput in = newBill();
        in.bill.billCode = QStringLiteral("RK-20240515-0007");
        in.bill.phone = QStringLiteral("0572-6000000");
        in.bill.adr = QStringLiteral("长兴县");
        in.bill.zgName = QStringLiteral("主管甲");
        in.bill.kjName = QStringLiteral("会计乙");
        in.bill.ywyName = QStringLiteral("业务丙");
        in.bill.departmentName = QStringLiteral("物资部");
        in.bill.fkfsName = QStringLiteral("转账");
        // The quote has to arrive doubled in the request text and single in the stored row.
        in.bill.remark = QStringLiteral("O'Neil 送");
        return in;
    }
    // Taken before and after a call, this count shows whether the save left a log row.
    int logRows() const { return app.scalar("select count(*) from xt_log").toInt(); }
};

TEST_F(PurchaseRequest, NewBillMemberByMember)
{
    // The lines come to 3 × 300 = 900 and 2.5 × 80.5 = 201.25, which makes the totals 5.5 and
    // 1101.25 expected below.
    addLine(7, 3, 300);
    addLine(8, 2.5, 80.5);
    const PurchaseSaveInput in = fullBill();
    QJsonObject r;
    int id = 0;
    ASSERT_EQ(BuildPurchaseSaveRequest(in, master, lines, &id, &r), "");

    const QStringList members{"modalflag", "billflag", "updateflag", "m_tbname",  "m_fldname", "m_content",
                              "m_pkname",  "m_pkid",   "m_billcodde", "m_billid", "d_tbcnt",   "m_checkfld",
                              "detailtbname0", "insertcnt0", "editcnt0", "delcnt0", "insertdata0", "insertdata1"};
    // QJsonObject returns its keys sorted, so the expected names are sorted too. Comparing whole
    // lists also catches a surplus member, such as edit or delete data in a bill that has only
    // inserts.
    QStringList sorted = members;
    sorted.sort();
    EXPECT_EQ(r.keys(), sorted);
    const QList<QPair<const char *, QString>> text{{"modalflag", "1"},     {"billflag", "1"},   {"updateflag", "1"},
                                                   {"m_tbname", "pp_purchase"}, {"m_pkname", "purchaseid"},
                                                   {"m_billcodde", "RK-20240515-0007"}, {"m_billid", "6"},
                                                   {"d_tbcnt", "1"},       {"m_checkfld", ""},
                                                   {"detailtbname0", "pp_purchasedetail"}};
    // The type is checked along with the value because the flags and counts in this list travel as
    // strings, even where they look like numbers; m_pkid below is a JSON number.
    for (const auto &[key, value] : text) {
        EXPECT_TRUE(r.value(key).isString()) << key;
        EXPECT_EQ(r.value(key).toString(), value) << key;
    }
    EXPECT_TRUE(r.value("m_pkid").isDouble());
    // A new bill has no key yet and sends 0.
    EXPECT_EQ(r.value("m_pkid").toInt(), 0);

    // Fixed columns first, 联系人 left out, the totals with their words and digits last.
    Pairs expected{{"billsource", "0"},
                   {"billdate", "'2024-05-15'"},
                   {"op_name", "'张三'"},
                   {"billtype", "0"},
                   {"providerid", "3"},
                   {"cs_name", "'华通建材'"},
                   {"phone", "'0572-6000000'"},
                   {"adr", "'长兴县'"},
                   {"zg_name", "'主管甲'"},
                   {"kj_name", "'会计乙'"},
                   {"fkr_name", "'李四'"},
                   {"ywy_name", "'业务丙'"},
                   {"department_name", "'物资部'"},
                   {"fkfs_name", "'转账'"},
                   {"m_remark", "'O''Neil 送'"},
                   {"totalqty", "5.5"},
                   {"totalamt", "1101.25"},
                   {"cnamt", "'壹仟壹佰零壹元贰角伍分'"}};
    expected += digitPairs({"5", "2", "1", "0", "1", "1"});
    // The bill number is not among the columns of an insert; it travels only in m_billcodde, and
    // the stored row below shows that it still reaches billcode.
    expectPairs(insertPairs(r), expected);

    // The two lines as inserts, with their amounts.
    EXPECT_EQ(r.value("insertcnt0").toInt(), 2);
    EXPECT_EQ(r.value("editcnt0").toInt(), 0);
    EXPECT_EQ(r.value("delcnt0").toInt(), 0);
    for (int k = 0; k < 2; ++k) {
        const QJsonArray a = r.value("insertdata" + QString::number(k)).toArray();
        // The parts checked here are the column list at 0, the values at 1, the key condition at 2
        // and the key column's name at 4.
        ASSERT_EQ(a.size(), 5) << QJsonDocument(a).toJson().toStdString();
        EXPECT_EQ(a.at(2).toString(), "purchasedetailid=0");
        EXPECT_EQ(a.at(4).toString(), "purchasedetailid");
        const QMap<QString, QString> v = rowValues(a, true);
        // The key is named in its own parts of the array and must not also stand in the column
        // list.
        EXPECT_FALSE(v.contains("purchasedetailid"));
        EXPECT_EQ(v.value("goodsid"), k == 0 ? "7" : "8");
        EXPECT_EQ(v.value("qty"), k == 0 ? "3" : "2.5");
        EXPECT_EQ(v.value("amt"), k == 0 ? "900" : "201.25");
        // The units digit of the amount: 900 gives 0 and 201.25 gives 1. Digits are sent as quoted
        // texts, unlike qty and amt.
        EXPECT_EQ(v.value("y1"), k == 0 ? "'0'" : "'1'");
    }

    // What the engine made of it.
    EXPECT_EQ(app.scalar("select billcode||'/'||cs_name||'/'||m_remark||'/'||cnamt"
                         " from pp_purchase where purchaseid=" + QString::number(id)).toStdString(),
              "RK-20240515-0007/华通建材/O'Neil 送/壹仟壹佰零壹元贰角伍分");
}

TEST_F(PurchaseRequest, OpenedBillSendsItsChangedColumnsInOrder)
{
    addLine(7, 3, 300);
    addLine(8, 2, 80);
    addLine(9, 1, 60);
    PurchaseSaveInput in = fullBill();
    int id = 0;
    ASSERT_EQ(BuildPurchaseSaveRequest(in, master, lines, &id), "");
    db::MemTable stored("FDM_Detail1");
    // Read in key order so that rows 0, 1 and 2 are the lines in the order they were added; the
    // edits below address them by row number.
    reopen(id, stored, true);
    // Both keys are read before the edits, because the third row is deleted before the request
    // that must name it is built.
    const QString line2 = stored.value(1, "purchasedetailid").toString();
    const QString line3 = stored.value(2, "purchasedetailid").toString();

    // Every header input changed, one line changed, one deleted, one added.
    PurchaseSaveInput edit = in;
    edit.editMode = 1;
    edit.billId = id;
    // The values are positional and follow the member order of the header struct. Each differs
    // from what was saved, including provider 0 in place of 3 and a contact that was empty before,
    // so every header input must appear in the SET.
    edit.bill = {QDate(2024, 6, 1), "RK-X-1", 0, "新厂商", "钱七", "110", "湖州", "主管2", "会计2", "付款2",
                 "业务2", "采购部", "现金", "改过"};
    stored.setCurrentRow(1);
    stored.setFieldValue("qty", 4);
    stored.post();
    stored.setCurrentRow(2);
    stored.deleteCurrent();
    stored.append();
    stored.setFieldValue("goodsid", 9);
    stored.setFieldValue("qty", 2);
    stored.setFieldValue("price", 50);
    stored.post();
    // The totals copied from the first save are stale after the line edits and must be taken
    // again: 3 + 4 + 2 = 9 and 900 + 320 + 100 = 1320.
    const PurchaseTotals t = PurchaseLineTotals(stored);
    edit.totalQty = t.qty;
    edit.totalAmt = t.amt;
    QJsonObject r;
    ASSERT_EQ(BuildPurchaseSaveRequest(edit, master, stored, nullptr, &r), "");

    EXPECT_EQ(r.value("updateflag").toString(), "2");
    // An update leaves the column list empty and carries column=value pairs in m_content instead.
    EXPECT_EQ(r.value("m_fldname").toString(), "");
    EXPECT_EQ(r.value("m_pkid").toInt(), id);
    // On an update a changed bill number goes out twice, here and as billcode in the SET.
    EXPECT_EQ(r.value("m_billcodde").toString(), "RK-X-1");
    EXPECT_EQ(r.value("m_billid").toString(), "6");
    Pairs expected{{"billdate", "'2024-06-01'"}, {"billcode", "'RK-X-1'"},   {"providerid", "0"},
                   {"cs_name", "'新厂商'"},      {"linkman", "'钱七'"},      {"phone", "'110'"},
                   {"adr", "'湖州'"},            {"zg_name", "'主管2'"},     {"kj_name", "'会计2'"},
                   {"fkr_name", "'付款2'"},      {"ywy_name", "'业务2'"},    {"department_name", "'采购部'"},
                   {"fkfs_name", "'现金'"},      {"m_remark", "'改过'"},     {"totalqty", "9"},
                   {"totalamt", "1320"},         {"cnamt", "'壹仟叁佰贰拾元整'"}};
    // The earlier total was 900 + 160 + 60 = 1120, so only the hundreds digit really differs. All
    // fourteen digit columns are sent nevertheless, because they travel with the total as one
    // group.
    expected += digitPairs({"0", "0", "0", "2", "3", "1"});
    expectPairs(setPairs(r), expected);

    EXPECT_EQ(r.value("insertcnt0").toInt(), 1);
    EXPECT_EQ(r.value("editcnt0").toInt(), 1);
    EXPECT_EQ(r.value("delcnt0").toInt(), 1);
    EXPECT_EQ(rowValues(r.value("insertdata0").toArray(), true).value("goodsid"), "9");
    // An edited row holds its SET at 0 and its key condition at 1, without the separate column
    // list an insert has.
    const QJsonArray e = r.value("editdata0").toArray();
    EXPECT_EQ(e.at(1).toString().toStdString(), ("purchasedetailid=" + line2).toStdString());
    EXPECT_EQ(rowValues(e, false).value("qty").toStdString(), "4");
    // Only the quantity was typed; the amount 4 × 80 = 320 and its digits come from the line rule
    // that reopen attached to the table.
    EXPECT_EQ(rowValues(e, false).value("amt").toStdString(), "320");
    EXPECT_EQ(rowValues(e, false).value("b1").toStdString(), "'3'");
    EXPECT_EQ(r.value("deldata0").toArray(), QJsonArray{"purchasedetailid=" + line3});

    // Stored as sent; stock follows every line (the deleted 1 out, the added 2 in).
    EXPECT_EQ(app.scalar("select billdate||'/'||billcode||'/'||cs_name||'/'||totalqty||'/'||totalamt from pp_purchase"),
              "2024-06-01/RK-X-1/新厂商/9.0/1320.0");
    // Each start value is the stock the fixture inserted. Recounting from the stored lines catches
    // a stock change that was applied twice or left out.
    for (const auto &[goods, start] : {std::pair{7, 10.0}, {8, 0.0}, {9, 5.0}})
        EXPECT_EQ(stock(goods), recount(goods, start)) << goods;
    // Material 9 starts at 5, rises to 6 with the first save, then loses the deleted 1 and gains
    // the added 2.
    EXPECT_EQ(stock(9), "7.0/7.0");
}

TEST_F(PurchaseRequest, UnchangedHeaderSendsOnlyItsLinesOrNothing)
{
    addLine(7, 3, 300);
    PurchaseSaveInput in = fullBill();
    int id = 0;
    ASSERT_EQ(BuildPurchaseSaveRequest(in, master, lines, &id), "");
    db::MemTable stored("FDM_Detail1");
    // One line needs no ordering. The line rule is attached, so posting the remark below also
    // works out the amount again, to the same 900.
    reopen(id, stored, false);
    in.editMode = 1;
    in.billId = id;

    // Nothing changed: "no", and no request reaches the engine.
    const int logs = logRows();
    // Starts empty and is passed to the call that returns "no", so the check that it is still
    // empty shows that no request was handed back.
    QJsonObject r;
    EXPECT_EQ(BuildPurchaseSaveRequest(in, master, stored, nullptr, &r), "no");
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(logRows(), logs);

    // Only a line remark: the totals stand, so the SET is empty and updateflag "0".
    stored.setCurrentRow(0);
    stored.setFieldValue("d_remark", QStringLiteral("第二车"));
    stored.post();
    ASSERT_EQ(BuildPurchaseSaveRequest(in, master, stored, nullptr, &r), "");
    // The flag takes three values in these tests: 1 for a new header, 2 for a changed one and 0
    // when only lines are sent.
    EXPECT_EQ(r.value("updateflag").toString(), "0");
    EXPECT_EQ(r.value("m_content").toString(), "");
    EXPECT_EQ(r.value("editcnt0").toInt(), 1);
    EXPECT_EQ(app.scalar("select d_remark from pp_purchasedetail"), "第二车");
    // The line is sent as an edit, but its quantity is the same, so the stock stays at 10 + 3.
    EXPECT_EQ(stock(7), "13.0/13.0");
}

TEST_F(PurchaseRequest, BoundHeaderAndLinesStoreWhatTheirTextsStore)
{
    // Values a bound row and a literal text could store apart: quotes, two-, three- and
    // four-byte characters, long fractions, an integral real, a huge number, an emptied quantity,
    // header texts that read as numbers and totals with many decimals.
    addLine(7, 3, 300);
    addLine(8, 2.5, 80.123456789012);
    // The emptied quantity is stored as empty text and not as null: the last check of this test
    // would print a dash for null.
    addLine(9, QString(), 1e20);
    // The last character lies outside the basic plane, so it takes two QChar units and four bytes
    // in UTF-8, where a wrong length would cut it.
    lines.setValue(0, "name", QStringLiteral("O'Neil 水泥 𠮷"));
    lines.setValue(1, "d_remark", QStringLiteral("m³ é"));
    lines.setValue(2, "goodsmodal", QStringLiteral("0.1"));
    PurchaseSaveInput in = fullBill();
    // Stored as a number this would lose its leading zeros, just as the contact 1e5 and the
    // address with its spaces would change.
    in.bill.phone = QStringLiteral("0012");
    in.bill.linkman = QStringLiteral("1e5");
    in.bill.adr = QStringLiteral(" 7 ");
    in.bill.remark = QStringLiteral("O'Neil 𠮷 %1");
    // These replace the totals of the lines with values that have more digits than are sent. At 15
    // significant digits they become 5.5 and 1234.56789012346.
    in.totalQty = 5.5000000000000009;
    in.totalAmt = 1234.5678901234567;
    int id = 0;
    QJsonObject sent;
    ASSERT_EQ(BuildPurchaseSaveRequest(in, master, lines, &id, &sent), "");
    EXPECT_EQ(sent.value("insertcnt0").toInt(), 3);
    ASSERT_TRUE(sent.value("insertdata2").isArray());

    // The request as shown, run through the engine with its texts, stores the same lines.
    sent.insert("m_billcodde", "RK-20240515-0099");
    // Only the JSON goes in here, so the second bill is built from the texts alone. It got another
    // bill number first, which is why billcode is left out of the header comparison.
    const QJsonObject reply = ExecuteSaveRequest(sent);
    ASSERT_EQ(reply.value("msg").toString(), "");
    const qint64 replayed = reply.value("m_pkid").toInteger();
    ASSERT_GT(replayed, id);
    db::Connection c(DbConnDefName);
    int compared = 0;
    // The column names come from the table itself, so a column added to it later is compared
    // without a change here.
    for (const db::Row &col : c.query("select name from pragma_table_info('pp_purchasedetail')").rows) {
        const QString name = col[0].toString();
        // The two keys necessarily differ between the two bills.
        if (name == "purchasedetailid" || name == "purchaseid")
            continue;
        // The storage class and the quoted literal are compared together, so 1, 1.0 and '1' count
        // as different. A null becomes the text null:NULL, which keeps group_concat from skipping
        // it, and the ordered subquery lines up the rows of both bills.
        auto stored = [&](qint64 bill) {
            return c.scalar("select group_concat(typeof(" + name + ")||':'||quote(" + name + "),'|') from (select "
                            + name + " from pp_purchasedetail where purchaseid=" + QString::number(bill)
                            + " order by purchasedetailid)")
                .toString();
        };
        EXPECT_EQ(stored(id), stored(replayed)) << name.toStdString();
        ++compared;
    }
    // Guards against a loop that compared hardly anything, for instance because the table name
    // gave no columns.
    EXPECT_GT(compared, 20);
    compared = 0;
    for (const db::Row &col : c.query("select name from pragma_table_info('pp_purchase')").rows) {
        const QString name = col[0].toString();
        if (name == "purchaseid" || name == "billcode")
            continue;
        // The bill key can be bound, but a column name cannot, so the name is joined into the
        // statement.
        auto stored = [&](qint64 bill) {
            return c.scalar("select typeof(" + name + ")||':'||quote(" + name + ") from pp_purchase where purchaseid=?1",
                            {bill}).toString();
        };
        EXPECT_EQ(stored(id), stored(replayed)) << name.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 30);
    // Totals travel as the request's number texts (15 significant digits), bound or not.
    EXPECT_EQ(c.scalar("select phone||'|'||typeof(phone)||'|'||linkman||'|'||adr||'|'||m_remark||'|'||(totalamt="
                       "1234.56789012346)||(totalqty=5.5) from pp_purchase where purchaseid=?1", {id})
                  .toString().toStdString(),
              "0012|text|1e5| 7 |O'Neil 𠮷 %1|11");
    // And the same as the lines held.
    EXPECT_EQ(c.scalar("select group_concat(ifnull(name,'-')||'/'||ifnull(d_remark,'-')||'/'||ifnull(goodsmodal,'-')||'/'"
                       "||ifnull(qty,'-')||'/'||price,'|') from (select * from pp_purchasedetail where purchaseid="
                       + QString::number(id) + " order by purchasedetailid)").toString().toStdString(),
              "O'Neil 水泥 𠮷///3.0/300.0|/m³ é//2.5/80.123456789012|//0.1//1.0e+20");
}

} // namespace
