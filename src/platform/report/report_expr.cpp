/*
 * Turns the text between square brackets into a tree of ExprNode and computes a value from it.
 * Parser is a recursive descent over one string: additive calls multiplicative, that calls unary,
 * then primary, and primary goes back to additive for brackets and arguments. evaluate walks the
 * finished tree and asks an ExprContext for whatever the tree only names, so a tree holds no data
 * and can be evaluated again on other rows. splitText cuts a whole text into literal and bracketed
 * pieces, and textUsesVariable searches those pieces without evaluating them.
 */
#include "report_expr.h"

#include <cmath>

namespace report {

namespace {

// An expression nested deeper or larger than any template holds is refused: its parse, its
// evaluation and its release all recurse along it.
constexpr int kMaxNesting = 200; // parser levels entered at once (three for each bracket)
// Needed beside the nesting limit: 1+1+1+... is read by a loop and stays shallow for the parser,
// yet gives a tree one level deeper per operator, which evaluate then descends.
constexpr int kMaxNodes = 2000;

// Serves one parse only: position, counters and error are never reset. Every method that returns a
// null node has called fail first, so callers just pass the null up.
class Parser
{
public:
    explicit Parser(const QString &s) : s_(s) {}

    ExprPtr parse(QString *error)
    {
        // Reading stops at the first character that cannot continue the expression, so leftovers
        // must be checked here: "1 2" yields the number 1 and is then refused for the "2".
        ExprPtr e = additive();
        skipSpace();
        if (e && pos_ < s_.size())
            fail(QStringLiteral("多余的字符“%1”").arg(s_.mid(pos_)));
        // error_ decides, not the node: an unclosed quoted name can still come back as a Variable
        // node with the error set.
        if (!error_.isEmpty()) {
            if (error)
                *error = error_;
            return nullptr;
        }
        return e;
    }

private:
    // One parser level entered; refused beyond kMaxNesting.
    struct Level
    {
        Parser &p;
        // The count drops again in the destructor, so each early return of a parser method
        // restores the depth.
        explicit Level(Parser &parser) : p(parser) { ++p.depth_; }
        ~Level() { --p.depth_; }
        bool tooDeep()
        {
            // Outside brackets three levels are in use (additive, unary, primary) and each bracket
            // adds three: 65 nested brackets reach 198 and pass, 66 would reach 201 and are
            // refused.
            if (p.depth_ <= kMaxNesting)
                return false;
            p.fail(QStringLiteral("表达式嵌套太深"));
            return true;
        }
    };
    // A new node; null beyond kMaxNodes.
    std::shared_ptr<ExprNode> node()
    {
        // Counts nodes made, not nodes kept: primary makes one before it sees a "(" or "<" and
        // drops it, so "(1)" costs two.
        if (++nodes_ > kMaxNodes) {
            fail(QStringLiteral("表达式太长"));
            return nullptr;
        }
        return std::make_shared<ExprNode>();
    }
    void fail(const QString &why)
    {
        // The first fault wins, as it is nearest the cause; callers that fail again while
        // unwinding do not overwrite it.
        if (error_.isEmpty())
            error_ = why;
    }
    void skipSpace()
    {
        while (pos_ < s_.size() && s_[pos_].isSpace())
            ++pos_;
    }
    // Skips spaces even when the character does not match, so a failed try can still move pos_,
    // though never past anything but spaces.
    bool eat(QChar c)
    {
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Letters of any script count, so Chinese field names need no quotes; names with spaces or
    // punctuation do.
    static bool identChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }

