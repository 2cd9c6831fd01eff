#include "import_note_row.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <optional>

#include "core/globals.h"
#include "core/money.h"
#include "core/net_text.h"
#include "delivery/logic/sale_figures.h"
#include "delivery/logic/sale_material_lines.h"
#include "import_fields.h"
#include "import_master_row.h"
#include "platform/db/connection.h"
#include "platform/format/date_parse.h"
#include "platform/format/number_text.h"
#include "save/column_texts.h"
#include "save/json_pair.h"
#include "save/save_engine.h"
#include "save/save_request.h"

namespace imp {

namespace {

const char *const kTextColumns[NoteFieldCount] = {
    nullptr,     "billdate",     "op_name",     "kh_name",     "sgdw_name",  "sgbw_name",       "sgfs_name",
    "goodsname", "qddj_name",    "tld_name",    "matchno_name", "stone_name", "cement_name",    nullptr,
    nullptr,     "pactno",       "carno_name",  "driver_name", "carno_index", "carno_range",    "zjy_name",
    "fh_time",   "dd_time",      "xh_time",     "xw_time",     "hz_time",    "scx_name",        "department_name",
    "zg_name",   "kj_name",      "skr_name",    "skfs_name",   nullptr,      nullptr,           "m_remark"};

bool isTime(int f) { return f >= NFhTime && f <= NHzTime; }

// A date typed as text the Chinese way ("2024年5月15日 8时30分") in the form the loose
// date reader takes; other texts unchanged.
QString westernDate(const QString &v)
{
    if (!v.contains(u'年') && !v.contains(u'时') && !v.contains(u'点'))
        return v;
    QString s = v;
    s.replace(u'年', u'-').replace(u'月', u'-').remove(u'日').remove(u'号');
    s.replace(u'时', u':').replace(u'点', u':').replace(u'分', u':').remove(u'秒');
    s = s.trimmed();
    if (s.endsWith(u':'))
        s.chop(1);
    if (s.count(u':') == 0 && s.contains(u' '))
        s += QStringLiteral(":00"); // "8时" alone
    return s;
}

// The number of `n` digits at `at`, or -1.
int digitsAt(QStringView v, int at, int n)
{
    int x = 0;
    for (int i = at; i < at + n; ++i) {
        if (v[i] < u'0' || v[i] > u'9')
            return -1;
        x = x * 10 + (v[i].unicode() - u'0');
    }
    return x;
}

// Whether v is a valid "yyyy-MM-dd" (the form the sheet reader gives date cells), optionally
// followed by " hh:mm" or " hh:mm:ss": such a cell is taken as it stands, without the loose
// reader.
bool storedForm(QStringView v)
{
    if (v.size() != 10 && v.size() != 16 && v.size() != 19)
        return false;
    if (v[4] != u'-' || v[7] != u'-')
        return false;
    const int y = digitsAt(v, 0, 4), mo = digitsAt(v, 5, 2), d = digitsAt(v, 8, 2);
    if (y < 1000 || !QDate::isValid(y, mo, d))
        return false;
    if (v.size() == 10)
        return true;
    if (v[10] != u' ' || v[13] != u':' || (v.size() == 19 && v[16] != u':'))
        return false;
    const int h = digitsAt(v, 11, 2), mi = digitsAt(v, 14, 2), sec = v.size() == 19 ? digitsAt(v, 17, 2) : 0;
    return h >= 0 && mi >= 0 && sec >= 0 && QTime::isValid(h, mi, sec);
}

QString dateText(const QString &v)
{
    if (v.size() == 10 && storedForm(v))
        return v;
    const QString d = NormalizeDateText(0, v);
    return d.isEmpty() ? NormalizeDateText(0, westernDate(v)) : d;
}

// A time cell: a date and time, or a bare time of day on the note's date.
QString timeText(const QString &raw, const QString &billDate)
{
    if (raw.size() > 10 && storedForm(raw))
        return raw.size() == 16 ? raw + QStringLiteral(":00") : raw;
    const QString v = westernDate(raw);
    const QString full = NormalizeDateText(1, v);
    if (!full.isEmpty())
        return full;
    static const QRegularExpression bareTime(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.\\d+)?)?$"));
    const QRegularExpressionMatch m = bareTime.match(v);
    if (!m.hasMatch())
        return QString();
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!t.isValid())
        return QString();
    return billDate + " " + t.toString(QStringLiteral("hh:mm:ss"));
}

