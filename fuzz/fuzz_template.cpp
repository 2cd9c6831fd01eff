// The print-template reader, then every expression and number or date pattern the template
// holds through their parsers, then a print of it: the bands laid out into pages on rows of both
// datasets, as the print engine wires them, and the first pages drawn as the preview draws them.
#include <QRegularExpression>
#include <QSet>

#include "fuzz_env.h"
#include "core/data_module.h"
#include "platform/db/mem_table.h"
#include "platform/format/delphi_format.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_expr.h"
#include "platform/report/report_output.h"
#include "platform/report/report_template.h"

namespace {

// Every field a text or a group names of `dataset`, a few rows of it: figures (a negative one,
// one at a half cent) where the name reads as a figure, texts that change every other row
// elsewhere, so groups start and end; one voided row.
void fill(db::MemTable &table, const QString &dataset, const QString &texts, int rows)
{
    static const QRegularExpression figure(QStringLiteral("量|价|额|数|金|成本|毛利|车次"));
    const QRegularExpression named(QRegularExpression::escape(dataset) + QStringLiteral("\\.\"([^\"\\]]{1,40})\""));
    QSet<QString> names{QStringLiteral("作废标记")};
    for (auto it = named.globalMatch(texts); it.hasNext();)
        names.insert(it.next().captured(1));
    table.close();
    for (const QString &n : std::as_const(names))
        table.addField(n, figure.match(n).hasMatch() ? QMetaType::Double : QMetaType::QString);
    for (int r = 0; r < rows; ++r) {
        table.append();
        for (const QString &n : std::as_const(names)) {
            if (figure.match(n).hasMatch())
                table.setFieldValue(n, r == 1 ? -0.005 : 1385.5 + r * 12.25);
            else if (n == QStringLiteral("作废标记"))
                table.setFieldValue(n, r == 2 ? QStringLiteral("作废") : QString());
            else
                table.setFieldValue(n, n + QString::number(r / 2));
        }
        table.post();
    }
}

} // namespace

// Font look-ups leave fontconfig's own patterns unreachable inside the library, once per family
// asked for; they are no leak of the drawing.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::init();
    report::Template t;
    QString error;
    if (!t.fromXml(fuzz::bytes(data, size), &error))
        return 0;
    t.sortBands();
    QString texts;
    for (const report::Band &b : std::as_const(t.bands)) {
        if (!b.groupExpression.isEmpty()) {
            report::parseExpression(b.groupExpression, &error);
            texts += b.groupExpression;
        }
        for (const report::ReportObject &o : b.objects) {
            texts += o.text;
            report::splitText(o.text);
            report::textUsesVariable(o.text, QStringLiteral("TotalPages"));
            if (o.formatKind == report::FormatKind::Number) {
                formatFloat(o.format, 1234.5);
                formatFloat(o.format, -0.005);
            } else if (o.formatKind == report::FormatKind::DateTime) {
                formatDateTime(o.format, QDateTime(QDate(2026, 3, 1), QTime(8, 5, 9)));
            }
        }
    }
    t.toXml();

    db::MemTable d1(QStringLiteral("FDM_PrintData1")), d2(QStringLiteral("FDM_PrintData2"));
    fill(d1, QStringLiteral("Data1"), texts, 2);
    fill(d2, QStringLiteral("Data2"), texts, 5);
    report::Report r;
    r.setTemplate(t);
    r.setDataset(QStringLiteral("Data1"), &d1);
    r.setDataset(QStringLiteral("Data2"), &d2);
    r.setUserFunction(&TClt_DM1::ReportUserFunction);
    r.setFieldDecimals({{QStringLiteral("本车方量"), 2}, {QStringLiteral("单价"), 2}, {QStringLiteral("金额"), 2},
                        {QStringLiteral("总金额"), 2}});
    r.setRowsLeftOutOfSums(QStringLiteral("Data2"), QStringLiteral("作废标记"));
    r.unknownExpressions(t);
    r.prepare();
    // A low resolution: the layout of every text is the point, not the pixels.
    for (int i = 0; i < std::min<int>(r.pages().size(), 2); ++i)
        report::renderPage(r.pages()[i], 20);
    return 0;
}