    ExprPtr binary(QChar op, ExprPtr a, ExprPtr b)
    {
        auto n = node();
        if (!n)
            return nullptr;
        n->kind = ExprNode::Binary;
        n->op = op;
        n->args = {a, b};
        return n;
    }
    // One level of left-associative binary operators: operands come from the next level up.
    ExprPtr binaryLevel(const char *ops, ExprPtr (Parser::*operand)())
    {
        ExprPtr e = (this->*operand)();
        while (e) {
            skipSpace();
            // The range test must come before the narrowing to char: U+012B would otherwise be cut
            // to 0x2B and pass for "+".
            if (pos_ >= s_.size() || s_[pos_].unicode() > 127 || !QByteArray(ops).contains(char(s_[pos_].unicode())))
                break;
            const QChar op = s_[pos_++];
            ExprPtr r = (this->*operand)();
            if (!r)
                return nullptr;
            // The tree so far becomes the left operand, so 8-3-2 is built as (8-3)-2 and gives 3.
            e = binary(op, e, r);
        }
        return e;
    }
    ExprPtr additive()
    {
        Level level(*this);
        return level.tooDeep() ? nullptr : binaryLevel("+-", &Parser::multiplicative);
    }
    ExprPtr multiplicative() { return binaryLevel("*/", &Parser::unary); }
    ExprPtr unary()
    {
        Level level(*this);
        if (level.tooDeep())
            return nullptr;
        // Recursing into unary rather than multiplicative makes the sign bind tighter than the
        // operators: -2*3 is (-2)*3. Repeated signs are accepted, each taking a nesting level.
        if (eat('-')) {
            ExprPtr a = unary();
            if (!a)
                return nullptr;
            auto n = node();
            if (!n)
                return nullptr;
            n->kind = ExprNode::Negate;
            n->args = {a};
            return n;
        }
        if (eat('+'))
            return unary();
        return primary();
    }
    QString quoted(QChar q)
    {
        // pos_ is on the opening quote; a doubled quote stands for itself.
        ++pos_;
        QString out;
        while (pos_ < s_.size()) {
            if (s_[pos_] == q) {
                // Tested before the closing case, so 'it''s' reads as it's instead of ending after
                // "it".
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == q) {
                    out += q;
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return out;
            }
            out += s_[pos_++];
        }
        fail(QStringLiteral("缺少结束的引号"));
        return out;
    }
    QString ident()
    {
        skipSpace();
        // A quoted name may hold any character; an empty result means no name was found, which
        // primary refuses.
        if (pos_ < s_.size() && s_[pos_] == '"')
            return quoted('"');
        const int start = pos_;
        while (pos_ < s_.size() && identChar(s_[pos_]))
            ++pos_;
        return s_.mid(start, pos_ - start);
    }
    ExprPtr primary()
    {
        Level level(*this);
        if (level.tooDeep())
            return nullptr;
        skipSpace();
        if (pos_ >= s_.size()) {
            fail(QStringLiteral("表达式不完整"));
            return nullptr;
        }
        const QChar c = s_[pos_];
        auto n = node();
        if (!n)
            return nullptr;
        if (c == '(') {
            ++pos_;
            ExprPtr e = additive();
            if (e && !eat(')')) {
                fail(QStringLiteral("缺少右括号"));
                return nullptr;
            }
            return e;
        }
        if (c == '\'') {
            n->kind = ExprNode::Text;
            n->value = quoted('\'');
            // An unclosed quote returns the text read so far, so the error is checked before the
            // node is handed on.
            return error_.isEmpty() ? n : nullptr;
        }
        if (c.isDigit() || c == '.') {
            const int start = pos_;
            while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == '.'))
                ++pos_;
            bool ok = false;
            const double v = s_.mid(start, pos_ - start).toDouble(&ok);
            if (!ok) {
                fail(QStringLiteral("数字“%1”无效").arg(s_.mid(start, pos_ - start)));
                return nullptr;
            }
            n->kind = ExprNode::Number;
            n->value = v;
            return n;
        }
        // <Data1."字段"> as written in sums
        if (c == '<') {
            ++pos_;
            // Only a single primary fits between the angle brackets: <1+2> fails at the "+" for
            // want of ">".
            ExprPtr e = primary();
            if (e && !eat('>')) {
                fail(QStringLiteral("缺少“>”"));
                return nullptr;
            }
            return e;
        }
        if (!identChar(c) && c != '"') {
            fail(QStringLiteral("无法识别的字符“%1”").arg(c));
            return nullptr;
        }
        const QString name = ident();
        if (name.isEmpty()) {
            fail(QStringLiteral("缺少名称"));
            return nullptr;
        }
        skipSpace();
        // The point is tested before the bracket, so a name followed by a point is a dataset. A
        // name with neither becomes a Variable, even SUM without its bracket.
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            const QString field = ident();
            if (field.isEmpty()) {
                fail(QStringLiteral("“%1.”后缺少字段名").arg(name));
                return nullptr;
            }
            n->kind = ExprNode::Field;
            n->dataset = name;
            n->name = field;
            return error_.isEmpty() ? n : nullptr;
        }
        if (eat('(')) {
            n->name = name;
            n->kind = name.compare(QLatin1String("SUM"), Qt::CaseInsensitive) == 0 ? ExprNode::Sum
                                                                                    : ExprNode::Call;
            if (!eat(')')) {
                do {
                    ExprPtr a = additive();
                    if (!a)
                        return nullptr;
                    n->args.append(a);
                } while (eat(','));
                if (!eat(')')) {
                    fail(QStringLiteral("函数 %1 缺少右括号").arg(name));
                    return nullptr;
                }
            }
            // evaluate reads args[0] of a Sum unchecked and relies on this test, which also
            // refuses SUM().
            if (n->kind == ExprNode::Sum && n->args.size() != 1) {
                fail(QStringLiteral("SUM 只能有一个参数"));
                return nullptr;
            }
            return n;
        }
        n->kind = ExprNode::Variable;
        n->name = name;
        return n;
    }

    const QString &s_;
    int pos_ = 0;
    int depth_ = 0, nodes_ = 0;
    QString error_;
};

// Fifteen significant digits hide binary rounding: 0.1+0.2 joins as 0.3. Integers go through
// double too, and values from 1e15 up come out in exponent form.
QString toText(const QVariant &v)
{
    if (isNumber(v))
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

} // namespace

