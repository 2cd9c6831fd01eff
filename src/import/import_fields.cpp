/*
 * Holds the field tables of the import kinds and the text rules around them. A kind picks its
 * table, whose captions and target columns come out as parallel lists. The header row is first
 * made into unique column names, and each caption is then matched against those names to propose a
 * mapping. The result lines and the flattening of messages to one line serve the run that follows.
 */
#include "import_fields.h"

#include <QSet>

namespace imp {

namespace {

// Row order is the order of both the captions and the target columns, so moving an entry moves
// both together. 成本价 names no sign rule and takes the default of MasterField, unlike the other
// number fields here.
const QVector<MasterField> kProducts = {
    {"*产品编号", "tablecode", Conv::Code},   {"*产品名称", "name", Conv::Name},
    {"产品属性", "goodsflag", Conv::GoodsFlag}, {"规格型号", "goodsmodal", Conv::Text},
    {"类别", "goodstypeid", Conv::Category},  {"单位", "unit_name", Conv::Text},
    {"单价1", "price", Conv::Number, Sign::Price},
    {"单价2", "price2", Conv::Number, Sign::Price},
    {"单价3", "price3", Conv::Number, Sign::Price},
    {"单价4", "price4", Conv::Number, Sign::Price},
    {"单价5", "price5", Conv::Number, Sign::Price},
    {"单价6", "price6", Conv::Number, Sign::Price},
    {"成本价", "costprice", Conv::Number},    {"最小库存", "minstock", Conv::Number, Sign::NotNegative},
    {"最大库存", "maxstock", Conv::Number, Sign::NotNegative},
    {"自定义1", "suserdef1", Conv::Text},
    {"自定义2", "suserdef2", Conv::Text},     {"自定义3", "suserdef3", Conv::Text},
    {"自定义4", "suserdef4", Conv::Text},     {"自定义5", "suserdef5", Conv::Text},
    {"自定义6", "suserdef6", Conv::Text},     {"备注", "remark", Conv::Text},
};

const QVector<MasterField> kProjects = {
    {"*工程编号", "tablecode", Conv::Code},     {"*工程名称", "name", Conv::Name},
    {"转换比例", "changerate", Conv::Number, Sign::NotNegative},
    {"施工单位", "sgdw_name", Conv::Text},
    {"计划方量", "p_g_qty", Conv::Number, Sign::NotNegative},
    {"合同编号", "pactno", Conv::Text},
    {"运距", "carno_range", Conv::Text},        {"类别", "companytypeid", Conv::Category},
    {"联系人", "linkman", Conv::Text},          {"联系电话", "phone", Conv::Text},
    {"微信", "wxcode", Conv::Text},             {"邮编", "zip", Conv::Text},
    {"地址", "adr", Conv::Text},                {"网址", "url", Conv::Text},
    {"邮箱", "e_mail", Conv::Text},             {"QQ", "qq", Conv::Text},
    {"工程区域", "carea_name", Conv::Text},     {"使用价格", "useprice", Conv::PricePolicy},
    {"备注", "remark", Conv::Text},
};

const QVector<MasterField> kSuppliers = {
    {"*厂商编号", "tablecode", Conv::Code}, {"*厂商名称", "name", Conv::Name},
    {"联系电话", "phone", Conv::Text},      {"类别", "providertypeid", Conv::Category},
    {"联系人", "linkman", Conv::Text},      {"微信", "wxcode", Conv::Text},
    {"邮编", "zip", Conv::Text},            {"地址", "adr", Conv::Text},
    {"开户银行", "bank_name", Conv::Text},  {"开户账号", "bank_no", Conv::Text},
    {"税号", "tax_no", Conv::Text},         {"网址", "url", Conv::Text},
    {"邮箱", "e_mail", Conv::Text},         {"QQ", "qq", Conv::Text},
    {"备注", "remark", Conv::Text},
};

// A caption's place here is its mapping row for delivery notes. Too many entries would not
// compile, but too few would leave null pointers at the end, which would show as empty captions.
const char *const kNoteCaptions[NoteFieldCount] = {
    "单据编号", "开单日期", "开单人",   "*工程名称", "施工单位", "施工部位", "施工方式", "产品名称", "强度等级",
    "塌落度",   "配比编号", "碎石规格", "水泥品种",  "本车方量", "实际方量", "合同编号", "车号",     "驾驶员",
    "车次",     "运距",     "质检员",   "发货时间",  "到达时间", "卸货时间", "卸完时间", "回站时间", "生产线",
    "业务部门", "主管",     "会计",     "收款人",    "收款方式", "单价",     "总金额",   "备注"};

} // namespace

const QVector<MasterField> &MasterFields(int kind)
{
    // Static because a reference is returned. Delivery notes and unknown kinds get this empty
    // list, so callers can loop without a check.
    static const QVector<MasterField> none;
    switch (kind) {
    case Products: return kProducts;
    case Projects: return kProjects;
    case Suppliers: return kSuppliers;
    default: return none;
    }
}

const KindInfo &KindOf(int kind)
{
    // Indexed directly by kind, so the entries must stay in the order products, projects,
    // suppliers, delivery notes.
    static const KindInfo kinds[4] = {
        {"产品资料", "导入产品资料", "产品资料导入模板.xls", "aa_goods", "goodsid", "产品编号", "aa_goodstype",
         "goodstypeid", 1},
        {"工程资料", "导入工程资料", "工程资料导入模板.xls", "aa_company", "companyid", "工程编号", "aa_companytype",
         "companytypeid", 2},
        {"厂商资料", "导入厂商资料", "厂商资料导入模板.xls", "aa_provider", "providerid", "厂商编号",
         "aa_providertype", "providertypeid", 5},
        {"送货单资料1", "导入送货单资料", "送货单资料导入模板1-1.xls", {}, {}, {}, {}, {}, 0},
    };
    // An unknown kind falls back to products, whereas MasterFields gives it no fields.
    return kinds[kind >= 0 && kind <= 3 ? kind : 0];
}

QStringList ImportCaptions(int kind)
{
    QStringList out;
    if (kind == Notes) {
        for (const char *c : kNoteCaptions)
            out << QString::fromUtf8(c);
        return out;
    }
    for (const MasterField &f : MasterFields(kind))
        out << QString::fromUtf8(f.caption);
    return out;
}

// Entry i belongs to caption i of ImportCaptions for the same kind. Delivery notes have no single
// target table here, so their list is empty.
QStringList ImportTargetColumns(int kind)
{
    QStringList out;
    for (const MasterField &f : MasterFields(kind))
        out << QString::fromLatin1(f.column);
    return out;
}

QStringList SheetColumnNames(const QStringList &headerRow)
{
    // Only trailing empty headers are dropped; an empty one between named columns stays, so that
    // name i still stands for sheet column i.
    int width = int(qMin<qsizetype>(headerRow.size(), MaxSheetColumns));
    while (width > 0 && headerRow[width - 1].trimmed().isEmpty())
        --width;
    QStringList out;
    QSet<QString> seen;
    for (int c = 0; c < width; ++c) {
        QString name = headerRow[c].trimmed();
        if (name.isEmpty())
            name = "F" + QString::number(c + 1);
        // Names must be unique. The suffix is counted up until it is free among the names already
        // given: headers A, A, A become A, A1, A2, while A, A, A1 become A, A1, A11.
        if (seen.contains(name)) {
            int k = 1;
            while (seen.contains(name + QString::number(k)))
                ++k;
            name += QString::number(k);
        }
        seen.insert(name);
        out << name;
    }
    return out;
}

// Returns the first column from the left that fits, or -1. A column fits when it equals the
// caption, with or without its star, or contains it in round or square brackets of either width.
// For "*工程名称", both "工程名称" and "Name(工程名称)" match. An earlier bracketed match wins over a later
// exact one.
int AutoMatchColumn(const QString &k, const QStringList &columns)
{
    if (k.isEmpty())
        return -1;
    const QString k2 = k.mid(1);
    const QString forms[8] = {"(" + k + ")",  "(" + k2 + ")",  QStringLiteral("（") + k + QStringLiteral("）"), QStringLiteral("（") + k2 + QStringLiteral("）"),
                              "[" + k + "]",  "[" + k2 + "]",  QStringLiteral("【") + k + QStringLiteral("】"), QStringLiteral("【") + k2 + QStringLiteral("】")};
    for (int i = 0; i < columns.size(); ++i) {
        const QString &c = columns[i];
        if (c == k || k == "*" + c)
            return i;
        for (const QString &f : forms)
            if (c.contains(f))
                return i;
    }
    return -1;
}

// The pair must go first: "a\r\nb\nc" gives "ab c". Replacing the bare line feed first would leave
// the carriage returns behind.
QString OneLine(QString text) { return text.replace(QStringLiteral("\r\n"), QString()).replace(u'\n', u' '); }

// Delivery notes are counted by note, the other kinds by sheet row. The reason is used only on
// failure, so a failed row 5 gives "导入失败！行(5)" followed directly by the reason.
QString ResultLine(int kind, bool failed, int n, const QString &reason)
{
    const QString num = QString::number(n);
    if (kind == Notes)
        return failed ? QStringLiteral("导入失败！第(") + num + QStringLiteral(")笔送货单！") + reason : QStringLiteral("导入成功！第(") + num + QStringLiteral(")笔送货单！");
    return failed ? QStringLiteral("导入失败！行(") + num + ")" + reason : QStringLiteral("导入成功！行(") + num + ")";
}

} // namespace imp
