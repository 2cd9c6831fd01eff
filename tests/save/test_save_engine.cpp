/*
 * Sends save requests to ExecuteSaveRequest, built either by hand with master() or by the Note and
 * StockIn helpers, then reads the tables back with SQL to compare them with literal results. A
 * successful save is judged by its reply (msg empty, m_pkid and m_billcode filled) together with
 * the bill rows, key counters, stock, project totals and log row it leaves. A failed one must
 * answer with a message and leave counts, counters and stock as they were. The order of calls
 * matters: later saves build on the rows, codes and counters of earlier ones in the same test. The
 * disk tests also close the connection pool at set points, because the state they check belongs to
 * a connection.
 */
#include <QJsonArray>
#include <gtest/gtest.h>

#include "core/bill_code.h"
#include "log_reader.h"
#include "read_only_path.h"
#include "save/column_texts.h"
#include "save_fixture.h"
#include "test_env.h"

using namespace savetest;

namespace {

// GoogleTest builds a new fixture for each test, so app and the rows added in SetUp are not
// carried from one test to the next.
class SaveEngine : public ::testing::Test
{
protected:
    // The goods start without stock, so after one save curstock is simply the sum of that save's
    // moves: a delivery of 1.2 reads back as -1.2. Tests that need another starting stock set it
    // themselves.
    void SetUp() override
    {
        EnsureDeltaLists();
        // This name is what the log checks expect in op_name.
        CurUserName = QStringLiteral("张三");
        SyncCustomerData = false;
        app.exec("insert into aa_goods(goodsid,tablecode,name,goodsflag) values(7,'M7','水泥',1),(8,'M8','中砂',1),"
                 "(12,'C001','碎石',1),(30,'P30','C30混凝土',0)");
        app.exec("insert into aa_company(companyid,tablecode,name) values(5,'GC0005','城北一期')");
        // The rows above were written with fixed keys up to 30 and without touching the counters.
        // Raising both counters to 100 keeps keys given out later, such as that of a new product,
        // clear of them.
        app.exec("update xt_tablekey set maxkey=100 where tablename in ('aa_goods','aa_company')");
    }
    QString s(const QString &sql) const { return app.scalar(sql); }
    TestAppDir app;
};

// Sends a hand-built request for a bill that is already stored: the header is untouched, one line
// is edited and another deleted. Stock, lines and log row are then checked against worked figures.
TEST_F(SaveEngine, StockInExampleBill17)
{
    app.exec("insert into pp_purchase(purchaseid,billcode,billstate) values(17,'RK-20240515-0003',0)");
    app.exec("insert into pp_purchasedetail(purchasedetailid,purchaseid,goodsid,tablecode,name,qty,price,amt) values"
             "(15,17,12,'C001','水泥',5,300,1500),(16,17,12,'C001','水泥',3,300,900)");
    // The stock of 8 is what the two stored lines brought in, 5 + 3, so the starting state agrees
    // with itself.
    app.exec("update aa_goods set curstock=8,f_curstock=8 where goodsid=12");

    // The arguments, as the tests here use them: whether a log row is written, the logflag, what
    // happens to the header (0 nothing, 1 insert, 2 update), table, columns, values, key column,
    // key, bill code, code rule (4 for ss_sale, 6 for pp_purchase) and the number of detail tables
    // that follow.
    QJsonObject r = master(1, 1, 0, "pp_purchase", "", "", "purchaseid", 17, "RK-20240515-0003", 6, 1);
    r.insert("detailtbname0", "pp_purchasedetail");
    r.insert("insertcnt0", 0);
    r.insert("editcnt0", 1);
    // The first string is the new content of the line and the second says which row it is for. The
    // amount has to be sent along: 8 × 300 = 2400.
    r.insert("editdata0", QJsonArray{"goodsid=12,tablecode='C001',name='水泥',qty=8,price=300,amt=2400",
                                     "purchasedetailid=15", "purchasedetailid=0", "purchasedetailid=15"});
    r.insert("delcnt0", 1);
    // A deletion carries nothing but the key, so the quantity 3 that leaves the stock has to be
    // read from the stored row before that row is gone.
    r.insert("deldata0", QJsonArray{"purchasedetailid=16"});

    const QJsonObject reply = ExecuteSaveRequest(r);
    EXPECT_EQ(reply.value("msg").toString(), "");
    EXPECT_EQ(reply.value("m_pkid").toDouble(), 17);
    EXPECT_EQ(reply.value("m_billcode").toString(), "RK-20240515-0003");
    EXPECT_EQ(s("select count(*) from pp_purchasedetail where purchasedetailid=16"), "0");
    EXPECT_EQ(s("select qty||'/'||amt from pp_purchasedetail where purchasedetailid=15"), "8.0/2400.0");
    // 8 - 3 (line 16 leaves) - 5 (line 15's old quantity) + 8 (its new one)
    EXPECT_EQ(s("select curstock||'/'||f_curstock from aa_goods where goodsid=12"), "8.0/8.0");
    // Both changes share one log row, with the deletion named before the edit although the request
    // lists the edit first.
    EXPECT_EQ(s("select opcontent||'|'||op_name||'|'||billcode||'|'||billid||'|'||logflag from xt_log"),
              "【删除】明细、【修改】明细|张三|RK-20240515-0003|17|1");
}

// Takes one note through three saves: new, then changed in header and lines, then one line edited.
// The same Note object is kept throughout, so the later saves send only what changed since the
// save before.
TEST_F(SaveEngine, NewDeliveryNoteWithCodeStockTotalsAndLog)
{
    Note n;
    appendLine(n.products, 30, 6);
    appendLine(n.materials, 7, 1.2, 1.5);
    appendLine(n.materials, 8, 2);
    // The first argument of save is the header action again: 1 inserts, 2 updates and 0 leaves the
    // header alone.
    const QJsonObject reply = n.save(1, noteHeader(5, "城北一期", 6));
    ASSERT_EQ(reply.value("msg").toString(), "");
    const QString key = QString::number(n.key);
    EXPECT_GT(n.key, 0);
    EXPECT_EQ(s("select maxkey from xt_tablekey where tablename='ss_sale'"), key);
    const QString code = reply.value("m_billcode").toString();
    EXPECT_TRUE(code.startsWith("SH-")) << code.toStdString();
    EXPECT_EQ(s("select billcode from ss_sale where saleid=" + key), code);
    EXPECT_EQ(s("select count(*) from ss_goodsdetail where saleid=" + key), "2");
    EXPECT_EQ(s("select goodsid from ss_saledetail where saleid=" + key), "30");
    // A delivery takes qty from curstock and f_qty from f_curstock, so the line with 1.2 and 1.5
    // moves the two columns by different amounts.
    EXPECT_EQ(s("select curstock||'/'||f_curstock from aa_goods where goodsid=7"), "-1.2/-1.5");
    // SQLite writes a real value as 6.0 when it is joined into a text. Where a later check reads
    // the column alone, the number reaches Qt as a double and prints as 9, without the decimal.
    EXPECT_EQ(s("select t_g_qty||'/'||t_c_qty from aa_company where companyid=5"), "6.0/1");
    EXPECT_EQ(s("select opcontent||'|'||billcode||'|'||billid||'|'||logflag from xt_log"),
              "【新增】单据|" + code + "|" + key + "|0");
    // Three parts are joined: the first eleven characters (the date and a blank), 1 if the text
    // ends in a time like 08:30:00, and the total length 19. The expected text is therefore
    // today's date and a blank followed by 119. A run that passes midnight between the save and
    // this check would see two different dates.
    EXPECT_EQ(s("select substr(opdate,1,11)||(opdate glob '*[0-9][0-9]:[0-9][0-9]:[0-9][0-9]')||length(opdate) from xt_log"),
              QDate::currentDate().toString("yyyy-MM-dd ") + "119");

    // Header changed, one material line deleted, one added, one edited from 1.2 to 3.
    n.materials.setCurrentRow(n.materials.locate("goodsid", 8));
    n.materials.deleteCurrent();
    n.materials.setCurrentRow(n.materials.locate("goodsid", 7));
    n.materials.setFieldValue("qty", 3.0);
    n.materials.post();
    appendLine(n.materials, 12, 4);
    ASSERT_EQ(n.save(2, {"", "c_g_qty=9"}, code).value("msg").toString(), "") << readTodayErrorLog().toStdString();
    // The edit gives back the old 1.2 and takes 3, so -1.2 + 1.2 - 3 = -3. f_qty was not edited
    // and its stock stays at -1.5.
    EXPECT_EQ(s("select curstock||'/'||f_curstock from aa_goods where goodsid=7"), "-3.0/-1.5");
    // The deleted line returns its 2, which brings the stock from -2 back to 0.
    EXPECT_EQ(s("select curstock from aa_goods where goodsid=8"), "0");
    EXPECT_EQ(s("select curstock from aa_goods where goodsid=12"), "-4");
    EXPECT_EQ(s("select t_g_qty from aa_company where companyid=5"), "9");
    // The parts of the text have a fixed order: header, deleted, added, edited. The line was
    // edited before the new one was appended, yet the addition is named first.
    EXPECT_EQ(s("select opcontent from xt_log order by logid desc limit 1"), "【修改】主单据、【删除】明细、【新增】明细、【修改】明细");

    // Only one line edited: "【修改】明细".
    n.materials.setCurrentRow(0);
    // The header action of the save that follows is 0, so this single field is all that changes
    // and the log text must not mention the header.
    n.materials.setFieldValue("f_qty", 2.0);
    n.materials.post();
    ASSERT_EQ(n.save(0, {}, code).value("msg").toString(), "");
    EXPECT_EQ(s("select opcontent from xt_log order by logid desc limit 1"), "【修改】明细");
    db::Connection c(DbConnDefName);
    expectConsistent(c);
}

// The keys of a save come from their counters, whatever the case of a counter's name, and a
// table without a counter row gets one; the next save goes on from there.
TEST_F(SaveEngine, KeysOfASaveFollowTheirCounters)
{
    // Covers three states of a counter: ss_sale under a name in other letter case, ss_goodsdetail
    // and xt_log with ordinary rows, and ss_saledetail with no row at all.
    app.exec("delete from xt_tablekey where tablename in ('ss_sale','ss_saledetail','ss_goodsdetail','xt_log');"
             "insert into xt_tablekey(tablename,maxkey) values('SS_Sale',41),('ss_goodsdetail',500),('xt_log',9)");
    // Gives one text with five parts divided by bars: the keys of the notes, product lines,
    // material lines and log rows, then the four counters. Table names are put in lower case so
    // that SS_Sale and ss_sale compare equal, and the inner sorting fixes the order in which
    // group_concat meets the rows.
    const QString keys = "select (select group_concat(saleid) from ss_sale)||'|'||(select group_concat(saledetailid) "
                         "from ss_saledetail)||'|'||(select group_concat(goodsdetailid) from (select goodsdetailid from "
                         "ss_goodsdetail order by 1))||'|'||(select group_concat(logid) from xt_log)||'|'||(select "
                         "group_concat(lower(tablename)||'='||maxkey) from (select * from xt_tablekey where tablename "
                         "in ('ss_sale','ss_saledetail','ss_goodsdetail','xt_log') order by lower(tablename)))";
    // In the first round 41 gives key 42, the missing counter starts at 1, 500 gives 501 and 502
    // for the two materials, and 9 gives 10. In the second round each goes on from there. A second
    // counter row made beside SS_Sale would show up as an extra entry in the last part.
    for (const char *want : {"42|1|501,502|10|ss_goodsdetail=502,ss_sale=42,ss_saledetail=1,xt_log=10",
                             "42,43|1,2|501,502,503,504|10,11|ss_goodsdetail=504,ss_sale=43,ss_saledetail=2,xt_log=11"}) {
        Note n;
        appendLine(n.products, 30, 6);
        appendLine(n.materials, 7, 1.2);
        appendLine(n.materials, 8, 2);
        ASSERT_EQ(n.save(1, noteHeader(5, "城北一期", 6)).value("msg").toString(), "") << readTodayErrorLog().toStdString();
        EXPECT_EQ(s(keys), want);
    }
}

// No two bills of one kind share a code. Of two saves with one code the second is refused when
// its code was typed, and nothing of it stays; when it was its window's untouched proposal it
// takes the next free code and says so. A stored bill keeps its code (even one an older file
// holds twice) and cannot change to a taken one.
TEST_F(SaveEngine, NoTwoBillsOfOneKindShareACode)
{
    struct Kind
    {
        const char *table, *key;
        int rule;
        QString set; // a change of the header other than its code
    };
    // The same steps run for both kinds of bill, since each has its own table, key column and code
    // rule.
    for (const Kind &k : {Kind{"ss_sale", "saleid", 4, "c_g_qty=7"}, Kind{"pp_purchase", "purchaseid", 6, "linkman='老周'"}}) {
        SCOPED_TRACE(k.table);
        const QString table = k.table;
        // One call for both kinds. With update 1 a new bill with one line is made and set is
        // ignored; with update 2 the bill named by key gets only the header change in set.
        // proposed tells the save that the code is the window's own suggestion, which decides
        // between replacing a taken code and refusing it.
        auto save = [&](int update, const QString &code, bool proposed, qint64 key = 0, const QString &set = {}) {
            if (table == "ss_sale") {
                Note n(key);
                if (update == 1)
                    appendLine(n.products, 30, 6);
                return n.save(update, update == 1 ? noteHeader(5, "城北一期", 6) : std::pair<QString, QString>{"", set},
                              code, false, proposed);
            }
            StockIn b(key);
            if (update == 1)
                appendLine(b.lines, 12, 2);
            return b.save(update, update == 1 ? std::pair<QString, QString>{"billdate,cs_name", "'2024-05-15','石料厂'"}
                                              : std::pair<QString, QString>{"", set},
                          code, proposed);
        };
        // Bills and log rows are counted together, so a refused save that still wrote its log row
        // would be noticed.
        auto rows = [&] { return s("select count(*) from " + table) + "|" + s("select count(*) from xt_log"); };
        // Reads the code from the stored row, so a reply that names one code while another was
        // stored does not pass. It queries anew at each call, which is why it can be used again on
        // the same reply after a later save.
        auto codeOf = [&](const QJsonObject &reply) {
            return s("select billcode from " + table + " where " + k.key + "=" + QString::number(reply.value("m_pkid").toInteger()));
        };

        // Two windows proposed the same code; the first saves it.
        const QString proposal = NewBillCode(k.rule);
        const QJsonObject first = save(1, proposal, true);
        ASSERT_EQ(first.value("msg").toString(), "") << readTodayErrorLog().toStdString();
        EXPECT_EQ(codeOf(first), proposal);
        // The second takes the next free code and tells which.
        const QString next = NewBillCode(k.rule);
        // Asking for a code does not use it up: next is fetched here, and the save below must
        // arrive at the same one by itself. If both codes were equal, the checks on replacement
        // would prove nothing.
        ASSERT_NE(next, proposal);
        const QJsonObject second = save(1, proposal, true);
        ASSERT_EQ(second.value("msg").toString(), "");
        EXPECT_EQ(second.value("m_billcode").toString(), next);
        EXPECT_EQ(codeOf(second), next);
        EXPECT_EQ(CodeReplacedNotice(proposal, next), "单据编号“" + proposal + "”已被其他单据使用，本单已保存为“" + next + "”！");
        EXPECT_EQ(CodeReplacedNotice(next, next), "");

        // A typed code that is taken, in any letter case, is refused; nothing of the save stays.
        const QString before = rows(), counter = s("select maxkey from xt_tablekey where tablename='" + table + "'");
        // The message must repeat the code as it was typed, so the lower-case attempt is answered
        // in lower case although the stored code is not.
        for (const QString &typed : {proposal, proposal.toLower()}) {
            const QJsonObject refused = save(1, typed, false);
            EXPECT_EQ(refused.value("msg").toString(), "单据编号“" + typed + "”已存在！");
            EXPECT_EQ(refused.value("m_pkid").toInteger(), 0);
        }
        EXPECT_EQ(rows(), before);
        // The key counter must stand still too, as a refused save may not use up a key.
        EXPECT_EQ(s("select maxkey from xt_tablekey where tablename='" + table + "'"), counter);
        // A typed code that is free is kept, and so is a free proposal.
        for (bool proposed : {false, true}) {
            // The flag becomes part of the code, giving 手-0 and 手-1. With one code for both rounds
            // the second would meet a taken code and be given another.
            const QString code = QStringLiteral("手-%1").arg(proposed);
            const QJsonObject reply = save(1, code, proposed);
            ASSERT_EQ(reply.value("msg").toString(), "");
            EXPECT_EQ(codeOf(reply), code);
        }

        // A stored bill cannot take another's code ...
        const qint64 secondKey = second.value("m_pkid").toInteger();
        const QString set = "billcode='" + proposal + "'," + k.set;
        // The change also holds an ordinary field. Since the save fails as a whole, that field may
        // not be stored without the code.
        EXPECT_EQ(save(2, proposal, false, secondKey, set).value("msg").toString(), "单据编号“" + proposal + "”已存在！");
        EXPECT_EQ(codeOf(second), next);
        // ... but is saved under its own, also when an older file holds that code twice.
        app.exec("update " + table + " set billcode='" + next + "' where " + k.key + "=" + QString::number(first.value("m_pkid").toInteger()));
        // The bill keeps its own code here, so the duplicate made just above must not stop it: the
        // check concerns a code that changes, not one that is already stored.
        EXPECT_EQ(save(2, next, false, secondKey, k.set).value("msg").toString(), "");
    }
}

// Counter rows lost for tables that have rows: the next save goes on after the stored keys
// instead of failing on them until the counters are refreshed.
TEST_F(SaveEngine, SavesGoOnWhenCountersOfFilledTablesAreMissing)
{
    // The first note only fills the tables, so that removing the counters leaves stored keys
    // behind with nothing recording how far they have got.
    Note a;
    appendLine(a.products, 30, 6);
    appendLine(a.materials, 7, 1.2);
    ASSERT_EQ(a.save(1, noteHeader(5, "城北一期", 6)).value("msg").toString(), "");
    app.exec("delete from xt_tablekey where tablename in ('ss_sale','ss_saledetail','ss_goodsdetail','xt_log')");
    Note b;
    appendLine(b.products, 30, 6);
    appendLine(b.materials, 7, 1.2);
    ASSERT_EQ(b.save(1, noteHeader(5, "城北一期", 6)).value("msg").toString(), "") << readTodayErrorLog().toStdString();
    // The new key must follow the highest stored one. Starting again at 1, as is right for an
    // empty table, could hit a key that is already taken.
    EXPECT_EQ(b.key, a.key + 1);
    EXPECT_EQ(s("select count(*) from ss_saledetail") + "|" + s("select count(*) from ss_goodsdetail") + "|"
                  + s("select count(*) from xt_log"),
              "2|2|2");
}

TEST_F(SaveEngine, GeneratedCodeWithAQuoteIsStoredAsIs)
{
    // The doubled quote is SQL writing for a mark that reads O'K. Row 4 holds the rule used for
    // delivery notes.
    app.exec("update xt_billconfig set billmark='O''K',separator='-',codetype='自定义' where billconfigid=4");
    // The first code shows that the quote survives being stored; the second shows that counting on
    // also works when the stored code contains one.
    for (const char *want : {"O'K-0001", "O'K-0002"}) {
        Note n;
        const QJsonObject reply = n.save(1, noteHeader(5, "城北一期", 6));
        ASSERT_EQ(reply.value("msg").toString(), "") << readTodayErrorLog().toStdString();
        EXPECT_EQ(reply.value("m_billcode").toString(), want);
        EXPECT_EQ(s("select billcode from ss_sale where saleid=" + QString::number(n.key)), want);
    }
}

// A new row's values bound beside the request store what their text stores, column by column,
// and a typed code is checked (and refused the second time) whatever it holds.
TEST_F(SaveEngine, BoundHeaderStoresWhatItsTextStores)
{
    // Fills the same columns for both rounds; the object passed in decides whether they become SQL
    // text or bound values. The values are ones where the two ways could part: quotes, a character
    // outside the basic Unicode plane, a null text, a whole number given as a double, and numbers
    // that need many digits or an exponent.
    auto header = [](InsertColumnTexts &b) {
        b.text("kh_name", QStringLiteral("O'Neil 'C30' 𠮷 m³ é"));
        b.text("sgdw_name", QString());
        b.integer("companyid", 5);
        b.number("c_g_qty", 123.456789012345);
        b.number("f_g_qty", 8);
        b.number("price", 1e20);
        // The sum is not exactly -0.3 in binary, so a text with too few digits would store a
        // different double.
        b.number("totalamt", -0.1 - 0.2);
        b.number("totalcostamt", 1e-7);
        b.text("fh_time", "2024-12-31 08:30:00");
        b.text("billdate", "2024-12-31");
        b.finish();
    };
    qint64 keys[2] = {};
    const QString codes[2] = {"O'K-1", "O'K-2"};
    for (int bound = 0; bound < 2; ++bound) {
        InsertColumnTexts b(bound == 1);
        header(b);
        // In the bound round the values travel beside the request and its text for them stays
        // empty.
        EXPECT_EQ(b.values.isEmpty(), bound == 1);
        QJsonObject r = master(1, 0, 1, "ss_sale", b.fields, b.values, "saleid", 0, codes[bound], 4, 0,
                               "billcode=" + QuotedSqlText(codes[bound]));
        // Without m_content the bound round has to find the repeated code by other means, and it
        // must still give the same refusal.
        if (bound)
            r.remove("m_content");
        const QJsonObject reply = ExecuteSaveRequest(r, nullptr, bound ? &b.list : nullptr);
        ASSERT_EQ(reply.value("msg").toString(), "") << readTodayErrorLog().toStdString();
        keys[bound] = reply.value("m_pkid").toInteger();
        // The same code again is refused, and nothing of the second attempt stays.
        const QString count = s("select count(*) from ss_sale");
        // The very same request is sent a second time, so the code is the only reason for it to be
        // refused.
        EXPECT_EQ(ExecuteSaveRequest(r, nullptr, bound ? &b.list : nullptr).value("msg").toString(),
                  "单据编号“" + codes[bound] + "”已存在！");
        EXPECT_EQ(s("select count(*) from ss_sale"), count);
    }
    int compared = 0;
    db::Connection c(DbConnDefName);
    // Takes the columns from the table itself, so those the header does not set are compared as
    // well, defaults included.
    for (const db::Row &col : c.query("select name from pragma_table_info('ss_sale')").rows) {
        const QString name = col[0].toString();
        if (name == "saleid" || name == "billcode")
            continue;
        auto stored = [&](qint64 key) {
            // typeof separates values that look alike, such as the integer 5 and the text '5', and
            // quote writes a null as NULL, where joining the bare column would turn the whole
            // result into null.
            return s("select typeof(" + name + ")||':'||quote(" + name + ") from ss_sale where saleid=" + QString::number(key));
        };
        EXPECT_EQ(stored(keys[0]), stored(keys[1])) << name.toStdString();
        ++compared;
    }
    // Guards against a loop that compared few columns or none and so passed without proving
    // anything.
    EXPECT_GT(compared, 40);
    EXPECT_EQ(s("select kh_name||'|'||c_g_qty||'|'||price||'|'||billcode from ss_sale where saleid=" + QString::number(keys[1])),
              "O'Neil 'C30' 𠮷 m³ é|123.456789012345|1.0e+20|O'K-2");
    // A bound row is for an insert only.
    InsertColumnTexts b(true);
    header(b);
    QJsonObject r = master(1, 0, 2, "ss_sale", b.fields, "", "saleid", keys[1], codes[1], 4, 0);
    EXPECT_NE(ExecuteSaveRequest(r, nullptr, &b.list).value("msg").toString(), "");
}

// The stock moves by each line's quantity as it was stored, whatever kind of value that is:
// many decimals, a whole number, a text that reads as a number (stored as one) and a text that
// does not (stored as text, moving the stock as the update's arithmetic reads it). Sums are
// compared exactly, line by line in key order, with the same arithmetic done by the engine.
TEST_F(SaveEngine, StockMovesByEachLineAsStored)
{
    // The text 12.5 is turned into a number by the column. The last two stay text, and SQLite's
    // arithmetic reads them by their leading digits: abc counts as 0 and 7x as 7.
    const QVariantList quantities = {0.1, 0.2, 1.0 / 3, 1e-7, 123456789.123456, 5, 2.675,
                                     QStringLiteral("12.5"), QStringLiteral("abc"), QStringLiteral("7x")};
    StockIn in;
    Note out;
    for (const QVariant &q : quantities) {
        for (db::MemTable *t : {&in.lines, &out.materials}) {
            t->append();
            t->setFieldValue("goodsid", 7);
            t->setFieldValue("qty", q);
            // The same loop fills stock-in and delivery lines, and f_qty is set only where the
            // table has that column.
            if (t->hasField("f_qty"))
                t->setFieldValue("f_qty", q);
            t->post();
        }
    }
    ASSERT_EQ(in.save(1, {"billdate,cs_name", "'2024-05-15','石料厂'"}).value("msg").toString(), "");
    db::Connection c(DbConnDefName);
    // Repeats the stock moves one at a time from a given start. Sums of doubles depend on their
    // order, so adding in key order matters, and leaving each step to SQLite applies its own
    // reading of text quantities.
    auto expected = [&](const QString &lines, double start, const char *op) {
        double stock = start;
        for (const db::Row &r : c.query("select " + lines + " order by 1").rows)
            stock = c.scalar(QString("select ?1 %1 ?2").arg(op), {stock, r[1]}).toDouble();
        return stock;
    };
    auto stock = [&](const char *col) { return c.scalar(QString("select %1 from aa_goods where goodsid=7").arg(col)).toDouble(); };
    const double afterIn = expected("purchasedetailid,qty from pp_purchasedetail", 0, "+");
    EXPECT_EQ(stock("curstock"), afterIn);
    // Stock-in lines move both stock columns by qty, so the two end equal.
    EXPECT_EQ(stock("f_curstock"), afterIn);
    EXPECT_EQ(s("select count(*) from pp_purchasedetail where typeof(qty)='text'"), "2");

    ASSERT_EQ(out.save(1, noteHeader(5, "城北一期", 6), QString(), true).value("msg").toString(), "");
    // The deliveries start from the stock the first save left, not from zero. Adding the
    // deliveries up first and subtracting the sum could differ in the last digits, which EXPECT_EQ
    // would reject.
    EXPECT_EQ(stock("curstock"), expected("goodsdetailid,qty from ss_goodsdetail", afterIn, "-"));
    EXPECT_EQ(stock("f_curstock"), expected("goodsdetailid,f_qty from ss_goodsdetail", afterIn, "-"));
}

TEST_F(SaveEngine, FailuresRollBackEverything)
{
    // logCode is the code expected in the error log; null means that the refusal must add nothing
    // to the log.
    struct Case { const char *what; std::function<QJsonObject()> request; const char *msg; const char *logCode; };
    // The first three requests break the same rule, a repeated tablecode, and differ only in their
    // second argument. That number selects the message: 200 speaks of products, 201 of staff, and
    // 0 gets the general text.
    const std::vector<Case> cases = {
        {"duplicate product code",
         [] { return master(0, 200, 1, "aa_goods", "name", "'新品'", "goodsid", 0, "M7", 1, 0, "tablecode='M7'"); },
         "产品编号重复！", nullptr},
        {"duplicate staff code",
         [] { return master(0, 201, 1, "aa_goods", "name", "'新品'", "goodsid", 0, "M7", 1, 0, "tablecode='M7'"); },
         "员工编号重复！", nullptr},
        {"duplicate of another kind",
         [] { return master(0, 0, 1, "aa_goods", "name", "'新品'", "goodsid", 0, "M7", 1, 0, "tablecode='M7'"); },
         "保存失败！", nullptr},
        {"detail insert without master key column",
         [] {
             // There is no header at all in this request, and the fourth string of the row, the
             // place for the master key column, is left empty.
             QJsonObject r = master(1, 100, 0, "", "", "", "", 0, "", 0, 1);
             r.insert("detailtbname0", "xt_accountset");
             r.insert("insertcnt0", 1);
             r.insert("insertdata0", QJsonArray{"cfgkey", "'x'", "accountsetid=0", "", "accountsetid"});
             r.insert("editcnt0", 0);
             r.insert("delcnt0", 0);
             return r;
         },
         "保存失败！", "B_10000"},
        {"bad detail fragment after the master insert",
         [] {
             // The header and the first line are good and the second line names an unknown column.
             // The failure therefore comes with work already done, and the new bill, its line and
             // the counters must all go back.
             QJsonObject r = master(1, 0, 1, "ss_sale", "companyid,kh_name,c_g_qty", "5,'城北一期',3", "saleid", 0, "", 4, 1);
             r.insert("detailtbname0", "ss_goodsdetail");
             r.insert("insertcnt0", 2);
             r.insert("insertdata0", QJsonArray{"goodsid,qty,f_qty", "7,1,1", "goodsdetailid=0", "", "goodsdetailid"});
             r.insert("insertdata1", QJsonArray{"nosuchcolumn", "1", "goodsdetailid=0", "", "goodsdetailid"});
             r.insert("editcnt0", 0);
             r.insert("delcnt0", 0);
             return r;
         },
         "保存失败！", "B_10000"},
        {"missing row array",
         [] {
             // delcnt0 promises one deletion but no deldata0 is added, so the count and the data
             // disagree.
             QJsonObject r = master(1, 0, 0, "ss_sale", "", "", "saleid", 1, "", 4, 1);
             r.insert("detailtbname0", "ss_goodsdetail");
             r.insert("insertcnt0", 0);
             r.insert("editcnt0", 0);
             r.insert("delcnt0", 1);
             return r;
         },
         "保存失败！", "B_10000"},
        {"row condition that is not key=id",
         [] {
             // The condition 1=1 would match every line in the table. The line stored before the
             // loop is there to show whether anything was deleted.
             QJsonObject r = master(1, 0, 0, "ss_sale", "", "", "saleid", 1, "", 4, 1);
             r.insert("detailtbname0", "ss_goodsdetail");
             r.insert("insertcnt0", 0);
             r.insert("editcnt0", 0);
             r.insert("delcnt0", 1);
             r.insert("deldata0", QJsonArray{"1=1"});
             return r;
         },
         "保存失败！", "B_10000"},
    };
    // Gives the cases a stored bill with one line, so that a wrong deletion has something to
    // remove, and sets the counters to match these hand-written keys.
    app.exec("insert into ss_sale(saleid,billcode,companyid,c_g_qty) values(1,'SH-1',5,2)");
    app.exec("insert into ss_goodsdetail(goodsdetailid,saleid,goodsid,qty,f_qty) values(1,1,7,1,1)");
    app.exec("insert or replace into xt_tablekey(tablename,maxkey) values('ss_sale',1),('ss_goodsdetail',1)");
    // Joins everything a failed save could have touched into one text: counters, bills, lines, log
    // rows, stock and settings. Comparing it before and after finds a leftover in whichever table
    // it lies.
    const QString snapshot = "select (select group_concat(tablename||maxkey) from xt_tablekey)||(select count(*) from "
                             "ss_sale)||(select count(*) from ss_goodsdetail)||(select count(*) from xt_log)||"
                             "(select group_concat(curstock) from aa_goods)||(select count(*) from xt_accountset)";
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QString before = s(snapshot);
        // The error log grows through the whole day, so only the text added after this length
        // belongs to the current case.
        const int logSize = readTodayErrorLog().size();
        const QJsonObject reply = ExecuteSaveRequest(k.request());
        EXPECT_EQ(reply.value("msg").toString(), QString::fromUtf8(k.msg));
        EXPECT_EQ(reply.value("m_pkid").toDouble(), 0);
        EXPECT_EQ(s(snapshot), before);
        const QString newLog = readTodayErrorLog().mid(logSize);
        if (k.logCode)
            EXPECT_TRUE(newLog.contains(QString("[%1] [0_-1_0] ").arg(k.logCode))) << newLog.toStdString();
        else
            EXPECT_TRUE(newLog.isEmpty()) << newLog.toStdString();
    }
}

