/*
 * Walks the raw bytes from one '<' to the next and returns at the first bound passed. Comments,
 * CDATA sections and processing instructions are jumped over whole, so tag-like text inside them
 * is not counted. Start tags go through startTagEnd, which yields both the attribute count and the
 * place where the scan resumes.
 */
#include "xml_bounds.h"

#include <algorithm>
#include <cstring>

namespace files {

namespace {

QString atLine(qint64 line, const QString &what)
{
    return line > 0 ? QStringLiteral("第 %1 行：%2").arg(QString::number(line), what) : what;
}

} // namespace

const char *startTagEnd(const char *from, const char *end, int *attributes, bool *inValue)
{
    *attributes = 0;
    char quote = 0;
    for (const char *q = from; q < end; ++q) {
        if (quote) {
            if (*q == quote)
                quote = 0;
        } else if (*q == '"' || *q == '\'') {
            quote = *q;
            // Counted as the value opens, so a tag cut off inside a value still includes it.
            ++*attributes;
        } else if (*q == '>') {
            return q;
        }
    }
    if (inValue)
        *inValue = quote != 0;
    return nullptr;
}

QString tooManyXmlAttributes(qint64 line, int limit)
{
    return atLine(line, QStringLiteral("一个元素的属性超过 %1 个").arg(limit));
}

QString checkXmlBounds(QByteArrayView xml, const XmlBounds &bounds)
{
    const char *const begin = xml.data(), *const end = begin + xml.size();
    auto lineAt = [begin](const char *p) { return qint64(std::count(begin, p, '\n')) + 1; };
    auto skipPast = [end](const char *from, const char *token) -> const char * {
        const qsizetype at = QByteArrayView(from, end - from).indexOf(token);
        // An unclosed construct yields `end`, which finishes the scan without an error.
        return at < 0 ? end : from + at + qsizetype(std::strlen(token));
    };
    auto starts = [end](const char *p, const char *s) {
        const size_t n = std::strlen(s);
        return size_t(end - p) >= n && std::memcmp(p, s, n) == 0;
    };
    qint64 elements = 0;
    int depth = 0;
    for (const char *p = begin; p < end;) {
        const char *lt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!lt)
            break;
        // Comments and CDATA are matched before the bare "<!" below, which would otherwise refuse
        // them as document type declarations.
        if (starts(lt, "<!--")) {
            p = skipPast(lt + 4, "-->");
        } else if (starts(lt, "<![CDATA[")) {
            p = skipPast(lt + 9, "]]>");
        } else if (starts(lt, "<?")) {
            p = skipPast(lt + 2, "?>");
        } else if (starts(lt, "<!")) {
            return atLine(lineAt(lt), QStringLiteral("含有文档类型声明，不是本软件能读的内容"));
        } else if (starts(lt, "</")) {
            --depth;
            p = skipPast(lt + 2, ">");
        } else {
            int attributes = 0;
            const char *gt = startTagEnd(lt + 1, end, &attributes);
            // Without a closing '>' the attributes met so far and the element still count, but no
            // level is opened.
            const char *q = gt ? gt : end;
            if (attributes > bounds.attributes)
                return tooManyXmlAttributes(lineAt(lt), bounds.attributes);
            if (++elements > bounds.elements)
                return atLine(lineAt(lt), QStringLiteral("元素超过 %1 个").arg(bounds.elements));
            // A self-closing tag leaves depth alone: with a limit of 2, <a><b/><c> passes at depth
            // 2, and a <d> inside c makes 3 and is refused.
            if (q < end && q[-1] != '/' && ++depth > bounds.depth)
                return atLine(lineAt(lt), QStringLiteral("元素嵌套超过 %1 层").arg(bounds.depth));
            p = q < end ? q + 1 : end;
        }
    }
    return {};
}

} // namespace files