// Decides whether "+" adds or joins. A bool is not in the list, so it is handled as text.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::Long:
        return true;
    default:
        return false;
    }
}

double toNumber(const QVariant &v)
{
    if (isNumber(v))
        return v.toDouble();
    QString t = v.toString().trimmed();
    // Commas go wherever they stand: "1,234.50" gives 1234.5 and "1,2" gives 12. Empty or
    // unreadable text gives 0.
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

ExprPtr parseExpression(const QString &text, QString *error)
{
    Parser p(text);
    return p.parse(error);
}

// Needs a non-null tree. On false the result is not meaningful, though it may have been written,
// so callers must go by the return value.
bool evaluate(const ExprPtr &e, ExprContext &ctx, QVariant *result)
{
    bool ok = true;
    switch (e->kind) {
    case ExprNode::Number:
    case ExprNode::Text:
        *result = e->value;
        return true;
    case ExprNode::Field:
        *result = ctx.field(e->dataset, e->name, &ok);
        return ok;
    case ExprNode::Variable:
        *result = ctx.variable(e->name, &ok);
        return ok;
    // The argument is passed as a tree, not a value, since the context has to evaluate it for the
    // rows it adds up.
    case ExprNode::Sum:
        *result = ctx.sum(e->args[0], &ok);
        return ok;
    case ExprNode::Call: {
        QVariantList args;
        for (const ExprPtr &a : e->args) {
            QVariant v;
            if (!evaluate(a, ctx, &v))
                return false;
            args.append(v);
        }
        *result = ctx.call(e->name, args, &ok);
        return ok;
    }
    case ExprNode::Negate: {
        QVariant v;
        if (!evaluate(e->args[0], ctx, &v))
            return false;
        *result = -toNumber(v);
        return true;
    }
    case ExprNode::Binary: {
        QVariant a, b;
        if (!evaluate(e->args[0], ctx, &a) || !evaluate(e->args[1], ctx, &b))
            return false;
        const double x = toNumber(a), y = toNumber(b);
        switch (e->op.unicode()) {
        case '+':
            // Judged by type, not by content: a text "12" plus 3 joins to "123", while "12" minus
            // 3 reads the text as a number and gives 9.
            if (isNumber(a) && isNumber(b))
                *result = x + y;
            else
                *result = toText(a) + toText(b);
            break;
        case '-': *result = x - y; break;
        case '*': *result = x * y; break;
        default:  *result = y == 0 ? 0.0 : x / y; break; // a zero quantity prints 0, not "inf"
        }
        return true;
    }
    }
    return false;
}

// "No. [Page]/[TotalPages]" gives four pieces: "No. ", Page, "/" and TotalPages. Brackets that do
// not parse join the literal around them, so two literal pieces never stand side by side.
QVector<TextPiece> splitText(const QString &text)
{
    QVector<TextPiece> out;
    QString literal;
    int i = 0;
    while (i < text.size()) {
        if (text[i] != '[') {
            literal += text[i++];
            continue;
        }
        // Find the closing bracket outside quotes.
        int j = i + 1;
        QChar quote;
        // Quotes hide a "]" inside a name or text. A doubled quote closes and reopens at once,
        // which agrees with how the parser reads it. A quote left open runs to the end, so
        // everything from the "[" on is plain text.
        while (j < text.size()) {
            const QChar c = text[j];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == ']') {
                break;
            }
            ++j;
        }
        if (j >= text.size()) { // no closing bracket: plain text
            literal += text.mid(i);
            break;
        }
        const QString source = text.mid(i, j - i + 1);
        TextPiece piece;
        piece.source = source;
        piece.expr = parseExpression(text.mid(i + 1, j - i - 1), nullptr);
        if (!piece.expr) {
            literal += source; // not an expression: printed as written
        } else {
            if (!literal.isEmpty()) {
                // The literal collected so far must go out before the expression to keep the
                // pieces in reading order.
                out.append(TextPiece{literal, nullptr, QString()});
                literal.clear();
            }
            out.append(piece);
        }
        i = j + 1;
    }
    if (!literal.isEmpty())
        out.append(TextPiece{literal, nullptr, QString()});
    return out;
}

namespace {
// Looks at Variable nodes only, also inside sums and call arguments; a field, function or quoted
// text of the same name does not count.
bool nodeUses(const ExprPtr &e, const QString &name)
{
    if (e->kind == ExprNode::Variable && e->name.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    for (const ExprPtr &a : e->args)
        if (nodeUses(a, name))
            return true;
    return false;
}
}

bool textUsesVariable(const QString &text, const QString &name)
{
    // A cheap search first spares parsing texts that do not contain the name at all; a hit still
    // needs the tree, as the word may stand outside brackets.
    if (!text.contains(name, Qt::CaseInsensitive))
        return false;
    for (const TextPiece &p : splitText(text))
        if (p.expr && nodeUses(p.expr, name))
            return true;
    return false;
}

} // namespace report