TEST_F(SaveEngine, FullDiskOrReadOnlyFileSaysWhyAndLogsIt)
{
    // The counter may have no row yet; max then gives null, which ifnull turns into 0 so that the
    // joined text does not become null as a whole.
    const QString snapshot = "select count(*)||'/'||(select ifnull(max(maxkey),0) from xt_tablekey where "
                             "tablename='ss_sale') from ss_sale";
    const QString before = s(snapshot);

    // Disk full: the file may not grow by one page on the one pooled connection the save takes;
    // the note's remark needs pages of its own.
    db::ConnectionPool::instance().closeAll();
    {
        db::Connection c(DbConnDefName);
        // SQLite keeps this limit with the connection, not in the file. The pool was emptied
        // first, so the save takes up this very connection again and meets the limit.
        c.exec("pragma max_page_count=" + c.scalar("pragma page_count").toString());
    }
    Note full;
    // The remark of 200000 characters cannot fit into space left free in existing pages, so the
    // file would have to grow.
    QJsonObject reply = full.save(1, {"billdate,companyid,kh_name,c_g_qty,totalqty,m_remark",
                                      "'2024-05-15',5,'城北一期',6,6,'" + QString(200000, QChar('x')) + "'"});
    EXPECT_EQ(reply.value("msg").toString(), "保存失败！\r\n原因：磁盘空间已满，数据无法写入");
    EXPECT_TRUE(readTodayErrorLog().contains("[B_10000] [0_-1_0] database or disk is full"));
    // Closing the connections drops the page limit, which would otherwise also affect the saves
    // that follow.
    db::ConnectionPool::instance().closeAll();
    EXPECT_EQ(s(snapshot), before);

    // Read-only data file: the engine opens it read-only and refuses the first write.
    db::ConnectionPool::instance().closeAll();
    {
        ReadOnlyPath ro(app.file("TP_datacfg12.1.db"));
        // Some systems or users can write to a file in spite of its read-only mark. The full-disk
        // half has already been checked when the test is skipped here.
        if (!ro.ok())
            GTEST_SKIP() << "no way to make a file read-only here";
        Note n;
        reply = n.save(1, noteHeader(5, "城北一期", 6));
        db::ConnectionPool::instance().closeAll(); // its read-only connections go with the guard
    }
    EXPECT_EQ(reply.value("msg").toString(),
              "保存失败！\r\n原因：数据文件或程序文件夹为只读，数据无法写入");
    EXPECT_TRUE(readTodayErrorLog().contains("[B_10000] [0_-1_0] attempt to write a readonly database"));
    // Read after the guard's block has ended, to show that the refused save left no note and did
    // not move the counter.
    EXPECT_EQ(s(snapshot), before);
}

