/*
 * Builds a LIKE condition in two passes: pattern escaping first, then SQL quoting.
 */
#include "sql_like.h"

#include "text_routines.h"

namespace {

QString likeEscaped(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            s += QLatin1Char('\\');
        s += c;
    }
    return s;
}

} // namespace

QString SqlLikeContains(const QString &column, const QString &text)
{
    // Empty text leaves '%%', which matches every row whose column is not null.
    return column + " like '%" + SqlQuote(likeEscaped(text)) + "%' escape '\\'";
}
