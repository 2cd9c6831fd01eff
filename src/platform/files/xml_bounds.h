#pragma once
// Bounds on an XML document from outside, checked on its raw bytes before a parser walks it.
// QXmlStreamReader's time grows with the square of the attributes on one element (a file of
// one element with a million attributes keeps it busy for hours), and what it builds grows with
// the elements; one pass over the bytes here costs a small part of a parse.
#include <QByteArrayView>
#include <QString>

namespace files {

struct XmlBounds
{
    qint64 elements; // start tags in all
    int attributes;  // on one element, namespace declarations included
    int depth;       // elements open at once
};

// Attributes on one element, far above the twenty or so any file the program reads has: at
// this many, a 32 MB part of such elements costs the parser about what plain ones do.
constexpr int kMaxXmlAttributes = 128;

// "" or, in the operator's words, the first bound the bytes pass ("第 3 行：一个元素的属性超过
// 128 个"). A document type declaration is refused too: no format read here has one, and its
// entities would grow the text past what the bytes show. What is not well formed is left to
// the parser.
QString checkXmlBounds(QByteArrayView xml, const XmlBounds &bounds);

// The '>' that ends a start tag whose name begins at `from`, stepping over quoted values (they
// may hold '>'); null when `end` comes first (*inValue then tells whether a value was open).
// *attributes gets the quoted values met: one an attribute.
const char *startTagEnd(const char *from, const char *end, int *attributes, bool *inValue = nullptr);

// The reason a start tag with more than `limit` attributes is refused, at `line` (0: none named).
QString tooManyXmlAttributes(qint64 line, int limit);

} // namespace files
