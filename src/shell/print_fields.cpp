/*
 * Builds the column lists that the print queries select, each column paired with the Chinese alias
 * it is known by in print. Small helpers turn pairs of expression and alias into SQL text, and
 * BuildPrintFieldLists stores the results in global strings. It must run before anything reads
 * those strings. The prefixes a, b, c and d are table aliases that the query using a list has to
 * define.
 */
#include "print_fields.h"

#include <QStringList>
#include <initializer_list>
#include <utility>

#include "core/globals.h"

namespace {

using Pairs = std::initializer_list<std::pair<const char *, const char *>>;

// Keeps the given order and joins with commas, with none at the end, so callers add their own ","
// when appending another list. One pair gives "b.billcode as 单据编号".
QString list(Pairs pairs)
{
    QStringList parts;
    for (const auto &[expr, alias] : pairs)
        parts << QString::fromUtf8(expr) + " as " + QString::fromUtf8(alias);
    return parts.join(',');
}

// The fourteen digit boxes of an amount, with a column prefix and an alias prefix.
QString digitList(const QString &columnPrefix, const QString &aliasPrefix)
{
    // The two arrays are matched by index and must keep the same order and length, from 千亿 down to
    // 分. With prefixes "c." and "d_" the first entry becomes "c.qy1 as d_千亿".
    static const char *const cols[] = {"qy1", "by1", "sy1", "yy1", "qw1", "bw1", "sw1",
                                       "w1",  "q1",  "b1",  "s1",  "y1",  "j1",  "f1"};
    static const char *const names[] = {"千亿", "百亿", "十亿", "亿", "千万", "百万", "十万",
                                        "万",   "千",   "百",   "十", "元", "角",   "分"};
    QStringList parts;
    for (int i = 0; i < 14; ++i)
        parts << columnPrefix + QString::fromLatin1(cols[i]) + " as " + aliasPrefix + QString::fromUtf8(names[i]);
    return parts.join(',');
}

} // namespace

