// The print-template reader, then every expression and number or date pattern the template
// holds through their parsers, as a print would meet them.
#include "fuzz_env.h"
#include "platform/format/delphi_format.h"
#include "platform/report/report_expr.h"
#include "platform/report/report_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::init();
    report::Template t;
    QString error;
    if (!t.fromXml(fuzz::bytes(data, size), &error))
        return 0;
    t.sortBands();
    for (const report::Band &b : std::as_const(t.bands)) {
        if (!b.groupExpression.isEmpty())
            report::parseExpression(b.groupExpression, &error);
        for (const report::ReportObject &o : b.objects) {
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
    return 0;
}
