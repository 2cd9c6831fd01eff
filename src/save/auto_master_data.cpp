/*
 * Fills in the master rows that a saved bill names only by text and links the bill to them.
 * EnsureBillMasterData picks the step by mode; each step reads its row by key on the caller's
 * connection, so the bill row has to be written first, and a missing row ends the step quietly. A
 * step looks up the name or code, inserts a master row when there is none, writes the key back
 * into the bill and adds missing dictionary texts. The steps of one call share a Moment and the
 * globals CurUserName and SyncCustomerData.
 */
#include "auto_master_data.h"

#include <QDateTime>
#include <stdexcept>

#include "core/bill_code.h"
#include "core/globals.h"
#include "core/record_writers.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"
#include "stock_totals.h"

namespace {

const QString kAutoRemark = QStringLiteral("[系统自动新增]");

// Texts pasted into the statements below go through this: O'Neil becomes 'O''Neil'.
QString q(const QString &s) { return "'" + SqlQuote(s) + "'"; }

// The moment of the call, read and written out only when a row is stamped with it (most saves
// stamp nothing).
class Moment
{
public:
    const QString &today()
    {
        if (today_.isNull())
            today_ = at().toString(QStringLiteral("yyyy-MM-dd"));
        return today_;
    }
    const QString &now()
    {
        if (now_.isNull())
            now_ = at().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return now_;
    }

private:
    // Read once and kept, so today() and now() come from the same instant and a new row's
    // startdate cannot fall on another day than its updatetime when a save crosses midnight.
    const QDateTime &at()
    {
        if (!at_.isValid())
            at_ = QDateTime::currentDateTime();
        return at_;
    }
    QDateTime at_;
    QString today_, now_;
};

int newKey(const QString &table, db::Connection &conn)
{
    // A key of 0 or less is no usable key, and 0 in a bill means "not linked"; stopping here keeps
    // such a key out of both the master row and the bill.
    const int k = NextTableKey(table, conn);
    if (k <= 0)
        throw std::runtime_error("no new key for " + table.toStdString());
    return k;
}

// The dictionary writer logs and swallows its own failures; a failure that ended the
// transaction must still stop the save.
void ensureLookup(db::Connection &conn, const QString &name, const char *table, const char *keyColumn)
{
    if (name.isEmpty())
        return;
    EnsureLookupRow(conn, name, QString::fromLatin1(table), QString::fromLatin1(keyColumn));
    if (!conn.inTransaction())
        throw std::runtime_error("transaction ended while adding a dictionary row");
}

// Each entry holds the header's text column, its dictionary table and that table's key column.
// headerQuery builds its select list in this order and deliveryHeader reads the result by index,
// so both follow a change of this table by themselves.
const char *const kDictionaries[][3] = {
    {"sgbw_name", "aa_place", "placeid"},          {"sgfs_name", "aa_style", "styleid"},
    {"qddj_name", "aa_grade", "gradeid"},          {"tld_name", "aa_slumps", "slumpsid"},
    {"carno_name", "aa_carno", "carnoid"},         {"scx_name", "aa_line", "lineid"},
    {"skfs_name", "aa_chargetype", "chargetypeid"}, {"matchno_name", "aa_matchno", "matchnoid"},
    {"stone_name", "aa_stone", "stoneid"},         {"cement_name", "aa_cement", "cementid"}};
constexpr int kDictionaryCount = sizeof kDictionaries / sizeof kDictionaries[0];

// The header's texts: columns 0..4, then the dictionary texts from column 5 on, then from
// column 5 + kDictionaryCount on whether each of them is empty or in its dictionary already
// (one look-up for all ten; only the missing ones go to the dictionary writer).
const QString &headerQuery()
{
    static const QString sql = [] {
        QString s = "select companyid,kh_name,sgdw_name,pactno,carno_range";
        for (const auto &d : kDictionaries)
            s += "," + QString::fromLatin1(d[0]);
        // The flag is 1 when nothing has to be added, and ifnull makes a null text count as empty.
        // The alias s keeps the header's text apart from the dictionary's own name column inside
        // the subquery.
        for (const auto &d : kDictionaries)
            s += QStringLiteral(",ifnull(s.%1,'')='' or exists(select 1 from %2 where name=s.%1)")
                     .arg(QString::fromLatin1(d[0]), QString::fromLatin1(d[1]));
        return s + " from ss_sale s where saleid=?1";
    }();
    return sql;
}

// A note without a project key but with a customer name is linked by name, to a new project when
// none bears it. A note already linked only passes its data on to the project, and that only with
// SyncCustomerData on. With neither key nor name no project row is written here. In all three
// cases the totals call and the dictionary texts follow.
void deliveryHeader(db::Connection &conn, const QString &key, Moment &m)
{
    const db::ResultSet rs = conn.query(headerQuery(), {key.toLongLong()});
    if (rs.isEmpty())
        return;
    const db::Row &r = rs.rows[0];
    const qint64 companyId = r[0].toLongLong();
    const QString kh = r[1].toString(), sgdw = r[2].toString(), pactno = r[3].toString(), range = r[4].toString();
    auto op = [] { return q(CurUserName); };
    qint64 project = companyId;
    if (companyId == 0 && !kh.isEmpty()) {
        const QVariant found = conn.scalar(QStringLiteral("select companyid from aa_company where name=?1"), {kh});
        if (!found.isValid()) {
            const QString code = MakeBillCode(2, conn);
            project = newKey("aa_company", conn);
            conn.exec("insert into aa_company(companyid,tablecode,name,namecode,sgdw_name,pactno,carno_range,startdate,"
                      "updatetime,updateop,remark)values(" + QString::number(project) + "," + q(code) + "," + q(kh) + ","
                      + q(MakeNameCode(kh)) + "," + q(sgdw) + "," + q(pactno) + "," + q(range) + "," + q(m.today()) + ","
                      + q(m.now()) + "," + op() + "," + q(kAutoRemark) + ")");
        } else {
            project = found.toLongLong();
            // With SyncCustomerData off, a project found by name is linked but left as it is; with
            // it on, the note's texts overwrite the project's, empty ones included.
            if (SyncCustomerData)
                conn.exec("update aa_company set sgdw_name=" + q(sgdw) + ",pactno=" + q(pactno) + ",carno_range=" + q(range)
                          + ",updatetime=" + q(m.now()) + ",updateop=" + op() + " where companyid=" + QString::number(project));
        }
        conn.exec("update ss_sale set companyid=" + QString::number(project) + " where saleid=" + key);
    } else if (companyId != 0 && SyncCustomerData) {
        conn.exec("update aa_company set sgdw_name=" + q(sgdw) + ",pactno=" + q(pactno) + ",updatetime=" + q(m.now())
                  + ",updateop=" + op() + " where companyid=" + QString::number(companyId));
    }
    // Comes after the update of ss_sale, so that the recount sees the note under the project it
    // was just linked to.
    RefreshProjectTotals(conn, project);

    // For i = 3 (tld_name) the text is in column 5 + 3 = 8 and its flag in column 5 + 10 + 3 = 18.
    // A flag of 0 means a filled text that has no dictionary row yet.
    for (int i = 0; i < kDictionaryCount; ++i)
        if (r[5 + kDictionaryCount + i].toInt() == 0)
            ensureLookup(conn, r[5 + i].toString(), kDictionaries[i][1], kDictionaries[i][2]);
}

// Links the line to a product, creating one if needed, then completes the unit as a separate step,
// so a line that already has its product can still add an unknown unit. Both detail tables have
// the columns used here, and stockIn only chooses the table and its key column.
void productLine(db::Connection &conn, bool stockIn, const QString &key, Moment &m)
{
    const QString table = stockIn ? "pp_purchasedetail" : "ss_saledetail";
    const QString keyCol = stockIn ? "purchasedetailid" : "saledetailid";
    // The line's product and unit, and whether the unit is empty or in its dictionary already.
    static const QString lineQuery[2] = {
        QStringLiteral("select goodsid,tablecode,name,unit_name,ifnull(l.unit_name,'')='' or exists(select 1 from "
                       "aa_unit where name=l.unit_name) from ss_saledetail l where saledetailid=?1"),
        QStringLiteral("select goodsid,tablecode,name,unit_name,ifnull(l.unit_name,'')='' or exists(select 1 from "
                       "aa_unit where name=l.unit_name) from pp_purchasedetail l where purchasedetailid=?1")};
    const db::ResultSet rs = conn.query(lineQuery[stockIn ? 1 : 0], {key.toLongLong()});
    if (rs.isEmpty())
        return;
    const db::Row &line = rs.rows[0];
    const QString code0 = line[1].toString(), name = line[2].toString();
    // A line without a product name is linked only to a product its code names: it never makes
    // (nor finds) a nameless product.
    const bool named = !name.trimmed().isEmpty();
    if (line[0].toLongLong() == 0 && (named || !code0.isEmpty())) {
        // A filled code decides alone and the name is not tried as well: a named line with the
        // unknown code A1 gets a new product A1, even if another product has the same name. If
        // several rows match, the first one returned is taken.
        const db::ResultSet found =
            conn.query(code0.isEmpty() ? "select goodsid,tablecode from aa_goods where name=" + q(name)
                                       : "select goodsid,tablecode from aa_goods where tablecode=" + q(code0));
        qint64 product = 0;
        QString code;
        if (!found.isEmpty()) {
            product = found.value(0, "goodsid").toLongLong();
            code = found.value(0, "tablecode").toString();
        } else if (named) {
            code = code0.isEmpty() ? MakeBillCode(1, conn) : code0;
            product = newKey("aa_goods", conn);
            // The product's fields are copied from the line by the database itself. ifnull is
            // needed because joining null with || gives null, which would lose the marker; a line
            // without d_remark gets the marker alone as its remark.
            conn.exec("insert into aa_goods(goodsid,tablecode,name,namecode,goodsmodal,unit_name,price,remark,suserdef1,"
                      "suserdef2,suserdef3,suserdef4,suserdef5,suserdef6,startdate,updatetime,updateop) select "
                      + QString::number(product) + "," + q(code) + ",name," + q(MakeNameCode(name))
                      + ",goodsmodal,unit_name,price,ifnull(d_remark,'')||" + q(kAutoRemark)
                      + ",suserdef1,suserdef2,suserdef3,suserdef4,suserdef5,suserdef6," + q(m.today()) + "," + q(m.now()) + ","
                      + q(CurUserName) + " from " + table + " where " + keyCol + "=" + key);
        }
        // product is still 0 when the code matched nothing and the line has no name; such a line
        // stays unlinked. Otherwise the product's own code is written along with the key, so a
        // line found by name alone also receives its code.
        if (product != 0)
            conn.exec("update " + table + " set goodsid=" + QString::number(product) + ",tablecode=" + q(code)
                      + " where " + keyCol + "=" + key);
    }
    if (line[4].toInt() == 0)
        ensureLookup(conn, line[3].toString(), "aa_unit", "unitid");
}

// Follows the pattern of deliveryHeader for suppliers: with providerid 0 the supplier is found by
// name or created, otherwise only its contacts may be refreshed. No totals are recounted here.
void stockInHeader(db::Connection &conn, const QString &key, Moment &m)
{
    static const QString header =
        QStringLiteral("select providerid,cs_name,linkman,phone,adr,fkfs_name from pp_purchase where purchaseid=?1");
    const db::ResultSet rs = conn.query(header, {key.toLongLong()});
    if (rs.isEmpty())
        return;
    auto t = [&](const char *f) { return rs.value(0, QString::fromLatin1(f)).toString(); };
    const qint64 providerId = rs.value(0, "providerid").toLongLong();
    const QString cs = t("cs_name"), linkman = t("linkman"), phone = t("phone"), adr = t("adr");
    // Serves both the supplier found by name and the one already linked; a supplier inserted below
    // gets the same texts from its insert.
    auto syncContacts = [&](qint64 id) {
        conn.exec("update aa_provider set linkman=" + q(linkman) + ",phone=" + q(phone) + ",adr=" + q(adr)
                  + ",updatetime=" + q(m.now()) + ",updateop=" + q(CurUserName) + " where providerid=" + QString::number(id));
    };
    if (providerId == 0 && !cs.isEmpty()) {
        const QVariant found = conn.scalar("select providerid from aa_provider where name=" + q(cs));
        qint64 supplier;
        if (!found.isValid()) {
            const QString code = MakeBillCode(5, conn);
            supplier = newKey("aa_provider", conn);
            conn.exec("insert into aa_provider(providerid,tablecode,name,namecode,linkman,phone,adr,startdate,updatetime,"
                      "updateop,remark)values(" + QString::number(supplier) + "," + q(code) + "," + q(cs) + ","
                      + q(MakeNameCode(cs)) + "," + q(linkman) + "," + q(phone) + "," + q(adr) + "," + q(m.today()) + ","
                      + q(m.now()) + "," + q(CurUserName) + "," + q(kAutoRemark) + ")");
        } else {
            supplier = found.toLongLong();
            if (SyncCustomerData)
                syncContacts(supplier);
        }
        conn.exec("update pp_purchase set providerid=" + QString::number(supplier) + " where purchaseid=" + key);
    } else if (providerId != 0 && SyncCustomerData) {
        syncContacts(providerId);
    }
    // This header query carries no flag for a known text, so every filled one goes to the
    // dictionary writer.
    ensureLookup(conn, t("fkfs_name"), "aa_chargetype", "chargetypeid");
}

} // namespace