QString bare(const QString &caption) { return caption.startsWith(u'*') ? caption.mid(1) : caption; }

// The save's answer for the result line: a failure names what failed (the engine's own text
// when its message gives no reason), all on the one line the list and its file give a row.
QString saveAnswer(const QJsonObject &reply)
{
    QString msg = reply.value(QStringLiteral("msg")).toString();
    const QString detail = reply.value(QStringLiteral("detail")).toString().trimmed();
    if (!msg.isEmpty() && !detail.isEmpty() && !msg.contains(QStringLiteral("原因：")))
        msg += QStringLiteral("原因：保存时出错（") + detail + QStringLiteral("）");
    return OneLine(msg);
}

} // namespace

NoteImporter::NoteImporter()
{
    db::Connection conn(DbConnDefName);
    productShape_.load(conn.query(QStringLiteral("select * from ss_saledetail a where saleid=0 and 1=0")));
    materialShape_.load(conn.query(QStringLiteral("select * from ss_goodsdetail a where saleid=0 and 1=0")));
    materialRows_.emplace(materialShape_.fields(), QStringLiteral("goodsdetailid"));
}

QString NoteImporter::importRow(const ImportMapping &m, const QStringList &row)
{
    static const QStringList captions = ImportCaptions(Notes);
    auto cell = [&](int f) { return m.mapped(f) ? CellText(row, m.columns[f]) : QString(); };

    // Numbers first: a cell that is not a number refuses the note before anything is looked up.
    double num[NoteFieldCount] = {};
    for (int f : {NQty, NFactQty, NPrice, NTotalAmt}) {
        if (f == NFactQty && FactQtyType != 1)
            continue; // read only under the typed-actual-volume rule
        const QString v = cell(f);
        if (v.isEmpty())
            continue;
        // A negative price is refused as the note's box would keep it; the volumes and the total
        // meet the note's own rule on negative amounts below.
        double x = 0;
        const QString refusal = ReadNumberCell(captions[f], v, f != NPrice || AmtMinus, &x);
        if (!refusal.isEmpty())
            return refusal;
        num[f] = x;
    }
    const QDate today = QDate::currentDate();
    QString billDate = today.toString(QStringLiteral("yyyy-MM-dd"));
    if (m.mapped(NBillDate) && !cell(NBillDate).isEmpty()) {
        billDate = dateText(cell(NBillDate));
        if (billDate.isEmpty())
            return bare(captions[NBillDate]) + QStringLiteral("不是有效的日期：“") + cell(NBillDate) + QStringLiteral("”！");
    }

    const QString billCode = cell(NBillCode);
    const double qty = num[NQty], price = num[NPrice];
    double factQty = qty;
    if (FactQtyType == 1)
        factQty = num[NFactQty];
    else
        factQty = SaleActualQty(FactQtyType, qty, 0, 100, 100);
    // Volume × price must make an amount the note can hold, as its boxes require.
    for (double q : {qty, factQty})
        if (std::fabs(SaleAmount(q, price)) >= AmountLimit)
            return QStringLiteral("总金额不能超过") + NumberLimitText() + QStringLiteral("！");

    InsertColumnTexts b(true);
    QString goodsName, projectName;
    int matchnoId = 0;
    // Given back before the save, so the engine writes on this same handle: a second one would
    // find its page cache stale after every note and read the pages again.
    std::optional<db::Connection> lookup(std::in_place, DbConnDefName);
    db::Connection &conn = *lookup;
    for (int f = 0; f < NoteFieldCount; ++f) {
        if (!m.mapped(f))
            continue;
        QString v = cell(f);
        switch (f) {
        case NBillCode:
        case NTotalAmt:
            break;
        case NBillDate:
            b.text("billdate", billDate);
            break;
        case NOpName:
        case NSkr:
            b.text(kTextColumns[f], v.isEmpty() ? CurUserName : v);
            break;
        case NProject:
            projectName = Lower2Upper ? UpperLatin(v) : v;
            b.text("kh_name", projectName);
            break;
        case NGoods:
            goodsName = v;
            b.text("goodsname", v);
            break;
        case NMatchno:
            b.text("matchno_name", v);
            if (!v.isEmpty()) {
                auto known = matchnoIds_.constFind(v);
                if (known == matchnoIds_.cend())
                    known = matchnoIds_.insert(v, conn.scalar(QStringLiteral("select matchnoid from aa_matchno where "
                                                                             "name=?1 order by matchnoid asc limit 1"),
                                                              {v})
                                                      .toInt());
                matchnoId = *known;
            }
            b.integer("matchnoid", matchnoId);
            break;
        case NQty:
            b.number("c_g_qty", qty);
            if (FactQtyType != 1)
                b.number("f_g_qty", factQty);
            break;
        case NFactQty:
            if (FactQtyType == 1)
                b.number("f_g_qty", factQty);
            break;
        case NPrice:
            b.number("price", price);
            break;
        default:
            if (isTime(f)) {
                if (v.isEmpty())
                    break;
                const QString t = timeText(v, billDate);
                if (t.isEmpty())
                    return bare(captions[f]) + QStringLiteral("不是有效的时间：“") + v + QStringLiteral("”！");
                b.text(kTextColumns[f], t);
            } else {
                b.text(kTextColumns[f], v);
            }
        }
    }

    // The product: an existing one gives its key, code and cost price; a new name is created by
    // the save engine with the note. A line without a name names no product.
    qint64 goodsId = 0;
    QString goodsCode;
    double costPrice = price;
    if (!goodsName.isEmpty()) {
        auto known = products_.constFind(goodsName);
        if (known == products_.cend()) {
            const db::ResultSet g = conn.query(QStringLiteral("select goodsid,tablecode,costprice from aa_goods where "
                                                              "name=?1 order by goodsid asc limit 1"),
                                               {goodsName});
            // Only a stored product is remembered: a name not found yet may be made by this
            // row's save (or by another's meanwhile) and is looked up again next time.
            if (!g.isEmpty())
                known = products_.insert(goodsName, {g.value(0, "goodsid").toLongLong(), g.value(0, "tablecode").toString(),
                                                     g.value(0, "costprice").toDouble()});
        }
        if (known != products_.cend()) {
            goodsId = known->goodsId;
            goodsCode = known->code;
            costPrice = known->costPrice;
        }
    }

    db::MemTable products(QStringLiteral("ss_saledetail")), tpl(QStringLiteral("aa_matchnodetail"));
    products.copyFrom(productShape_);
    // No before-post hooks: the line builders compute the amounts of each line themselves.
    if (matchnoId > 0) {
        auto lines = templateLines_.constFind(matchnoId);
        if (lines == templateLines_.cend())
            lines = templateLines_.insert(
                matchnoId, conn.query(QStringLiteral("select * from aa_matchnodetail a where matchnoid=?1 order by "
                                                     "tablecode asc"),
                                      {matchnoId}));
        tpl.load(*lines);
    }
    // The material lines go straight into the rows the engine takes: no table to hold them.
    QVector<InsertedDetailRow> materialRows;
    const double unitCost = ForEachMaterialLine(tpl, matchnoId, qty, factQty, materialShape_,
                                                [&](std::span<const int> to, std::span<const QVariant> values) {
                                                    materialRows.push_back(materialRows_->inserted(to, values));
                                                });

    products.append();
    products.setFieldValue("goodsmodal", QString());
    products.setFieldValue("unit_name", QString());
    products.setFieldValue("costprice", costPrice);
    SaleProductLineInput product;
    product.matchnoId = matchnoId;
    product.goodsId = static_cast<int>(goodsId);
    product.goodsCode = goodsCode;
    product.goodsName = goodsName;
    product.qty = qty;
    product.factQty = factQty;
    product.price = price;
    FillSaleProductLine(products, product, !materialRows.isEmpty(), unitCost);

    // A typed total is kept as the note shows it, in the amount decimals, like every amount the
    // line builders make: a sheet's 101.4749999999999 would else stay beside its shown 101.48 and
    // split the sums of 总金额 and 实际金额.
    const double typedAmt = ToAmtPrecision(num[NTotalAmt]);
    if (std::fabs(typedAmt) >= AmountLimit)
        return QStringLiteral("总金额不能超过") + NumberLimitText() + QStringLiteral("！");
    const double lineAmt = products.value(0, "amt").toDouble();
    const double totalAmt = typedAmt == 0 ? lineAmt : typedAmt;
    const SaleSaveTotals t = SaleTotals(products, totalAmt, price, factQty);
    const QString refusal = SaleAmountRefusal(totalAmt);
    if (!refusal.isEmpty())
        return refusal;

    // An existing project gives its key; a new one is created by the engine from kh_name inside
    // the note's transaction.
    const qint64 companyId =
        projectName.isEmpty()
            ? 0
            : conn.scalar(QStringLiteral("select companyid from aa_company where name=?1 order by companyid asc limit 1"),
                          {projectName})
                  .toLongLong();
    b.integer("billsource", 0);
    b.integer("billtype", 0);
    b.integer("companyid", companyId);
    b.number("totalqty", qty);
    b.number("totalamt", t.totalAmt);
    b.number("totalcostamt", t.totalCostAmt);
    b.number("totalprofit", t.totalProfit);
    b.text("cnamt", AmtToCN(t.totalAmt));
    b.number("f_totalqty", factQty);
    b.number("f_totalamt", t.fTotalAmt);
    b.number("f_totalcostamt", t.fTotalCostAmt);
    b.number("f_totalprofit", t.fTotalProfit);
    b.text("f_cnamt", AmtToCN(t.fTotalAmt));
    const QStringList digits = AmountDigits(t.totalAmt);
    for (int i = 0; i < 14; ++i)
        b.text(AmountDigitColumns[i], digits.value(i));
    b.finish();

    QJsonObject request;
    AddJsonPair(request, "modalflag", "1");
    AddJsonPair(request, "billflag", "0");
    AddJsonPair(request, "updateflag", "1");
    AddJsonPair(request, "m_tbname", "ss_sale");
    AddJsonPair(request, "m_fldname", b.fields);
    AddJsonPair(request, "m_pkname", "saleid");
    request.insert(QStringLiteral("m_pkid"), 0);
    AddJsonPair(request, "m_billcodde", billCode);
    AddJsonPair(request, "m_billid", "4");
    AddJsonPair(request, "d_tbcnt", "2");
    // Importing a sheet twice must not double its notes, nor their stock and totals: the engine
    // refuses a typed code that exists, inside the note's transaction.
    AddJsonPair(request, "m_checkfld", billCode.isEmpty() ? QString() : "billcode=" + QuotedSqlText(billCode));

    lookup.reset();
    QString reason = QStringLiteral("保存失败！");
    try {
        // The new lines go to the engine as bound rows, not as texts it would read back.
        BoundDetailRows bound;
        AddDetailDelta(products, request, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"), &bound);
        AddInsertedDetailRows(std::move(materialRows), request, 1, QStringLiteral("ss_goodsdetail"), bound);
        const QJsonObject reply = ExecuteSaveRequest(request, &bound, &b.list);
        if (!reply.isEmpty())
            reason = saveAnswer(reply);
    } catch (...) {
        ResetDetailDelta();
        throw;
    }
    ResetDetailDelta();
    return reason;
}

} // namespace imp
