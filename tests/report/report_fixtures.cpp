/*
 * Fills in-memory tables with fixed delivery and stock-in data under the Chinese captions that
 * report templates read. Each builder closes its tables, defines the fields, appends rows and
 * posts them; the statements then add the asked period to every row. A master table gets one row
 * and its detail table one row per load or line. Amounts are rounded to two decimals and also
 * split into one field per digit for printed amount boxes. wire() finally hands two such tables to
 * a report.
 */
#include "report_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include "core/data_module.h"
#include "core/money.h"

namespace fixture {

namespace {

// Runs from the highest place to the lowest: index 0 is place 13, 元 at index 11 is place 2 and 分
// at index 13 is place 0. digits() relies on this order.
const char *const kDigitCaptions[14] = {"千亿", "百亿", "十亿", "亿", "千万", "百万", "十万",
                                        "万",   "千",   "百",   "十",   "元", "角", "分"};

void addFields(db::MemTable &t, const QStringList &text, const QStringList &numbers)
{
    for (const QString &f : text)
        t.addField(f, QMetaType::QString);
    for (const QString &f : numbers)
        t.addField(f, QMetaType::Double);
}

// Writes to the current row, so it belongs between append() and post(). The prefix must be one
// whose fields were created with digitFields(), otherwise there is no field to receive the digits.
void digits(db::MemTable &t, double amount, const QString &prefix)
{
    for (int i = 0; i < 14; ++i)
        t.setFieldValue(prefix + QString::fromUtf8(kDigitCaptions[i]), AmountDigitAt(13 - i, amount));
}

// A prefix such as "d_" gives a second set of digit fields, so a row can hold the digits of a
// line's amount beside those of the document's total.
QStringList digitFields(const QString &prefix)
{
    QStringList out;
    for (const char *d : kDigitCaptions)
        out << prefix + QString::fromUtf8(d);
    return out;
}

const QStringList kSaleText = {"送货日期", "单据编号", "开单人", "工程名称", "施工单位", "施工部位",
    "施工方式", "产品名称", "强度等级", "塌落度", "车号", "驾驶员", "大写人民币", "主管", "会计",
    "收款人", "质检员", "业务部门", "收款方式", "备注", "作废人", "作废时间", "发货时间", "到达时间",
    "卸货时间", "卸完时间", "回站时间", "生产线", "出货单号", "配比编号", "碎石规格", "合同编号",
    "水泥品种", "年", "月", "日", "实际大写金额", "作废标记"};
const QStringList kSaleNum = {"计划方量", "本车方量", "实际方量", "累计方量", "工程比例", "车号比例",
    "累计车次", "车次", "总金额", "总成本", "总毛利", "单价", "总数量", "运距", "打印次数",
    "本单累计方量", "本单累计车次", "实际总数量", "实际总金额", "实际总成本", "实际总毛利"};

struct Load
{
    const char *date, *code, *project, *car, *driver, *grade;
    double qty, price;
};
// The quantities add up to 45.5 and the loads fall on three days, with one change of grade and of
// price.
const Load kLoads[] = {
    {"2024-05-15", "SH-20240515-0001", "滨江花园三期工程", "浙A·3K721", "王建国", "C30", 12, 415},
    {"2024-05-15", "SH-20240515-0002", "滨江花园三期工程", "浙A·5M108", "李志强", "C30", 11.5, 415},
    {"2024-05-16", "SH-20240516-0001", "滨江花园三期工程", "浙A·3K721", "王建国", "C35", 12, 438.5},
    {"2024-05-17", "SH-20240517-0003", "滨江花园三期工程", "浙A·7H260", "陈明", "C30", 10, 415},
};

// Appends and posts one complete row. The amount is quantity times price, 12 * 415 = 4980 for the
// first load, and feeds the total, the amount in words and the digit fields alike, so they agree.
// running and trips are the totals up to and including this load, worked out by the caller.
void saleRow(db::MemTable &t, const Load &l, int serial, double running, int trips)
{
    const double amt = RoundHalfUp(2, l.qty * l.price);
    t.append();
    t.setFieldValue("送货日期", l.date);
    t.setFieldValue("单据编号", l.code);
    t.setFieldValue("开单人", "张晓梅");
    t.setFieldValue("工程名称", l.project);
    t.setFieldValue("施工单位", "中建八局第三建设有限公司");
    t.setFieldValue("施工部位", "3#楼6层梁板");
    t.setFieldValue("施工方式", "泵送");
    t.setFieldValue("产品名称", "商品混凝土");
    t.setFieldValue("强度等级", l.grade);
    t.setFieldValue("塌落度", "180±20");
    t.setFieldValue("车号", l.car);
    t.setFieldValue("驾驶员", l.driver);
    t.setFieldValue("车次", serial);
    t.setFieldValue("本车方量", l.qty);
    t.setFieldValue("实际方量", l.qty);
    t.setFieldValue("计划方量", 2600.0);
    t.setFieldValue("累计方量", 1385.5);
    t.setFieldValue("本单累计方量", running);
    t.setFieldValue("本单累计车次", trips);
    t.setFieldValue("单价", l.price);
    t.setFieldValue("总数量", l.qty);
    t.setFieldValue("总金额", amt);
    t.setFieldValue("实际总金额", amt);
    t.setFieldValue("大写人民币", AmtToCN(amt));
    t.setFieldValue("运距", 18.0);
    t.setFieldValue("碎石规格", "5-25mm");
    t.setFieldValue("水泥品种", "P.O42.5");
    t.setFieldValue("配比编号", "PB-C30-01");
    t.setFieldValue("合同编号", "HT2024-037");
    t.setFieldValue("生产线", "1号线");
    t.setFieldValue("发货时间", QString(l.date) + " 08:42:00");
    t.setFieldValue("到达时间", QString(l.date) + " 09:25:00");
    t.setFieldValue("备注", "正常送货");
    t.setFieldValue("收款方式", "月结");
    // Cut by position from yyyy-mm-dd: "2024-05-15" gives "2024", "05" and "15".
    t.setFieldValue("年", QString(l.date).left(4));
    t.setFieldValue("月", QString(l.date).mid(5, 2));
    t.setFieldValue("日", QString(l.date).mid(8, 2));
    t.setFieldValue("打印次数", 0.0);
    digits(t, amt, QString());
    t.post();
}

} // namespace

QString templateDir() { return QStringLiteral(KMX_SHIPPED_DIR "/../app/Print_bak"); }

QString outDir()
{
    const QString env = qEnvironmentVariable("KMX_REPORT_OUT");
    if (!env.isEmpty()) {
        QDir().mkpath(env);
        return env;
    }
    // Static, so the folder stays until the program ends and every call returns the same one. A
    // folder named by the environment variable is kept.
    static QTemporaryDir dir;
    return dir.path();
}

void saleNote(db::MemTable &t, int serial)
{
    t.close();
    addFields(t, kSaleText + digitFields(QString()), kSaleNum);
    // serial counts from 1 and wraps around the four loads: 1 takes the first, 4 the last and 5
    // the first again.
    const Load &l = kLoads[(serial - 1) % 4];
    saleRow(t, l, serial, 1385.5 + l.qty, 117 + serial);
}

// The period a statement was asked for, on every row of both datasets.
void askedPeriod(db::MemTable &master, db::MemTable &detail)
{
    for (db::MemTable *t : {&master, &detail}) {
        t->addField("对账起始日期", QMetaType::QString);
        t->addField("对账截止日期", QMetaType::QString);
        // Only rows already in the table get the dates, so this has to run after the last row is
        // posted.
        for (int row = 0; row < t->rowCount(); ++row) {
            t->setValue(row, "对账起始日期", "2024-05-01");
            t->setValue(row, "对账截止日期", "2024-05-31");
        }
    }
}

void saleStatement(db::MemTable &master, db::MemTable &detail)
{
    for (db::MemTable *t : {&master, &detail}) {
        t->close();
        addFields(*t, kSaleText + digitFields(QString()), kSaleNum);
    }
    double running = 1373.5;
    for (int i = 0; i < 4; ++i) {
        // Added before the row is written, so each row includes its own load: 1385.5, 1397, 1409
        // and 1419, with trips 118 to 121. The master gets only the first of them.
        running += kLoads[i].qty;
        if (i == 0)
            saleRow(master, kLoads[i], i + 1, running, 118 + i);
        saleRow(detail, kLoads[i], i + 1, running, 118 + i);
    }
    askedPeriod(master, detail);
}

namespace {
// perM3 is the quantity used for one cubic metre of concrete, in the material's own unit; price is
// for one such unit.
struct Material
{
    const char *code, *name, *model, *unit;
    double perM3;
    double price;
};
const Material kMaterials[] = {
    {"CL0001", "水泥", "P.O42.5", "吨", 0.38, 420},
    {"CL0002", "碎石", "5-25mm", "吨", 1.05, 95},
    {"CL0003", "中砂", "Ⅱ区中砂", "吨", 0.78, 110},
    {"CL0004", "粉煤灰", "Ⅱ级", "吨", 0.07, 180},
    {"CL0005", "外加剂", "聚羧酸减水剂", "千克", 4.6, 3.2},
};
const QStringList kLineText = {"编号", "名称", "规格型号", "单位", "说明", "自定义1", "自定义2",
                               "自定义3", "自定义4", "自定义5", "自定义6"};
} // namespace

void outStatement(db::MemTable &master, db::MemTable &detail)
{
    for (db::MemTable *t : {&master, &detail}) {
        t->close();
        // Delivery and material share one flat row. The delivery already uses 单价 and the plain
        // digit fields, so the material's price and digits carry the prefix d_.
        addFields(*t, kSaleText + digitFields(QString()) + kLineText + digitFields("d_"),
                  kSaleNum + QStringList{"数量", "实际数量", "d_单价", "金额", "实际金额"});
    }
    double running = 1373.5;
    for (int i = 0; i < 3; ++i) {
        running += kLoads[i].qty;
        for (const Material &m : kMaterials) {
            for (db::MemTable *t : {&master, &detail}) {
                // The master keeps only the first material of the first load, while the detail
                // gets 3 * 5 = 15 rows. m refers to the array element itself, so comparing
                // addresses identifies the first material.
                if (t == &master && (i > 0 || &m != &kMaterials[0]))
                    continue;
                saleRow(*t, kLoads[i], i + 1, running, 118 + i);
                // saleRow() has already posted its row, so that row is made current again before
                // the material's fields are added, and posted a second time below.
                t->setCurrentRow(t->rowCount() - 1);
                // For cement in the first load: 0.38 * 12 = 4.56, and 4.56 * 420 = 1915.20. The
                // amount is taken from the rounded quantity, so it can be recomputed from the
                // printed figures.
                const double qty = RoundHalfUp(2, m.perM3 * kLoads[i].qty);
                const double amt = RoundHalfUp(2, qty * m.price);
                t->setFieldValue("编号", m.code);
                t->setFieldValue("名称", m.name);
                t->setFieldValue("规格型号", m.model);
                t->setFieldValue("单位", m.unit);
                t->setFieldValue("数量", qty);
                t->setFieldValue("实际数量", qty);
                t->setFieldValue("d_单价", m.price);
                t->setFieldValue("金额", amt);
                t->setFieldValue("实际金额", amt);
                t->setFieldValue("说明", "按配比投料");
                digits(*t, amt, "d_");
                t->post();
            }
        }
    }
    askedPeriod(master, detail);
}

namespace {
const QStringList kInText = {"入库日期", "单据编号", "开单人", "厂商名称", "联系人", "联系电话",
    "地址", "大写人民币", "主管", "会计", "付款人", "业务员", "业务部门", "付款方式", "备注",
    "作废人", "作废时间", "作废标记", "年", "月", "日"};
const QStringList kInNum = {"总数量", "总金额", "打印次数"};

struct InBillRow
{
    const char *date, *code, *supplier;
};
const InBillRow kInBills[] = {
    {"2024-05-12", "RK-20240512-0001", "海螺水泥有限公司"},
    {"2024-05-14", "RK-20240514-0001", "宏达砂石场"},
};

// Leaves the row unposted, because inStatement() writes a line into the same row. The caller has
// to post.
void inMaster(db::MemTable &t, const InBillRow &b, double total)
{
    t.append();
    t.setFieldValue("入库日期", b.date);
    t.setFieldValue("单据编号", b.code);
    t.setFieldValue("开单人", "张晓梅");
    t.setFieldValue("厂商名称", b.supplier);
    t.setFieldValue("联系人", "刘经理");
    t.setFieldValue("联系电话", "0571-86651234");
    t.setFieldValue("地址", "杭州市余杭区良渚街道工业园18号");
    t.setFieldValue("总数量", 3.0);
    t.setFieldValue("总金额", total);
    t.setFieldValue("大写人民币", AmtToCN(total));
    t.setFieldValue("付款方式", "转账");
    t.setFieldValue("业务员", "赵刚");
    t.setFieldValue("备注", "随车附质保单");
    t.setFieldValue("年", QString(b.date).left(4));
    t.setFieldValue("月", QString(b.date).mid(5, 2));
    t.setFieldValue("日", QString(b.date).mid(8, 2));
    digits(t, total, QString());
}

// Neither appends nor posts: it fills whatever row the caller has opened. Only the digit fields
// take the prefix.
void inLine(db::MemTable &t, const Material &m, double qty, const QString &prefix,
            const QString &priceCaption)
{
    const double amt = RoundHalfUp(2, qty * m.price);
    t.setFieldValue("编号", m.code);
    t.setFieldValue("名称", m.name);
    t.setFieldValue("规格型号", m.model);
    t.setFieldValue("单位", m.unit);
    t.setFieldValue("数量", qty);
    t.setFieldValue(priceCaption, m.price);
    t.setFieldValue("金额", amt);
    t.setFieldValue("说明", "已验收");
    digits(t, amt, prefix);
}
} // namespace

void inBill(db::MemTable &master, db::MemTable &detail)
{
    master.close();
    detail.close();
    addFields(master, kInText + digitFields(QString()), kInNum);
    addFields(detail, kLineText + digitFields(QString()), {"数量", "单价", "金额"});
    const double qtys[] = {34.5, 32.8, 120};
    double total = 0;
    for (int i = 0; i < 3; ++i) {
        const Material &m = kMaterials[i];
        detail.append();
        inLine(detail, m, qtys[i], QString(), "单价");
        detail.post();
        // Rounded line by line just as inLine() does, so the total equals the sum of the printed
        // amounts: 14490 + 3116 + 13200 = 30806. The master row needs this total and is therefore
        // written last.
        total += RoundHalfUp(2, qtys[i] * m.price);
    }
    inMaster(master, kInBills[0], total);
    master.post();
}

void inStatement(db::MemTable &master, db::MemTable &detail)
{
    for (db::MemTable *t : {&master, &detail}) {
        t->close();
        addFields(*t, kInText + digitFields(QString()) + kLineText + digitFields("d_"),
                  kInNum + QStringList{"数量", "单价", "金额"});
    }
    const double qtys[] = {34.5, 32.8, 120, 64.2, 58.0};
    for (int i = 0; i < 5; ++i) {
        const Material &m = kMaterials[i % 3];
        // Rows 0 to 2 belong to the first bill and rows 3 and 4 to the second, whose materials
        // start again at cement through i % 3.
        const InBillRow &b = kInBills[i < 3 ? 0 : 1];
        for (db::MemTable *t : {&master, &detail}) {
            if (t == &master && i > 0)
                continue;
            // Comes first because it appends the row that inLine() then fills. The bill's total is
            // passed as 0 here, so only the line's own amount and its d_ digits carry figures.
            inMaster(*t, b, 0);
            inLine(*t, m, qtys[i], "d_", "单价");
            t->post();
        }
    }
    askedPeriod(master, detail);
}

void wire(report::Report &r, const db::MemTable &d1, const db::MemTable &d2)
{
    // The tables are passed by address under the names Data1 and Data2, so the order of the
    // arguments decides which one a template reads under each name.
    r.setDataset("Data1", &d1);
    r.setDataset("Data2", &d2);
    r.setUserFunction(&TClt_DM1::ReportUserFunction);
}

} // namespace fixture