void EnsureBillMasterData(db::Connection &conn, int mode, qint64 key)
{
    try {
        // One Moment per call: the rows made for one header or line agree in their time, while
        // lines completed one after another each take their own.
        Moment m;
        // Decimal text of an integer, so the steps can paste it into statements unquoted.
        const QString k = QString::number(key);
        switch (mode) {
        case 0: deliveryHeader(conn, k, m); break;
        case 1: productLine(conn, false, k, m); break;
        case 2: stockInHeader(conn, k, m); break;
        case 3: productLine(conn, true, k, m); break;
        // A mode outside 0..3 changes nothing and raises nothing.
        default: break;
        }
    } catch (const std::exception &e) {
        AbortAfterLogging("B_10008", e);
    }
}

// In the query, ifnull and the cast make a null or non-numeric goodsid count as 0, as toLongLong()
// does in productLine. A firstKey above lastKey selects no line at all.
void EnsurePurchaseLinesMasterData(db::Connection &conn, qint64 firstKey, qint64 lastKey)
{
    // The same tests as productLine makes of each line, so a line left out would have been
    // left alone there too.
    static const QString needing = QStringLiteral(
        "select purchasedetailid from pp_purchasedetail l where purchasedetailid between ?1 and ?2 and "
        "(cast(ifnull(goodsid,0) as integer)=0 or not (ifnull(unit_name,'')='' or exists(select 1 from aa_unit "
        "where name=l.unit_name))) order by purchasedetailid");
    db::ResultSet rs;
    try {
        rs = conn.query(needing, {firstKey, lastKey});
    } catch (const std::exception &e) {
        AbortAfterLogging("B_10008", e);
    }
    // Each line is read again when its turn comes, so lines can build on each other: if two lines
    // carry the same new name and no code, the first creates the product and the second finds it.
    // The same holds for a new unit.
    for (const db::Row &r : rs.rows)
        EnsureBillMasterData(conn, 3, r[0].toLongLong());
}