// A trigger makes the stock update of material 8 fail, while material 7 comes first and goes
// through. The failure therefore strikes in the middle of the stock moves.
TEST_F(SaveEngine, StockFailureFailsTheSaveInsteadOfPassing)
{
    // A material whose stock cannot be written: the note must not be saved without its stock move.
    app.exec("create trigger lock_stock before update of curstock on aa_goods when new.goodsid=8 "
             "begin select raise(abort,'stock locked'); end");
    Note n;
    appendLine(n.materials, 7, 1);
    appendLine(n.materials, 8, 1);
    const QJsonObject reply = n.save(1, noteHeader(5, "城北一期", 3));
    EXPECT_EQ(reply.value("msg").toString(), "保存失败！");
    EXPECT_EQ(s("select count(*) from ss_sale"), "0");
    // The comparison is made in SQL and yields 1, so it does not matter whether the zero is stored
    // as 0 or 0.0.
    EXPECT_EQ(s("select curstock=0 from aa_goods where goodsid=7"), "1");
    EXPECT_EQ(s("select t_c_qty from aa_company where companyid=5"), "0");
    // A failed stock move is logged under its own code, B_10012, while other failed writes in
    // these tests use B_10000.
    EXPECT_TRUE(readTodayErrorLog().contains("[B_10012] [0_-1_0] stock locked"));
}

