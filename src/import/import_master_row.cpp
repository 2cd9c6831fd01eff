/*
 * Turns one sheet row into the column list and value list of a single insert, and holds two text
 * helpers, one of which the note import also uses for project names. The mapping rows of the kind
 * are walked in order, and each mapped cell is converted by its field's conversion rule. A refusal
 * returns its reason from inside that walk, before the insert is reached. After the walk come the
 * date, time and operator columns, and InsertRecord then gets the lists with a duplicate condition
 * and the kind's numbering row.
 */
#include "import_master_row.h"

#include <QDateTime>

#include "core/globals.h"
#include "core/record_writers.h"
#include "core/text_routines.h"
#include "import_fields.h"
#include "platform/db/connection.h"
#include "platform/format/number_text.h"
#include "save/column_texts.h"

namespace imp {

QString UpperLatin(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

// The position in the list is the stored code, so the order must stay: "单价3" gives 2. An empty or
// unknown text gives 0, the same as "单价1".
int PricePolicyCode(const QString &text)
{
    static const char *const words[] = {"单价1", "单价2", "单价3", "单价4", "单价5",
                                        "单价6", "最新历史价", "工程产品价格", "工程最新历史价"};
    for (int i = 0; i < 9; ++i)
        if (text == QString::fromUtf8(words[i]))
            return i;
    return 0;
}

namespace {

QString bare(const char *caption)
{
    QString c = QString::fromUtf8(caption);
    return c.startsWith(u'*') ? c.mid(1) : c;
}

// 0 成品, 1 材料; -1 for anything else.
int goodsFlag(const QString &v)
{
    if (v == QStringLiteral("成品") || v == QStringLiteral("0"))
        return 0;
    if (v == QStringLiteral("材料") || v == QStringLiteral("1"))
        return 1;
    // Other spellings of the two numbers are accepted by value, while 0.5 or 2 falls through to
    // -1.
    double d = 0;
    if (ReadNumberText(v, &d) == NumberReading::Ok && (d == 0 || d == 1))
        return static_cast<int>(d);
    return -1;
}

} // namespace

QString ImportMasterRow(const ImportMapping &m, const QStringList &row)
{
    const KindInfo &k = KindOf(m.kind);
    const QVector<MasterField> &fields = MasterFields(m.kind);
    InsertColumnTexts b;
    QString code;
    bool makeCode = false;
    // Index i addresses both the kind's field and the mapped sheet column, so the two lists must
    // keep the same order. An unmapped row adds no column.
    for (int i = 0; i < fields.size(); ++i) {
        if (!m.mapped(i))
            continue;
        const MasterField &f = fields[i];
        QString v = CellText(row, m.columns[i]);
        switch (f.conv) {
        case Conv::Code:
            if (v.isEmpty())
                makeCode = true;
            else
                b.text("tablecode", v);
            code = v;
            break;
        case Conv::Name:
            if (m.kind == Projects)
                v = UpperLatin(v);
            if (v.isEmpty())
                return bare(f.caption) + QStringLiteral("不能为空！");
            b.text("name", v);
            b.text("namecode", MakeNameCode(v));
            break;
        // The lowest key wins when several categories share the name, and an empty cell stores 0.
        case Conv::Category: {
            qint64 key = 0;
            if (!v.isEmpty()) {
                db::Connection conn(DbConnDefName);
                key = conn.scalar("select " + k.categoryKey + " from " + k.categoryTable + " where name=?1 order by "
                                      + k.categoryKey + " asc limit 1",
                                  {v})
                          .toLongLong();
            }
            b.integer(f.column, key);
            break;
        }
        case Conv::Number: {
            // An empty cell leaves the column to the table's default (a stock limit stays "none").
            if (v.isEmpty())
                break;
            double x = 0;
            // With AmtMinus off, a Price field refuses -5 but an Any field takes it; a NotNegative
            // field refuses it either way.
            const bool negative = f.sign == Sign::Any || (f.sign == Sign::Price && AmtMinus);
            const QString refusal = ReadNumberCell(QString::fromUtf8(f.caption), v, negative, &x);
            if (!refusal.isEmpty())
                return refusal;
            b.number(f.column, x);
            break;
        }
        case Conv::GoodsFlag: {
            if (v.isEmpty())
                break;
            const int flag = goodsFlag(v);
            if (flag < 0)
                return bare(f.caption) + QStringLiteral("只能是成品、材料、0或1，不能是“") + v + QStringLiteral("”！");
            b.integer(f.column, flag);
            break;
        }
        case Conv::PricePolicy:
            b.integer(f.column, PricePolicyCode(v));
            break;
        case Conv::Text:
            b.text(f.column, v);
            break;
        }
    }
    // Read once, so the date and the time stamp agree even at midnight.
    const QDateTime now = QDateTime::currentDateTime();
    b.text("startdate", now.toString(QStringLiteral("yyyy-MM-dd")));
    b.text("updatetime", now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    b.text("updateop", CurUserName);
    // Only the column name is added here, without a value; the flag 1 passed to InsertRecord below
    // goes with it.
    if (makeCode)
        b.fields += QStringLiteral("tablecode,");
    b.finish();
    // A generated code is new by construction: testing it against existing empty codes would
    // refuse every such row once one record without a code exists.
    const QString duplicate = makeCode ? k.keyColumn + "<0" : "tablecode=" + QuotedSqlText(code);
    return InsertRecord(0, nullptr, k.table, b.fields, b.values, duplicate, k.codeCaption, k.keyColumn,
                        makeCode ? 1 : 0, k.numberingRow, k.table, QStringLiteral("*"));
}

} // namespace imp