// Assigns and never appends, so a second call gives the same lists and overwrites changes made to
// them in between.
void BuildPrintFieldLists()
{
    SalePrintFields = list({
        {"b.billdate", "送货日期"}, {"b.billcode", "单据编号"}, {"b.op_name", "开单人"}, {"b.kh_name", "工程名称"},
        {"b.sgdw_name", "施工单位"}, {"b.sgbw_name", "施工部位"}, {"b.sgfs_name", "施工方式"},
        {"b.goodsname", "产品名称"}, {"b.qddj_name", "强度等级"}, {"b.tld_name", "塌落度"},
        {"a.p_g_qty", "计划方量"}, {"b.c_g_qty", "本车方量"}, {"b.f_g_qty", "实际方量"}, {"a.t_g_qty", "累计方量"},
        {"a.changerate", "工程比例"}, {"d.changerate", "车号比例"}, {"a.t_c_qty", "累计车次"},
        {"b.carno_name", "车号"}, {"b.driver_name", "驾驶员"}, {"b.carno_index", "车次"}, {"b.totalamt", "总金额"},
        {"b.totalcostamt", "总成本"}, {"b.totalprofit", "总毛利"}, {"b.cnamt", "大写人民币"}, {"b.zg_name", "主管"},
        {"b.kj_name", "会计"}, {"b.skr_name", "收款人"}, {"b.zjy_name", "质检员"},
        {"b.department_name", "业务部门"}, {"b.skfs_name", "收款方式"}, {"b.m_remark", "备注"},
        {"b.zf_name", "作废人"}, {"zfdate", "作废时间"}, {"b.fh_time", "发货时间"}, {"b.dd_time", "到达时间"},
        {"b.xh_time", "卸货时间"}, {"b.xw_time", "卸完时间"}, {"b.hz_time", "回站时间"}, {"b.scx_name", "生产线"},
        {"b.price", "单价"}, {"b.totalqty", "总数量"}, {"b.carno_range", "运距"}, {"b.sellno", "出货单号"},
        {"b.matchno_name", "配比编号"}, {"b.stone_name", "碎石规格"}, {"b.pactno", "合同编号"},
        {"b.cement_name", "水泥品种"}, {"strftime('%Y',b.billdate)", "年"}, {"strftime('%m',b.billdate)", "月"},
        {"strftime('%d',b.billdate)", "日"}, {"b.printqty", "打印次数"},
        // The project's running volume and loads up to the note, as the lists show them: the
        // print engine fills them in after the read.
        {"0.0", "本单累计方量"},
        {"0", "本单累计车次"},
        // The word a template prints on a voided bill.
        {"iif(b.billstate=2,'作废','')", "作废标记"},
        {"b.f_totalqty", "实际总数量"}, {"b.f_totalamt", "实际总金额"}, {"b.f_cnamt", "实际大写金额"},
        {"b.f_totalcostamt", "实际总成本"}, {"b.f_totalprofit", "实际总毛利"},
    });
    // The bill's own digit boxes carry no alias prefix; those of its lines get "d_" below, which
    // keeps the two sets of names apart.
    SaleDigitPrintFields = digitList(QStringLiteral("b."), QString());
    // The line price is called d_单价 because the bill list above already uses 单价 for b.price.
    SaleDetailPrintFields =
        list({{"c.tablecode", "编号"}, {"c.name", "名称"}, {"c.goodsmodal", "规格型号"}, {"c.unit_name", "单位"},
              {"c.qty", "数量"}, {"c.f_qty", "实际数量"}, {"c.price", "d_单价"}, {"c.amt", "金额"},
              {"c.f_amt", "实际金额"}, {"c.d_remark", "说明"}, {"c.suserdef1", "自定义1"}, {"c.suserdef2", "自定义2"},
              {"c.suserdef3", "自定义3"}, {"c.suserdef4", "自定义4"}, {"c.suserdef5", "自定义5"},
              {"c.suserdef6", "自定义6"}})
        + "," + digitList(QStringLiteral("c."), QStringLiteral("d_"));
    // The same pattern for purchases: the bill's columns first, then its digit boxes. This list
    // has no 单价, so the purchase lines below can use that name without a prefix.
    PurchasePrintFields =
        list({{"b.billdate", "入库日期"}, {"b.billcode", "单据编号"}, {"b.op_name", "开单人"}, {"b.cs_name", "厂商名称"},
              {"b.linkman", "联系人"}, {"b.phone", "联系电话"}, {"b.adr", "地址"}, {"b.totalqty", "总数量"},
              {"b.totalamt", "总金额"}, {"b.cnamt", "大写人民币"}, {"b.zg_name", "主管"}, {"b.kj_name", "会计"},
              {"b.fkr_name", "付款人"}, {"b.ywy_name", "业务员"}, {"b.department_name", "业务部门"},
              {"b.fkfs_name", "付款方式"}, {"b.m_remark", "备注"}, {"b.zf_name", "作废人"}, {"zfdate", "作废时间"},
              {"iif(b.billstate=2,'作废','')", "作废标记"}, {"strftime('%Y',b.billdate)", "年"}, {"strftime('%m',b.billdate)", "月"},
              {"strftime('%d',b.billdate)", "日"}, {"b.printqty", "打印次数"}})
        + "," + digitList(QStringLiteral("b."), QString());
    // Column names are kept without a table prefix because two lists are made from them, one as
    // they stand and one with "c." in front. A field added here reaches both.
    const Pairs lineFields = {{"tablecode", "编号"}, {"name", "名称"}, {"goodsmodal", "规格型号"}, {"unit_name", "单位"},
                              {"qty", "数量"}, {"price", "单价"}, {"amt", "金额"}, {"d_remark", "说明"},
                              {"suserdef1", "自定义1"}, {"suserdef2", "自定义2"}, {"suserdef3", "自定义3"},
                              {"suserdef4", "自定义4"}, {"suserdef5", "自定义5"}, {"suserdef6", "自定义6"}};
    // For a query that reads the lines without a table alias. Its digit boxes have no "d_" either,
    // so their names equal those of the bill's boxes, and a template sees different names than
    // with the prefixed list.
    PurchaseDetailPrintFieldsPlain = list(lineFields) + "," + digitList(QString(), QString());
    QStringList prefixed;
    // Only the expression gets the prefix and the alias stays the same: "c.qty as 数量" here against
    // "qty as 数量" in the plain list.
    for (const auto &[expr, alias] : lineFields)
        prefixed << "c." + QString::fromUtf8(expr) + " as " + QString::fromUtf8(alias);
    PurchaseDetailPrintFields = prefixed.join(',') + "," + digitList(QStringLiteral("c."), QStringLiteral("d_"));

    // Taken once the lists are complete; a field added to them after this point would be missing
    // here. The copies are independent strings, so changing a list later leaves its copy as built.
    SalePrintFieldsCopy = SalePrintFields;
    SaleDigitPrintFieldsCopy = SaleDigitPrintFields;
    PurchasePrintFieldsCopy = PurchasePrintFields;
    // Joins the bill's columns and its digit boxes for a query that wants both in one select list.
    // It is fixed at this moment and does not follow later changes to either part.
    SaleFullPrintFields = SalePrintFields + "," + SaleDigitPrintFields;
}
