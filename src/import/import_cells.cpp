#include "import_cells.h"

#include <cmath>

namespace imp {

namespace {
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

bool ReadNumber(const QString &text, double *value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QString NotANumberReason(const QString &caption, const QString &text)
{
    QString c = caption;
    if (c.startsWith(u'*'))
        c.remove(0, 1);
    return c + QStringLiteral("必须是数字，不能是“") + text + QStringLiteral("”！");
}

bool BlankRow(const QStringList &row)
{
    for (int c = 0; c < row.size(); ++c)
        if (!CellText(row, c).isEmpty())
            return false;
    return true;
}

} // namespace imp
