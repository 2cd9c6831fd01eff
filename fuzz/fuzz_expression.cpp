// A text object's content: split into pieces, each bracketed expression parsed and evaluated
// against fields, variables and functions that answer every name.
#include "fuzz_env.h"
#include "platform/report/report_expr.h"

namespace {

class AnyContext : public report::ExprContext
{
public:
    QVariant field(const QString &, const QString &name, bool *ok) override
    {
        *ok = true;
        // The name's length picks the type, so one input can mix both: "abc" gives the number
        // 12.5, "ab" the text "ab".
        return name.size() % 2 ? QVariant(12.5) : QVariant(name);
    }
    // Only Page, in any letter case, is known; other names clear ok, which takes the evaluator
    // through its failure path.
    QVariant variable(const QString &name, bool *ok) override
    {
        *ok = name.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0;
        return 3;
    }
    QVariant sum(const report::ExprPtr &arg, bool *ok) override
    {
        // There are no rows here, so the argument is evaluated once against this same context, and
        // a sum nested in it comes back to this method.
        QVariant v;
        *ok = report::evaluate(arg, *this, &v);
        return v;
    }
    QVariant call(const QString &, const QVariantList &args, bool *ok) override
    {
        *ok = true;
        return args.isEmpty() ? QVariant() : args.first();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    AnyContext ctx;
    for (const report::TextPiece &p : report::splitText(text)) {
        if (!p.expr)
            continue;
        QVariant v;
        if (report::evaluate(p.expr, ctx, &v))
            report::toNumber(v);
    }
    // The whole input is also parsed as one expression, so it reaches the parser without brackets.
    QString error;
    if (const report::ExprPtr e = report::parseExpression(text, &error)) {
        QVariant v;
        report::evaluate(e, ctx, &v);
    }
    report::textUsesVariable(text, QStringLiteral("TotalPages"));
    return 0;
}