// Saves two settings tables as detail tables without a header, then a product record, to compare
// what each leaves in xt_log.
TEST_F(SaveEngine, LogRowsOfSettingsAndNoneForRecords)
{
    QJsonObject r = master(1, 100, 0, "", "", "", "", 0, "", 0, 2);
    db::MemTable acc, cfg;
    loadTable(acc, "select * from xt_accountset where typeflag=0");
    loadTable(cfg, "select * from xt_billconfig");
    ASSERT_GT(acc.rowCount(), 0);
    acc.setCurrentRow(0);
    acc.setFieldValue("cfgvalues", "它's");
    acc.post();
    AddDetailDelta(acc, r, 0, "xt_accountset", "accountsetid");
    // This table was loaded but not edited, yet it must be sent as the second of the two announced
    // detail tables. The log text expected below names both kinds of settings all the same.
    AddDetailDelta(cfg, r, 1, "xt_billconfig", "billconfigid");
    ASSERT_EQ(ExecuteSaveRequest(r).value("msg").toString(), "");
    ResetDetailDelta();
    EXPECT_EQ(s("select cfgvalues from xt_accountset where accountsetid=" + acc.value(0, 0).toString()), "它's");
    // No bill belongs to such a save, so the code is empty and the id is 0, which gives the two
    // bars in a row. The last part, 100, is the second argument of the request.
    EXPECT_EQ(s("select opcontent||'|'||billcode||'|'||billid||'|'||logflag from xt_log"),
              "【修改】系统设置、编号设置||0|100");

    // A product record: inserted with its code, no log row; the same code again is refused.
    const QJsonObject p = master(0, 200, 1, "aa_goods", "name,unit_name", "'新品','方'", "goodsid", 0, "", 1, 0,
                                 "tablecode='CP0001'");
    const QJsonObject reply = ExecuteSaveRequest(p);
    ASSERT_EQ(reply.value("msg").toString(), "");
    // The request has an empty bill code and carries the product's code in its last argument; the
    // reply must still name the code that was stored.
    EXPECT_EQ(s("select tablecode from aa_goods where goodsid=" + QString::number(reply.value("m_pkid").toInt())),
              reply.value("m_billcode").toString());
    // The one row is that of the settings save. The product request has 0 as its first argument
    // and adds none.
    EXPECT_EQ(s("select count(*) from xt_log"), "1");
}

} // namespace
