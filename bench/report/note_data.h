#pragma once
// The print data of one delivery note as the merged print fills it, note after note, for the
// report benchmarks.
#include <QString>

#include "core/data_module.h"
#include "core/money.h"
#include "platform/db/mem_table.h"
#include "platform/report/report_engine.h"

namespace notebench {

inline const char *const kText[] = {"作废标记", "送货日期", "单据编号", "开单人", "工程名称", "施工单位", "施工部位",
    "施工方式", "产品名称", "强度等级", "塌落度", "车号", "驾驶员", "备注", "发货时间", "到达时间",
    "生产线", "碎石规格", "合同编号"};
inline const char *const kNumbers[] = {"本车方量", "本单累计方量", "本单累计车次", "车次", "单价", "总金额", "运距"};

// Appends note i as a row (the fields made when the table has none): a list of notes.
inline void appendNote(db::MemTable &t, int i)
{
    if (t.fieldCount() == 0) {
        for (const char *f : kText)
            t.addField(QString::fromUtf8(f), QMetaType::QString);
        for (const char *f : kNumbers)
            t.addField(QString::fromUtf8(f), QMetaType::Double);
    }
    const double qty = 8 + (i % 9) * 0.5, price = 415 + (i % 3) * 12.5;
    t.append();
    t.setFieldValue("作废标记", ""); // a valid note, as the print data has it
    t.setFieldValue("送货日期", "2024-05-15");
    t.setFieldValue("单据编号", QString("SH-20240515-%1").arg(i, 4, 10, QChar('0')));
    t.setFieldValue("开单人", "张晓梅");
    t.setFieldValue("工程名称", "滨江花园三期工程");
    t.setFieldValue("施工单位", "中建八局第三建设有限公司");
    t.setFieldValue("施工部位", "3#楼6层梁板");
    t.setFieldValue("施工方式", "泵送");
    t.setFieldValue("产品名称", "商品混凝土");
    t.setFieldValue("强度等级", "C30");
    t.setFieldValue("塌落度", "180±20");
    t.setFieldValue("车号", QString("浙A·3K7%1").arg(i % 100, 2, 10, QChar('0')));
    t.setFieldValue("驾驶员", "王建国");
    t.setFieldValue("备注", "正常送货");
    t.setFieldValue("发货时间", "2024-05-15 08:42:00");
    t.setFieldValue("到达时间", "2024-05-15 09:25:00");
    t.setFieldValue("生产线", "1号线");
    t.setFieldValue("碎石规格", "5-25mm");
    t.setFieldValue("合同编号", "HT2024-037");
    t.setFieldValue("本车方量", qty);
    t.setFieldValue("本单累计方量", 1000 + i * qty);
    t.setFieldValue("本单累计车次", double(i));
    t.setFieldValue("车次", double(i));
    t.setFieldValue("单价", price);
    t.setFieldValue("总金额", RoundHalfUp(2, qty * price));
    t.setFieldValue("运距", 18.0);
    t.post();
}

// Note i alone: the print data of one note.
inline void fillNote(db::MemTable &t, int i)
{
    while (t.rowCount() > 0) {
        t.setCurrentRow(0);
        t.deleteCurrent();
    }
    appendNote(t, i);
}

// A merged print of `notes` notes with the sample delivery-note template, prepared into r's
// pages as the print engine prepares it; "" or why the template could not be read.
inline QString prepareNotes(report::Report &r, int notes)
{
    QString error;
    if (!r.loadFromFile(QStringLiteral(KMX_APP_DIR "/Print_bak/Sample_Sale.rpt"), &error))
        return error;
    r.findObject("Title")->text = QStringLiteral("澄枫混凝土有限公司送货单");
    db::MemTable d1("FDM_PrintData1"), d2("FDM_PrintData2");
    r.setDataset("Data1", &d1);
    r.setDataset("Data2", &d2);
    r.setUserFunction(&TClt_DM1::ReportUserFunction);
    for (int i = 1; i <= notes; ++i) {
        fillNote(d1, i);
        fillNote(d2, i);
        r.prepare(true);
    }
    r.setDataset("Data1", nullptr); // the pages stay; the data goes
    r.setDataset("Data2", nullptr);
    return QString();
}

} // namespace notebench
