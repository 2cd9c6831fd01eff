#pragma once
// Expressions inside the square brackets of a text object: numbers, 'texts', dataset fields
// (Data1."单据编号"), the variables Page, TotalPages, Date and Time, + - * / and brackets,
// SUM(<Data2."金额">) and calls of report functions (AmtToCN(x) and the like). "+" adds two
// numbers and otherwise joins texts.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include <memory>

namespace report {

struct ExprNode;
using ExprPtr = std::shared_ptr<const ExprNode>;

struct ExprNode
{
    enum Kind { Number, Text, Field, Variable, Call, Sum, Negate, Binary } kind = Number;
    QVariant value;           // Number / Text
    QString dataset, name;    // Field: dataset and field; Variable / Call: the name
    QChar op;                 // Binary: + - * /
    QVector<ExprPtr> args;    // Call, Sum (one), Negate (one), Binary (two)
};

// What an expression reads while it is evaluated. A false `ok` marks an unknown name.
class ExprContext
{
public:
    virtual ~ExprContext() = default;
    virtual QVariant field(const QString &dataset, const QString &name, bool *ok) = 0;
    virtual QVariant variable(const QString &name, bool *ok) = 0;
    virtual QVariant sum(const ExprPtr &arg, bool *ok) = 0;
    virtual QVariant call(const QString &name, const QVariantList &args, bool *ok) = 0;
};

// Parses one expression (without its brackets); null with a message on a syntax fault.
ExprPtr parseExpression(const QString &text, QString *error);
// Evaluates; false when a name is unknown.
bool evaluate(const ExprPtr &e, ExprContext &ctx, QVariant *result);

bool isNumber(const QVariant &v);
double toNumber(const QVariant &v); // texts with thousands separators read loosely, else 0

// A text object's content split into literal pieces and bracketed expressions.
struct TextPiece
{
    QString literal;  // when expr is null
    ExprPtr expr;
    QString source;   // the bracketed text as written, shown when it cannot be evaluated
};
QVector<TextPiece> splitText(const QString &text);

// True when an expression in the text names the variable (case-insensitive), e.g. TotalPages.
bool textUsesVariable(const QString &text, const QString &name);

} // namespace report
