/*
 * Trims sheet cells and turns number cells into a value or a message naming the field. The
 * blank-row test reads through the same trimming, so a row of spaces counts as empty.
 */
#include "import_cells.h"

#include "platform/format/number_text.h"

namespace imp {

namespace {
// The byte order mark is a format character, neither space nor control, so it needs its own test.
bool blankOrControl(QChar c) { return c.isSpace() || c.category() == QChar::Other_Control || c == QChar(0xFEFF); }
} // namespace

QString CellText(const QStringList &row, int column)
{
    if (column < 0 || column >= row.size())
        return QString();
    const QString &s = row[column];
    qsizetype b = 0, e = s.size();
    while (b < e && blankOrControl(s[b]))
        ++b;
    while (e > b && blankOrControl(s[e - 1]))
        --e;
    return b == 0 && e == s.size() ? s : s.mid(b, e - b);
}

QString ReadNumberCell(const QString &caption, const QString &text, bool negativeAllowed, double *value)
{
    // The leading star of a caption such as "*产品编号" is cut, so messages show the bare field name.
    const QString field = caption.startsWith(u'*') ? caption.mid(1) : caption;
    const QString quoted = QStringLiteral("，不能是“") + text + QStringLiteral("”！");
    double v = 0;
    switch (ReadNumberText(text, &v)) {
    case NumberReading::NotANumber:
        return field + QStringLiteral("必须是数字") + quoted;
    case NumberReading::TooLarge:
        return field + QStringLiteral("不能超过") + NumberLimitText() + quoted;
    case NumberReading::Ok:
        break;
    }
    // *value is written only after this last check; a failed read leaves it untouched.
    if (v < 0 && !negativeAllowed)
        return field + QStringLiteral("不能为负数") + quoted;
    *value = v;
    return QString();
}

bool BlankRow(const QStringList &row)
{
    for (int c = 0; c < row.size(); ++c)
        if (!CellText(row, c).isEmpty())
            return false;
    return true;
}

} // namespace imp
