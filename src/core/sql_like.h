#pragma once
// Searches for a user's text inside a column, taken literally: the text's %, _ and backslash
// are escaped for `like ... escape '\'` and its quotes doubled, so "50%" finds only "50%".
#include <QString>

// "<column> like '%<text>%' escape '\'" with the text escaped and quoted.
QString SqlLikeContains(const QString &column, const QString &text);
